#pragma once

#include "engine/BinauralProcessor.h"

#include <cstring>
#include <vector>

namespace brisquel::test
{

constexpr int responseFrames = 32768;
constexpr int responseDataOffset = 702;

/** One ear of an embedded response file, straight from its data chunk (192 kHz). */
inline std::vector<float> earOf (const IrBinaryMetaData& file, int ear)
{
    std::vector<float> samples ((size_t) responseFrames);
    for (int frame = 0; frame < responseFrames; ++frame)
        std::memcpy (&samples[(size_t) frame], file.data + responseDataOffset + (2 * frame + ear) * 4, 4);
    return samples;
}

/** Lets freshly loaded convolution engines finish their background load and their
    switch-over cross-fade, by waiting and then running silence through `process`.
*/
template <typename ProcessSilence>
void settleConvolutions (ProcessSilence&& processSilence, double sampleRate, int blockSize)
{
    juce::Thread::sleep (300);
    const auto blocks = (int) (0.2 * sampleRate / blockSize) + 2;
    for (int i = 0; i < blocks; ++i)
        processSilence();
}

} // namespace brisquel::test
