#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace brisquel::host
{

/** Reads a WAV file; throws std::runtime_error when it cannot. */
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate);

/** Writes a 32-bit float WAV file, replacing any file there; throws std::runtime_error when it cannot. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

} // namespace brisquel::host
