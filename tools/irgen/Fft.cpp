/*
 * Radix-2 FFT with per-instance tables plus a process-wide cache of instances keyed by size. The
 * constructor tabulates the bit-reversal permutation and the twiddles once; transform permutes the
 * input and then runs the butterfly passes. The inverse reuses the same passes with conjugated
 * twiddles and scales by 1/n. The real-signal helpers pad or cut the input to n and keep only real
 * parts of the inverse.
 */
#include "Fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kelo::irgen
{

// Returns 1 for value 0 or 1; for example 5 gives 8 and 8 stays 8.
std::size_t nextPowerOfTwo (std::size_t value)
{
    std::size_t p = 1;
    while (p < value)
        p <<= 1;
    return p;
}

const Fft& fftOfSize (std::size_t size)
{
    static std::mutex mutex;
    static std::map<std::size_t, std::unique_ptr<const Fft>> cache;
    // Built under the lock, so each size is constructed once. Map entries are never erased and map
    // nodes do not move, so the returned reference stays valid.
    const std::lock_guard<std::mutex> lock (mutex);
    auto& slot = cache[size];
    if (slot == nullptr)
        slot = std::make_unique<const Fft> (size);
    return *slot;
}

Fft::Fft (std::size_t size) : n (size)
{
    // n & (n - 1) clears the lowest set bit, so it is zero only for powers of two: 8 & 7 = 0, but
    // 12 & 11 = 8.
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two >= 2");

    std::size_t bits = 0;
    while ((std::size_t (1) << bits) < n)
        ++bits;

    bitReversed.resize (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Mirrors the low `bits` bits; with n = 8, i = 1 (001) maps to 4 (100).
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            if (i & (std::size_t (1) << b))
                r |= std::size_t (1) << (bits - 1 - b);
        bitReversed[i] = r;
    }

    const double pi = std::acos (-1.0);
    twiddles.resize (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * pi * double (k) / double (n);
        twiddles[k] = Complex (std::cos (angle), std::sin (angle));
    }
}

void Fft::forward (std::vector<Complex>& data) const { transform (data, false); }

void Fft::inverse (std::vector<Complex>& data) const
{
    transform (data, true);
    const double s = 1.0 / double (n);
    for (auto& x : data)
        x *= s;
}

void Fft::transform (std::vector<Complex>& data, bool inverse) const
{
    if (data.size() != n)
        throw std::invalid_argument ("FFT input has the wrong size");

    // Swapping only when i is below its partner moves each pair once instead of swapping it back.
    for (std::size_t i = 0; i < n; ++i)
        if (i < bitReversed[i])
            std::swap (data[i], data[bitReversed[i]]);

    for (std::size_t half = 1; half < n; half <<= 1)
    {
        // Maps this pass's twiddles onto the size-n table: with n = 8 and half = 2, stride is 2,
        // so k = 0 and 1 read twiddles[0] and [2], that is e^{-2 pi i k / 4}.
        const std::size_t stride = n / (2 * half);
        for (std::size_t start = 0; start < n; start += 2 * half)
        {
            for (std::size_t k = 0; k < half; ++k)
            {
                Complex w = twiddles[k * stride];
                if (inverse)
                    w = std::conj (w);
                const Complex u = data[start + k];
                const Complex b = data[start + k + half];
                // Written out: std::complex's operator* takes a slow path that
                // guards against infinities, which never occur here.
                const Complex v (b.real() * w.real() - b.imag() * w.imag(),
                                 b.real() * w.imag() + b.imag() * w.real());
                data[start + k] = u + v;
                data[start + k + half] = u - v;
            }
        }
    }
}

std::vector<Complex> Fft::realForward (const std::vector<double>& signal) const
{
    std::vector<Complex> data (n);
    // A longer signal is cut to n samples.
    const std::size_t count = signal.size() < n ? signal.size() : n;
    for (std::size_t i = 0; i < count; ++i)
        data[i] = signal[i];
    forward (data);
    return data;
}

std::vector<double> Fft::realInverse (std::vector<Complex> spectrum) const
{
    inverse (spectrum);
    std::vector<double> out (n);
    // The imaginary part is dropped, so the result only equals the inverse when the spectrum is
    // Hermitian.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = spectrum[i].real();
    return out;
}

} // namespace kelo::irgen
