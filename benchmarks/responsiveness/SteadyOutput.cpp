/*
 * Finds where a recording settles by walking backwards from its last block for as long as each
 * block matches the reference within an absolute tolerance.
 */
#include "SteadyOutput.h"

namespace brisquel::bench
{

namespace
{
// Checks channels 0 and 1 only, sample by sample; the first difference above the tolerance ends
// the check.
bool blockMatches (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& reference,
                   int start, int blockSize, float tolerance)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* recorded = recording.getReadPointer (channel, start);
        const auto* expected = reference.getReadPointer (channel, start);
        for (int i = 0; i < blockSize; ++i)
            if (std::abs (recorded[i] - expected[i]) > tolerance)
                return false;
    }
    return true;
}
} // namespace

// The tolerance scales with the louder reference channel's peak: a peak of 0.8 with 0.001 allows
// 0.0008. Returns -1 for a silent reference, and 0 when every block matches.
int findSteadyBlock (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& reference,
                     int blockSize, int numBlocks, float relativeTolerance)
{
    const auto numSamples = numBlocks * blockSize;
    jassert (recording.getNumSamples() >= numSamples && reference.getNumSamples() >= numSamples);

    const auto peak = juce::jmax (reference.getMagnitude (0, 0, numSamples), reference.getMagnitude (1, 0, numSamples));
    if (peak <= 0.0f)
        return -1;

    auto first = numBlocks;
    while (first > 0 && blockMatches (recording, reference, (first - 1) * blockSize, blockSize, relativeTolerance * peak))
        --first;
    return first < numBlocks ? first : -1;
}

} // namespace brisquel::bench
