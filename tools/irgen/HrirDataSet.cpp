/*
 * Loads a SOFA HRIR set through libmysofa at the requested sample rate, keeping the measured
 * levels, and answers queries for any direction inside the measured elevation range. Each
 * measurement's two ear responses are faded, padded with headroom and stored by measurement index.
 * Measurements are grouped into rings of equal elevation, sorted by azimuth. at() picks the ring
 * at or the two rings around the elevation, interpolates within each ring by azimuth with
 * blendAligned, and then blends the two ring results by elevation.
 */
#include "HrirDataSet.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace kelo::irgen
{

namespace
{
    // Deleter so the libmysofa handle is closed on every exit path, including the throws below.
    struct EasyCloser
    {
        void operator() (MYSOFA_EASY* easy) const { mysofa_close (easy); }
    };

    double wrapAzimuth (double degrees)
    {
        // Maps any angle to [0, 360): -90 gives 270 and 720 gives 0.
        double a = std::fmod (degrees, 360.0);
        if (a < 0.0)
            a += 360.0;
        // A tiny negative input plus 360 can round to exactly 360, which is folded back to 0.
        return a >= 360.0 ? 0.0 : a;
    }

    // Extra room after each response so that alignment shifts do not push
    // the tail out of the buffer.
    constexpr double headroomSeconds = 0.0017;
    // Neighbouring measurements (<= 10 degrees apart) never differ in arrival
    // time by more than this.
    constexpr double maxAlignmentSeconds = 0.00033;
} // namespace

HrirDataSet::HrirDataSet (const std::string& sofaPath, double sampleRate) : rate (sampleRate)
{
    int filterLength = 0, error = 0;
    // "no_norm": keep the measured levels so that directions stay comparable.
    std::unique_ptr<MYSOFA_EASY, EasyCloser> easy (
        mysofa_open_no_norm (sofaPath.c_str(), float (sampleRate), &filterLength, &error));
    if (easy == nullptr || error != MYSOFA_OK)
        throw std::runtime_error ("cannot read SOFA file " + sofaPath + " (libmysofa error "
                                  + std::to_string (error) + ")");

    const MYSOFA_HRTF& hrtf = *easy->hrtf;
    // R is the ear count and C the coordinates per position. N must equal filterLength because the
    // DataIR offsets below step by filterLength.
    if (hrtf.R != 2 || hrtf.C != 3 || filterLength <= 0 || unsigned (filterLength) != hrtf.N)
        throw std::runtime_error ("unexpected SOFA layout in " + sofaPath);

    // Delays are part of the impulse responses in this data; separate
    // per-measurement delays would have to be added back, which is not done.
    for (unsigned i = 0; i < hrtf.DataDelay.elements; ++i)
        if (hrtf.DataDelay.values[i] != 0.0f)
            throw std::runtime_error ("SOFA files with separate delays are not supported");

    const auto measuredLength = std::size_t (filterLength);
    // At 192000 Hz this adds lround(326.4) = 326 samples, and the lag limit becomes lround(63.36)
    // = 63 samples.
    irLength = measuredLength + std::size_t (std::lround (headroomSeconds * sampleRate));
    maxAlignmentLag = int (std::lround (maxAlignmentSeconds * sampleRate));

    std::map<long, Ring> byElevation;
    for (unsigned m = 0; m < hrtf.M; ++m)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            // DataIR is laid out measurement by measurement, left ear then right, each
            // filterLength samples long.
            const float* ir = hrtf.DataIR.values + (std::size_t (m) * 2 + std::size_t (ear)) * measuredLength;
            Signal s (ir, ir + measuredLength);
            // The measurements are cut off after a fixed length; fade their
            // last quarter so the cut does not become an audible click.
            fadeOut (s, measuredLength * 3 / 4, measuredLength);
            s.resize (irLength, 0.0);
            (ear == 0 ? left : right).push_back (std::move (s));
        }

        float position[3] = { hrtf.SourcePosition.values[3 * m], hrtf.SourcePosition.values[3 * m + 1],
                              hrtf.SourcePosition.values[3 * m + 2] };
        mysofa_c2s (position); // -> azimuth, elevation (degrees), radius
        // Elevations are rounded to 0.01 degree and keyed as hundredths, so 29.999 and 30.001 both
        // land on key 3000.
        const double elevation = std::round (double (position[1]) * 100.0) / 100.0;
        Ring& ring = byElevation[std::lround (elevation * 100.0)];
        ring.elevation = elevation;
        ring.azimuths.push_back (wrapAzimuth (std::round (double (position[0]) * 1.0e4) / 1.0e4));
        ring.indices.push_back (m);
    }

    // std::map visits keys in ascending order, so rings end up sorted by elevation, which at()
    // relies on.
    for (auto& entry : byElevation)
    {
        Ring& ring = entry.second;
        // Sorting an index permutation keeps each azimuth paired with its measurement index.
        std::vector<std::size_t> order (ring.azimuths.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) {
            return ring.azimuths[a] < ring.azimuths[b];
        });
        Ring sorted;
        sorted.elevation = ring.elevation;
        for (auto i : order)
        {
            sorted.azimuths.push_back (ring.azimuths[i]);
            sorted.indices.push_back (ring.indices[i]);
        }
        rings.push_back (std::move (sorted));
    }
    if (rings.empty())
        throw std::runtime_error ("no measurements in " + sofaPath);
}

Signal HrirDataSet::response (std::size_t index, bool leftEar) const
{
    return leftEar ? left[index] : right[index];
}

Signal HrirDataSet::alongRing (const Ring& ring, double azimuth, bool leftEar) const
{
    const std::size_t count = ring.azimuths.size();
    if (count == 1)
        return response (ring.indices[0], leftEar); // a pole: azimuth is meaningless

    const double az = wrapAzimuth (azimuth);
    constexpr double tolerance = 1.0e-6;

    // Last measured azimuth at or below az (wrapping below the first one).
    std::size_t below = count - 1;
    // Azimuths are ascending, so the last match is the largest at or below az. If none matches,
    // below stays on the last azimuth and the pair wraps past 360.
    for (std::size_t i = 0; i < count; ++i)
        if (ring.azimuths[i] <= az + tolerance)
            below = i;
    const std::size_t above = (below + 1) % count;

    const double start = ring.azimuths[below];
    double end = ring.azimuths[above];
    double position = az;
    // Example: azimuths 5..355 in 10-degree steps, az = 2. below is 355, above is 5, end becomes
    // 365, position becomes 362, and t = 0.7.
    if (end <= start)
        end += 360.0;
    if (position < start - tolerance)
        position += 360.0;

    // Exact hits return the stored response without blending.
    if (std::abs (position - start) <= tolerance)
        return response (ring.indices[below], leftEar);
    if (std::abs (position - end) <= tolerance)
        return response (ring.indices[above], leftEar);

    const double t = (position - start) / (end - start);
    return blendAligned (response (ring.indices[below], leftEar), response (ring.indices[above], leftEar), t,
                         maxAlignmentLag);
}

EarResponses HrirDataSet::at (double azimuth, double elevation) const
{
    constexpr double tolerance = 1.0e-6;
    if (elevation < rings.front().elevation - tolerance || elevation > rings.back().elevation + tolerance)
        throw std::out_of_range ("elevation " + std::to_string (elevation) + " outside the measured range");

    // The range check guarantees that upper stops inside rings. If upper is 0, the elevation
    // matches ring 0 within tolerance and the exact branch returns, so upper - 1 below is valid.
    std::size_t upper = 0;
    while (upper < rings.size() && rings[upper].elevation < elevation - tolerance)
        ++upper;

    EarResponses out;
    if (std::abs (rings[upper].elevation - elevation) <= tolerance)
    {
        out.left = alongRing (rings[upper], azimuth, true);
        out.right = alongRing (rings[upper], azimuth, false);
        return out;
    }

    const Ring& lowRing = rings[upper - 1];
    const Ring& highRing = rings[upper];
    // Example: rings at 0 and 10 degrees, elevation 3, gives t = 0.3, the weight on the higher
    // ring.
    const double t = (elevation - lowRing.elevation) / (highRing.elevation - lowRing.elevation);
    out.left = blendAligned (alongRing (lowRing, azimuth, true), alongRing (highRing, azimuth, true), t, maxAlignmentLag);
    out.right = blendAligned (alongRing (lowRing, azimuth, false), alongRing (highRing, azimuth, false), t,
                              maxAlignmentLag);
    return out;
}

} // namespace kelo::irgen
