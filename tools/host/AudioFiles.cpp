#include "AudioFiles.h"

namespace brisquel::host
{

AudioFileContents readAudio (juce::InputStream& input, const juce::String& name, juce::int64 maximumFrames)
{
    AudioFileReader reader (input, name, juce::jmin (maximumFrames, longestInput));
    const auto channels = reader.getNumChannels();

    // The header's length only sizes the buffer to begin with, and no larger than the input's
    // own size allows, so that a file whose header states its length right is read into one
    // buffer of that size and one that claims more costs no more than it holds.
    const auto stated = reader.getStatedLength().value_or (0);
    juce::AudioBuffer<float> samples (channels, (int) juce::jlimit ((juce::int64) 1, juce::jmin (input.getTotalLength(), maximumFrames, longestInput), stated));
    int frames = 0;
    for (;;)
    {
        if (frames == samples.getNumSamples() && frames == longestInput)
        {
            juce::AudioBuffer<float> probe (channels, 1);
            reader.read (probe, 0, 1);   // throws if the file holds more
            break;
        }
        if (frames == samples.getNumSamples())
            samples.setSize (channels, (int) juce::jmin (longestInput, 2 * (juce::int64) frames), true);
        const auto wanted = samples.getNumSamples() - frames;
        const auto read = reader.read (samples, frames, wanted);
        frames += read;
        if (read < wanted)
            break;
    }
    samples.setSize (channels, frames, true, false, true);

    AudioFileContents contents;
    contents.samples = std::move (samples);
    contents.sampleRate = reader.getSampleRate();
    contents.warning = reader.takeWarning();
    return contents;
}

AudioFileContents readAudioFile (const WrittenPath& file)
{
    const auto input = openInputFile (file);
    return readAudio (*input, file.getText());
}

void writeWav (const WrittenPath& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    WavFileWriter writer (file, buffer.getNumChannels(), sampleRate);
    writer.write (buffer, 0, buffer.getNumSamples());
    writer.commit();
}

} // namespace brisquel::host
