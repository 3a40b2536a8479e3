#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace brisquel::bench
{

/** The first block from which a recording stays equal to a settled render of the same input
    until its end (`numBlocks`): every sample within `relativeTolerance` of the reference's
    peak. Returns -1 when even the last block differs. The tolerance absorbs rounding (the
    engines may split the stream differently); a fade that has not ended is far outside it.
*/
int findSteadyBlock (const juce::AudioBuffer<float>& recording, const juce::AudioBuffer<float>& reference,
                     int blockSize, int numBlocks, float relativeTolerance);

} // namespace brisquel::bench
