// kelo-host: a headless VST3 host for the project's tests, main job and benchmarks.
#include "HeadlessHost.h"
#include "WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using brisquel::host::Automation;
using brisquel::host::HeadlessHost;
using brisquel::host::RenderSettings;
using brisquel::host::readWav;
using brisquel::host::writeWav;

constexpr auto usageText =
    "usage:\n"
    "  kelo-host describe <bundle.vst3>\n"
    "      prints what a host sees: factory, classes, parameters, accepted bus layouts\n"
    "  kelo-host render <bundle.vst3> <in.wav> <out.wav> [options]\n"
    "      renders a WAV file through the plug-in\n"
    "  kelo-host demo <bundle.vst3> <out.wav> [options]\n"
    "      renders a built-in test signal and prints its levels\n"
    "options:\n"
    "  --rate <Hz>            sample rate (render: the file's rate)\n"
    "  --block <samples>      samples per processBlock (default 512)\n"
    "  --announce <samples>   maximum block size announced in prepareToPlay (default: --block)\n"
    "  --set <name>=<text>    parameter before the render, e.g. --set \"Master Gain=-6 dB\"\n"
    "  --at <s>:<name>=<text> parameter change during the render, e.g. --at \"1.5:KELO On=Off\"\n";

int usage()
{
    std::cerr << usageText;
    return 2;
}

Automation parseAssignment (const juce::String& text, double seconds)
{
    if (! text.contains ("="))
        throw std::runtime_error ("expected <name>=<text>, got \"" + text.toStdString() + "\"");
    return { seconds, text.upToFirstOccurrenceOf ("=", false, false), text.fromFirstOccurrenceOf ("=", false, false) };
}

/** Reads the options after the positional arguments. */
RenderSettings parseOptions (const juce::StringArray& args, int first)
{
    RenderSettings settings;
    int announced = 0;
    for (int i = first; i < args.size(); ++i)
    {
        const auto& option = args[i];
        if (i + 1 >= args.size())
            throw std::runtime_error ("missing value after " + option.toStdString());
        const auto value = args[++i];

        if (option == "--rate")
            settings.sampleRate = value.getDoubleValue();
        else if (option == "--block")
            settings.blockSize = value.getIntValue();
        else if (option == "--announce")
            announced = value.getIntValue();
        else if (option == "--set")
            settings.parameters.push_back (parseAssignment (value, 0.0));
        else if (option == "--at")
            settings.automation.push_back (parseAssignment (value.fromFirstOccurrenceOf (":", false, false),
                                                            value.upToFirstOccurrenceOf (":", false, false).getDoubleValue()));
        else
            throw std::runtime_error ("unknown option " + option.toStdString());
    }

    if (settings.sampleRate <= 0.0 || settings.blockSize <= 0)
        throw std::runtime_error ("the sample rate and the block size must be positive");
    settings.announcedBlockSize = announced > 0 ? announced : settings.blockSize;
    return settings;
}

juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : juce::String ("silent");
}

void printLevels (const char* title, const juce::AudioBuffer<float>& buffer)
{
    std::cout << title << "\n";
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        std::cout << "  channel " << channel << ": peak " << decibels (buffer.getMagnitude (channel, 0, buffer.getNumSamples()))
                  << ", RMS " << decibels (buffer.getRMSLevel (channel, 0, buffer.getNumSamples())) << "\n";
}

/** Three seconds: noise on the left speaker, then on the right, then a sweep on both. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate)
{
    const auto second = (int) sampleRate;
    juce::AudioBuffer<float> signal (2, 3 * second);
    signal.clear();
    juce::Random random (1);
    for (int i = 0; i < second; ++i)
    {
        signal.setSample (0, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        signal.setSample (1, second + i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    }

    double phase = 0.0;
    for (int i = 0; i < second; ++i)
    {
        const auto hz = 50.0 * std::pow (400.0, (double) i / second);
        phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
        const auto sample = 0.25f * (float) std::sin (phase);
        signal.setSample (0, 2 * second + i, sample);
        signal.setSample (1, 2 * second + i, sample);
    }
    return signal;
}

int runRender (HeadlessHost& host, const juce::File& bundle, const juce::StringArray& args)
{
    if (args.size() < 4)
        return usage();

    const auto inputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[2]);
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[3]);
    double fileRate = 0.0;
    const auto input = readWav (inputFile, fileRate);

    auto settings = parseOptions (args, 4);
    settings.sampleRate = fileRate;
    settings.inputChannels = juce::jlimit (1, 2, input.getNumChannels());

    auto instance = host.instantiate (bundle, settings.sampleRate, settings.announcedBlockSize);
    const auto output = HeadlessHost::render (*instance, input, settings);
    writeWav (outputFile, output, settings.sampleRate);
    printLevels ("output", output);
    return 0;
}

int runDemo (HeadlessHost& host, const juce::File& bundle, const juce::StringArray& args)
{
    if (args.size() < 3)
        return usage();

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[2]);
    auto settings = parseOptions (args, 3);
    const auto input = makeTestSignal (settings.sampleRate);

    auto instance = host.instantiate (bundle, settings.sampleRate, settings.announcedBlockSize);
    const auto output = HeadlessHost::render (*instance, input, settings);
    writeWav (outputFile, output, settings.sampleRate);

    std::cout << "Rendered " << input.getNumSamples() / settings.sampleRate << " s at " << settings.sampleRate
              << " Hz through \"" << instance->getName() << "\" into " << outputFile.getFullPathName() << "\n";
    printLevels ("input (left speaker noise, right speaker noise, sweep on both)", input);
    printLevels ("binaural output (left ear, right ear)", output);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    if (args.size() < 2)
        return usage();

    juce::ScopedJuceInitialiser_GUI framework;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    try
    {
        HeadlessHost host;
        if (args[0] == "describe")
        {
            std::cout << host.describe (bundle) << std::flush;
            return 0;
        }
        if (args[0] == "render")
            return runRender (host, bundle, args);
        if (args[0] == "demo")
            return runDemo (host, bundle, args);
        return usage();
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelo-host: " << e.what() << "\n";
        return 1;
    }
}
