/*
 * Tests the main processor by building it inside a test parent processor, next to the plug-in's
 * parameter manager and a speaker-activity store, and calling processBlock directly on stereo
 * buffers. Parameters are set through their plain ranges. Silent blocks let the convolutions
 * settle before constant-valued input checks gain mapping, dry pass-through, mute fades, LFE
 * routing and short buffers. A real-time guard wrapped around processing checks that blocks
 * allocate nothing and take no locks except the graph's per-node ones.
 */
#include "engine/MainProcessor.h"
#include "plugin/ApvtsManager.h"
#include "plugin/ParameterIds.h"
#include "plugin/SpeakerActivityManager.h"
#include "speakers/Utils.h"
#include "support/EmbeddedResponses.h"
#include "support/RealtimeGuard.h"
#include "support/TestProcessor.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
// Layout 40 is the one whose first file the catalogue test names LFE_01_LFE_wav.
constexpr auto stereo = (SpeakerLayoutID) 0;
constexpr auto lfe = (SpeakerLayoutID) 40;

/** A parent with the plug-in's parameters, a speaker store and one main processor. */
struct MainProcessorFixture
{
    // Default blocks are 480 samples, which is 10 ms at 48 kHz; the tests count fades and ramps in
    // these blocks.
    explicit MainProcessorFixture (SpeakerLayoutID layout, double sampleRate = 48000.0, int blockSize = 480)
        : processor (&parent, &speakers, createCanonicalBusesLayout (2, 2), layout)
    {
        processor.setBusesLayout (createCanonicalBusesLayout (2, 2));
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = parameters.getApvts().getParameter (id);
        // setValueNotifyingHost wants a normalised 0..1 value, so the plain value goes through the
        // parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Takes the buffer by value, so the caller's input stays untouched and the processed copy
    // comes back.
    juce::AudioBuffer<float> process (juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    void settle (int blockSize)
    {
        // test::settleConvolutions gets a callback that processes one stereo block. The block is
        // cleared on every call because processBlock writes its output into it in place.
        juce::AudioBuffer<float> silence (2, blockSize);
        test::settleConvolutions ([&] { silence.clear(); process (silence); }, processor.getSampleRate(), blockSize);
    }

    // These members are built in declaration order, and processor's initializer takes pointers to
    // parent and speakers, so all three must stay declared above it.
    test::TestProcessor parent;
    ApvtsManager parameters { parent, parent };
    SpeakerActivityManager speakers;
    MainProcessor processor;
};

juce::AudioBuffer<float> constant (int numChannels, int numSamples, float value)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    return buffer;
}
} // namespace

TEST (MainProcessor, MasterGainMapping)
{
    struct Case { float decibels; float gain; };
    // The cases pin the mapping to 10^(dB/20) with a floor and a cap. Anything up to -47.99 dB
    // gives exactly 0, -47.98 dB gives 0.0039856, and everything from about 6.02 dB up is capped
    // at 2.
    const Case cases[] = {
        { -48.0f, 0.0f }, { -47.99f, 0.0f }, { -47.98f, 0.0039856f }, { -20.0f, 0.1f },
        { 0.0f, 1.0f }, { 6.0206f, 2.0f }, { 12.0f, 2.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (MainProcessor::masterGainFor (c.decibels), c.gain, 1.0e-5f) << c.decibels;
}

TEST (MainProcessor, FindsItsParametersByPosition)
{
    MainProcessorFixture fixture (stereo);
    const auto& parameters = fixture.parent.getParameters();
    ASSERT_GE (parameters.size(), 2);
    // Index 0 must be keloOn and index 1 masterGain, because the processor looks its parameters up
    // by position.
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[0])->getParameterID(), ParameterIds::keloOn);
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[1])->getParameterID(), ParameterIds::masterGain);
    EXPECT_EQ (fixture.processor.getName(), "MainProcessor");
}

TEST (MainProcessor, KeloOffPassesTheRampedDryInput)
{
    MainProcessorFixture fixture (stereo);
    fixture.setParameter (ParameterIds::keloOn, 0.0f);
    fixture.setParameter (ParameterIds::masterGain, -6.0f);
    fixture.settle (480);

    juce::AudioBuffer<float> out;
    // Twelve blocks, 120 ms, let the gain ramp finish before the last block is compared with the
    // steady input × gain.
    for (int block = 0; block < 12; ++block)
        out = fixture.process (constant (2, 480, 0.5f));

    const auto expected = 0.5f * MainProcessor::masterGainFor (-6.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-5f);
}

TEST (MainProcessor, MutedSpeakerFadesOutOverATenthOfASecond)
{
    MainProcessorFixture fixture (stereo);
    fixture.setParameter (ParameterIds::keloOn, 0.0f);
    fixture.settle (480);
    for (int block = 0; block < 12; ++block)
        fixture.process (constant (2, 480, 1.0f));

    // Soloing speaker 0 mutes speaker 1, so only output channel 1 should fade.
    fixture.speakers.setSolo (stereo, fixture.speakers.getSpeakerActivities (stereo)[0].speaker.id);

    auto out = fixture.process (constant (2, 480, 1.0f));
    EXPECT_NEAR (out.getSample (1, 0), 1.0f, 1.0e-5f);
    // The gain falls by 1/4800 a sample, which is 0.1 s at 48 kHz. After 479 samples it is 1 -
    // 479/4800.
    EXPECT_NEAR (out.getSample (1, 479), 1.0f - 0.1f * 479.0f / 480.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 479), 1.0f, 1.0e-5f);

    for (int block = 1; block < 10; ++block)
        out = fixture.process (constant (2, 480, 1.0f));
    // The last sample of block 9 is sample 4799, leaving 1/4800 = 0.1/480. The next block is
    // exactly silent.
    EXPECT_NEAR (out.getSample (1, 479), 0.1f / 480.0f, 1.0e-5f);
    EXPECT_EQ (fixture.process (constant (2, 480, 1.0f)).getMagnitude (1, 0, 480), 0.0f);
}

TEST (MainProcessor, LfeLayoutRendersOnlyTheFirstChannel)
{
    MainProcessorFixture fixture (lfe);
    fixture.setParameter (ParameterIds::keloOn, 0.0f);
    fixture.settle (480);

    juce::AudioBuffer<float> out;
    for (int block = 0; block < 12; ++block)
        out = fixture.process (constant (2, 480, 1.0f));
    // With kelo off, only channel 0 carries the input; channel 1 must be exactly zero.
    EXPECT_NEAR (out.getSample (0, 100), 1.0f, 1.0e-5f);
    EXPECT_EQ (out.getMagnitude (1, 0, 480), 0.0f);
}

TEST (MainProcessor, MinimumGainIsSilentAndRenderingIsOn)
{
    MainProcessorFixture fixture (stereo);
    // keloOn is not set here, so this runs with its default. -48 dB maps to a gain of exactly 0.
    fixture.setParameter (ParameterIds::masterGain, -48.0f);
    fixture.settle (480);
    juce::AudioBuffer<float> out;
    for (int block = 0; block < 3; ++block)
        out = fixture.process (constant (2, 480, 1.0f));
    EXPECT_EQ (out.getMagnitude (0, 480), 0.0f);

    fixture.setParameter (ParameterIds::masterGain, 0.0f);
    for (int block = 0; block < 3; ++block)
        out = fixture.process (constant (2, 480, 1.0f));
    EXPECT_GT (out.getMagnitude (0, 480), 0.0f);
}

TEST (MainProcessor, TooFewChannelsLeavesTheBlockAlone)
{
    MainProcessorFixture fixture (stereo);
    // A one-channel buffer falls short of the stereo layout and must come back unchanged.
    const auto out = fixture.process (constant (1, 480, 0.25f));
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (out.getSample (0, i), 0.25f);
}

TEST (MainProcessor, AllocatesNothingFromTheFirstBlockWhateverTheBlockPattern)
{
    struct Case { int announced; std::vector<int> delivered; };
    // Announced sizes are larger than, smaller than, equal to and mixed with the delivered sizes;
    // the last case varies the size from block to block.
    const Case cases[] { { 512, { 512 } },
                         { 4096, { 64 } },
                         { 256, { 1024 } },
                         { 512, { 512, 480, 512, 300, 511, 64, 1 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("announced " + juce::String (c.announced) + ", first delivered " + juce::String (c.delivered.front()));
        MainProcessorFixture fixture (stereo, 48000.0, c.announced);

        // One 1024-sample buffer is reused through views of its memory. This keeps buffer creation
        // out of the guarded loop.
        juce::AudioBuffer<float> block (2, 1024);
        juce::MidiBuffer midi;
        long graphRuns = 0;
        // The guard starts after the fixture, so setup allocations are not counted, only those
        // from the first block on.
        const test::RealtimeGuard guard;
        for (int i = 0; i < 100; ++i)
        {
            const auto numSamples = c.delivered[(size_t) i % c.delivered.size()];
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, numSamples);
            view.clear();
            fixture.processor.processBlock (view, midi);
            // Delivered blocks longer than announced count as several graph runs, rounded up: 1024
            // delivered at 256 announced gives 4, and 64 at 4096 gives 1.
            graphRuns += (numSamples + c.announced - 1) / c.announced;
        }
        EXPECT_EQ (guard.allocations(), 0);
        // The framework's graph takes each node's callback lock around the node (four nodes);
        // no other thread ever holds those locks. Nothing else may lock.
        EXPECT_EQ (guard.blockingLocks(), 4 * graphRuns);
    }
}

} // namespace brisquel
