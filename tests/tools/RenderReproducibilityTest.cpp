// Two processes render the same input to the same bits: `kelo-host render` runs twice, each
// time in a new process (its own FFT plans, its own threads), and the two outputs are compared
// sample for sample, bit for bit. kelo-host's render, streamed from file to file, gives the
// bits that a render of the whole input held in memory gives.
//
// The block sizes are multiples of the engines' 256-sample chunk. kelo-host lets the plug-in
// settle for as many blocks as that takes (the layout is built on the plug-in's own message
// thread), so with other sizes the render meets the engines' frames at a place that depends
// on timing, and the rounding differs by a few 1e-7 between runs.
#include "AudioFiles.h"
#include "HeadlessHost.h"
#include "support/ChildProgram.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace brisquel::host
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };
const juce::File hostProgram { KELO_HOST_PROGRAM };
constexpr double sampleRate = 48000.0;

/** Four seconds: independent noise on both speakers, and a sweep on both over the last two. */
juce::AudioBuffer<float> makeInput()
{
    const auto second = (int) sampleRate;
    juce::AudioBuffer<float> input (2, 4 * second);
    juce::Random random (11);
    double phase = 0.0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto sweep = i < 2 * second ? 0.0f : 0.2f * (float) std::sin (phase);
        phase += juce::MathConstants<double>::twoPi * (40.0 * std::pow (500.0, (double) (i - 2 * second) / (2 * second))) / sampleRate;
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f) + sweep);
    }
    return input;
}

/** Runs `kelo-host render` in a new process and reads what it wrote. */
juce::AudioBuffer<float> renderInNewProcess (const juce::File& input, const juce::File& output, const std::vector<juce::String>& options)
{
    std::vector<juce::String> arguments { "render", bundle.getFullPathName(), input.getFullPathName(), output.getFullPathName() };
    arguments.insert (arguments.end(), options.begin(), options.end());

    const auto run = test::runProgram (hostProgram, arguments, output.getParentDirectory());
    if (run.exitCode != 0)
        throw std::runtime_error ("kelo-host render failed (" + std::to_string (run.exitCode) + "):\n"
                                  + (run.standardOutput + run.standardError).toStdString());
    return host::readAudioFile (output).samples;
}

struct BitDifference
{
    int differingSamples = 0;
    int firstChannel = -1, firstSample = -1;
    float largest = 0.0f;
};

BitDifference compareBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    BitDifference difference;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const auto x = a.getSample (channel, i), y = b.getSample (channel, i);
            if (std::memcmp (&x, &y, sizeof (float)) == 0)
                continue;
            if (difference.differingSamples++ == 0)
                difference = { 1, channel, i, 0.0f };
            difference.largest = std::max (difference.largest, std::abs (x - y));
        }
    return difference;
}

struct RenderCase
{
    const char* name;
    std::vector<const char*> options;
};

void PrintTo (const RenderCase& renderCase, std::ostream* stream)
{
    *stream << renderCase.name;
}

class RenderReproducibility : public testing::TestWithParam<RenderCase>
{
protected:
    const test::ScratchFolder directory { "kelo-reproducibility" };
};
} // namespace

TEST_P (RenderReproducibility, TwoProcessesRenderTheSameBits)
{
    const std::vector<juce::String> options (GetParam().options.begin(), GetParam().options.end());

    const auto input = directory.getChildFile ("in.wav");
    host::writeWav (input, makeInput(), sampleRate);
    const auto first = renderInNewProcess (input, directory.getChildFile ("first.wav"), options);
    const auto second = renderInNewProcess (input, directory.getChildFile ("second.wav"), options);

    ASSERT_EQ (first.getNumChannels(), 2);
    ASSERT_EQ (second.getNumChannels(), 2);
    ASSERT_EQ (first.getNumSamples(), (int) (4 * sampleRate));
    ASSERT_EQ (second.getNumSamples(), first.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_GT (first.getMagnitude (channel, 0, first.getNumSamples()), 1.0e-3f) << "ear " << channel << " is silent";

    const auto difference = compareBits (first, second);
    EXPECT_EQ (difference.differingSamples, 0)
        << "first at ear " << difference.firstChannel << ", sample " << difference.firstSample
        << "; largest difference " << difference.largest;
}

// The file is read and written block by block, with a change delivered inside the render: the
// samples are those of the whole input rendered from memory in this process.
TEST (KeloHostStreaming, RendersTheBitsOfAWholeBufferInMemory)
{
    const test::ScratchFolder directory ("kelo-streaming");
    const auto input = makeInput();
    host::writeWav (directory.getChildFile ("in.wav"), input, sampleRate);
    const auto streamed = renderInNewProcess (directory.getChildFile ("in.wav"), directory.getChildFile ("out.wav"),
                                              { "--block", "512", "--set", "Master Gain=-3 dB", "--at", "1.5:KELO On=Off" });

    RenderSettings settings;
    settings.parameters = { { 0.0, "Master Gain", "-3 dB" } };
    settings.automation = { { 1.5, "KELO On", "Off" } };
    HeadlessHost host;
    const auto instance = host.instantiate (bundle, sampleRate, settings.announcedBlockSize);
    const auto whole = HeadlessHost::render (*instance, input, settings);

    ASSERT_EQ (streamed.getNumSamples(), whole.getNumSamples());
    const auto difference = compareBits (streamed, whole);
    EXPECT_EQ (difference.differingSamples, 0)
        << "first at ear " << difference.firstChannel << ", sample " << difference.firstSample
        << "; largest difference " << difference.largest;
}

INSTANTIATE_TEST_SUITE_P (KeloHost, RenderReproducibility,
                          testing::Values (RenderCase { "Blocks512", { "--block", "512" } },
                                           RenderCase { "Blocks256Announced4096", { "--block", "256", "--announce", "4096" } },
                                           RenderCase { "Blocks1024AtMinus6dB", { "--block", "1024", "--set", "Master Gain=-6 dB" } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

} // namespace brisquel::host
