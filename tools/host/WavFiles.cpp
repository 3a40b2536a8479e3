#include "WavFiles.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace brisquel::host
{
namespace
{
[[noreturn]] void fail (const juce::File& file, const juce::String& problem)
{
    throw std::runtime_error ((file.getFullPathName() + ": " + problem).toStdString());
}

/** Where the samples of a RIFF/RF64 WAVE file start, or -1 when it has no data chunk. */
juce::int64 findDataChunk (juce::InputStream& stream)
{
    char riff[4] {}, wave[4] {};
    stream.read (riff, 4);
    stream.skipNextBytes (4);
    stream.read (wave, 4);
    if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
        return -1;

    while (! stream.isExhausted())
    {
        char id[4] {};
        if (stream.read (id, 4) != 4)
            return -1;
        const auto size = (juce::int64) (juce::uint32) stream.readInt();
        if (std::memcmp (id, "data", 4) == 0)
            return stream.getPosition();
        stream.setPosition (stream.getPosition() + size + (size & 1));
    }
    return -1;
}

/** The whole frames that the file holds after the start of its samples, or nothing when the
    file's layout is not one this reads (the reader's header is then taken as it stands). */
std::optional<juce::int64> framesHeld (const juce::File& file, const juce::AudioFormatReader& reader)
{
    juce::FileInputStream stream (file);
    const auto dataStart = stream.openedOk() ? findDataChunk (stream) : -1;
    const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
    if (dataStart < 0 || bytesPerFrame <= 0)
        return std::nullopt;
    return juce::jmax ((juce::int64) 0, (file.getSize() - dataStart) / bytesPerFrame);
}
} // namespace

WavContents readWav (const juce::File& file)
{
    if (file.isDirectory())
        fail (file, "is a folder, not a WAV file");
    if (! file.existsAsFile())
        fail (file, "no such file");

    auto stream = file.createInputStream();
    if (stream == nullptr)
        fail (file, "cannot be opened for reading");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->numChannels == 0 || reader->bitsPerSample < 8)
        fail (file, "not a WAV file this program can read");
    if (reader->sampleRate <= 0.0)
        fail (file, "its header gives no sample rate");

    WavContents contents;
    contents.sampleRate = reader->sampleRate;

    auto frames = juce::jmax ((juce::int64) 0, reader->lengthInSamples);
    if (const auto held = framesHeld (file, *reader); held && *held < frames)
    {
        contents.warning = file.getFullPathName() + ": the header claims " + juce::String (frames)
                           + " samples per channel but the file holds " + juce::String (*held)
                           + " (cut short or damaged); using those";
        frames = *held;
    }

    if (frames > std::numeric_limits<int>::max())
        fail (file, juce::String (frames) + " samples per channel are more than this program can hold");

    try
    {
        contents.samples.setSize ((int) reader->numChannels, (int) frames);
    }
    catch (const std::bad_alloc&)
    {
        fail (file, "not enough memory for " + juce::String (frames) + " samples of " + juce::String (reader->numChannels)
                        + " channels");
    }

    if (! reader->read (&contents.samples, 0, (int) frames, 0, true, true))
        fail (file, "cannot read its samples");
    return contents;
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
