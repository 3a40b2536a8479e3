#pragma once

#include "Dsp.h"

#include <string>
#include <vector>

namespace kelo::irgen
{

struct EarResponses
{
    Signal left, right;
};

// Head-related impulse responses of a SOFA file measured on rings of constant
// elevation (such as the MIT KEMAR set), resampled by libmysofa, with raw
// levels and arrival delays exactly as stored.
class HrirDataSet
{
public:
    // Throws std::runtime_error if the file cannot be read or is not a
    // two-ear, ring-sampled data set.
    HrirDataSet (const std::string& sofaPath, double sampleRate);

    double sampleRate() const noexcept { return rate; }
    std::size_t length() const noexcept { return irLength; }
    std::size_t measurementCount() const noexcept { return left.size(); }

    // Response for any direction inside the measured elevation range
    // (degrees; azimuth positive to the left). Between measured points the
    // neighbours are time-aligned before they are mixed: first along the
    // elevation rings, then between the two rings.
    EarResponses at (double azimuth, double elevation) const;

private:
    struct Ring
    {
        double elevation = 0;
        std::vector<double> azimuths;     // ascending, in [0, 360)
        std::vector<std::size_t> indices; // measurement index of each azimuth
    };

    Signal alongRing (const Ring& ring, double azimuth, bool leftEar) const;
    Signal response (std::size_t index, bool leftEar) const;

    double rate = 0;
    std::size_t irLength = 0;
    int maxAlignmentLag = 0;
    std::vector<Signal> left, right;
    std::vector<Ring> rings; // ascending elevation
};

} // namespace kelo::irgen
