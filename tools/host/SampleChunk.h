#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace brisquel::host
{

/** Where a container's samples begin and how many bytes of them its header states. */
struct SampleChunk
{
    juce::int64 start = 0;
    std::optional<juce::int64> statedBytes;   // none where the header leaves the length to the end of the file
};

/** Finds the sample chunk of a WAV (RIFF or RIFX), RF64, W64, AIFF/AIFC, CAF or AU file by
    walking its chunk headers, the way libsndfile finds it; for any other container (given as
    libsndfile's SF_FORMAT_* major format), or a file whose chunks cannot be followed, gives
    nothing. Only chunk headers are read, so text inside a chunk never counts, and chunk sizes
    only move the walk: nothing is allocated for them. The input's position is left anywhere.
*/
std::optional<SampleChunk> findSampleChunk (juce::InputStream& input, int majorFormat);

} // namespace brisquel::host
