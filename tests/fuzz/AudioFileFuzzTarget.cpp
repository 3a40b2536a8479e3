// Fuzz target: arbitrary bytes as the input file that kelo-host renders, decoded by the reader
// kelo-host decodes it with (AudioFileReader, here through readAudio), which reads memory as
// it reads a file. Every input either ends in the reader's own error or gives what kelo-host
// can play.
#include "AudioFiles.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Long enough for any format's framing, short enough that a legitimately long input (a few
// bytes of lossless silence can decode to millions of samples) stays within the fuzzer's
// memory and time limits.
constexpr juce::int64 longestFuzzInput = 1 << 21;

void checkPlayable (const brisquel::host::AudioFileContents& contents)
{
    const auto& samples = contents.samples;
    if (samples.getNumChannels() < 1 || samples.getNumChannels() > brisquel::host::largestChannelCount
        || samples.getNumSamples() < 1 || samples.getNumSamples() > longestFuzzInput
        || contents.sampleRate < brisquel::host::lowestSampleRate || contents.sampleRate > brisquel::host::highestSampleRate)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    try
    {
        checkPlayable (brisquel::host::readAudio (input, "input", longestFuzzInput));
    }
    catch (const brisquel::host::AudioFileError&)
    {
    }
    return 0;
}
