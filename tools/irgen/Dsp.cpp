/*
 * Builds and reshapes impulse-response signals in double precision: biquad sections cascaded into
 * fourth-order Butterworth and Linkwitz-Riley filters, a raised-cosine fade, fractional delays,
 * cross-correlation alignment and blending, fast convolution, fractional-octave smoothing of power
 * spectra and minimum-phase reconstruction from a magnitude. The frequency-domain functions take a
 * transform from fftOfSize, sized with nextPowerOfTwo so that circular wrap-around stays out of
 * the part of the result they keep. Each function works on a Signal in place or returns a new one,
 * and nothing keeps state between calls.
 */
#include "Dsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelo::irgen
{

namespace
{
    const double pi = std::acos (-1.0);

    Complex multiply (Complex a, Complex b)
    {
        return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }

    // Bilinear-transform section with prewarped cutoff. 1 - cos(w) is
    // computed as 2 sin^2(w/2): cutoffs of ~100 Hz at 192 kHz would otherwise
    // lose most of their significant digits.
    Biquad makeSection (double cutoffHz, double q, double sampleRate, bool high)
    {
        const double w = 2.0 * pi * cutoffHz / sampleRate;
        const double oneMinusCos = 2.0 * std::sin (0.5 * w) * std::sin (0.5 * w);
        const double cosW = 1.0 - oneMinusCos;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;

        Biquad s;
        if (high)
        {
            // 1 + cos(w) is taken from the same accurate term; with numerator (1 + cos)/2, -(1 +
            // cos), (1 + cos)/2 the gain is 0 at DC and 1 at Nyquist.
            const double onePlusCos = 2.0 - oneMinusCos;
            s.b0 = 0.5 * onePlusCos / a0;
            s.b1 = -onePlusCos / a0;
            s.b2 = s.b0;
        }
        else
        {
            s.b0 = 0.5 * oneMinusCos / a0;
            s.b1 = oneMinusCos / a0;
            s.b2 = s.b0;
        }
        // The denominator is shared by both types and divided by a0, so process runs with a0 = 1.
        s.a1 = -2.0 * cosW / a0;
        s.a2 = (1.0 - alpha) / a0;
        return s;
    }

    const double butterworthQ = 1.0 / std::sqrt (2.0);
} // namespace

Biquad Biquad::lowpass (double cutoffHz, double q, double sampleRate)
{
    return makeSection (cutoffHz, q, sampleRate, false);
}

Biquad Biquad::highpass (double cutoffHz, double q, double sampleRate)
{
    return makeSection (cutoffHz, q, sampleRate, true);
}

void Biquad::process (Signal& x) const
{
    // State starts at zero on every call, so each call filters from rest, and one section applied
    // twice acts as two separate stages.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : x)
    {
        // Direct form I; v is overwritten only after x1 has kept the input.
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}

void butterworthLowpass4 (Signal& x, double cutoffHz, double sampleRate)
{
    // Pole pairs of the 4th-order Butterworth prototype: Q = 1 / (2 cos(pi/8)), 1 / (2 cos(3 pi/8)).
    Biquad::lowpass (cutoffHz, 1.0 / (2.0 * std::cos (pi / 8.0)), sampleRate).process (x);
    Biquad::lowpass (cutoffHz, 1.0 / (2.0 * std::cos (3.0 * pi / 8.0)), sampleRate).process (x);
}

void linkwitzRileyLowpass4 (Signal& x, double cutoffHz, double sampleRate)
{
    // Two identical Butterworth sections in series, each -3 dB at the cutoff, give -6 dB there.
    const auto s = Biquad::lowpass (cutoffHz, butterworthQ, sampleRate);
    s.process (x);
    s.process (x);
}

void linkwitzRileyHighpass4 (Signal& x, double cutoffHz, double sampleRate)
{
    const auto s = Biquad::highpass (cutoffHz, butterworthQ, sampleRate);
    s.process (x);
    s.process (x);
}

void fadeOut (Signal& x, std::size_t start, std::size_t end)
{
    end = std::min (end, x.size());
    for (std::size_t n = start; n < end; ++n)
    {
        // Gain falls from 1 toward 0; for start 0 and end 4 it is 1, 0.854, 0.5, 0.146.
        const double phase = double (n - start) / double (end - start);
        x[n] *= 0.5 * (1.0 + std::cos (pi * phase));
    }
    // end was clamped to the size, so an end past the signal zeroes nothing.
    std::fill (x.begin() + static_cast<std::ptrdiff_t> (end), x.end(), 0.0);
}

Signal shifted (const Signal& x, double delay, std::size_t guard)
{
    if (delay == 0.0)
        return x;
    // The circular shift wraps up to |delay| samples round the buffer, so the zero guard on each
    // side must be at least that wide for the wrapped part to fall outside the kept range.
    if (std::abs (delay) > double (guard))
        throw std::invalid_argument ("shift exceeds guard band");

    const std::size_t n = nextPowerOfTwo (x.size() + 2 * guard);
    const Fft& fft = fftOfSize (n);
    std::vector<Complex> spectrum (n);
    std::copy (x.begin(), x.end(), spectrum.begin() + static_cast<std::ptrdiff_t> (guard));
    fft.forward (spectrum);

    for (std::size_t k = 0; k < n; ++k)
    {
        if (k == n / 2)
        {
            // The Nyquist bin has no opposite-frequency partner, so only the real part of its
            // phase factor applies; for an integer delay that is the full factor.
            spectrum[k] *= std::cos (pi * delay); // keep the result real
            continue;
        }
        // Bins above n/2 are negative frequencies; the phase ramp delays by `delay` samples, so a
        // positive delay moves the signal later.
        const double bin = k < n / 2 ? double (k) : double (k) - double (n);
        const double angle = -2.0 * pi * bin * delay / double (n);
        spectrum[k] = multiply (spectrum[k], Complex (std::cos (angle), std::sin (angle)));
    }

    const auto out = fft.realInverse (std::move (spectrum));
    return Signal (out.begin() + static_cast<std::ptrdiff_t> (guard),
                   out.begin() + static_cast<std::ptrdiff_t> (guard + x.size()));
}

double alignmentLag (const Signal& a, const Signal& b, int maxLag)
{
    // A size of at least a.size() + b.size() keeps positive and negative lags from overlapping.
    const std::size_t n = nextPowerOfTwo (a.size() + b.size());
    const Fft& fft = fftOfSize (n);
    auto spectrumA = fft.realForward (a);
    const auto spectrumB = fft.realForward (b);
    for (std::size_t k = 0; k < n; ++k)
        spectrumA[k] = multiply (std::conj (spectrumA[k]), spectrumB[k]);
    const auto r = fft.realInverse (std::move (spectrumA));

    auto at = [&] (int lag) { return r[lag >= 0 ? std::size_t (lag) : n - std::size_t (-lag)]; };

    int best = 0;
    // Strictly greater, so a tie with lag 0 keeps 0.
    for (int lag = -maxLag; lag <= maxLag; ++lag)
        if (at (lag) > at (best))
            best = lag;

    // At the range's edge one neighbour is outside the search, so no interpolation.
    if (best == -maxLag || best == maxLag)
        return double (best);

    // Parabola through three points; left 1, mid 2, right 1.5 give curvature -1.5 and best +
    // 0.167.
    const double left = at (best - 1), mid = at (best), right = at (best + 1);
    const double curvature = left - 2.0 * mid + right;
    return curvature < 0.0 ? best + 0.5 * (left - right) / curvature : double (best);
}

Signal blendAligned (const Signal& a, const Signal& b, double t, int maxLag)
{
    if (a.size() != b.size())
        throw std::invalid_argument ("blended responses differ in length");
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;

    const double lag = alignmentLag (a, b, maxLag);
    // An interior lag is within maxLag - 0.5 and an edge lag is maxLag, so both shifts stay below
    // the guard and shifted never throws here.
    const auto guard = static_cast<std::size_t> (maxLag + 1);
    // Both move to the point a fraction t of the way from a to b: for lag 10 and t 0.25, a moves
    // 2.5 later and b 7.5 earlier, so b's peak at 10 lands at 2.5.
    const Signal movedA = shifted (a, t * lag, guard);
    const Signal movedB = shifted (b, -(1.0 - t) * lag, guard);

    Signal out (a.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (1.0 - t) * movedA[i] + t * movedB[i];
    return out;
}

Signal convolve (const Signal& a, const Signal& b)
{
    // A transform at least this long keeps the circular product from wrapping the tail onto the
    // start.
    const std::size_t length = a.size() + b.size() - 1;
    const Fft& fft = fftOfSize (nextPowerOfTwo (length));
    auto spectrum = fft.realForward (a);
    const auto other = fft.realForward (b);
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = multiply (spectrum[k], other[k]);
    auto out = fft.realInverse (std::move (spectrum));
    out.resize (length);
    return out;
}

std::vector<double> powerSpectrum (const Signal& x, std::size_t fftSize)
{
    const Fft& fft = fftOfSize (fftSize);
    const auto spectrum = fft.realForward (x);
    std::vector<double> power (fftSize / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm (spectrum[k]);
    return power;
}

std::vector<double> smoothFractionalOctave (const std::vector<double>& power, double octaves)
{
    const std::size_t m = power.size();
    std::vector<double> prefix (m + 1, 0.0);
    for (std::size_t k = 0; k < m; ++k)
        prefix[k + 1] = prefix[k] + power[k];

    // For 1/3 octave halfWidth is about 1.1225; bin 100 averages bins 90 to 112, while bin 1
    // averages only itself.
    const double halfWidth = std::pow (2.0, 0.5 * octaves);
    std::vector<double> out (m);
    // DC has no octave neighbourhood and is kept as it is.
    out[0] = power[0];
    for (std::size_t k = 1; k < m; ++k)
    {
        auto lo = static_cast<std::size_t> (std::ceil (double (k) / halfWidth));
        auto hi = static_cast<std::size_t> (std::floor (double (k) * halfWidth));
        // The window always holds k and never reaches DC or past the last bin.
        lo = std::clamp<std::size_t> (lo, 1, k);
        hi = std::clamp<std::size_t> (hi, k, m - 1);
        // Prefix sums give each window's mean in constant time.
        out[k] = (prefix[hi + 1] - prefix[lo]) / double (hi + 1 - lo);
    }
    return out;
}

Signal minimumPhaseFromMagnitude (const std::vector<double>& magnitude, std::size_t fftSize)
{
    if (magnitude.size() != fftSize / 2 + 1)
        throw std::invalid_argument ("magnitude must cover bins 0 .. fftSize/2");

    const Fft& fft = fftOfSize (fftSize);
    std::vector<Complex> logMagnitude (fftSize);
    for (std::size_t k = 0; k <= fftSize / 2; ++k)
    {
        // Floored so that a zero magnitude gives a finite log.
        const double value = std::log (std::max (magnitude[k], 1.0e-12));
        logMagnitude[k] = value;
        // Mirrored so the spectrum is real and even, making the cepstrum real.
        if (k > 0 && k < fftSize / 2)
            logMagnitude[fftSize - k] = value;
    }
    const auto cepstrum = fft.realInverse (std::move (logMagnitude));

    // Fold the real cepstrum onto positive quefrencies: the causal part
    // defines the minimum-phase spectrum with the same magnitude.
    std::vector<Complex> folded (fftSize);
    folded[0] = cepstrum[0];
    for (std::size_t i = 1; i < fftSize / 2; ++i)
        folded[i] = 2.0 * cepstrum[i];
    folded[fftSize / 2] = cepstrum[fftSize / 2];
    fft.forward (folded);

    for (auto& bin : folded)
        bin = std::exp (bin);
    return fft.realInverse (std::move (folded));
}

} // namespace kelo::irgen
