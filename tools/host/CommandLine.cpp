/*
 * Turns the program's argument bytes into a CommandLine: the first argument picks the command, a
 * fixed number of path arguments follow, then options, each with its value. Paths are checked
 * against the file system as they are given: the bundle must be a folder holding a module binary
 * for this machine, the input must exist and not be a folder, and the output's folder must exist.
 * Each problem throws CommandLineError with one line naming the argument; only an empty command
 * line or an unknown command asks for the usage text. checkAutomationWithin is a separate check
 * for once the input's length is known.
 */
#include "CommandLine.h"
#include "FileKind.h"
#include "ParameterText.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace brisquel::host
{
namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** A whole number from low to high, written in digits alone. */
int parseWholeNumber (const juce::String& option, const juce::String& text, int low, int high)
{
    // Only ASCII digits pass, so signs, spaces and decimal points are refused; more than nine
    // digits is refused before getIntValue, so the value always fits an int. "0000000001" has ten
    // digits and is refused.
    const bool digitsOnly = text.isNotEmpty() && text.containsOnly ("0123456789");
    const auto value = digitsOnly && text.length() <= 9 ? text.getIntValue() : -1;
    if (! digitsOnly || value < low || value > high)
        throw CommandLineError (option + " " + quoted (text) + ": expected a whole number from " + juce::String (low) + " to "
                                + juce::String (high));
    return value;
}

WrittenPath pathArgument (const juce::String& what, const std::string& path)
{
    if (path.empty())
        throw CommandLineError ("the " + what + " path is empty");
    return WrittenPath (path);
}

/** The kind of file at the path, links followed, or nothing, with errno set, when there is none. */
std::optional<mode_t> fileModeOf (const WrittenPath& path)
{
    struct stat status {};
    if (stat (path.forSystem(), &status) != 0)
        return std::nullopt;
    return status.st_mode;
}

/** The kind of file at the path, or nothing where nothing is there; any other failure to
    reach it (a search permission, a path too long) is refused in a message about `name`. */
std::optional<mode_t> existingModeOf (const WrittenPath& path, const juce::String& name, const juce::String& otherwise)
{
    const auto mode = fileModeOf (path);
    // ENOENT and ENOTDIR both mean nothing is there (a missing file, or a path through something
    // that is not a folder); any other errno is a failure to reach the path, reported with the
    // system's reason.
    if (! mode && errno != ENOENT && errno != ENOTDIR)
        throw CommandLineError (name + ": " + pathProblem (otherwise, errno));
    return mode;
}

/** The bundle at the path, as the system resolved it: the framework loads it by a juce::File,
    which must not be made from the path's text. */
juce::File bundleArgument (const WrittenPath& path)
{
    const auto name = path.getText();
    // Checked on the written path first, so messages speak of what was typed; only a folder is
    // resolved.
    const auto mode = existingModeOf (path, name, "cannot be opened");
    if (! mode)
        throw CommandLineError (name + ": no such VST3 bundle");
    if (! S_ISDIR (*mode))
        throw CommandLineError (name + ": not a VST3 bundle (a bundle is a folder)");
    const auto bundle = path.resolve();
    if (! bundle)
        throw CommandLineError (name + ": " + pathProblem ("cannot be opened", errno));
    // The binary's expected place is reported relative to the bundle.
    if (const auto binary = HeadlessHost::findModuleBinary (*bundle); ! binary.existsAsFile())
        throw CommandLineError (name + ": not a VST3 bundle for this machine (no " + binary.getRelativePathFrom (*bundle) + ")");
    return *bundle;
}

WrittenPath inputArgument (const std::string& text)
{
    const auto input = pathArgument ("input", text);
    // Only existence and not being a folder are checked here; openInputFile checks again for a
    // regular file when the input is read.
    const auto mode = existingModeOf (input, input.getText(), "cannot be opened for reading");
    if (! mode)
        throw CommandLineError (input.getText() + ": no such file");
    if (S_ISDIR (*mode))
        throw CommandLineError (input.getText() + ": is a folder, not an audio file");
    return input;
}

WrittenPath outputArgument (const std::string& text)
{
    const auto output = pathArgument ("output", text);
    if (const auto mode = fileModeOf (output); mode && S_ISDIR (*mode))
        throw CommandLineError (output.getText() + ": is a folder; give the WAV file to write");
    if (output.namesAFolder())
        throw CommandLineError (output.getText() + ": not a folder, though " + quoted (output.getText())
                                + " names one; give the WAV file to write");
    const auto folder = output.getFolder();
    // The folder that would hold the file must already exist; messages name the output as written.
    const auto folderMode = existingModeOf (folder, output.getText(), "cannot be written");
    if (! folderMode || ! S_ISDIR (*folderMode))
        throw CommandLineError (output.getText() + ": no folder " + folder.getText());
    return output;
}

Automation assignmentArgument (const juce::String& option, const juce::String& text, double seconds)
{
    const auto name = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || name.isEmpty())
        throw CommandLineError (option + " " + quoted (text) + ": expected <name>=<value>");
    // Split at the first "=", so a value may hold "=" itself: "Mix=a=b" gives the name "Mix" and
    // the value "a=b". The name is trimmed; the value is kept as written.
    return { seconds, name, text.fromFirstOccurrenceOf ("=", false, false) };
}

Automation timedAssignmentArgument (const juce::String& text)
{
    const auto time = text.upToFirstOccurrenceOf (":", false, false).trim();
    // The time runs to the first ":"; "1.5:KELO On=Off" gives 1.5 s, the name "KELO On" and the
    // value "Off".
    const auto seconds = parseDecimal (time);
    if (! text.contains (":") || ! seconds)
        throw CommandLineError ("--at " + quoted (text) + ": expected <seconds>:<name>=<value>, e.g. \"1.5:KELO On=Off\"");
    if (*seconds < 0.0)
        throw CommandLineError ("--at " + quoted (text) + ": " + time + " s is before the start");
    return assignmentArgument ("--at", text.fromFirstOccurrenceOf (":", false, false), *seconds);
}

/** The number of file arguments after the command's name. */
int positionalCountOf (CommandLine::Command command)
{
    switch (command)
    {
        // The counts include the bundle: render's 3 are bundle, input and output.
        case CommandLine::Command::describe: return 1;
        case CommandLine::Command::render: return 3;
        case CommandLine::Command::demo: return 2;
        case CommandLine::Command::help: return 0;
    }
    return 0;
}

CommandLine::Command commandNamed (const juce::String& name)
{
    if (name == "--help" || name == "-h")
        return CommandLine::Command::help;
    if (name == "describe")
        return CommandLine::Command::describe;
    if (name == "render")
        return CommandLine::Command::render;
    if (name == "demo")
        return CommandLine::Command::demo;
    // Only this error and an empty command line ask for the usage text.
    throw CommandLineError ("unknown command " + quoted (name) + " (describe, render or demo)", true);
}
} // namespace

juce::String printable (const juce::String& text)
{
    juce::String escaped;
    for (auto character : text)
    {
        if (character == '\\')
            escaped << "\\\\";
        else if (character == '\n')
            escaped << "\\n";
        else if (character == '\t')
            escaped << "\\t";
        else if (character == '\r')
            escaped << "\\r";
        else if (character < 0x20 || character == 0x7f)
            escaped << "\\x" << juce::String::toHexString ((int) character).paddedLeft ('0', 2);
        else if (character >= 0xdc80 && character <= 0xdcff)
            escaped << "\\x" << juce::String::toHexString ((int) character - 0xdc00);
        else if (character >= 0x80 && character < 0xa0)
            escaped << "\\u" << juce::String::toHexString ((int) character).paddedLeft ('0', 4);
        else
            escaped << juce::String::charToString (character);
    }
    return escaped;
}

CommandLine CommandLine::parse (const std::vector<std::string>& argumentBytes)
{
    if (argumentBytes.empty())
        throw CommandLineError ("no command given", true);

    // Paths are taken from the bytes as they are; everything else is read as UTF-8 text.
    juce::StringArray arguments;
    // Decoded for comparisons and messages only; paths are made from argumentBytes, so bytes that
    // are not UTF-8 reach the system unchanged.
    for (const auto& argument : argumentBytes)
        arguments.add (juce::CharPointer_UTF8 (argument.c_str()));

    CommandLine line;
    line.command = commandNamed (arguments[0]);
    if (line.command == Command::help)
        return line;   // whatever follows, as other programs' --help

    const auto positionals = positionalCountOf (line.command);
    // Indexed by Command, so the order must follow the enum's describe, render, demo; help has
    // returned before this.
    static const char* const synopses[] = { "describe <bundle.vst3>", "render <bundle.vst3> <input> <out.wav> [options]",
                                            "demo <bundle.vst3> <out.wav> [options]" };
    // Each positional must be there and must not look like an option, so a missing path is
    // reported with the synopsis, not as a later option error.
    for (int i = 1; i <= positionals; ++i)
        if (i >= arguments.size() || arguments[i].startsWith ("--"))
            throw CommandLineError (juce::String ("expected: kelo-host ") + synopses[(int) line.command]);

    // The bundle is always argument 1; the output is the last positional: argument 3 for render, 2
    // for demo.
    line.bundle = bundleArgument (pathArgument ("bundle", argumentBytes[1]));
    if (line.command == Command::render)
        line.input = inputArgument (argumentBytes[2]);
    if (line.command != Command::describe)
        line.output = outputArgument (argumentBytes[(size_t) positionals]);

    std::optional<int> block, announced;
    // Each option takes the next argument as its value, even one that begins with "--".
    for (int i = positionals + 1; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];
        // describe takes no options, so anything after its bundle is unexpected.
        if (line.command == Command::describe || ! option.startsWith ("--"))
            throw CommandLineError ("unexpected argument " + quoted (option));
        if (! juce::StringArray { "--rate", "--block", "--announce", "--set", "--at" }.contains (option))
            throw CommandLineError ("unknown option " + quoted (option) + " (--rate, --block, --announce, --set, --at)");
        if (i + 1 >= arguments.size())
            throw CommandLineError (option + ": missing value");

        const auto& value = arguments[++i];
        // A repeated --rate, --block or --announce keeps its last value; each --set or --at adds
        // one more change.
        if (option == "--rate")
            line.sampleRate = parseWholeNumber (option, value, (int) lowestSampleRate, (int) highestSampleRate);
        else if (option == "--block")
            block = parseWholeNumber (option, value, 1, largestBlockSize);
        else if (option == "--announce")
            announced = parseWholeNumber (option, value, 1, largestBlockSize);
        else if (option == "--set")
            line.settings.parameters.push_back (assignmentArgument (option, value, 0.0));
        else
            line.settings.automation.push_back (timedAssignmentArgument (value));
    }

    // Unset options keep RenderSettings' defaults, and --announce defaults to the block size in
    // use, so --block 512 alone also announces 512 and passes the check below.
    line.settings.sampleRate = line.sampleRate.value_or (line.settings.sampleRate);
    line.settings.blockSize = block.value_or (line.settings.blockSize);
    line.settings.announcedBlockSize = announced.value_or (line.settings.blockSize);
    // --block 1024 with --announce 512 is refused; --block 512 with --announce 1024 is allowed.
    if (line.settings.blockSize > line.settings.announcedBlockSize)
        throw CommandLineError ("--block " + juce::String (line.settings.blockSize) + " is longer than --announce "
                                + juce::String (line.settings.announcedBlockSize)
                                + ": a host never sends a block longer than it announced");
    return line;
}

void CommandLine::checkAutomationWithin (double inputSeconds) const
{
    // A change at the input's end is refused as well as one after it: for 3 s of input, --at 3 is
    // refused and --at 2.999 accepted.
    for (const auto& change : settings.automation)
        if (change.seconds >= inputSeconds)
            throw CommandLineError ("--at \"" + juce::String (change.seconds) + ":" + change.parameterName + "=" + change.valueText
                                    + "\": " + juce::String (change.seconds) + " s is not before the end of the input ("
                                    + juce::String (inputSeconds, 3) + " s)");
}

} // namespace brisquel::host
