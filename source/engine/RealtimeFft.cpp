#include "engine/RealtimeFft.h"

#if JUCE_DSP_USE_STATIC_FFTW

#include <juce_audio_basics/juce_audio_basics.h>

#include <fftw3.h>

namespace brisquel
{

namespace
{
/** FFTW's planner is not thread-safe, and the framework builds FFT objects on the message
    thread and on the convolution engines' loader threads at once. FFTW's own planner lock
    (libfftw3f_threads) is switched on before the first plan.
*/
void makeFftwPlannerThreadSafe()
{
    static const bool threadSafe = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void) threadSafe;
}

// Estimated plans: no timing, so the same plans in every process. The input buffers are
// scratch, which lets FFTW choose among more algorithms.
constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_DESTROY_INPUT;
} // namespace

struct RealtimeFft::Plans
{
    explicit Plans (int size)
        : real (fftwf_alloc_real ((size_t) size)),
          spectrum (fftwf_alloc_complex ((size_t) size)),
          complexOutput (fftwf_alloc_complex ((size_t) size))
    {
        if (real == nullptr || spectrum == nullptr || complexOutput == nullptr)
            return;

        complexForward = fftwf_plan_dft_1d (size, spectrum, complexOutput, FFTW_FORWARD, planFlags);
        complexInverse = fftwf_plan_dft_1d (size, spectrum, complexOutput, FFTW_BACKWARD, planFlags);
        realForward = fftwf_plan_dft_r2c_1d (size, real, spectrum, planFlags);
        realInverse = fftwf_plan_dft_c2r_1d (size, spectrum, real, planFlags);
    }

    ~Plans()
    {
        for (auto* plan : { complexForward, complexInverse, realForward, realInverse })
            if (plan != nullptr)
                fftwf_destroy_plan (plan);

        fftwf_free (real);
        fftwf_free (spectrum);
        fftwf_free (complexOutput);
    }

    bool isComplete() const
    {
        return complexForward != nullptr && complexInverse != nullptr
            && realForward != nullptr && realInverse != nullptr;
    }

    float* const real;                    // size samples
    fftwf_complex* const spectrum;        // size bins (size / 2 + 1 for the real transforms)
    fftwf_complex* const complexOutput;   // size bins
    fftwf_plan complexForward = nullptr, complexInverse = nullptr, realForward = nullptr, realInverse = nullptr;

    Plans (const Plans&) = delete;
    Plans& operator= (const Plans&) = delete;
};

std::unique_ptr<RealtimeFft> RealtimeFft::create (int order)
{
    if (order < 0 || order > 30)
        return nullptr;

    makeFftwPlannerThreadSafe();

    const auto size = 1 << order;
    auto plans = std::make_unique<Plans> (size);
    if (! plans->isComplete())
        return nullptr;

    return std::unique_ptr<RealtimeFft> (new RealtimeFft (size, std::move (plans)));
}

RealtimeFft::RealtimeFft (int sizeToUse, std::unique_ptr<Plans> plansToUse)
    : size (sizeToUse), plans (std::move (plansToUse))
{
}

RealtimeFft::~RealtimeFft() = default;

void RealtimeFft::perform (const std::complex<float>* input, std::complex<float>* output, bool inverse) const noexcept
{
    const auto numFloats = 2 * size;
    juce::FloatVectorOperations::copy (reinterpret_cast<float*> (plans->spectrum), reinterpret_cast<const float*> (input), numFloats);

    fftwf_execute (inverse ? plans->complexInverse : plans->complexForward);

    const auto* result = reinterpret_cast<const float*> (plans->complexOutput);
    auto* destination = reinterpret_cast<float*> (output);
    if (inverse)
        juce::FloatVectorOperations::multiply (destination, result, 1.0f / (float) size, numFloats);
    else
        juce::FloatVectorOperations::copy (destination, result, numFloats);
}

void RealtimeFft::performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept
{
    // The framework leaves a single sample as it is.
    if (size == 1)
        return;

    juce::FloatVectorOperations::copy (plans->real, data, size);
    fftwf_execute (plans->realForward);
    juce::FloatVectorOperations::copy (data, reinterpret_cast<const float*> (plans->spectrum), size + 2);

    // The negative frequencies mirror the positive ones, exactly as the framework fills them.
    if (! ignoreNegativeFreqs)
    {
        auto* bins = reinterpret_cast<std::complex<float>*> (data);
        for (int i = size / 2; i < size; ++i)
            bins[i] = std::conj (bins[size - i]);
    }
}

void RealtimeFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    juce::FloatVectorOperations::copy (reinterpret_cast<float*> (plans->spectrum), data, 2 * (size / 2 + 1));
    fftwf_execute (plans->realInverse);
    juce::FloatVectorOperations::multiply (data, plans->real, 1.0f / (float) size, size);
}

} // namespace brisquel

#endif
