#pragma once

#include "WrittenPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brisquel::host
{

/** The sample rates and channel counts that kelo-host plays. */
inline constexpr double lowestSampleRate = 8000.0, highestSampleRate = 384000.0;
inline constexpr int largestChannelCount = 2;

/** An input that cannot be played; the message names it and says why, in one line. */
class AudioFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct StreamSource;

/** Opens a file for reading after checking that it is a regular file (a FIFO, socket or
    device is refused without waiting for a writer); throws AudioFileError naming its path as
    written. */
std::unique_ptr<juce::InputStream> openInputFile (const WrittenPath& file);

/** Decodes an audio file block by block through libsndfile: any format it reads (WAV in
    every sample format, WAVE_FORMAT_EXTENSIBLE, RF64, W64, AIFF, FLAC, Ogg, MP3, CAF, ...)
    with 1 or 2 channels at 8000 to 384000 Hz, as floats from -1 to 1. Memory stays the same
    however long the file is.

    The constructor reads the header and the first block, and throws AudioFileError naming the
    input when it cannot be read, has other channels or rates, or holds no samples. A file
    that holds fewer samples than its header states (cut short, or a damaged header) gives
    the samples it holds and a warning; so does one whose decoding stops before its stated
    length (damaged or cut short there), with the sample where it stopped.

    Reads through the stream it is given, which must outlive it.
*/
class AudioFileReader
{
public:
    static constexpr juce::int64 unlimited = std::numeric_limits<juce::int64>::max();

    /** Throws AudioFileError, also from read(), once the file gives more than maximumFrames. */
    AudioFileReader (juce::InputStream& input, const juce::String& name, juce::int64 maximumFrames = unlimited);
    ~AudioFileReader();

    int getNumChannels() const { return channels; }
    double getSampleRate() const { return sampleRate; }

    /** The samples per channel that the header states, where it states them (libsndfile's
        count, which for most containers is already what the file holds). */
    std::optional<juce::int64> getStatedLength() const { return statedLength; }

    /** Decodes up to `frames` samples into the first getNumChannels() channels of the
        destination from startSample on; fewer only at the end of the samples. */
    int read (juce::AudioBuffer<float>& destination, int startSample, int frames);

    juce::int64 getFramesRead() const { return framesRead; }

    /** A warning that has not been taken yet, or an empty string: that the header claims more
        than the file holds is known once the file is open, that a stream ended before its
        stated length once its end has been read. */
    juce::String takeWarning();

    AudioFileReader (const AudioFileReader&) = delete;
    AudioFileReader& operator= (const AudioFileReader&) = delete;

private:
    struct FileCloser
    {
        void operator() (void* file) const;
    };

    bool decodeNextBlock();
    juce::String headerClaimWarning (int majorFormat) const;

    const juce::String name;
    const juce::int64 maximumFrames;
    std::unique_ptr<StreamSource> source;
    std::unique_ptr<void, FileCloser> file;
    int channels = 0;
    double sampleRate = 0.0;
    std::optional<juce::int64> statedLength;

    std::vector<float> interleaved;
    int decodedFrames = 0, consumedFrames = 0;
    juce::int64 framesDecoded = 0, framesRead = 0;
    bool ended = false, warnedOfClaim = false, shortfallChecked = false;
    juce::String pendingWarning;
};

} // namespace brisquel::host
