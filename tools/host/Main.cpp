// kelo-host: a headless VST3 host for the project's tests, main job and benchmarks.
#include "AudioFiles.h"
#include "CommandLine.h"
#include "HeadlessHost.h"
#include "ParameterText.h"
#include "StandardErrorSilencer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using brisquel::host::Automation;
using brisquel::host::CommandLine;
using brisquel::host::CommandLineError;
using brisquel::host::HeadlessHost;
using brisquel::host::RenderSettings;
using brisquel::host::normalisedValueForText;
using brisquel::host::AudioFileError;
using brisquel::host::readAudioFile;
using brisquel::host::writeWav;

constexpr auto usageText =
    "usage:\n"
    "  kelo-host describe <bundle.vst3>\n"
    "      prints what a host sees: factory, classes, parameters, accepted bus layouts\n"
    "  kelo-host render <bundle.vst3> <input> <out.wav> [options]\n"
    "      renders a mono or stereo audio file through the plug-in, at the file's own rate,\n"
    "      into a 32-bit float WAV file. It reads every format libsndfile reads: WAV in any\n"
    "      sample format (WAVE_FORMAT_EXTENSIBLE too), RF64, W64, AIFF, FLAC, Ogg Vorbis and\n"
    "      Opus, MP3, CAF and more\n"
    "  kelo-host demo <bundle.vst3> <out.wav> [options]\n"
    "      renders a built-in three-second test signal and prints its levels\n"
    "options:\n"
    "  --rate <Hz>            sample rate of the demo, 8000 to 384000 (default 48000); render\n"
    "                         accepts only the input file's own rate\n"
    "  --block <samples>      samples per processBlock, 1 to 65536 (default 512)\n"
    "  --announce <samples>   maximum block size announced in prepareToPlay (default: --block);\n"
    "                         a block longer than announced is refused, as a host never sends one\n"
    "  --set <name>=<value>   parameter before the render, e.g. --set \"Master Gain=-6 dB\"\n"
    "  --at <s>:<name>=<value>\n"
    "                         parameter change during the render, e.g. --at \"1.5:KELO On=Off\"\n"
    "  A value is one the parameter recognises: \"KELO On\" Off or On, \"Channel Config\" one of\n"
    "  its layouts (Stereo, LFE, LFE2ch), \"Master Gain\" a number from -48 to 12 dB.\n";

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

/** Checks every parameter assignment against the instance before anything is rendered. */
void checkParameterValues (juce::AudioPluginInstance& instance, const RenderSettings& settings)
{
    const auto check = [&] (const juce::String& option, const Automation& change)
    {
        try
        {
            normalisedValueForText (HeadlessHost::parameterNamed (instance, change.parameterName), change.valueText);
        }
        catch (const std::exception& e)
        {
            throw CommandLineError (option + " \"" + (option == "--at" ? juce::String (change.seconds) + ":" : juce::String())
                                    + change.parameterName + "=" + change.valueText + "\": " + e.what());
        }
    };

    for (const auto& change : settings.parameters)
        check ("--set", change);
    for (const auto& change : settings.automation)
        check ("--at", change);
}

struct Rendered
{
    juce::AudioBuffer<float> output;
    juce::String pluginName;
};

/** Renders through a new instance and writes the output. */
Rendered renderInto (HeadlessHost& host, const CommandLine& line, const juce::AudioBuffer<float>& input, const RenderSettings& settings)
{
    auto instance = host.instantiate (line.bundle, settings.sampleRate, settings.announcedBlockSize);
    checkParameterValues (*instance, settings);
    auto output = HeadlessHost::render (*instance, input, settings);
    writeWav (line.output, output, settings.sampleRate);
    return { std::move (output), instance->getName() };
}

int runRender (HeadlessHost& host, const CommandLine& line)
{
    const auto input = [&]
    {
        try
        {
            const brisquel::host::StandardErrorSilencer decoderNotes;
            return readAudioFile (line.input);
        }
        catch (const AudioFileError& e)
        {
            throw CommandLineError (e.what());
        }
    }();
    if (line.sampleRate && *line.sampleRate != input.sampleRate)
        throw CommandLineError ("--rate " + juce::String (*line.sampleRate) + ": render plays " + line.input.getFullPathName()
                                + " at its own rate, " + juce::String (input.sampleRate) + " Hz");
    line.checkAutomationWithin (input.samples.getNumSamples() / input.sampleRate);
    if (input.warning.isNotEmpty())
        std::cerr << "kelo-host: warning: " << input.warning << "\n";

    auto settings = line.settings;
    settings.sampleRate = input.sampleRate;
    settings.inputChannels = input.samples.getNumChannels();

    printLevels ("output", renderInto (host, line, input.samples, settings).output);
    return 0;
}

int runDemo (HeadlessHost& host, const CommandLine& line)
{
    const auto& settings = line.settings;
    const auto input = makeTestSignal (settings.sampleRate);
    line.checkAutomationWithin (input.getNumSamples() / settings.sampleRate);

    const auto rendered = renderInto (host, line, input, settings);
    std::cout << "Rendered " << input.getNumSamples() / settings.sampleRate << " s at " << settings.sampleRate << " Hz through \""
              << rendered.pluginName << "\" into " << line.output.getFullPathName() << "\n";
    printLevels ("input (left speaker noise, right speaker noise, sweep on both)", input);
    printLevels ("binaural output (left ear, right ear)", rendered.output);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    try
    {
        const auto line = CommandLine::parse (arguments);

        juce::ScopedJuceInitialiser_GUI framework;
        HeadlessHost host;
        switch (line.command)
        {
            case CommandLine::Command::describe:
                std::cout << host.describe (line.bundle) << std::flush;
                return 0;
            case CommandLine::Command::render:
                return runRender (host, line);
            case CommandLine::Command::demo:
                return runDemo (host, line);
        }
        return 0;
    }
    catch (const CommandLineError& e)
    {
        std::cerr << "kelo-host: " << e.what() << "\n";
        if (e.showsUsage())
            std::cerr << usageText;
        return 2;
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << "kelo-host: out of memory\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "kelo-host: " << e.what() << "\n";
        return 1;
    }
}
