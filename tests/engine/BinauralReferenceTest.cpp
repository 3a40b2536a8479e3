// The rendering checked against independent references built from the embedded responses.
#include "engine/BinauralProcessor.h"
#include "support/EmbeddedResponses.h"

#include <gtest/gtest.h>

#include <complex>

namespace brisquel
{
namespace
{
// Layout 0 with two inputs and two outputs, settled on silence so every measurement starts from
// the same state as the engine tests.
std::unique_ptr<BinauralProcessor> preparedStereo (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<BinauralProcessor> ((SpeakerLayoutID) 0);
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> silence (2, blockSize);
    juce::MidiBuffer midi;
    test::settleConvolutions ([&] { silence.clear(); processor->processBlock (silence, midi); }, sampleRate, blockSize);
    return processor;
}

void renderInBlocks (BinauralProcessor& processor, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // Each view covers `signal` from `start`, with the last one cut to what remains, so the
        // rendered output replaces the input in place.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, signal.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
}

/** Energy of a real signal in [lowHz, highHz), from its spectrum. */
double bandEnergy (const std::vector<float>& signal, double sampleRate, double lowHz, double highHz)
{
    // Assumes a power-of-two length, such as 4096 or 8192 here; the FFT order is its base-2
    // logarithm, e.g. 13 for 8192.
    const auto order = juce::roundToInt (std::log2 ((double) signal.size()));
    juce::dsp::FFT fft (order);
    // The frequency-only transform needs twice the signal length as working space.
    std::vector<float> data (2 * signal.size(), 0.0f);
    std::copy (signal.begin(), signal.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data());

    double energy = 0.0;
    // Bin spacing is 48000 / 8192 ≈ 5.86 Hz; bin 0 (DC), the Nyquist bin and the bins above it are
    // left out.
    const auto binHz = sampleRate / (double) signal.size();
    for (size_t bin = 1; bin < signal.size() / 2; ++bin)
        if (const auto hz = (double) bin * binHz; hz >= lowHz && hz < highHz)
            energy += (double) data[bin] * (double) data[bin];
    return energy;
}

/** Lag (in samples) of the right ear behind the left, by cross-correlation. */
int interauralLag (const std::vector<float>& left, const std::vector<float>& right, int maxLag)
{
    auto best = 0;
    // Strict > keeps the smallest lag among equal sums. A positive lag pairs right[i + lag] with
    // left[i], which means the right ear is later.
    auto bestValue = -1.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            if (const auto j = (long) i + lag; j >= 0 && j < (long) right.size())
                sum += (double) left[i] * (double) right[(size_t) j];
        if (sum > bestValue)
            bestValue = sum, best = lag;
    }
    return best;
}
} // namespace

TEST (BinauralReference, StereoNoiseAt192kHzMatchesADirectConvolution)
{
    constexpr int length = 4096;
    const auto& files = GetIRBinaryListOf ((SpeakerLayoutID) 0);
    // At the responses' own rate, so the reference below can convolve their samples directly.
    auto processor = preparedStereo (192000.0, 512);

    juce::Random random (7);
    juce::AudioBuffer<float> signal (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            signal.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    const juce::AudioBuffer<float> input (signal);
    renderInBlocks (*processor, signal, 512);

    for (int ear = 0; ear < 2; ++ear)
    {
        // The left and right speakers' responses for this ear.
        const std::vector<float> responses[] { test::earOf (files[0], ear), test::earOf (files[1], ear) };
        double errorEnergy = 0.0, referenceEnergy = 0.0;
        for (int n = 0; n < length; ++n)
        {
            // Direct convolution in double precision, summing both speakers: y[n] = Σ x_s[k] ·
            // h_s[n − k] for k up to n, about length²/2 products per speaker and ear.
            double reference = 0.0;
            for (int speaker = 0; speaker < 2; ++speaker)
                for (int k = 0; k <= n; ++k)
                    reference += (double) input.getSample (speaker, k) * (double) responses[speaker][(size_t) (n - k)];

            const auto error = (double) signal.getSample (ear, n) - reference;
            errorEnergy += error * error;
            referenceEnergy += reference * reference;
        }
        EXPECT_GT (referenceEnergy, 0.0);
        // The relative RMS error, √(error energy / reference energy), must stay below 1e-5.
        EXPECT_LT (std::sqrt (errorEnergy / referenceEnergy), 1.0e-5) << "ear " << ear;
    }
}

TEST (BinauralReference, LeftSpeakerAt48kHzKeepsItsLevelsAndInterauralDelay)
{
    constexpr int length = 8192;        // 48 kHz: the same bin spacing as the 32768-frame file at 192 kHz
    const auto& file = GetIRBinaryListOf ((SpeakerLayoutID) 0)[0];
    auto processor = preparedStereo (48000.0, 512);

    juce::AudioBuffer<float> signal (2, length);
    signal.clear();
    // A single impulse on the left speaker, so each rendered ear is that speaker's response at 48
    // kHz.
    signal.setSample (0, 0, 1.0f);
    renderInBlocks (*processor, signal, 512);

    const std::vector<float> rendered[] { { signal.getReadPointer (0), signal.getReadPointer (0) + length },
                                          { signal.getReadPointer (1), signal.getReadPointer (1) + length } };
    const std::vector<float> reference[] { test::earOf (file, 0), test::earOf (file, 1) };

    for (int ear = 0; ear < 2; ++ear)
    {
        // Third-octave bands start at 100 Hz, each 2^(1/3) ≈ 1.26 times the last, and the top band
        // is cut at 16 kHz.
        for (double low = 100.0; low < 16000.0; low *= std::pow (2.0, 1.0 / 3.0))
        {
            const auto high = juce::jmin (16000.0, low * std::pow (2.0, 1.0 / 3.0));
            const auto ours = bandEnergy (rendered[ear], 48000.0, low, high);
            // The framework keeps the frequency response when it resamples: 48 kHz samples are
            // 4 times larger, spread over a quarter as many of them.
            const auto theirs = bandEnergy (reference[ear], 192000.0, low, high);
            ASSERT_GT (theirs, 0.0);
            // The framework's resampler low-passes at the new Nyquist frequency (second order,
            // 24 kHz here): about -0.3 dB at 12.5 kHz and -0.8 dB at 16 kHz.
            const auto tolerance = high <= 12500.0 ? 0.5 : 1.0;
            EXPECT_NEAR (10.0 * std::log10 (ours / theirs), 0.0, tolerance) << "ear " << ear << " band " << low << " Hz";
        }
    }

    // The reference lag is searched within ±200 samples at 192 kHz and divided by 4 to give 48 kHz
    // samples; ±50 below is the same span at the lower rate.
    const auto referenceLag = interauralLag (reference[0], reference[1], 200) / 4.0;
    EXPECT_NEAR ((double) interauralLag (rendered[0], rendered[1], 50), referenceLag, 1.0);
    EXPECT_GT (referenceLag, 0.0);   // the far (right) ear hears a left speaker later
}

} // namespace brisquel
