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

#include "support/AudioFileFixtures.h"
#include "support/ChildProgram.h"
#include "support/ScratchFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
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

void renderSilence (benchmark::State& state, const std::string& caseName, double seconds)
{
    const test::ScratchFolder scratch ("kelo-host-render-benchmark");
    const auto input = scratch.getChildFile (caseName + ".flac");
    if (! test::writeSilentFlac (input, numChannels, std::llround (seconds * sampleRate), sampleRate))
    {
        state.SkipWithError ("cannot write the input file");
        return;
    }

    const auto output = outputPath (caseName);
    const std::vector<juce::String> arguments { "render", pluginBundle().getFullPathName(), input.getFullPathName(), output, "--block", "1024" };
    for (auto _ : state)
    {
        const auto ownResidentBytes = (double) residentBytes();
        const auto start = std::chrono::steady_clock::now();
        const auto run = test::runProgram (juce::File (keloHostProgram()), arguments, scratch.getFolder(), 3600);
        const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto peakResidentBytes = 1024.0 * (double) run.peakMemoryKilobytes;
        if (output != "/dev/null")
            std::remove (output.c_str());

        if (run.exitCode != 0)
        {
            // With its peak and time: how far a build that cannot take the length got.
            const auto reason = run.exitCode == 127 ? "cannot run " + keloHostProgram()
                                                    : run.standardError.upToFirstOccurrenceOf ("\n", false, false).toStdString();
            state.SkipWithError (("kelo-host exited with " + std::to_string (run.exitCode) + " after " + std::to_string (std::lround (wallSeconds))
                                  + " s, peak " + std::to_string (std::lround (peakResidentBytes / 1.0e6)) + " MB: " + reason)
                                     .c_str());
            return;
        }
        if (! nullDeviceIntact())
        {
            state.SkipWithError ("/dev/null is no longer a device: kelo-host replaced it");
            return;
        }
        // Linux counts the resident set that the child shares with this process right after the
        // fork in its peak: the figure is kelo-host's own only when it lies above this process's
        // (with a margin for what this process allocated between the reading and the fork).
        if (peakResidentBytes < 1.05 * ownResidentBytes)
        {
            state.SkipWithError (("the peak is this process's own resident set (" + std::to_string (std::lround (ownResidentBytes / 1.0e6))
                                  + " MB), not kelo-host's: run these cases on their own").c_str());
            return;
        }

        state.counters["peak_MB"] = peakResidentBytes / 1.0e6;
        state.counters["input_minutes"] = seconds / 60.0;
        state.counters["wall_s"] = wallSeconds;
        state.counters["x_realtime"] = seconds / wallSeconds;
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
