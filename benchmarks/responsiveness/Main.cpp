// kelo_responsiveness: the first instance of the plug-in in a fresh process, with its editor
// open, as a DAW drives it: the longest message-thread stall of each step and the time from
// the first prepareToPlay until the output is steady. Each round runs in a new process of
// this program (only the first instance of a process pays for one-time work); the parent
// prints the medians and the worst values. Run under xvfb-run.
#include "FirstInstanceRun.h"

#include "EditorSnapshots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <charconv>
#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

namespace
{
using brisquel::bench::FirstInstanceRun;

// Main prints this after any ArgumentError, below the error text. It lists only the options a user
// gives; --single and --description are what runRoundInChild passes to each child.
constexpr auto usageText =
    "usage: kelo_responsiveness [--rounds N] [--order editor-first|prepare-first|both] [--bundle <path.vst3>]\n"
    "  Runs N fresh processes per order (default 5, both orders) under an X display (xvfb-run -a ...)\n"
    "  and prints, per step, the longest message-thread stall (median and worst of the rounds) and\n"
    "  the time from the first prepareToPlay to steady output.\n";

// The parsed command line. A parent run uses rounds, orders and bundle. A child run (singleRound)
// uses description and only the first entry of orders, which runRoundInChild always sets to
// exactly one order.
struct Arguments
{
    int rounds = 5;
    // Both orders unless --order names one; the parent runs every listed order in this sequence,
    // one table each.
    juce::StringArray orders { "editor-first", "prepare-first" };
    // The default bundle with any link resolved, so a symbolic link is scanned as its target;
    // --bundle replaces it.
    juce::File bundle { juce::File (KELO_BENCHMARK_BUNDLE).getLinkedTarget() };
    juce::File description;   // a round: the scanned plug-in description (XML)
    // Set by --single: run one round in this process instead of starting children.
    bool singleRound = false;
};

/** A mistake in the command line: reported with the usage text. */
struct ArgumentError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Accepts only a complete decimal number of at least 1. "5" gives 5, while "5x" (text left after
// the number), "0", "-2", "" and a value too large for int all throw ArgumentError.
int parseRounds (const juce::String& value)
{
    const auto text = value.toStdString();
    int rounds = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), rounds);
    if (error != std::errc() || end != text.data() + text.size() || rounds < 1)
        throw ArgumentError ("--rounds needs a whole number from 1 up, not \"" + text + "\"");
    return rounds;
}

// Maps --order to the orders to run: "both" gives editor-first then prepare-first, and any other
// word throws.
juce::StringArray parseOrders (const juce::String& value)
{
    if (value == "both")
        return { "editor-first", "prepare-first" };
    if (value == "editor-first" || value == "prepare-first")
        return { value };
    throw ArgumentError ("--order takes editor-first, prepare-first or both, not \"" + value.toStdString() + "\"");
}

// Walks the arguments left to right. Every option except --single consumes the next argument as
// its value, and a repeated option overwrites the earlier one. Paths are resolved against the
// current directory, so relative and absolute paths both work.
Arguments parseArguments (const juce::StringArray& args)
{
    Arguments parsed;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (option == "--single")
        {
            parsed.singleRound = true;
            continue;
        }
        // Checked before a value is looked for, so an unknown option is reported as unknown even
        // when it is the last argument.
        if (! juce::StringArray ({ "--rounds", "--order", "--bundle", "--description" }).contains (option))
            throw ArgumentError ("unknown option " + option.toStdString());
        if (i + 1 >= args.size())
            throw ArgumentError ("missing value after " + option.toStdString());

        // The pre-increment skips the value, so the loop resumes at the next option.
        const auto value = args[++i];
        if (option == "--rounds")
            parsed.rounds = parseRounds (value);
        else if (option == "--order")
            parsed.orders = parseOrders (value);
        else if (option == "--bundle")
            parsed.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            parsed.description = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }
    return parsed;
}

// The parent and every child both check this, because the child opens the editor and needs the
// display.
void requireDisplay()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        throw std::runtime_error ("no X display: run under xvfb-run -a");
}

//==============================================================================
/** One round in this process; prints "stall<TAB>step<TAB>wall ms<TAB>CPU ms" per step and
    "steady<TAB>ms". */
int runSingleRound (const Arguments& arguments)
{
    brisquel::snapshot::prepareXDisplay();
    // Keeps the GUI framework alive for the whole round; it shuts down when the function returns
    // or throws.
    juce::ScopedJuceInitialiser_GUI framework;

    FirstInstanceRun::Options options;
    // Reads the description written by the parent's scan. A missing file, bad XML, or XML that
    // does not load as a plug-in description ends the round with an error.
    const auto xml = juce::parseXML (arguments.description);
    if (xml == nullptr || ! options.plugin.loadFromXml (*xml))
        throw std::runtime_error ("cannot read the plug-in description " + arguments.description.getFullPathName().toStdString());
    // The parent passes exactly one order, so only orders[0] matters here.
    options.editorBeforePrepare = arguments.orders[0] == "editor-first";
    const auto result = FirstInstanceRun (options).run();

    // One tab-separated line per phase, in the shape Figures::add parses from the child's output.
    for (const auto& phase : result.phases)
        std::cout << "stall\t" << phase.name << "\t" << phase.longestGapMs << "\t" << phase.longestGapCpuMs << "\n";
    // Flushed before the check below, so the figures reach the parent even when the round then
    // fails.
    std::cout << "steady\t" << result.steadyAfterPrepareMs << "\n" << std::flush;

    // A negative value means the output never became steady. The child then exits with 1, and the
    // parent aborts with this message and the child's output.
    if (result.steadyAfterPrepareMs < 0.0)
        throw std::runtime_error ("the output did not become steady within "
                                  + std::to_string (options.longestPlaySeconds) + " s of the first prepare");
    return 0;
}

//==============================================================================
/** The figures of all rounds of one order. */
struct Figures
{
    // Step names in the order they first appeared, which becomes the row order of the table.
    juce::StringArray steps;
    // Per step, one value for each stall line received, so after N rounds a step normally has N
    // values.
    std::map<juce::String, std::vector<double>> stallMs, stallCpuMs;
    // One value per round: a child that exits with 0 has printed exactly one steady line.
    std::vector<double> steadyMs;

    // Parses one line of a child's output. Lines of any other shape, such as error text from the
    // child, are ignored.
    void add (const juce::String& line)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});
        if (fields.size() == 4 && fields[0] == "stall")
        {
            steps.addIfNotAlreadyThere (fields[1]);
            stallMs[fields[1]].push_back (fields[2].getDoubleValue());
            stallCpuMs[fields[1]].push_back (fields[3].getDoubleValue());
        }
        else if (fields.size() == 2 && fields[0] == "steady")
        {
            steadyMs.push_back (fields[1].getDoubleValue());
        }
    }
};

/** Scans the bundle as a DAW does once, ahead of use, and keeps the description for the rounds. */
void scanInto (const juce::File& bundle, const juce::File& descriptionFile)
{
    // The parent runs the scan in a framework instance of its own, which ends before any round
    // starts. The children only read the resulting file.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        throw std::runtime_error ("no plug-in found in " + bundle.getFullPathName().toStdString());
    // When the bundle holds several plug-in types, only the first one is kept.
    if (! found[0]->createXml()->writeTo (descriptionFile))
        throw std::runtime_error ("cannot write " + descriptionFile.getFullPathName().toStdString());
}

/** Runs one round in a new process of this program and adds its figures. */
void runRoundInChild (const juce::File& descriptionFile, const juce::String& order, Figures& figures)
{
    // The child is this same program, started with --single and the one order to run.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { self.getFullPathName(), "--single", "--order", order,
                                           "--description", descriptionFile.getFullPathName() }))
        throw std::runtime_error ("cannot start " + self.getFullPathName().toStdString());

    // Blocks until the child closes its output, which is about the whole round. The default
    // streams include the child's error output, which Figures::add skips.
    const auto output = child.readAllProcessOutput();
    // Waits up to 60 000 ms for the child to exit after its output has ended.
    child.waitForProcessToFinish (60000);
    // Any failed round aborts the whole run, and the child's output is put in the message.
    if (child.getExitCode() != 0)
        throw std::runtime_error ("a round failed (exit code " + std::to_string (child.getExitCode()) + "):\n" + output.toStdString());

    for (const auto& line : juce::StringArray::fromLines (output))
        figures.add (line);
}

// Takes a copy because it sorts. With an odd count it returns the middle value ({3, 1, 2} gives
// 2); with an even count, the mean of the two middle ones ({4, 1, 3, 2} gives 2.5).
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Each round's value with one decimal, separated by spaces, in the order the rounds ran.
juce::String listOf (const std::vector<double>& values)
{
    juce::StringArray texts;
    for (auto v : values)
        texts.add (juce::String (v, 1));
    return texts.joinIntoString (" ");
}

// Prints two Markdown tables for one order: one row per step for the stalls, then one for the time
// to steady output.
void printTable (const juce::String& order, int rounds, const Figures& figures)
{
    // The largest value. Every vector passed here holds one value per round.
    auto worst = [] (const std::vector<double>& values) { return *std::max_element (values.begin(), values.end()); };

    std::cout << "\nFirst instance of a process, " << order << ", 48 kHz, blocks of 512, " << rounds << " rounds (ms)\n\n"
              << "| step | longest message-thread stall: median | worst | its CPU time: median | every round |\n"
              << "|---|---:|---:|---:|---|\n";
    for (const auto& step : figures.steps)
    {
        // Uses at() because figures is const. Every listed step has entries in both maps.
        const auto& wall = figures.stallMs.at (step);
        std::cout << "| " << step << " | " << juce::String (median (wall), 1) << " | " << juce::String (worst (wall), 1)
                  << " | " << juce::String (median (figures.stallCpuMs.at (step)), 1) << " | " << listOf (wall) << " |\n";
    }
    std::cout << "\n| first prepareToPlay to steady output: median | worst | every round |\n|---:|---:|---|\n"
              << "| " << juce::String (median (figures.steadyMs), 1) << " | " << juce::String (worst (figures.steadyMs), 1)
              << " | " << listOf (figures.steadyMs) << " |\n" << std::flush;
}

// Scans the bundle once, then runs each order's rounds one after another, each in a new child, and
// prints a table after each order.
int runRounds (const Arguments& arguments)
{
    // Deleted when this function returns, after the last child has read it.
    juce::TemporaryFile descriptionFile (".xml");
    scanInto (arguments.bundle, descriptionFile.getFile());

    for (const auto& order : arguments.orders)
    {
        Figures figures;
        for (int round = 0; round < arguments.rounds; ++round)
            runRoundInChild (descriptionFile.getFile(), order, figures);
        printTable (order, arguments.rounds, figures);
    }
    return 0;
}
} // namespace

// Exit codes: 2 for a bad command line (with the usage text), 1 for any other failure including a
// failed round, and 0 otherwise.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Only the arguments after the program name, decoded as UTF-8.
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    Arguments arguments;
    try
    {
        arguments = parseArguments (args);
    }
    catch (const ArgumentError& e)
    {
        std::cerr << "kelo_responsiveness: " << e.what() << "\n" << usageText;
        return 2;
    }

    try
    {
        requireDisplay();
        return arguments.singleRound ? runSingleRound (arguments) : runRounds (arguments);
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelo_responsiveness: " << e.what() << "\n";
        return 1;
    }
}
