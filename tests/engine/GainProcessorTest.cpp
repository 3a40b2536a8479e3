/*
 * Tests GainProcessor's gain law. When `gain` has changed, the block ramps linearly from
 * `previousGain`, which then takes the new gain; when it is unchanged, every channel is scaled
 * exactly. The last test checks the fixed answers of ProcessorBase.
 */
#include "engine/GainProcessor.h"

#include <gtest/gtest.h>

namespace brisquel
{
namespace
{
juce::AudioBuffer<float> ones (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // Every channel is filled with 1.0, so each output sample equals the gain applied to it.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, numSamples);
    return buffer;
}

void process (GainProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST (GainProcessor, SteadyGainScalesEveryChannel)
{
    GainProcessor processor;
    processor.gain = 0.5f;
    processor.prepareToPlay (48000.0, 64);

    for (int block = 0; block < 2; ++block)
    {
        auto buffer = ones (3, 64);
        process (processor, buffer);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.5f);
        EXPECT_EQ (processor.previousGain, 0.5f);
    }
}

TEST (GainProcessor, ChangedGainRampsAcrossTheBlock)
{
    GainProcessor processor;
    processor.gain = 1.0f;
    processor.prepareToPlay (48000.0, 5);
    auto buffer = ones (2, 5);
    process (processor, buffer);

    processor.gain = 0.0f;
    buffer = ones (2, 5);
    // With 5 samples from 1 to 0, the ramp gives 1.0, 0.8, 0.6, 0.4 and 0.2; the target 0 is
    // reached only on the next block.
    process (processor, buffer);
    // The framework's ramp starts at the old gain and steps (new - old) / n per sample.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (buffer.getSample (c, i), 1.0f - 0.2f * (float) i);

    buffer = ones (2, 5);
    process (processor, buffer);
    // The next block uses the new gain throughout, so every channel is exactly zero.
    EXPECT_EQ (buffer.getMagnitude (0, 5), 0.0f);
}

TEST (GainProcessor, NewProcessorFadesInOverItsFirstBlock)
{
    GainProcessor processor;
    // A new processor starts from a previous gain of 0, so its first block rises 0, 0.2, 0.4, 0.6,
    // 0.8 toward 1.
    processor.prepareToPlay (48000.0, 5);
    processor.gain = 1.0f;
    auto buffer = ones (1, 5);
    process (processor, buffer);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.2f * (float) i);
}

TEST (GainProcessor, EmptyBlockStillTakesTheNewGain)
{
    GainProcessor processor;
    processor.gain = 0.25f;
    juce::AudioBuffer<float> empty (2, 0);
    // A block of no samples still records `gain` as `previousGain`, so the next block starts at
    // 0.25 with no ramp.
    process (processor, empty);
    EXPECT_EQ (processor.previousGain, 0.25f);

    auto buffer = ones (1, 4);
    process (processor, buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.25f);
}

TEST (ProcessorBase, FixedAnswers)
{
    GainProcessor processor;
    EXPECT_EQ (processor.getName(), "Gain");
    EXPECT_EQ (processor.getNumPrograms(), 0);
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);
}

} // namespace brisquel
