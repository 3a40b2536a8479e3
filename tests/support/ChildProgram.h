#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <string>
#include <vector>

#include <csignal>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brisquel::test
{

/** How a program run by runProgram ended and what it printed. */
struct ProgramRun
{
    int exitCode = -1;              // 128 + the signal's number when a signal ended it
    long peakMemoryKilobytes = 0;   // the program's largest resident set
    bool timedOut = false;          // ended by runProgram after the time it was given
    juce::String standardOutput;
    juce::String standardError;
};

/** Runs a program with exactly these arguments in the given folder and waits for it to end,
    or kills it once it has run for the given time (a bound against a hang only).
    Started by hand rather than by juce::ChildProcess, which drops empty arguments, cannot
    choose the folder and merges or drops the two output streams.
*/
inline ProgramRun runProgram (const juce::File& program, const std::vector<juce::String>& arguments, const juce::File& folder,
                              int timeoutSeconds = 600)
{
    // Everything the child needs is made before the fork: after it, the child may only call
    // what is safe in a copy of a threaded process.
    std::vector<std::string> strings { program.getFullPathName().toStdString() };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& string : strings)
        argv.push_back (string.data());
    argv.push_back (nullptr);
    const auto directory = folder.getFullPathName().toStdString();

    int outputPipe[2], errorPipe[2];
    if (pipe (outputPipe) != 0)
        return {};
    if (pipe (errorPipe) != 0)
    {
        close (outputPipe[0]);
        close (outputPipe[1]);
        return {};
    }

    const auto pid = fork();
    if (pid == 0)
    {
        if (chdir (directory.c_str()) != 0 || dup2 (outputPipe[1], STDOUT_FILENO) < 0 || dup2 (errorPipe[1], STDERR_FILENO) < 0)
            _exit (127);
        close (outputPipe[0]);
        close (errorPipe[0]);
        execv (argv[0], argv.data());
        _exit (127);
    }
    close (outputPipe[1]);
    close (errorPipe[1]);

    // Both streams at once, so that a child filling one pipe never waits for the other.
    std::string texts[2];
    pollfd streams[2] { { outputPipe[0], POLLIN, 0 }, { errorPipe[0], POLLIN, 0 } };
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * timeoutSeconds;
    auto timedOut = false;
    for (int open = 2; open > 0;)
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0.0 && ! timedOut && pid > 0)
        {
            timedOut = true;
            kill (pid, SIGKILL);
        }
        const auto ready = poll (streams, 2, timedOut ? -1 : (int) juce::jlimit (1.0, 60000.0, remaining));
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char chunk[4096];
            const auto n = read (streams[i].fd, chunk, sizeof (chunk));
            if (n > 0)
                texts[i].append (chunk, (size_t) n);
            else if (n == 0 || errno != EINTR)
            {
                close (streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const auto& stream : streams)
        if (stream.fd >= 0)
            close (stream.fd);

    ProgramRun run;
    int status = 0;
    rusage usage {};
    if (pid > 0 && wait4 (pid, &status, 0, &usage) == pid)
    {
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.peakMemoryKilobytes = usage.ru_maxrss;
    }
    run.timedOut = timedOut;
    run.standardOutput = juce::String::fromUTF8 (texts[0].data(), (int) texts[0].size());
    run.standardError = juce::String::fromUTF8 (texts[1].data(), (int) texts[1].size());
    return run;
}

} // namespace brisquel::test
