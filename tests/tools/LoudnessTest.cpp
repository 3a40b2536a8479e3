// The rendering's level as a listener meets it, through the built bundle: switching "KELO On"
// keeps the loudness of stereo programme (ITU-R BS.1770), and a -6 dBFS sine in both channels
// stays below full scale at both ears at every frequency.
#include "HeadlessHost.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace brisquel::host
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };

/** ITU-R BS.1770-4 K-weighting, its two sections at 48 kHz: the head's high-frequency shelf,
    then the revised low-frequency B-curve high-pass. */
class KWeighting
{
public:
    double process (double x)
    {
        return highpass.process (shelf.process (x));
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        double process (double x)
        {
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = std::exchange (x1, x);
            y2 = std::exchange (y1, y);
            return y;
        }
    };

    Section shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    Section highpass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
};

/** Loudness (LUFS) of the two channels from `start` on. The filters run from the first sample,
    so they have settled by `start`. Steady noise needs no gating. */
double loudnessOf (const juce::AudioBuffer<float>& signal, int start)
{
    double sum = 0.0;
    for (int channel = 0; channel < 2; ++channel)
    {
        KWeighting weighting;
        double energy = 0.0;
        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            const auto y = weighting.process (signal.getSample (channel, i));
            if (i >= start)
                energy += y * y;
        }
        sum += energy / (signal.getNumSamples() - start);
    }
    return -0.691 + 10.0 * std::log10 (sum);
}

/** One period of pink noise at 48 kHz: every component from 20 Hz to 20 kHz with 1/f power and a
    random phase, scaled to an RMS of -20 dBFS. Its spectrum is exactly pink, so the loudness of
    one period through a response depends on the response alone. */
std::vector<float> pinkNoisePeriod (int order, juce::Random& random)
{
    const juce::dsp::FFT fft (order);
    const auto size = fft.getSize();
    std::vector<float> data (2 * (size_t) size, 0.0f);
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const auto hz = bin * 48000.0 / size;
        if (hz < 20.0 || hz > 20000.0)
            continue;
        const auto phase = juce::MathConstants<double>::twoPi * random.nextDouble();
        data[2 * (size_t) bin] = (float) (std::cos (phase) / std::sqrt (hz));
        data[2 * (size_t) bin + 1] = (float) (std::sin (phase) / std::sqrt (hz));
    }
    fft.performRealOnlyInverseTransform (data.data());
    data.resize ((size_t) size);

    double energy = 0.0;
    for (auto x : data)
        energy += (double) x * x;
    const auto gain = 0.1 / std::sqrt (energy / size);
    for (auto& x : data)
        x = (float) (x * gain);
    return data;
}

/** Two periods of pink noise per channel: the first brings the rendering to its steady state,
    the second is measured. */
juce::AudioBuffer<float> stereoPinkNoise (bool leftEqualsRight, int periodOrder)
{
    juce::Random random (1770);
    const auto left = pinkNoisePeriod (periodOrder, random);
    const auto right = leftEqualsRight ? left : pinkNoisePeriod (periodOrder, random);
    const auto period = (int) left.size();

    juce::AudioBuffer<float> buffer (2, 2 * period);
    for (int start : { 0, period })
    {
        buffer.copyFrom (0, start, left.data(), period);
        buffer.copyFrom (1, start, right.data(), period);
    }
    return buffer;
}

juce::AudioBuffer<float> renderAt48k (const juce::AudioBuffer<float>& input, const char* keloOn)
{
    HeadlessHost host;
    auto instance = host.instantiate (bundle, 48000.0, 512);
    RenderSettings settings;
    settings.parameters = { { 0.0, "KELO On", keloOn } };
    return HeadlessHost::render (*instance, input, settings);
}

/** A -6 dBFS sine gliding from 20 Hz to 20 kHz at half an octave per second, slowly enough
    for the rendering to follow it as a steady sine (a pinna resonance a tenth of an octave wide
    takes 0.2 s, over a thousand cycles, to pass), with short fades at both ends. */
struct SlowSweep
{
    static constexpr double amplitude = 0.5011872336272722; // -6 dBFS
    static constexpr double startHz = 20.0;
    static constexpr double endHz = 20000.0;
    static constexpr double seconds = 20.0;
    static constexpr double fadeSeconds = 0.02;

    explicit SlowSweep (double sampleRate) : rate (sampleRate)
    {
        const auto length = juce::roundToInt (seconds * sampleRate);
        const auto fadeLength = juce::roundToInt (fadeSeconds * sampleRate);
        const auto octaveRate = std::log (endHz / startHz) / seconds;
        signal.setSize (2, length);
        for (int n = 0; n < length; ++n)
        {
            const auto t = n / sampleRate;
            const auto phase = juce::MathConstants<double>::twoPi * startHz * std::expm1 (octaveRate * t) / octaveRate;
            const auto edge = juce::jmin (n, length - 1 - n);
            const auto fade = edge < fadeLength ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fadeLength) : 1.0;
            const auto x = (float) (amplitude * fade * std::sin (phase));
            signal.setSample (0, n, x);
            signal.setSample (1, n, x);
        }
    }

    /** The frequency playing at sample n. */
    double frequencyAt (int n) const
    {
        return startHz * std::pow (endHz / startHz, n / rate / seconds);
    }

    double rate;
    juce::AudioBuffer<float> signal;
};
} // namespace

// The responses are calibrated so that the stereo layout sounds as loud as the dry signal:
// "KELO On" changes the sound, not the level, whether the channels are independent or equal.
TEST (Loudness, KeloOnKeepsTheLoudnessOfStereoPinkNoise)
{
    struct Case
    {
        const char* name;
        bool leftEqualsRight;
    };
    for (const auto& c : { Case { "uncorrelated", false }, Case { "left = right", true } })
    {
        const auto input = stereoPinkNoise (c.leftEqualsRight, 17);
        const auto measuredFrom = input.getNumSamples() / 2;
        const auto difference = loudnessOf (renderAt48k (input, "On"), measuredFrom)
                                - loudnessOf (renderAt48k (input, "Off"), measuredFrom);

        EXPECT_NEAR (difference, 0.0, 1.0) << c.name << ": on - off in LU";
        RecordProperty (std::string ("on_minus_off_LU_") + (c.leftEqualsRight ? "left_equals_right" : "uncorrelated"),
                        juce::String (difference, 2).toStdString());
    }
}

// The headroom that calibration leaves: a -6 dBFS sine on both inputs, swept through the audio
// band, stays below 0 dBFS at both ears, pinna resonances of the lateral speakers included, at
// the usual processing rates.
TEST (Loudness, MinusSixDbfsSineOnBothInputsStaysBelowFullScaleAtBothEars)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const SlowSweep sweep (rate);
        HeadlessHost host;
        auto instance = host.instantiate (bundle, rate, 512);
        RenderSettings settings;
        settings.sampleRate = rate;
        const auto output = HeadlessHost::render (*instance, sweep.signal, settings);

        float highest = 0.0f;
        int highestAt = 0;
        for (int ear = 0; ear < 2; ++ear)
            for (int n = 0; n < output.getNumSamples(); ++n)
                if (std::abs (output.getSample (ear, n)) > highest)
                    std::tie (highest, highestAt) = std::make_pair (std::abs (output.getSample (ear, n)), n);

        const auto report = juce::String (juce::Decibels::gainToDecibels (highest), 2) + " dBFS at "
                            + juce::String (sweep.frequencyAt (highestAt), 0) + " Hz";
        EXPECT_LT (highest, 1.0f) << rate << " Hz rate: " << report;
        RecordProperty ("highest_ear_peak_at_" + std::to_string ((int) rate), report.toStdString());
    }
}

} // namespace brisquel::host
