/*
 * Decodes audio through libsndfile's virtual I/O, which reads a juce::InputStream through a
 * StreamSource that keeps its own position, so a descriptor stream from openInputFile and a memory
 * stream behave alike. The constructor opens the decoder, checks channels and rate, keeps the
 * header's stated length, compares the sample chunk with the stream's size, and decodes the first
 * block so that an empty file is refused at once. read() then deinterleaves block after block,
 * decoding a new block of framesPerBlock frames only when the last is used up, and counts frames
 * against maximumFrames. Warnings wait in pendingWarning until takeWarning() takes them.
 */
#include "AudioFileReader.h"
#include "FileKind.h"
#include "SampleChunk.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisquel::host
{
/** libsndfile's virtual I/O over a juce::InputStream, with a position of its own that may
    lie past the end, as a file's may: files and memory behave alike. */
struct StreamSource
{
    // The stream is moved only by sourceRead, and only when its position differs from this one.
    juce::InputStream& stream;
    const juce::int64 length;
    // libsndfile's offset; sourceSeek may set it past length, where sourceRead then reports 0
    // bytes, as at the end of a file.
    juce::int64 position = 0;
};

namespace
{
// Every refusal goes through here, so its message is one line of the form "name: problem".
[[noreturn]] void fail (const juce::String& name, const juce::String& problem)
{
    throw AudioFileError ((name + ": " + problem).toStdString());
}

/** Reads a regular file through its descriptor at explicit offsets. */
class FileDescriptorInputStream : public juce::InputStream
{
public:
    // Takes ownership of the descriptor, which the destructor closes; the size is taken once, and
    // getTotalLength, isExhausted and setPosition all go by it.
    FileDescriptorInputStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~FileDescriptorInputStream() override { close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // Clamped to 0..length and always reported as done, so a seek past the end lands on the
        // end: with length 100, setPosition (150) leaves position 100.
        position = juce::jlimit ((juce::int64) 0, length, newPosition);
        return true;
    }

    int read (void* destination, int bytes) override
    {
        for (;;)
        {
            // pread reads at the stream's own offset without moving the descriptor's, so no
            // separate seek is needed; a negative byte count asks for 0 bytes.
            const auto got = pread (fd, destination, (size_t) juce::jmax (0, bytes), (off_t) position);
            if (got >= 0)
            {
                position += got;
                return (int) got;
            }
            // A read interrupted by a signal is tried again; any other error reads as 0 bytes.
            if (errno != EINTR)
                return 0;
        }
    }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
};

sf_count_t sourceLength (void* opaque)
{
    return static_cast<StreamSource*> (opaque)->length;
}

// The target is the whence base plus offset; an overflowing sum or a negative target fails with -1
// and leaves position as it was. A target past the end is allowed: length 1000, SEEK_END with
// offset 24 gives 1024, where reads then return 0.
sf_count_t sourceSeek (sf_count_t offset, int whence, void* opaque)
{
    auto& source = *static_cast<StreamSource*> (opaque);
    sf_count_t base = 0;
    switch (whence)
    {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = source.position; break;
        case SEEK_END: base = source.length; break;
        default: return -1;
    }
    sf_count_t target = 0;
    if (__builtin_add_overflow (base, offset, &target) || target < 0)
        return -1;
    source.position = target;
    return target;
}

sf_count_t sourceRead (void* destination, sf_count_t bytes, void* opaque)
{
    auto& source = *static_cast<StreamSource*> (opaque);
    if (bytes <= 0 || source.position >= source.length)
        return 0;
    // Capped at the bytes left and at what an int holds, since InputStream::read takes an int: at
    // position 900 of 1000, asking for 4096 reads at most 100.
    const auto wanted = (int) juce::jmin (bytes, (sf_count_t) (source.length - source.position), (sf_count_t) std::numeric_limits<int>::max());
    // If the stream cannot be moved to this position, the read reports 0 bytes.
    if (source.stream.getPosition() != source.position && ! source.stream.setPosition (source.position))
        return 0;
    // A negative count from the stream is taken as 0, so position never moves back.
    const auto got = juce::jmax (0, source.stream.read (destination, wanted));
    source.position += got;
    return got;
}

// The decoder is opened with SFM_READ, and any write reports 0 bytes written.
sf_count_t sourceWrite (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t sourceTell (void* opaque)
{
    return static_cast<StreamSource*> (opaque)->position;
}

juce::String reasonOf (SNDFILE* file)
{
    // Trailing whitespace and full stop are trimmed so the reason fits inside parentheses; with
    // nullptr, sf_strerror gives the error of the last failed open.
    return juce::String (sf_strerror (file)).trimEnd().trimCharactersAtEnd (".");
}

void checkShape (const SF_INFO& info, const juce::String& name)
{
    if (info.channels < 1 || info.channels > largestChannelCount)
        fail (name, juce::String (info.channels) + " channels; the plug-in takes 1 (mono) or 2 (stereo)");
    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate)
        fail (name, juce::String (info.samplerate) + " Hz is outside " + juce::String ((int) lowestSampleRate) + " to "
                        + juce::String ((int) highestSampleRate) + " Hz");
}

// interleaved holds one block of framesPerBlock * channels floats, so memory does not grow with
// the file's length.
constexpr int framesPerBlock = 8192;
} // namespace

// The path is checked with stat before opening, so a folder, FIFO or device is refused with what
// it is; the opened descriptor is checked again with fstat, as the path may have changed between
// the two calls.
std::unique_ptr<juce::InputStream> openInputFile (const WrittenPath& file)
{
    const auto name = file.getText();
    const auto path = file.forSystem();
    struct stat status {};
    if (stat (path, &status) != 0)
        fail (name, errno == ENOENT ? juce::String ("no such file") : pathProblem ("cannot be opened for reading", errno));
    if (S_ISDIR (status.st_mode))
        fail (name, "is a folder, not an audio file");
    if (! S_ISREG (status.st_mode))
        fail (name, "is " + describeFileKind (status.st_mode) + ", not a regular file");

    // Not blocking: should the path have become a FIFO since, opening it must not wait for a writer.
    const auto fd = open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail (name, pathProblem ("cannot be opened for reading", errno));
    if (fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        // Closed here because no stream owns the descriptor yet; from the return below, the stream
        // does.
        close (fd);
        fail (name, "is " + describeFileKind (status.st_mode) + ", not a regular file");
    }
    return std::make_unique<FileDescriptorInputStream> (fd, (juce::int64) status.st_size);
}

void AudioFileReader::FileCloser::operator() (void* opened) const
{
    sf_close (static_cast<SNDFILE*> (opened));
}

AudioFileReader::AudioFileReader (juce::InputStream& input, const juce::String& fileName, juce::int64 maximum)
    : name (fileName), maximumFrames (maximum),
      source (std::make_unique<StreamSource> (StreamSource { input, juce::jmax ((juce::int64) 0, input.getTotalLength()) }))
{
    // The callbacks get source.get() as their opaque pointer. file is declared after source, so it
    // is destroyed first and sf_close runs while the StreamSource still exists.
    SF_VIRTUAL_IO io { sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell };
    SF_INFO info {};
    file.reset (sf_open_virtual (&io, SFM_READ, &info, source.get()));
    if (file == nullptr)
        fail (name, "not an audio file this program can read (" + reasonOf (nullptr) + ")");
    checkShape (info, name);

    channels = info.channels;
    sampleRate = info.samplerate;
    // libsndfile gives SF_COUNT_MAX where a stream does not state its length (and 0 where a
    // decoder cannot tell it, for a file that turns out to hold samples).
    if (info.frames > 0 && info.frames != SF_COUNT_MAX)
        statedLength = info.frames;
    // The claim is checked once, here, after statedLength is set; warnedOfClaim keeps read() from
    // warning a second time about the same shortfall.
    pendingWarning = headerClaimWarning (info.format & SF_FORMAT_TYPEMASK);
    warnedOfClaim = pendingWarning.isNotEmpty();

    interleaved.resize ((size_t) (framesPerBlock * channels));
    // Decoding the first block now makes an unreadable or empty file fail in the constructor;
    // sf_error tells a decoding error from a file with no samples.
    if (! decodeNextBlock())
        fail (name, sf_error (static_cast<SNDFILE*> (file.get())) != SF_ERR_NO_ERROR
                        ? "cannot read its samples (" + reasonOf (static_cast<SNDFILE*> (file.get())) + ")"
                        : juce::String ("holds no samples"));
}

AudioFileReader::~AudioFileReader() = default;

/** libsndfile quietly shortens a sample chunk that runs past the end of the file to what the
    file holds; the chunk's header tells what it claimed. */
juce::String AudioFileReader::headerClaimWarning (int majorFormat) const
{
    const auto chunk = findSampleChunk (source->stream, majorFormat);
    if (! chunk || ! chunk->statedBytes)
        return {};

    // A chunk starting past the end holds 0 bytes. A chunk at byte 44 that states 100000 bytes, in
    // a 50044-byte stream, holds 50000, so the warning is given.
    const auto heldBytes = juce::jmax ((juce::int64) 0, source->length - chunk->start);
    if (*chunk->statedBytes <= heldBytes)
        return {};
    return name + ": the header claims " + juce::String (*chunk->statedBytes) + " bytes of samples but the file holds "
           + juce::String (heldBytes) + " (cut short or damaged); using the " + juce::String (statedLength.value_or (0))
           + " samples per channel it holds";
}

bool AudioFileReader::decodeNextBlock()
{
    // After a short block no decoding is tried again.
    if (ended)
        return false;

    // The count is kept within 0..framesPerBlock whatever sf_readf_float returns.
    const auto got = (int) juce::jlimit ((sf_count_t) 0, (sf_count_t) framesPerBlock,
                                         sf_readf_float (static_cast<SNDFILE*> (file.get()), interleaved.data(), framesPerBlock));
    // A short block is the last: libsndfile fills every block it can.
    ended = got < framesPerBlock;
    // A subtraction, so the sum cannot overflow when maximumFrames is unlimited: with a maximum of
    // 10000 and 8192 decoded, a second block of 8192 exceeds the 1808 left and throws.
    if (got > maximumFrames - framesDecoded)
        fail (name, "more than " + juce::String (maximumFrames) + " samples per channel, longer than this program can hold");

    decodedFrames = got;
    consumedFrames = 0;
    framesDecoded += got;
    // An empty block returns false, which read() takes for the end of the samples.
    return got > 0;
}

int AudioFileReader::read (juce::AudioBuffer<float>& destination, int startSample, int frames)
{
    jassert (destination.getNumChannels() >= channels && startSample + frames <= destination.getNumSamples());
    int done = 0;
    while (done < frames && (consumedFrames < decodedFrames || decodeNextBlock()))
    {
        const auto n = juce::jmin (frames - done, decodedFrames - consumedFrames);
        for (int channel = 0; channel < channels; ++channel)
        {
            auto* target = destination.getWritePointer (channel, startSample + done);
            // Frame f of channel c lies at f * channels + c, so from steps by channels for each
            // sample.
            const auto* from = interleaved.data() + (size_t) (consumedFrames * channels + channel);
            for (int i = 0; i < n; ++i)
                target[i] = from[(size_t) (i * channels)];
        }
        consumedFrames += n;
        done += n;
    }
    framesRead += done;

    // The first short read means decoding has ended. The stated length is checked against the
    // frames read only then, and only when no header-claim warning was given, so one shortfall
    // gives one warning.
    if (done < frames && ! shortfallChecked)
    {
        shortfallChecked = true;
        if (! warnedOfClaim && statedLength && framesRead < *statedLength)
            pendingWarning = name + ": decoding stopped at sample " + juce::String (framesRead) + " ("
                             + juce::String ((double) framesRead / sampleRate, 3) + " s) of the " + juce::String (*statedLength)
                             + " per channel that the header states: the file is damaged or cut short there; using the samples before it";
    }
    return done;
}

juce::String AudioFileReader::takeWarning()
{
    // Leaves pendingWarning empty, so each warning is taken once.
    return std::exchange (pendingWarning, {});
}

} // namespace brisquel::host
