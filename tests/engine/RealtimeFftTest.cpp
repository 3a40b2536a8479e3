// The FFT engine the framework's convolution engines run on: the discrete Fourier transform
// at every frame size a zero-latency engine uses, no allocation when it performs, and the
// framework's own FFT class choosing it.
#include "engine/RealtimeFft.h"
#include "support/RealtimeGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <vector>

namespace brisquel
{
namespace
{
#if JUCE_DSP_USE_STATIC_FFTW
using Spectrum = std::vector<std::complex<double>>;

/** The transform by its definition, in double precision. */
Spectrum discreteFourierTransform (const Spectrum& input, bool inverse)
{
    const auto n = input.size();
    const auto sign = inverse ? 1.0 : -1.0;
    // Only n twiddles are needed because the angle repeats every n steps of j·k: for n = 4, j = 3
    // and k = 2 use twiddle (6 % 4) = 2.
    Spectrum twiddles (n);
    for (size_t m = 0; m < n; ++m)
        twiddles[m] = std::polar (1.0, sign * 2.0 * juce::MathConstants<double>::pi * (double) m / (double) n);

    Spectrum output (n);
    for (size_t k = 0; k < n; ++k)
    {
        // A default-constructed complex starts at zero.
        std::complex<double> sum;
        for (size_t j = 0; j < n; ++j)
            sum += input[j] * twiddles[(j * k) % n];
        // The complex inverse test compares against this, so the engine's inverse must include the
        // 1/n scaling.
        output[k] = inverse ? sum / (double) n : sum;
    }
    return output;
}

std::vector<float> noise (size_t count, int seed)
{
    // A fixed seed gives the same values every run, and each test passes its own seed so the
    // inputs differ.
    juce::Random random (seed);
    std::vector<float> values (count);
    for (auto& value : values)
        value = 2.0f * random.nextFloat() - 1.0f;
    return values;
}

/** The largest deviation of `actual` (interleaved complex) from `expected`, relative to the
    largest magnitude expected.
*/
double relativeError (const float* actual, const Spectrum& expected, size_t count)
{
    // `actual` is read as (real, imaginary) float pairs. Dividing by the peak keeps one tolerance
    // usable at every size, since bin magnitudes grow with the number of points summed.
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs (std::complex<double> (actual[2 * i], actual[2 * i + 1]) - expected[i]));
    }
    return error / peak;
}

double relativeRealError (const float* actual, const Spectrum& expected, size_t count)
{
    // The same measure for real output: `actual` holds one float per sample, and the expected
    // imaginary parts are ignored.
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < count; ++i)
    {
        peak = std::max (peak, std::abs (expected[i].real()));
        error = std::max (error, std::abs ((double) actual[i] - expected[i].real()));
    }
    return error / peak;
}

Spectrum toSpectrum (const std::vector<float>& interleaved)
{
    // Floats 2i and 2i + 1 become bin i; integer division drops an odd last float.
    Spectrum result (interleaved.size() / 2);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = { interleaved[2 * i], interleaved[2 * i + 1] };
    return result;
}

Spectrum realToSpectrum (const std::vector<float>& samples)
{
    // Each sample becomes a bin with a zero imaginary part.
    Spectrum result (samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        result[i] = samples[i];
    return result;
}

std::complex<float>* asComplex (std::vector<float>& interleaved)
{
    // std::complex<float> is laid out as two floats, real then imaginary, so 2n interleaved floats
    // read as n complex values.
    return reinterpret_cast<std::complex<float>*> (interleaved.data());
}

/** Runs the four transforms of an FFT (RealtimeFft or the framework's juce::dsp::FFT) on
    fixed inputs; returns their outputs, one after the other.
*/
template <typename Fft>
std::vector<std::vector<float>> runTheFourTransforms (const Fft& fft, size_t size)
{
    // Fixed seeds give both engines the same inputs, so their outputs can be compared exactly.
    auto complexIn = noise (2 * size, 1);
    std::vector<float> forward (2 * size), inverse (2 * size);
    fft.perform (asComplex (complexIn), asComplex (forward), false);
    fft.perform (asComplex (complexIn), asComplex (inverse), true);

    auto realForward = noise (size, 2);
    // The real forward transform needs 2 * size floats: the samples in the first half, and room
    // for size interleaved bins.
    realForward.resize (2 * size, 0.0f);
    fft.performRealOnlyForwardTransform (realForward.data(), false);

    // The inverse starts from the full forward spectrum. Its real result fills the first size
    // floats, which is all the resize keeps.
    auto realInverse = realForward;
    fft.performRealOnlyInverseTransform (realInverse.data());
    realInverse.resize (size);

    return { forward, inverse, realForward, realInverse };
}

// The frames of the framework's zero-latency engine for blocks of 1 to 2048 samples (4 *
// block up to 128, then 2 * block): 2^2 to 2^12 points. The engine's chunk of 256 gives 512.
class RealtimeFftSizes : public ::testing::TestWithParam<int>
{
protected:
    int order() const { return GetParam(); }
    // Order 9 gives 1 << 9 = 512 points.
    size_t size() const { return (size_t) 1 << order(); }
};

// Range excludes its end, so the orders run from 2 to 12, which is 4 to 4096 points.
INSTANTIATE_TEST_SUITE_P (EngineFrames, RealtimeFftSizes, ::testing::Range (2, 13));

// Relative to the largest expected magnitude, as relativeError and relativeRealError divide by it.
constexpr double tolerance = 1.0e-5;

TEST_P (RealtimeFftSizes, ComplexTransformsMatchTheDefinition)
{
    const auto fft = RealtimeFft::create (order());
    // ASSERT ends the test on null, so the pointer is dereferenced below only when non-null.
    ASSERT_NE (fft, nullptr);

    // 2 * size floats hold size complex points.
    const auto input = noise (2 * size(), 3);
    for (const auto inverse : { false, true })
    {
        SCOPED_TRACE (inverse ? "inverse" : "forward");
        const auto expected = discreteFourierTransform (toSpectrum (input), inverse);

        auto in = input;
        std::vector<float> out (2 * size());
        fft->perform (asComplex (in), asComplex (out), inverse);
        EXPECT_LT (relativeError (out.data(), expected, size()), tolerance);
        // An exact comparison: an out-of-place transform must not write to its input.
        EXPECT_EQ (in, input) << "the input is left alone";

        // Here input and output alias. Exact equality demands that the in-place result be bit for
        // bit the out-of-place one.
        fft->perform (asComplex (in), asComplex (in), inverse);
        EXPECT_EQ (in, out) << "in place, the same result";
    }
}

TEST_P (RealtimeFftSizes, RealForwardTransformMatchesTheDefinition)
{
    const auto fft = RealtimeFft::create (order());
    ASSERT_NE (fft, nullptr);

    const auto samples = noise (size(), 4);
    const auto expected = discreteFourierTransform (realToSpectrum (samples), false);
    // noise stays in [-1, 1), so this value marks floats the transform must not write.
    constexpr float untouched = 7.0f;

    for (const auto ignoreNegativeFreqs : { false, true })
    {
        SCOPED_TRACE (ignoreNegativeFreqs ? "positive frequencies only" : "all frequencies");
        auto data = samples;
        data.resize (2 * size(), untouched);
        fft->performRealOnlyForwardTransform (data.data(), ignoreNegativeFreqs);

        // The bins run from 0 to size / 2 inclusive. For size 8 that is 5 bins in 10 floats, and
        // floats 10 to 15 must keep the marker.
        const auto bins = ignoreNegativeFreqs ? size() / 2 + 1 : size();
        EXPECT_LT (relativeError (data.data(), expected, bins), tolerance);

        // With all frequencies the whole buffer is output, so the loop checks nothing.
        const auto firstUntouched = ignoreNegativeFreqs ? 2 * bins : data.size();
        for (auto i = firstUntouched; i < data.size(); ++i)
            ASSERT_EQ (data[i], untouched) << "float " << i;
    }
}

TEST_P (RealtimeFftSizes, RealInverseTransformMatchesTheDefinition)
{
    const auto fft = RealtimeFft::create (order());
    ASSERT_NE (fft, nullptr);

    // The positive half of a real signal's spectrum in, the signal (times size) expected out.
    const auto samples = noise (size(), 5);
    // Only bins 0 to size / 2 are passed in, cast to float. The upper floats stay zero, so the
    // result can depend on the positive half alone.
    const auto spectrum = discreteFourierTransform (realToSpectrum (samples), false);
    std::vector<float> data (2 * size(), 0.0f);
    // The <= includes the Nyquist bin: for size 4, bins 0, 1 and 2 fill floats 0 to 5.
    for (size_t i = 0; i <= size() / 2; ++i)
    {
        data[2 * i] = (float) spectrum[i].real();
        data[2 * i + 1] = (float) spectrum[i].imag();
    }

    fft->performRealOnlyInverseTransform (data.data());
    // The first size floats are the recovered samples, compared with the originals.
    EXPECT_LT (relativeRealError (data.data(), realToSpectrum (samples), size()), tolerance);
}

TEST_P (RealtimeFftSizes, TheFrameworksFftPerformsWithoutAllocatingOrLocking)
{
    // Constructed before the guard, so only the performs below are counted, not the setup.
    const juce::dsp::FFT fft (order());
    auto complexIn = noise (2 * size(), 6);
    std::vector<float> complexOut (2 * size());
    auto real = noise (2 * size(), 7);

    // Everything from here to the checks below is counted by the guard.
    const test::RealtimeGuard guard;
    fft.perform (asComplex (complexIn), asComplex (complexOut), false);
    fft.perform (asComplex (complexIn), asComplex (complexOut), true);
    // Each call transforms the previous call's output in place. Only allocations and locks are
    // checked here, not values.
    fft.performRealOnlyForwardTransform (real.data());
    fft.performRealOnlyForwardTransform (real.data(), true);
    fft.performRealOnlyInverseTransform (real.data());
    EXPECT_EQ (guard.allocations(), 0);
    EXPECT_EQ (guard.blockingLocks(), 0);
}

// The framework's FFT class gives bit for bit what this engine gives; its fallback FFT
// computes differently, and its FFTW instance allocates (see the test above).
TEST_P (RealtimeFftSizes, TheFrameworksFftIsThisEngine)
{
    const auto ours = RealtimeFft::create (order());
    ASSERT_NE (ours, nullptr);
    const juce::dsp::FFT framework (order());

    // Both engines get the same fixed inputs, and vector equality compares every float of all four
    // transforms exactly.
    EXPECT_EQ (runTheFourTransforms (framework, size()), runTheFourTransforms (*ours, size()));
}
#endif

//==============================================================================
// The allocation counts mean something only if every allocation function is counted.
void* volatile allocationSink = nullptr;

struct AllocationCase
{
    const char* name;
    // Marks the cases that are skipped when cAllocatorIsCounted is false.
    bool isCAllocator;
    std::function<void()> allocateAndFree;
};

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
// Under AddressSanitizer or ThreadSanitizer the C allocator cases are not checked; the operator
// new cases still are.
constexpr bool cAllocatorIsCounted = false;
#else
constexpr bool cAllocatorIsCounted = true;
#endif

TEST (RealtimeGuard, CountsEveryAllocationFunction)
{
    // Writing the pointer through the volatile sink keeps the compiler from removing an allocation
    // whose result is otherwise unused.
    const auto keepAndFree = [] (void* p) { allocationSink = p; std::free (allocationSink); };
    // Each case makes exactly one allocation and frees it. realloc of null acts as malloc, calloc
    // (4, 4) asks for 16 bytes, and aligned_alloc takes a size of 64 because the size must be a
    // multiple of the alignment.
    const std::vector<AllocationCase> cases {
        { "malloc", true, [&] { keepAndFree (std::malloc (16)); } },
        { "calloc", true, [&] { keepAndFree (std::calloc (4, 4)); } },
        { "realloc", true, [&] { keepAndFree (std::realloc (nullptr, 16)); } },
        { "memalign", true, [&] { keepAndFree (memalign (64, 16)); } },
        { "aligned_alloc", true, [&] { keepAndFree (std::aligned_alloc (64, 64)); } },
        { "posix_memalign", true, [&] { void* p = nullptr; EXPECT_EQ (posix_memalign (&p, 64, 16), 0); keepAndFree (p); } },
        { "valloc", true, [&] { keepAndFree (valloc (16)); } },
        { "pvalloc", true, [&] { keepAndFree (pvalloc (16)); } },
        { "operator new", false, [] { allocationSink = new char; delete static_cast<char*> (allocationSink); } },
        { "operator new[]", false, [] { allocationSink = new char[16]; delete[] static_cast<char*> (allocationSink); } },
        { "aligned operator new", false, [] { allocationSink = ::operator new (16, std::align_val_t { 64 }); ::operator delete (allocationSink, std::align_val_t { 64 }); } },
        { "nothrow operator new", false, [] { allocationSink = ::operator new (16, std::nothrow); ::operator delete (allocationSink); } },
    };

    for (const auto& allocation : cases)
    {
        if (allocation.isCAllocator && ! cAllocatorIsCounted)
            continue;

        // A fresh guard for each case, so each count starts from zero and must come to exactly 1.
        const test::RealtimeGuard guard;
        allocation.allocateAndFree();
        EXPECT_EQ (guard.allocations(), 1) << allocation.name;
    }
}
} // namespace
} // namespace brisquel
