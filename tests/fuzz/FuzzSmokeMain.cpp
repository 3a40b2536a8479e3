// A bounded, deterministic run of a fuzz target for every test run: the target's seeds, then
// mutations of them (bit flips, truncations, splices, byte runs). The open-ended search runs
// with libFuzzer (scripts/fuzz.sh). Each smoke program links one target (SmokeTarget.h).
//   <program> [iterations]          (default 20000; 0 runs the seeds only)
//   <program> --write-seeds <dir>   (the seed corpus for libFuzzer)
//   <program> <file>                (replays one input)
#include "SmokeTarget.h"
#include "StandardErrorSilencer.h"

#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
juce::MemoryBlock mutate (const juce::MemoryBlock& seed, const juce::MemoryBlock& other, juce::Random& random)
{
    juce::MemoryBlock block (seed);
    const auto size = (int) block.getSize();
    auto* bytes = static_cast<std::uint8_t*> (block.getData());
    switch (random.nextInt (5))
    {
        case 0:
            for (int i = 0; i < 1 + random.nextInt (8) && size > 0; ++i)
                bytes[random.nextInt (size)] ^= (std::uint8_t) (1 << random.nextInt (8));
            break;
        case 1:
            block.setSize ((size_t) random.nextInt (juce::jmax (1, size)));
            break;
        case 2:
            if (size > 0)
                block.insert (other.getData(), (size_t) random.nextInt ((int) other.getSize() + 1), (size_t) random.nextInt (size));
            break;
        case 3:
            if (size > 0)
                block.removeSection ((size_t) random.nextInt (size), (size_t) random.nextInt (64));
            break;
        default:
            if (size > 0)
            {
                const auto at = random.nextInt (size);
                const auto value = (std::uint8_t) (random.nextBool() ? '<' : random.nextInt (256));
                for (int i = at; i < juce::jmin (size, at + random.nextInt (32)); ++i)
                    bytes[i] = value;
            }
            break;
    }
    return block;
}

void run (const juce::MemoryBlock& block)
{
    LLVMFuzzerTestOneInput (static_cast<const std::uint8_t*> (block.getData()), block.getSize());
}

using brisquel::fuzz::smokeTarget;

juce::String usageText()
{
    return "usage: " + juce::String (smokeTarget.programName) + " [iterations] | --write-seeds <dir> | <file>\n";
}

struct Arguments
{
    enum class Mode { mutate, writeSeeds, replay };
    Mode mode = Mode::mutate;
    int iterations = 20000;
    juce::File path;   // the seed folder or the input to replay
};

struct ArgumentError
{
    juce::String message;
};

juce::File fileNamed (const char* name)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (name));
}

int parseIterations (std::string_view text)
{
    int value = -1;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw ArgumentError { "the number of mutations must be a whole number from 0 up, not " + juce::String::fromUTF8 (text.data(), (int) text.size()) };
    return value;
}

bool looksLikeNumber (std::string_view text)
{
    const auto digits = text.substr (text.size() > 1 && text[0] == '-' ? 1 : 0);
    return ! digits.empty() && digits[0] >= '0' && digits[0] <= '9';
}

/** One argument on its own: an input to replay (an existing file comes first, as libFuzzer
    names its findings freely), a number of mutations, or a mistake. */
Arguments parseSingle (const char* argument)
{
    const auto file = fileNamed (argument);
    if (file.existsAsFile())
        return { Arguments::Mode::replay, 0, file };
    if (looksLikeNumber (argument))
        return { Arguments::Mode::mutate, parseIterations (argument), {} };
    if (argument[0] == '-')
        throw ArgumentError { "unknown option " + juce::String::fromUTF8 (argument) };
    if (file.isDirectory())
        throw ArgumentError { file.getFullPathName() + " is a folder, not an input file" };
    throw ArgumentError { "no such input file " + file.getFullPathName() };
}

Arguments parseArguments (int argc, char* argv[])
{
    if (argc == 1)
        return {};
    if (std::string_view (argv[1]) == "--write-seeds")
    {
        if (argc != 3)
            throw ArgumentError { argc == 2 ? juce::String ("missing folder after --write-seeds")
                                            : "unexpected argument " + juce::String::fromUTF8 (argv[3]) };
        return { Arguments::Mode::writeSeeds, 0, fileNamed (argv[2]) };
    }
    if (argc > 2)
        throw ArgumentError { "unexpected argument " + juce::String::fromUTF8 (argv[2]) };
    return parseSingle (argv[1]);
}

/** Targets may write to standard error for every damaged input (the plug-in's version-mismatch
    debug line, the MP3 decoder's notes): while the target runs, std::cerr goes into a string
    and the file descriptor to /dev/null, which keeps the log short. */
class QuietStandardError
{
public:
    QuietStandardError() : original (std::cerr.rdbuf (captured.rdbuf())) {}
    ~QuietStandardError() { std::cerr.rdbuf (original); }

private:
    std::ostringstream captured;
    std::streambuf* original;
    brisquel::host::StandardErrorSilencer decoderNotes;
};

juce::Result writeSeeds (const std::vector<juce::MemoryBlock>& seeds, const juce::File& dir)
{
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const auto file = dir.getChildFile ("seed-" + juce::String ((int) i) + ".bin");
        if (! file.replaceWithData (seeds[i].getData(), seeds[i].getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    return juce::Result::ok();
}

juce::Result replay (const juce::File& file)
{
    juce::MemoryBlock input;
    if (! file.loadFileAsData (input))
        return juce::Result::fail ("cannot read " + file.getFullPathName());
    run (input);
    std::cout << "replayed " << file.getFullPathName() << "\n";
    return juce::Result::ok();
}

juce::Result runSeedsAndMutations (const std::vector<juce::MemoryBlock>& seeds, int iterations)
{
    for (const auto& seed : seeds)
        run (seed);

    juce::Random random (20261214);
    for (int i = 0; i < iterations; ++i)
        run (mutate (seeds[(size_t) random.nextInt ((int) seeds.size())], seeds[(size_t) random.nextInt ((int) seeds.size())], random));

    std::cout << smokeTarget.subject << " fuzz smoke: " << seeds.size() << " seeds and " << iterations << " mutations, no failure\n";
    return juce::Result::ok();
}

juce::Result perform (const Arguments& arguments)
{
    // The target sets up the framework on first use.
    run ({});
    if (arguments.mode == Arguments::Mode::replay)
        return replay (arguments.path);

    const auto seeds = smokeTarget.makeSeeds();
    return arguments.mode == Arguments::Mode::writeSeeds ? writeSeeds (seeds, arguments.path)
                                                         : runSeedsAndMutations (seeds, arguments.iterations);
}
} // namespace

int main (int argc, char* argv[])
{
    Arguments arguments;
    try
    {
        arguments = parseArguments (argc, argv);
    }
    catch (const ArgumentError& error)
    {
        std::cerr << smokeTarget.programName << ": " << error.message << "\n" << usageText();
        return 2;
    }

    if (arguments.mode == Arguments::Mode::writeSeeds)
        if (const auto created = arguments.path.createDirectory(); created.failed())
        {
            std::cerr << smokeTarget.programName << ": cannot create " << arguments.path.getFullPathName() << ": "
                      << created.getErrorMessage() << "\n";
            return 1;
        }

    auto outcome = juce::Result::ok();
    {
        const QuietStandardError quiet;
        outcome = perform (arguments);
    }
    if (outcome.failed())
    {
        std::cerr << smokeTarget.programName << ": " << outcome.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
