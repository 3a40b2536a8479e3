#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brisquel
{

/** Calls `process` with consecutive pieces of the block, each at most `maximumSize` samples
    long: views into the block's own channels (no copy; no allocation for fewer than 32
    channels), so a processor prepared for `maximumSize` can take a longer block. Nothing is
    called when `maximumSize` is 0 (not prepared).
*/
template <typename Process>
void forEachPiece (juce::AudioBuffer<float>& block, int maximumSize, Process&& process)
{
    for (int start = 0; start < block.getNumSamples() && maximumSize > 0; start += maximumSize)
    {
        juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), block.getNumChannels(), start,
                                        juce::jmin (maximumSize, block.getNumSamples() - start));
        process (piece);
    }
}

/** How many leading samples of a graph node's block carry audio: `activeSamples` set by the
    node's owner (at most the block's length), or the whole block when it is -1.
*/
inline int activeLength (int activeSamples, const juce::AudioBuffer<float>& block)
{
    return activeSamples >= 0 ? juce::jmin (activeSamples, block.getNumSamples()) : block.getNumSamples();
}

} // namespace brisquel
