#include "AudioFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace brisquel::host
{
namespace
{
[[noreturn]] void fail (const juce::String& name, const juce::String& problem)
{
    throw AudioFileError ((name + ": " + problem).toStdString());
}

// libsndfile's virtual I/O over a juce::InputStream: it reads files and memory alike.
sf_count_t streamLength (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getTotalLength();
}

sf_count_t streamSeek (sf_count_t offset, int whence, void* opaque)
{
    auto& stream = *static_cast<juce::InputStream*> (opaque);
    const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream.getPosition() : stream.getTotalLength();
    if (offset < -base)
        return -1;
    stream.setPosition (base + offset);
    return stream.getPosition();
}

sf_count_t streamRead (void* destination, sf_count_t bytes, void* stream)
{
    return juce::jmax ((sf_count_t) 0, (sf_count_t) static_cast<juce::InputStream*> (stream)->read (destination, (size_t) bytes));
}

sf_count_t streamWrite (const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t streamTell (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

struct SoundFileCloser
{
    void operator() (SNDFILE* file) const { sf_close (file); }
};

using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

juce::String reasonOf (SNDFILE* file)
{
    return juce::String (sf_strerror (file)).trimEnd().trimCharactersAtEnd (".");
}

/** A count of bytes as libsndfile's log writes it: digits alone. */
std::optional<juce::int64> byteCount (std::string_view text)
{
    juce::int64 value = 0;
    const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

/** The two sizes of a log line such as "data : 4294967280 (should be 192000)". */
std::optional<std::pair<juce::int64, juce::int64>> sampleChunkSizes (std::string_view line)
{
    constexpr std::string_view heldMark = " (should be ";
    line.remove_prefix (std::min (line.find_first_not_of (" \t"), line.size()));
    line.remove_suffix (line.size() - std::min (line.find_last_not_of (" \t\r") + 1, line.size()));
    if (! (line.substr (0, 7) == "data : " || line.substr (0, 7) == "SSND : ") || line.back() != ')')
        return std::nullopt;

    line = line.substr (7, line.size() - 8);
    const auto mark = line.find (heldMark);
    if (mark == std::string_view::npos)
        return std::nullopt;
    const auto claimed = byteCount (line.substr (0, mark));
    const auto held = byteCount (line.substr (mark + heldMark.size()));
    if (! claimed || ! held)
        return std::nullopt;
    return std::pair { *claimed, *held };
}

/** libsndfile shortens a sample chunk that runs past the end of the file to what the file
    holds, and notes both sizes in its log ("data : 4294967280 (should be 192000)"). Returns
    the note's two sizes in bytes, claimed and held, when there is one. The log holds bytes
    from the file (chunk names), so it is read as bytes, not as text. */
std::optional<std::pair<juce::int64, juce::int64>> shortenedSampleChunk (SNDFILE* file)
{
    std::vector<char> log (16384);
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size());

    std::string_view rest (log.data(), strnlen (log.data(), log.size()));
    while (! rest.empty())
    {
        const auto end = std::min (rest.find ('\n'), rest.size());
        if (const auto sizes = sampleChunkSizes (rest.substr (0, end)))
            return sizes;
        rest.remove_prefix (std::min (end + 1, rest.size()));
    }
    return std::nullopt;
}

/** The samples of the whole file. Memory follows the frames decoded: the header's length
    only sizes the buffer to begin with, and no larger than the input's own size allows, so
    that a file whose header states its length right is read into one buffer of that size. */
juce::AudioBuffer<float> decodeSamples (SNDFILE* file, const SF_INFO& info, juce::int64 inputBytes, juce::int64 maximumFrames,
                                        const juce::String& name)
{
    constexpr int framesPerRead = 8192;
    const auto channels = info.channels;
    std::vector<float> interleaved ((size_t) (framesPerRead * channels));
    juce::AudioBuffer<float> samples (channels, (int) juce::jlimit ((juce::int64) 0, juce::jmin (inputBytes, maximumFrames), (juce::int64) info.frames));

    juce::int64 frames = 0;
    for (;;)
    {
        const auto read = (int) juce::jlimit ((sf_count_t) 0, (sf_count_t) framesPerRead, sf_readf_float (file, interleaved.data(), framesPerRead));
        if (read == 0)
            break;
        if (frames + read > maximumFrames)
            fail (name, "more than " + juce::String (maximumFrames) + " samples per channel, longer than this program can hold");
        if (frames + read > samples.getNumSamples())
            samples.setSize (channels, (int) juce::jmin (maximumFrames, juce::jmax (frames + read, 2 * (juce::int64) samples.getNumSamples())), true);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* destination = samples.getWritePointer (channel, (int) frames);
            for (int i = 0; i < read; ++i)
                destination[i] = interleaved[(size_t) (i * channels + channel)];
        }
        frames += read;
        if (read < framesPerRead)
            break;
    }
    samples.setSize (channels, (int) frames, true, false, true);
    return samples;
}

void checkShape (const SF_INFO& info, const juce::String& name)
{
    if (info.channels < 1 || info.channels > largestChannelCount)
        fail (name, juce::String (info.channels) + " channels; the plug-in takes 1 (mono) or 2 (stereo)");
    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate)
        fail (name, juce::String (info.samplerate) + " Hz is outside " + juce::String ((int) lowestSampleRate) + " to "
                        + juce::String ((int) highestSampleRate) + " Hz");
}

juce::String shortfallWarning (SNDFILE* file, const SF_INFO& info, juce::int64 frames, const juce::String& name)
{
    if (const auto sizes = shortenedSampleChunk (file))
        return name + ": the header claims " + juce::String (sizes->first) + " bytes of samples but the file holds "
               + juce::String (sizes->second) + " (cut short or damaged); using the " + juce::String (frames)
               + " samples per channel it holds";
    // libsndfile gives SF_COUNT_MAX where a stream does not state its length.
    if (frames < info.frames && info.frames != SF_COUNT_MAX)
        return name + ": the header claims " + juce::String (info.frames) + " samples per channel but the file holds "
               + juce::String (frames) + " (cut short or damaged); using those";
    return {};
}
} // namespace

AudioFileContents readAudio (juce::InputStream& input, const juce::String& name, juce::int64 maximumFrames)
{
    SF_VIRTUAL_IO io { streamLength, streamSeek, streamRead, streamWrite, streamTell };
    SF_INFO info {};
    const SoundFile file (sf_open_virtual (&io, SFM_READ, &info, &input));
    if (file == nullptr)
        fail (name, "not an audio file this program can read (" + reasonOf (nullptr) + ")");
    checkShape (info, name);

    auto samples = decodeSamples (file.get(), info, input.getTotalLength(), maximumFrames, name);
    const auto frames = samples.getNumSamples();
    if (frames == 0)
        fail (name, sf_error (file.get()) != SF_ERR_NO_ERROR ? "cannot read its samples (" + reasonOf (file.get()) + ")"
                                                              : juce::String ("holds no samples"));

    AudioFileContents contents;
    contents.samples = std::move (samples);
    contents.sampleRate = info.samplerate;
    contents.warning = shortfallWarning (file.get(), info, frames, name);
    return contents;
}

AudioFileContents readAudioFile (const juce::File& file)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        fail (name, "is a folder, not an audio file");
    if (! file.existsAsFile())
        fail (name, "no such file");

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        fail (name, "cannot be opened for reading (" + stream.getStatus().getErrorMessage() + ")");
    return readAudio (stream, name);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Written beside the target and moved over it at the end, so a failure leaves what was there.
    juce::TemporaryFile temporary (file);
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (temporary.getFile().createOutputStream().release(), sampleRate,
                                 (unsigned int) buffer.getNumChannels(), 32, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) || ! writer->flush())
            throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    }

    // The writer's last bytes leave its stream when it closes, where no failure is reported.
    const auto sampleBytes = (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * (juce::int64) sizeof (float);
    if (temporary.getFile().getSize() < sampleBytes || ! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

} // namespace brisquel::host
