// A bounded, deterministic run of the saved-state fuzz target for every test run: the seeds,
// then mutations of them (bit flips, truncations, splices, byte runs). The open-ended search
// runs with libFuzzer (scripts/fuzz.sh).
//   kelo_state_fuzz_smoke [iterations]
//   kelo_state_fuzz_smoke --write-seeds <dir>   (the seed corpus for libFuzzer)
//   kelo_state_fuzz_smoke <file>                 (replays one input)
#include "StateSeeds.h"

#include <cstdint>
#include <iostream>
#include <sstream>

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
} // namespace

int main (int argc, char* argv[])
{
    // Damaged states make the plug-in write its version-mismatch debug line; keep the log short.
    static std::ostringstream debugOutput;
    auto* const standardError = std::cerr.rdbuf (debugOutput.rdbuf());

    // The target sets up the framework on first use.
    run ({});
    const auto seeds = brisquel::fuzz::makeStateSeeds();

    if (argc == 3 && juce::String (argv[1]) == "--write-seeds")
    {
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        dir.createDirectory();
        for (size_t i = 0; i < seeds.size(); ++i)
            dir.getChildFile ("seed-" + juce::String ((int) i) + ".bin").replaceWithData (seeds[i].getData(), seeds[i].getSize());
        std::cerr.rdbuf (standardError);
        return 0;
    }

    // A file argument replays one input (a crash or timeout found by libFuzzer).
    if (argc == 2 && juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).existsAsFile())
    {
        juce::MemoryBlock input;
        juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).loadFileAsData (input);
        run (input);
        std::cerr.rdbuf (standardError);
        std::cout << "replayed " << argv[1] << "\n";
        return 0;
    }

    const auto iterations = argc > 1 ? juce::String (argv[1]).getIntValue() : 20000;
    for (const auto& seed : seeds)
        run (seed);

    juce::Random random (20261214);
    for (int i = 0; i < iterations; ++i)
        run (mutate (seeds[(size_t) random.nextInt ((int) seeds.size())], seeds[(size_t) random.nextInt ((int) seeds.size())], random));

    std::cerr.rdbuf (standardError);
    std::cout << "state fuzz smoke: " << seeds.size() << " seeds and " << iterations << " mutations, no failure\n";
    return 0;
}
