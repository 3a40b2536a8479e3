#pragma once

#include <complex>
#include <memory>

namespace brisquel
{

/** One size of FFT with exactly the semantics of juce::dsp::FFT (scaling, layouts, the
    negative frequencies of the real forward transform), on FFTW plans that are the same in
    every process. The real transforms, which the convolution engines use, allocate nothing
    when they execute (measured up to 2^20 points). The complex transform allocates nothing up
    to 2^18 points; from 2^19 on, FFTW's own execution allocates (257 times per call at 2^19
    and 2^20), so it is not for the audio thread at those sizes.

    The framework's FFTW instance transforms real data in place, and FFTW allocates a scratch
    buffer on every in-place real transform. These plans are out of place, on aligned buffers
    of the object's own: the data is copied in, transformed and copied out. They are estimated
    (FFTW_ESTIMATE), never measured, so planning takes microseconds and the choice of
    algorithm does not depend on timing: a render gives bit-identical results in every run.

    Registered with the framework as its preferred FFT engine (RealtimeFftEngine.cpp), so the
    framework's convolution engines use it. Only built with FFTW (JUCE_DSP_USE_STATIC_FFTW).
*/
class RealtimeFft
{
public:
    /** Plans the transforms of 2^order points. Any thread but the audio thread: it allocates
        and plans (FFTW's planner is made thread-safe first). Returns nullptr if FFTW cannot
        allocate or plan.
    */
    static std::unique_ptr<RealtimeFft> create (int order);

    ~RealtimeFft();

    int getSize() const noexcept { return size; }

    // The transforms: no lock, and no allocation within the sizes above. They share the
    // object's buffers, so one object performs on one thread at a time (as each convolution
    // engine uses its own).

    /** Complex transform of getSize() values; the inverse is scaled by 1 / size. The input
        and output may be the same array.
    */
    void perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept;

    /** `data` holds 2 * size floats: size real samples in, size complex bins out (only the
        first size / 2 + 1 bins when `ignoreNegativeFreqs`, the rest left as it was).
    */
    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept;

    /** `data` holds 2 * size floats: the first size / 2 + 1 complex bins in, size real
        samples out, scaled by 1 / size; the floats after them are left as they were.
    */
    void performRealOnlyInverseTransform (float* data) const noexcept;

    RealtimeFft (const RealtimeFft&) = delete;
    RealtimeFft& operator= (const RealtimeFft&) = delete;

private:
    struct Plans;

    RealtimeFft (int sizeToUse, std::unique_ptr<Plans> plansToUse);

    const int size;
    const std::unique_ptr<Plans> plans;
};

} // namespace brisquel
