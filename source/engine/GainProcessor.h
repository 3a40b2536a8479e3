#pragma once

#include "engine/ProcessorBase.h"

namespace brisquel
{

/** Multiplies every channel by one linear gain; a gain that changed since the last block
    is reached with a linear ramp across the block. Both gains start at 0, so a new
    processor fades in over its first block.

    Audio thread: processBlock, and the owner writes `gain` right before it.
*/
class GainProcessor : public ProcessorBase
{
public:
    GainProcessor() = default;
    ~GainProcessor() override = default;

    const juce::String getName() const override { return "Gain"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using ProcessorBase::processBlock;
    void reset() override {}

    /** The gain at which the last processed block ended. */
    float previousGain = 0.0f;

    /** The gain to apply; written by the owner before each block. */
    float gain = 0.0f;

    /** How many leading samples of the next block carry audio, written by the owner before
        each block (its graph runs at one fixed block size); -1: the whole block. The rest of
        the block is left as it is.
    */
    int activeSamples = -1;
};

} // namespace brisquel
