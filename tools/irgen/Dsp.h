#pragma once

#include "Fft.h"

#include <cstddef>
#include <vector>

namespace kelo::irgen
{

using Signal = std::vector<double>;

// Second-order IIR section, direct form I, run in double precision.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    static Biquad lowpass (double cutoffHz, double q, double sampleRate);
    static Biquad highpass (double cutoffHz, double q, double sampleRate);

    void process (Signal& x) const;
};

// 4th-order Butterworth low-pass (-3 dB at cutoff), in place.
void butterworthLowpass4 (Signal& x, double cutoffHz, double sampleRate);

// 4th-order Linkwitz-Riley halves (-6 dB at cutoff). Low + high sum to an
// all-pass, so a signal split with them and added back keeps a flat magnitude.
void linkwitzRileyLowpass4 (Signal& x, double cutoffHz, double sampleRate);
void linkwitzRileyHighpass4 (Signal& x, double cutoffHz, double sampleRate);

// Half-Hann fade from 1 at `start` to 0 at `end`; samples from `end` on are zeroed.
void fadeOut (Signal& x, std::size_t start, std::size_t end);

// Delays x by `delay` samples (may be fractional or negative) with an exact
// band-limited phase ramp. The signal is placed `guard` samples into a zero
// padded buffer first, so shifts up to +-guard do not wrap around.
Signal shifted (const Signal& x, double delay, std::size_t guard);

// Lag (in samples, with parabolic sub-sample refinement) at which b best
// matches a, i.e. b[n] ~ a[n - lag], searched within +-maxLag.
double alignmentLag (const Signal& a, const Signal& b, int maxLag);

// Mixes two neighbouring responses with weight t on b after aligning their
// arrival times: both are moved to the interpolated arrival time, so that the
// mix does not comb-filter, and the blend's delay is interpolated too.
Signal blendAligned (const Signal& a, const Signal& b, double t, int maxLag);

// Linear convolution, result length a.size() + b.size() - 1.
Signal convolve (const Signal& a, const Signal& b);

// Power spectrum |X(k)|^2 for k = 0 .. fftSize/2.
std::vector<double> powerSpectrum (const Signal& x, std::size_t fftSize);

// Power average over a band of `octaves` width centred (geometrically) on
// each bin; bin 0 is kept as is.
std::vector<double> smoothFractionalOctave (const std::vector<double>& power, double octaves);

// Minimum-phase impulse response (length fftSize) whose magnitude is
// `magnitude` (bins 0 .. fftSize/2), via the folded real cepstrum.
Signal minimumPhaseFromMagnitude (const std::vector<double>& magnitude, std::size_t fftSize);

} // namespace kelo::irgen
