/*
 * Checks how input channels are ordered between the host and the framework.
 * createCanonicalBusesLayout builds a layout with one bus per side from two channel counts.
 * getVST3InputChannelMapping reports, for each framework channel of the main input, its host
 * position. RestoreChannelMapping is prepared from a processor and then presents a block's
 * channels in host order. The restored buffer refers to the block's own channel memory, so the
 * tests check values written afterwards, or raw read pointers, rather than copies.
 */
#include "speakers/RestoreChannelMapping.h"
#include "speakers/Utils.h"
#include "speakers/Vst3InputChannelMapping.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace brisquel
{
namespace
{
using test::BusOnlyProcessor;

// Where the framework's VST3 client puts host channel k of a 7.1.4 input: framework channel
// hostToFramework714[k]. It is not its own inverse, unlike the 7.1 arrangement.
const std::vector<int> hostToFramework714 { 0, 1, 2, 3, 10, 11, 4, 5, 6, 7, 8, 9 };
} // namespace

// Each side always gets exactly one bus, and the channel count alone picks its set: 2 gives
// stereo, 1 gives mono, and 0 gives a disabled bus.
TEST (CanonicalBusesLayout, HasOneCanonicalBusPerSide)
{
    const auto stereo = createCanonicalBusesLayout (2, 2);
    ASSERT_EQ (stereo.inputBuses.size(), 1);
    ASSERT_EQ (stereo.outputBuses.size(), 1);
    EXPECT_EQ (stereo.inputBuses[0], juce::AudioChannelSet::stereo());
    EXPECT_EQ (stereo.outputBuses[0], juce::AudioChannelSet::stereo());

    // No input channels: the bus is there, but disabled.
    const auto noInput = createCanonicalBusesLayout (0, 2);
    ASSERT_EQ (noInput.inputBuses.size(), 1);
    ASSERT_EQ (noInput.outputBuses.size(), 1);
    EXPECT_TRUE (noInput.inputBuses[0].isDisabled());
    EXPECT_EQ (noInput.outputBuses[0], juce::AudioChannelSet::stereo());

    EXPECT_EQ (createCanonicalBusesLayout (1, 2).getMainInputChannelSet(), juce::AudioChannelSet::mono());
}

TEST (Vst3InputChannelMapping, GivesEachFrameworkChannelItsHostPosition)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet input;
        std::vector<int> expected;
    };

    // Each expected vector is indexed by framework channel and holds that channel's host position.
    // For 7.1.4, framework channel 4 sits at host position 6, and hostToFramework714[6] is 4, so
    // the two tables are inverses of each other. The 7.1 row swaps 4 with 6 and 5 with 7, so it is
    // its own inverse.
    const Case cases[] = {
        { "mono", juce::AudioChannelSet::mono(), { 0 } },
        { "stereo", juce::AudioChannelSet::stereo(), { 0, 1 } },
        { "LCR", juce::AudioChannelSet::createLCR(), { 0, 1, 2 } },
        { "5.1", juce::AudioChannelSet::create5point1(), { 0, 1, 2, 3, 4, 5 } },
        { "7.1", juce::AudioChannelSet::create7point1(), { 0, 1, 2, 3, 6, 7, 4, 5 } },
        { "7.1.4", juce::AudioChannelSet::create7point1point4(), { 0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 4, 5 } },
        // The client does not place discrete channels: no framework channel gets a position.
        { "discrete", juce::AudioChannelSet::discreteChannels (3), { -1, -1, -1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BusOnlyProcessor processor (c.input, juce::AudioChannelSet::stereo());
        EXPECT_EQ (juce::getVST3InputChannelMapping (&processor), c.expected);
    }
}

TEST (RestoreChannelMapping, PresentsTheHostOrderOfA714Input)
{
    BusOnlyProcessor processor (juce::AudioChannelSet::create7point1point4(), juce::AudioChannelSet::stereo());
    RestoreChannelMapping mapping;
    mapping.prepare (&processor);

    juce::AudioBuffer<float> block (12, 4);
    block.clear();
    auto restored = mapping.getMappingRestoredBuffer (block);

    // The processor writes through the result, so the block must no longer claim silence.
    EXPECT_FALSE (block.hasBeenCleared());
    ASSERT_EQ (restored.getNumChannels(), 12);
    EXPECT_EQ (restored.getNumSamples(), 4);

    // Play the client after the fact: the result refers to the block, it holds no copy.
    for (int hostChannel = 0; hostChannel < 12; ++hostChannel)
        block.setSample (hostToFramework714[(size_t) hostChannel], 0, (float) (100 + hostChannel));

    // Host channel 4 was written into framework channel hostToFramework714[4], which is 10, with
    // the value 104. It must now read back as 104 from restored channel 4.
    for (int hostChannel = 0; hostChannel < 12; ++hostChannel)
        EXPECT_EQ (restored.getSample (hostChannel, 0), (float) (100 + hostChannel)) << "host channel " << hostChannel;

    // A write through the restored buffer lands in the block's framework channel, here block
    // channel 10.
    restored.setSample (4, 1, 7.0f);
    EXPECT_EQ (block.getSample (hostToFramework714[4], 1), 7.0f);
}

TEST (RestoreChannelMapping, NeverReachesBeyondItsSlotsOrTheBlock)
{
    struct Case
    {
        const char* name;
        std::optional<juce::AudioChannelSet> input; // none: prepare never ran
        juce::AudioChannelSet output;
        int blockChannels;
        // For each presented channel, this is the block channel whose memory it must point at. Its
        // size is the number of channels the restored buffer should present.
        std::vector<int> presentedBlockChannels;
    };

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();
    const auto sevenOneFour = juce::AudioChannelSet::create7point1point4();

    // The presented channels are capped by both the prepared slots and the block. A 5-channel
    // block with a stereo input gives 2. A 14-channel block with 7.1.4 gives the 12 host-ordered
    // channels. A 6-channel block is too short for 7.1.4, whose host order needs block channels 10
    // and 11, so it keeps its own order.
    const Case cases[] = {
        { "stereo", stereo, stereo, 2, { 0, 1 } },
        { "mono input, stereo output: the output channel keeps its index", mono, stereo, 2, { 0, 1 } },
        { "discrete input (no channel map): the block keeps its own order", juce::AudioChannelSet::discreteChannels (4), stereo,
          4, { 0, 1, 2, 3 } },
        { "block without channels", stereo, stereo, 0, {} },
        { "before prepare", std::nullopt, stereo, 2, {} },
        { "more channels than slots", stereo, stereo, 5, { 0, 1 } },
        { "7.1.4 with extra channels", sevenOneFour, stereo, 14, hostToFramework714 },
        { "7.1.4 input missing from the block", sevenOneFour, stereo, 6, { 0, 1, 2, 3, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RestoreChannelMapping mapping;

        if (c.input.has_value())
        {
            BusOnlyProcessor processor (*c.input, c.output);
            mapping.prepare (&processor);
        }

        juce::AudioBuffer<float> block (c.blockChannels, 8);
        const auto restored = mapping.getMappingRestoredBuffer (block);

        // Asserted first, so the pointer loop below never indexes past the presented channels.
        ASSERT_EQ (restored.getNumChannels(), (int) c.presentedBlockChannels.size());
        EXPECT_EQ (restored.getNumSamples(), 8);

        // Equal read pointers show that each presented channel is the block channel itself, not a
        // copy.
        for (size_t channel = 0; channel < c.presentedBlockChannels.size(); ++channel)
            EXPECT_EQ (restored.getReadPointer ((int) channel), block.getReadPointer (c.presentedBlockChannels[channel]))
                << "presented channel " << channel;
    }
}

} // namespace brisquel
