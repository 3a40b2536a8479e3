// The framework's dsp module, compiled here in place of its own unit (source/CMakeLists.txt),
// so that an FFT engine can join the framework's engine list, which is private to this unit:
// RealtimeFft, preferred over the framework's FFTW instance, whose real transforms allocate
// on every call.
#include <juce_dsp/juce_dsp.cpp>

#if JUCE_DSP_USE_STATIC_FFTW

#include "engine/RealtimeFft.h"

namespace brisquel
{

/** The framework's face of RealtimeFft: created wherever the framework constructs a
    juce::dsp::FFT (message thread, convolution loader threads), performs on the audio thread.
*/
struct RealtimeFftEngine final : public juce::dsp::FFT::Instance
{
    // Above the framework's statically linked FFTW instance (10).
    static constexpr int priority = 20;

    static RealtimeFftEngine* create (int order)
    {
        auto fft = RealtimeFft::create (order);
        return fft != nullptr ? new RealtimeFftEngine (std::move (fft)) : nullptr;
    }

    explicit RealtimeFftEngine (std::unique_ptr<RealtimeFft> fftToUse)
        : fft (std::move (fftToUse))
    {
    }

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept override
    {
        fft->perform (input, output, inverse);
    }

    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFreqs) const noexcept override
    {
        fft->performRealOnlyForwardTransform (data, ignoreNegativeFreqs);
    }

    void performRealOnlyInverseTransform (float* data) const noexcept override
    {
        fft->performRealOnlyInverseTransform (data);
    }

    const std::unique_ptr<RealtimeFft> fft;
};

// Registers the engine when the library loads, like the framework's own engines.
const juce::dsp::FFT::EngineImpl<RealtimeFftEngine> realtimeFftEngine;

} // namespace brisquel

#endif
