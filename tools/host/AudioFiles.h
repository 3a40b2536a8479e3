#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <stdexcept>

namespace brisquel::host
{

/** The sample rates and channel counts that kelo-host plays. */
inline constexpr double lowestSampleRate = 8000.0, highestSampleRate = 384000.0;
inline constexpr int largestChannelCount = 2;

/** The most samples per channel that an input may hold: what an AudioBuffer can hold. */
inline constexpr juce::int64 longestInput = std::numeric_limits<int>::max();

/** What readAudio found in a file. */
struct AudioFileContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String warning;   // set when the file holds fewer samples than its header claims
};

/** An input that cannot be played; the message names it and says why, in one line. */
class AudioFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** Reads a whole audio file in any format that libsndfile reads (WAV in every sample format,
    WAVE_FORMAT_EXTENSIBLE, RF64, W64, AIFF, FLAC, Ogg, CAF, ...) with 1 or 2 channels at
    8000 to 384000 Hz, as floats from -1 to 1.

    Throws AudioFileError naming the input when it cannot be read, has other channels or
    rates, holds no samples, or more than maximumFrames per channel. A file that holds fewer
    samples than its header claims (cut short, or a damaged header) gives the samples it
    holds and a warning. Memory grows with the samples actually decoded, never with what a
    header claims: reading a damaged header takes no more than a small multiple of the
    input's own size.
*/
AudioFileContents readAudio (juce::InputStream& input, const juce::String& name, juce::int64 maximumFrames = longestInput);

/** readAudio on a file, after checking that it is one; errors name its full path. */
AudioFileContents readAudioFile (const juce::File& file);

/** Writes a 32-bit float WAV file, replacing any file there only once the whole file is
    written; throws std::runtime_error when it cannot, leaving what was there. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace brisquel::host
