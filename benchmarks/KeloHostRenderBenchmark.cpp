// Peak memory of kelo-host rendering a long file: the resident peak of the kelo-host process
// (wait4's ru_maxrss) while it renders seconds to hours of stereo silence, read from FLAC,
// into /dev/null. Rendering as a stream keeps that peak flat whatever the length; holding the
// input and the output makes it grow with it.
//
// KELO_HOST_PROGRAM chooses another kelo-host (an older build, say). KELO_HOST_RENDER_OUTPUT_DIR
// writes the output as a file into that folder, deleted after each case, instead of /dev/null:
// for builds that do not take /dev/null (run as root, one that replaces its output by renaming
// would replace the device itself).
#include "BenchmarkSupport.h"
#include "PluginSupport.h"

#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisquel::bench
{
namespace
{
constexpr int sampleRate = 48000;
constexpr int numChannels = 2;

std::string environmentOr (const char* name, const std::string& fallback)
{
    const auto* value = std::getenv (name);
    return value != nullptr && *value != '\0' ? std::string (value) : fallback;
}

std::string keloHostProgram()
{
    return environmentOr ("KELO_HOST_PROGRAM", KELO_HOST_PROGRAM);
}

/** /dev/null, or a file of its own in KELO_HOST_RENDER_OUTPUT_DIR when that is set. */
std::string outputPath (const std::string& caseName)
{
    const auto folder = environmentOr ("KELO_HOST_RENDER_OUTPUT_DIR", {});
    if (folder.empty())
        return "/dev/null";
    return folder + "/kelo-host-render-" + std::to_string (getpid()) + "-" + caseName + ".wav";
}

bool nullDeviceIntact()
{
    struct stat status {};
    return stat ("/dev/null", &status) == 0 && S_ISCHR (status.st_mode);
}

/** Writes `frames` frames of stereo silence as 16-bit FLAC; false when that fails. */
bool writeSilentFlac (const std::string& path, sf_count_t frames)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = numChannels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    auto* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    constexpr sf_count_t chunk = 65536;
    const std::vector<short> silence ((size_t) (chunk * numChannels), 0);
    sf_count_t written = 0;
    while (written < frames)
    {
        const auto count = std::min (chunk, frames - written);
        if (sf_writef_short (file, silence.data(), count) != count)
            break;
        written += count;
    }
    return sf_close (file) == 0 && written == frames;
}

struct MeasuredRun
{
    int exitCode = -1;  // 128 + the signal's number when a signal ended it
    double peakResidentBytes = 0;
    double wallSeconds = 0;
};

/** Runs a program with exactly these arguments, its standard output discarded and its standard
    error into `errorFile`, and takes its resident peak from wait4. Linux counts the resident set
    the child shares with this process right after the fork in that peak: the figure is only the
    program's own when it lies above this process's resident set.
*/
MeasuredRun runMeasured (const std::vector<std::string>& command, const std::string& errorFile)
{
    // Everything the child needs is made before the fork: after it, the child may only call
    // what is safe in a copy of a threaded process.
    auto strings = command;
    std::vector<char*> argv;
    for (auto& string : strings)
        argv.push_back (string.data());
    argv.push_back (nullptr);

    MeasuredRun run;
    const auto errorFd = open (errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const auto discardFd = open ("/dev/null", O_WRONLY | O_CLOEXEC);
    if (errorFd < 0 || discardFd < 0)
    {
        for (const auto fd : { errorFd, discardFd })
            if (fd >= 0)
                close (fd);
        return run;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto pid = fork();
    if (pid == 0)
    {
        if (dup2 (discardFd, STDOUT_FILENO) < 0 || dup2 (errorFd, STDERR_FILENO) < 0)
            _exit (127);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (errorFd);
    close (discardFd);

    int status = 0;
    rusage usage {};
    auto waited = pid;
    while (pid > 0 && (waited = wait4 (pid, &status, 0, &usage)) < 0 && errno == EINTR)
        continue;
    if (pid > 0 && waited == pid)
    {
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.peakResidentBytes = (double) usage.ru_maxrss * 1024.0;
        run.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    return run;
}

std::string firstLineOf (const std::string& path)
{
    std::string line;
    if (auto* file = std::fopen (path.c_str(), "r"))
    {
        for (int c; (c = std::fgetc (file)) != EOF && c != '\n';)
            line += (char) c;
        std::fclose (file);
    }
    return line;
}

void renderSilence (benchmark::State& state, const std::string& caseName, double seconds)
{
    const test::ScratchFolder scratch ("kelo-host-render-benchmark");
    const auto input = scratch.getChildFile (caseName + ".flac").getFullPathName().toStdString();
    const auto errors = scratch.getChildFile ("stderr.txt").getFullPathName().toStdString();
    if (! writeSilentFlac (input, (sf_count_t) std::llround (seconds * sampleRate)))
    {
        state.SkipWithError ("cannot write the input file");
        return;
    }

    const auto output = outputPath (caseName);
    const std::vector<std::string> command { keloHostProgram(), "render", pluginBundle().getFullPathName().toStdString(),
                                             input, output, "--block", "1024" };
    for (auto _ : state)
    {
        const auto ownResidentBytes = (double) residentBytes();
        const auto run = runMeasured (command, errors);
        if (output != "/dev/null")
            std::remove (output.c_str());

        if (run.exitCode != 0)
        {
            // With its peak and time: how far a build that cannot take the length got.
            const auto reason = run.exitCode == 127 ? "cannot run " + command[0] : firstLineOf (errors);
            state.SkipWithError (("kelo-host exited with " + std::to_string (run.exitCode) + " after "
                                  + std::to_string (std::lround (run.wallSeconds)) + " s, peak "
                                  + std::to_string (std::lround (run.peakResidentBytes / 1.0e6)) + " MB: " + reason)
                                     .c_str());
            return;
        }
        if (! nullDeviceIntact())
        {
            state.SkipWithError ("/dev/null is no longer a device: kelo-host replaced it");
            return;
        }
        // Margin for what this process allocated between the reading and the fork.
        if (run.peakResidentBytes < 1.05 * ownResidentBytes)
        {
            state.SkipWithError (("the peak is this process's own resident set (" + std::to_string (std::lround (ownResidentBytes / 1.0e6))
                                  + " MB), not kelo-host's: run these cases on their own").c_str());
            return;
        }

        state.counters["peak_MB"] = run.peakResidentBytes / 1.0e6;
        state.counters["input_minutes"] = seconds / 60.0;
        state.counters["wall_s"] = run.wallSeconds;
        state.counters["x_realtime"] = seconds / run.wallSeconds;
    }
}

const bool registered = []
{
    for (const auto& [name, seconds] : { std::pair { "stereo-48kHz-10s", 10.0 },
                                         std::pair { "stereo-48kHz-30min", 30.0 * 60.0 },
                                         std::pair { "stereo-48kHz-3h", 3.0 * 3600.0 } })
        benchmark::RegisterBenchmark ((std::string ("Memory/KeloHostRender/") + name).c_str(), renderSilence, std::string (name), seconds)
            ->Iterations (1)
            ->Unit (benchmark::kSecond);
    return true;
}();

} // namespace
} // namespace brisquel::bench
