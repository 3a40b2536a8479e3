#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace brisquel::host
{

/** What readWav found in a file. */
struct WavContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    juce::String warning;   // set when the file holds fewer samples than its header claims
};

/** Reads a WAV file whole. Throws std::runtime_error naming the file and what is wrong with it
    (missing, not a WAV file, too long for memory). A file that holds fewer samples than its
    header claims (cut short, or a damaged header) gives the samples it holds and a warning. */
WavContents readWav (const juce::File& file);

/** Writes a 32-bit float WAV file, replacing any file there only once the whole file is
    written; throws std::runtime_error when it cannot, leaving what was there. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace brisquel::host
