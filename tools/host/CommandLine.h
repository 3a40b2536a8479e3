#pragma once

#include "AudioFiles.h"
#include "HeadlessHost.h"

#include <optional>
#include <stdexcept>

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

/** The text with its control characters written as escapes (\\n, \\t, \\x1b, ...) and its
    backslashes doubled, so that a message naming any path stays on one line. */
juce::String printable (const juce::String& text);

/** What kelo-host was asked to do, checked as far as it can be without the plug-in. */
struct CommandLine
{
    enum class Command
    {
        describe,
        render,
        demo
    };

    Command command = Command::describe;
    juce::File bundle;
    juce::File input;                   // render only
    juce::File output;                  // render and demo
    std::optional<double> sampleRate;   // --rate; render takes the input file's rate
    RenderSettings settings;

    /** Reads the arguments after the program's name; throws CommandLineError. */
    static CommandLine parse (const juce::StringArray& arguments);

    /** Throws CommandLineError for a change (--at) at or after the end of the input. */
    void checkAutomationWithin (double inputSeconds) const;

    static constexpr int largestBlockSize = 65536;
};

} // namespace brisquel::host
