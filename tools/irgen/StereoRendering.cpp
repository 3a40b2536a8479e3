/*
 * Estimates how a pair of speakers heard through ear responses changes loudness and peak level
 * compared with feeding each ear directly. The four speaker-to-ear responses are transformed once
 * with a shared FFT. Each bin in the band is weighted by the K-weighting power gain and a 1/f
 * density, then summed three ways: dry, uncorrelated and correlated.
 */
#include "StereoRendering.h"

#include "Fft.h"

#include <algorithm>
#include <cmath>

namespace kelo::irgen
{

namespace
{
    const double pi = std::acos (-1.0);

    constexpr double bandStartHz = 20.0;
    constexpr double bandEndHz = 20000.0;
    constexpr double sineLevelDb = -6.0;

    // Fine enough that no resonance of a 107 ms response falls between bins.
    constexpr std::size_t analysisSize = 65536;

    struct Section
    {
        double b0, b1, b2, a1, a2;

        // Evaluates the biquad at z = e^(j2πf/fs), with a0 taken as 1, and returns the squared
        // magnitude, which is the power gain.
        double powerGainAt (double hz, double sampleRate) const
        {
            const Complex z1 = std::polar (1.0, -2.0 * pi * hz / sampleRate); // z^-1
            const Complex z2 = z1 * z1;
            return std::norm ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
        }
    };

    // ITU-R BS.1770-4, the two K-weighting stages at 48 kHz: the head's
    // high-frequency shelf, then the revised low-frequency B-curve high-pass.
    constexpr double kWeightingRate = 48000.0;
    constexpr Section kShelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                               0.73248077421585 };
    constexpr Section kHighpass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    double kWeightingPower (double hz)
    {
        return kShelf.powerGainAt (hz, kWeightingRate) * kHighpass.powerGainAt (hz, kWeightingRate);
    }

    double powerDb (double power) { return 10.0 * std::log10 (power); }
} // namespace

// The gain scales every response amplitude equally, so all three levels move by gainDb and the
// peak frequency stays the same.
StereoRendering StereoRendering::withGain (double gainDb) const
{
    return { uncorrelatedDb + gainDb, correlatedDb + gainDb, peakSineDb + gainDb, peakSineHz };
}

StereoRendering measureStereoRendering (const EarResponses& leftSpeaker, const EarResponses& rightSpeaker,
                                        double sampleRate)
{
    const Fft& fft = fftOfSize (analysisSize);
    const auto leftToLeft = fft.realForward (leftSpeaker.left);
    const auto leftToRight = fft.realForward (leftSpeaker.right);
    const auto rightToLeft = fft.realForward (rightSpeaker.left);
    const auto rightToRight = fft.realForward (rightSpeaker.right);

    const double binHz = sampleRate / double (analysisSize);
    // At 48 kHz a bin is 48000 / 65536, about 0.732 Hz, so the band runs from bin 28 (about 20.5
    // Hz) to bin 27306 (about 19999.5 Hz).
    const auto first = static_cast<std::size_t> (std::ceil (bandStartHz / binHz));
    const auto last = static_cast<std::size_t> (std::floor (bandEndHz / binHz));
    const double sineAmplitude = std::pow (10.0, sineLevelDb / 20.0);

    // Pink noise has power density 1/f; dry, each ear gets one channel at unit gain.
    double dry = 0, uncorrelated = 0, correlated = 0;
    StereoRendering result;
    // Starts far below any real level, so the first bin in the band always becomes the peak. With
    // an empty band the value stays here and peakSineHz stays 0.
    result.peakSineDb = -1.0e300;
    for (std::size_t k = first; k <= last; ++k)
    {
        const double hz = double (k) * binHz;
        const double weight = kWeightingPower (hz) / hz;
        // When both speakers play the same signal, their contributions add as complex amplitudes
        // at each ear, so phase matters; independent signals add only as powers.
        const Complex bothToLeft = leftToLeft[k] + rightToLeft[k];
        const Complex bothToRight = leftToRight[k] + rightToRight[k];

        dry += 2.0 * weight;
        uncorrelated += weight * (std::norm (leftToLeft[k]) + std::norm (rightToLeft[k]) + std::norm (leftToRight[k])
                                  + std::norm (rightToRight[k]));
        correlated += weight * (std::norm (bothToLeft) + std::norm (bothToRight));

        // A sine of amplitude 10^(-6/20), about 0.501, has a squared amplitude of about 0.251 at
        // unit gain. The louder ear decides, and the result is in dB relative to a full-scale
        // sine.
        const double sinePeakDb = powerDb (sineAmplitude * sineAmplitude
                                           * std::max (std::norm (bothToLeft), std::norm (bothToRight)));
        if (sinePeakDb > result.peakSineDb)
        {
            result.peakSineDb = sinePeakDb;
            result.peakSineHz = hz;
        }
    }
    // These are ratios to the dry sum. If each ear gets only its own speaker at unit gain, both
    // figures come out at 0 dB.
    result.uncorrelatedDb = powerDb (uncorrelated / dry);
    result.correlatedDb = powerDb (correlated / dry);
    return result;
}

} // namespace kelo::irgen
