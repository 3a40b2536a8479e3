#pragma once

#include "Layouts.h"
#include "StereoRendering.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelo::irgen
{

constexpr double outputSampleRate = 192000.0;
constexpr std::size_t outputFrames = 32768;
constexpr const char* stampFileName = "irgen.stamp";

struct StereoResponse
{
    std::vector<float> left, right; // outputFrames each, scaled, ready to write
};

struct ImpulseResponseFile
{
    IrFile entry;
    std::shared_ptr<const StereoResponse> response; // shared by files of the same speaker direction
};

// What the single global scale leaves, over every file and ear.
struct Levels
{
    double scale = 0;             // linear gain applied to all responses
    StereoRendering stereo;       // the stereo pair against the dry signal, scaled
    double maxL1 = 0;             // largest sum |h[n]| (worst-case gain; above 1 a full-scale input can clip)
    std::string maxL1File;
    double maxSample = 0;         // largest |h[n]|
    double maxMagnitudeDb = 0;    // highest point of any magnitude response
    double frontalLevelDb = 0;    // C, mean power 100 Hz .. 10 kHz
    double frontalLowLevelDb = 0; // C, mean power 30 .. 80 Hz; also the LFE level
    std::size_t directions = 0;   // distinct directions computed
};

struct GeneratedSet
{
    std::vector<ImpulseResponseFile> files;
    Levels levels;
};

// Computes every response in memory. Throws std::runtime_error on bad input.
GeneratedSet computeImpulseResponses (const std::string& sofaPath);

// Writes the files of `set` into `directory` (created if missing). Stale
// files from earlier runs (*.wav not in the set, and the stamp) are removed
// first; the stamp file is written last, so its presence means the set is
// complete.
void writeImpulseResponses (const GeneratedSet& set, const std::filesystem::path& directory);

// computeImpulseResponses + writeImpulseResponses.
Levels generateImpulseResponses (const std::string& sofaPath, const std::filesystem::path& directory);

std::string describeLevels (const Levels& levels);

} // namespace kelo::irgen
