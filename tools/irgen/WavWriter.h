#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kelo::irgen
{

// Stereo 32-bit float RIFF/WAVE with a fact chunk, a Broadcast Wave (bext)
// chunk and a leading JUNK chunk, laid out so that the sample data starts at
// byte 702. Every byte is defined: the bext origination date and time are
// fixed, so the same samples always give the same file.
struct WavLayout
{
    static constexpr std::uint32_t dataOffset = 702;
    static constexpr std::uint32_t bextSize = 602;
    static constexpr std::uint32_t junkSize = 28;

    static constexpr std::uint32_t fileSize (std::uint32_t frames) { return dataOffset + frames * 8; }
};

// Interleaves left/right (equal lengths) into a complete file image.
std::vector<std::uint8_t> encodeStereoFloatWav (const std::vector<float>& left,
                                                const std::vector<float>& right,
                                                std::uint32_t sampleRate);

// Writes the image in one go; throws std::runtime_error on failure.
void writeFileBytes (const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace kelo::irgen
