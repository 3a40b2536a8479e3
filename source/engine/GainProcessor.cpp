/*
 * Scales the active leading samples of each block by the owner-written gain, ramping linearly from
 * the previous block's gain when it changed.
 */
#include "engine/GainProcessor.h"

#include "engine/BlockPieces.h"

namespace brisquel
{

void GainProcessor::prepareToPlay (double, int)
{
    // Preparing drops any pending ramp, so the next block applies the current gain flat.
    previousGain = gain;
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = activeLength (activeSamples, buffer);

    if (gain == previousGain)
    {
        buffer.applyGain (0, numSamples, gain);
        return;
    }

    // For example, going from 0 to 1 over 4 active samples multiplies them by 0, 0.25, 0.5 and
    // 0.75.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.applyGainRamp (channel, 0, numSamples, previousGain, gain);

    previousGain = gain;
}

} // namespace brisquel
