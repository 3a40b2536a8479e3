#pragma once

#include "AudioFiles.h"
#include "HeadlessHost.h"
#include "WrittenPath.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisquel::host
{

/** A command line that kelo-host cannot run. The message names the argument and what is
    wrong with it, in one line; usage says whether the usage text should follow. */
class CommandLineError : public std::runtime_error
{
public:
    explicit CommandLineError (const juce::String& message, bool showUsage = false)
        : std::runtime_error (message.toStdString()), usage (showUsage) {}

    bool showsUsage() const { return usage; }

private:
    bool usage;
};

/** The text with its control characters written as escapes (\\n, \\t, \\x1b, ...), the bytes
    of a path that are not UTF-8 as \\xNN (see WrittenPath::textOf) and its backslashes doubled,
    so that a message naming any path stays on one line. */
juce::String printable (const juce::String& text);

/** What kelo-host was asked to do, checked as far as it can be without the plug-in. */
struct CommandLine
{
    enum class Command
    {
        describe,
        render,
        demo,
        help   // --help or -h: the usage on standard output
    };

    // The input and output as written, handed to the system as they are; the bundle as the
    // system resolved it, for the framework, which loads it by a juce::File.
    Command command = Command::describe;
    juce::File bundle;
    WrittenPath input;                  // render only
    WrittenPath output;                 // render and demo
    std::optional<double> sampleRate;   // --rate; render takes the input file's rate
    RenderSettings settings;

    /** Reads the arguments after the program's name, as the bytes the program was given;
        throws CommandLineError. */
    static CommandLine parse (const std::vector<std::string>& arguments);

    /** Throws CommandLineError for a change (--at) at or after the end of the input. */
    void checkAutomationWithin (double inputSeconds) const;

    static constexpr int largestBlockSize = 65536;
};

} // namespace brisquel::host
