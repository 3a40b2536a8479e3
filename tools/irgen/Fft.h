#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace kelo::irgen
{

using Complex = std::complex<double>;

// Iterative radix-2 FFT for power-of-two sizes. Twiddles and the bit-reversal
// permutation are tabulated once per instance, so repeated transforms of the
// same size are cheap and always produce bit-identical results.
class Fft
{
public:
    explicit Fft (std::size_t size);

    std::size_t size() const noexcept { return n; }

    // In place; `data.size()` must equal size().
    void forward (std::vector<Complex>& data) const;
    // In place, scaled by 1/size so that inverse(forward(x)) == x.
    void inverse (std::vector<Complex>& data) const;

    // Spectrum of a real signal, zero-padded (or cut) to size().
    std::vector<Complex> realForward (const std::vector<double>& signal) const;
    // Real part of the inverse transform.
    std::vector<double> realInverse (std::vector<Complex> spectrum) const;

private:
    void transform (std::vector<Complex>& data, bool inverse) const;

    std::size_t n;
    std::vector<std::size_t> bitReversed;
    std::vector<Complex> twiddles; // e^{-2 pi i k / n}, k < n/2
};

// Shared, lazily built transform of the given size (thread-safe).
const Fft& fftOfSize (std::size_t size);

// Smallest power of two >= value.
std::size_t nextPowerOfTwo (std::size_t value);

} // namespace kelo::irgen
