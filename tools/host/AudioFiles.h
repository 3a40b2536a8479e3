#pragma once

#include "AudioFileReader.h"
#include "WavFileWriter.h"

#include <limits>

namespace brisquel::host
{

/** The most samples per channel that readAudio gives: what an AudioBuffer can hold. */
inline constexpr juce::int64 longestInput = std::numeric_limits<int>::max();

/** What readAudio found in a file. */
struct AudioFileContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String warning;   // set when the file holds fewer samples than its header claims
};

/** Reads a whole audio file into memory through an AudioFileReader (see there for the
    formats, the errors and the warning). Throws AudioFileError also for more than
    maximumFrames per channel. Memory grows with the samples actually decoded, never with
    what a header claims: reading a damaged header takes no more than a small multiple of the
    input's own size.
*/
AudioFileContents readAudio (juce::InputStream& input, const juce::String& name, juce::int64 maximumFrames = longestInput);

/** readAudio on a regular file (see openInputFile); errors name its path as written. */
AudioFileContents readAudioFile (const WrittenPath& file);

/** Writes a whole buffer through a WavFileWriter; throws as it does. */
void writeWav (const WrittenPath& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace brisquel::host
