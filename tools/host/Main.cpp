// kelo-host: a headless VST3 host for the project's tests, main job and benchmarks.
#include "AudioFileReader.h"
#include "CommandLine.h"
#include "HeadlessHost.h"
#include "ParameterText.h"
#include "StandardErrorSilencer.h"
#include "WavFileWriter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
using brisquel::host::Automation;
using brisquel::host::CommandLine;
using brisquel::host::CommandLineError;
using brisquel::host::HeadlessHost;
using brisquel::host::RenderSettings;
using brisquel::host::normalisedValueForText;
using brisquel::host::AudioFileError;
using brisquel::host::AudioFileReader;
using brisquel::host::OutputFileError;
using brisquel::host::WavFileWriter;
using brisquel::host::printable;

constexpr auto usageText =
    "usage:\n"
    "  kelo-host --help | -h\n"
    "      prints this text\n"
    "  kelo-host describe <bundle.vst3>\n"
    "      prints what a host sees: factory, classes, parameters, accepted bus layouts\n"
    "  kelo-host render <bundle.vst3> <input> <out.wav> [options]\n"
    "      renders a mono or stereo audio file through the plug-in, at the file's own rate,\n"
    "      into a 32-bit float WAV file. It reads every format libsndfile reads: WAV in any\n"
    "      sample format (WAVE_FORMAT_EXTENSIBLE too), RF64, W64, AIFF, FLAC, Ogg Vorbis and\n"
    "      Opus, MP3, CAF and more. <out.wav> is written whole or not at all: a new file, a\n"
    "      regular file replaced (a link's target) keeping its owner, group, mode, ACL and\n"
    "      attributes, or /dev/null; never the input, a device, FIFO, socket or folder, nor a\n"
    "      file you may not replace (write-protected, immutable, another user's, ...)\n"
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
    "                         taking effect from the first sample at or after that time,\n"
    "                         whatever --block is (the block that holds it is split there)\n"
    "  A value is one the parameter recognises: \"KELO On\" Off or On, \"Channel Config\" one of\n"
    "  its layouts (Stereo, LFE, LFE2ch), \"Master Gain\" a number from -48 to 12 dB.\n"
    "Paths are taken as written, as cp takes them: a relative path from the working folder,\n"
    "\"..\" after the link before it, \"~\" as an ordinary character.\n";

juce::String decibels (float gain)
{
    return gain > 0.0f ? juce::String (juce::Decibels::gainToDecibels (gain), 1) + " dBFS" : juce::String ("silent");
}

/** Peak and RMS of each channel, gathered block by block as AudioBuffer's getMagnitude and
    getRMSLevel give them for a whole buffer. */
class Levels
{
public:
    explicit Levels (int channels) : peaks ((size_t) channels), sumsOfSquares ((size_t) channels) {}

    void add (const juce::AudioBuffer<float>& block, int frames)
    {
        for (size_t channel = 0; channel < peaks.size(); ++channel)
        {
            peaks[channel] = juce::jmax (peaks[channel], block.getMagnitude ((int) channel, 0, frames));
            const auto* samples = block.getReadPointer ((int) channel);
            for (int i = 0; i < frames; ++i)
                sumsOfSquares[channel] += samples[i] * samples[i];
        }
        length += frames;
    }

    void print (std::ostream& out, const char* title) const
    {
        out << title << "\n";
        for (size_t channel = 0; channel < peaks.size(); ++channel)
            out << "  channel " << channel << ": peak " << decibels (peaks[channel]) << ", RMS "
                      << decibels (length > 0 ? (float) std::sqrt (sumsOfSquares[channel] / (double) length) : 0.0f) << "\n";
    }

private:
    std::vector<float> peaks;
    std::vector<double> sumsOfSquares;
    juce::int64 length = 0;
};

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

/** Runs what may refuse a file, turning the refusal into a command-line error: it is reported
    like a mistake in the arguments, before the plug-in loads. */
template <typename Function>
auto refusingAsCommandLineError (Function&& function)
{
    try
    {
        return function();
    }
    catch (const AudioFileError& e)
    {
        throw CommandLineError (juce::String::fromUTF8 (e.what()));
    }
    catch (const OutputFileError& e)
    {
        throw CommandLineError (juce::String::fromUTF8 (e.what()));
    }
}

void warn (const juce::String& warning)
{
    if (warning.isNotEmpty())
        std::cerr << "kelo-host: warning: " << printable (warning) << "\n";
}

/** Renders the source through a new instance into the writer, block by block; the plug-in's
    parameter values are checked before anything is rendered. */
juce::int64 renderInto (HeadlessHost& host, const CommandLine& line, const RenderSettings& settings, const HeadlessHost::BlockSource& source,
                        WavFileWriter& writer, Levels& levels, juce::String& pluginName)
{
    auto instance = host.instantiate (line.bundle, settings.sampleRate, settings.announcedBlockSize);
    checkParameterValues (*instance, settings);
    pluginName = instance->getName();
    return HeadlessHost::render (
        *instance, source,
        [&] (const juce::AudioBuffer<float>& block, int frames)
        {
            writer.write (block, 0, frames);
            levels.add (block, frames);
        },
        settings);
}

int runRender (HeadlessHost& host, const CommandLine& line, std::ostream& out)
{
    const auto input = refusingAsCommandLineError ([&] { return brisquel::host::openInputFile (line.input); });
    const auto reader = refusingAsCommandLineError (
        [&]
        {
            const brisquel::host::StandardErrorSilencer decoderNotes;
            return std::make_unique<AudioFileReader> (*input, line.input.getText());
        });

    const auto sampleRate = reader->getSampleRate();
    if (line.sampleRate && *line.sampleRate != sampleRate)
        throw CommandLineError ("--rate " + juce::String (*line.sampleRate) + ": render plays " + line.input.getText()
                                + " at its own rate, " + juce::String (sampleRate) + " Hz");
    if (const auto stated = reader->getStatedLength())
        line.checkAutomationWithin ((double) *stated / sampleRate);
    warn (reader->takeWarning());

    WavFileWriter writer = refusingAsCommandLineError ([&] { return WavFileWriter (line.output, 2, sampleRate, line.input); });

    auto settings = line.settings;
    settings.sampleRate = sampleRate;
    settings.inputChannels = reader->getNumChannels();

    Levels levels (2);
    juce::String pluginName;
    const auto rendered = [&]
    {
        const brisquel::host::StandardErrorSilencer decoderNotes;
        return renderInto (host, line, settings, [&] (auto& block, int frames) { return reader->read (block, 0, frames); }, writer,
                           levels, pluginName);
    }();
    // Where the header did not state the length, or stated more than the file holds, a change
    // after the end shows only now.
    line.checkAutomationWithin ((double) rendered / sampleRate);
    writer.commit();
    warn (reader->takeWarning());
    levels.print (out, "output");
    return 0;
}

int runDemo (HeadlessHost& host, const CommandLine& line, std::ostream& out)
{
    const auto& settings = line.settings;
    const auto input = makeTestSignal (settings.sampleRate);
    line.checkAutomationWithin (input.getNumSamples() / settings.sampleRate);
    WavFileWriter writer = refusingAsCommandLineError ([&] { return WavFileWriter (line.output, 2, settings.sampleRate); });

    Levels inputLevels (input.getNumChannels()), outputLevels (2);
    inputLevels.add (input, input.getNumSamples());
    juce::String pluginName;
    renderInto (host, line, settings, HeadlessHost::bufferSource (input, settings.inputChannels), writer, outputLevels, pluginName);
    writer.commit();

    out << "Rendered " << input.getNumSamples() / settings.sampleRate << " s at " << settings.sampleRate << " Hz through \""
              << pluginName << "\" into " << printable (line.output.getText()) << "\n";
    inputLevels.print (out, "input (left speaker noise, right speaker noise, sweep on both)");
    outputLevels.print (out, "binaural output (left ear, right ear)");
    return 0;
}

/** Descriptors 0 to 2 that the process was started without would be taken by the next files
    it opens (the input, the output's temporary file), and what is printed would land in them:
    they are opened on /dev/null first. */
void openMissingStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (fcntl (fd, F_GETFD) < 0 && errno == EBADF)
            open ("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);   // takes the lowest free descriptor: fd
}

/** Writes what a command printed to standard output, all of it; false, with errno set, when it
    cannot (a full device, a pipe whose reader has gone while SIGPIPE is ignored). Waits for
    an output that the process was given in non-blocking mode. */
bool writeStandardOutput (const std::string& text)
{
    for (size_t written = 0; written < text.size();)
    {
        const auto n = write (STDOUT_FILENO, text.data() + written, text.size() - written);
        if (n > 0)
        {
            written += (size_t) n;
            continue;
        }
        if (n == 0)
            errno = EIO;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd output { STDOUT_FILENO, POLLOUT, 0 };
            if (poll (&output, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (errno != EINTR)
            return false;
    }
    return true;
}

int runCommand (const CommandLine& line, std::ostream& out)
{
    if (line.command == CommandLine::Command::help)
    {
        out << usageText;
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    HeadlessHost host;
    switch (line.command)
    {
        case CommandLine::Command::describe:
            out << host.describe (line.bundle);
            return 0;
        case CommandLine::Command::render:
            return runRender (host, line, out);
        case CommandLine::Command::demo:
            return runDemo (host, line, out);
        case CommandLine::Command::help:
            break;
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    openMissingStandardStreams();

    // A file size limit makes a write fail, and the failure is reported, rather than end the
    // process; any other signal that would end it removes the output's temporary file first.
    std::signal (SIGXFSZ, SIG_IGN);
    WavFileWriter::removeTemporaryOnInterruption();

    const std::vector<std::string> arguments (argv + 1, argv + argc);

    try
    {
        std::ostringstream out;
        const auto exitCode = runCommand (CommandLine::parse (arguments), out);
        if (! writeStandardOutput (out.str()))
        {
            std::cerr << "kelo-host: cannot write to standard output (" << std::strerror (errno) << ")\n";
            return 1;
        }
        return exitCode;
    }
    catch (const CommandLineError& e)
    {
        std::cerr << "kelo-host: " << printable (juce::String::fromUTF8 (e.what())) << "\n";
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
        std::cerr << "kelo-host: " << printable (juce::String::fromUTF8 (e.what())) << "\n";
        return 1;
    }
}
