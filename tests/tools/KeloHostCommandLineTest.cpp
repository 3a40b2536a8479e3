// kelo-host as users run it: every bad argument or file ends in a one-line message that names
// what is wrong and a non-zero exit, and leaves no output file; valid commands render.
#include "AudioFiles.h"
#include "support/AudioFileFixtures.h"
#include "support/ChildProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace brisquel::host
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };
const juce::File hostProgram { KELO_HOST_PROGRAM };
constexpr double sampleRate = 48000.0;

/** Runs kelo-host in the folder given; "{bundle}" in an argument stands for the built bundle. */
test::ProgramRun runHost (const juce::File& folder, std::vector<juce::String> arguments)
{
    for (auto& argument : arguments)
        argument = argument.replace ("{bundle}", bundle.getFullPathName());
    return test::runProgram (hostProgram, arguments, folder);
}

/** One second of independent noise on two channels. */
juce::AudioBuffer<float> makeNoise (int channels)
{
    juce::AudioBuffer<float> noise (channels, (int) sampleRate);
    juce::Random random (5);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (channel, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    return noise;
}

void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

/** The file with its middle fifth overwritten with zeros. */
juce::MemoryBlock withZeroedMiddle (juce::MemoryBlock bytes)
{
    const auto fifth = bytes.getSize() / 5;
    std::memset (static_cast<char*> (bytes.getData()) + 2 * fifth, 0, fifth);
    return bytes;
}

/** A folder of inputs: "in.wav" (one second, stereo, 32-bit float), "in16.wav" and "in24.wav"
    (the same in 16 and 24 bits), "six.wav" (six channels), "absurd.wav" (its data chunk
    claims 4 GB), "text.wav" (not audio), "damaged.mp3" (the noise as MP3 with a damaged
    middle), the damaged WAV files of makeDamagedWavFiles() and "folder". */
class KeloHostFixture
{
public:
    KeloHostFixture()
    {
        const auto noise = makeNoise (2);
        writeWav (folder.getChildFile ("in.wav"), noise, sampleRate);
        writeFile (folder.getChildFile ("in16.wav"), test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        writeFile (folder.getChildFile ("in24.wav"), test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
        writeWav (folder.getChildFile ("six.wav"), makeNoise (6), sampleRate);
        juce::MemoryBlock plain;
        folder.getChildFile ("in.wav").loadFileAsData (plain);
        writeFile (folder.getChildFile ("absurd.wav"), test::withDataChunkClaiming (plain, 0xfffffff0u));
        folder.getChildFile ("text.wav").replaceWithText ("not a WAV file");
        writeFile (folder.getChildFile ("damaged.mp3"), withZeroedMiddle (test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)));
        for (const auto& [name, bytes] : test::makeDamagedWavFiles())
            writeFile (folder.getChildFile (name), bytes);
        folder.getChildFile ("folder").createDirectory();
    }

    const juce::File& getFolder() const { return folder.getFolder(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    const test::ScratchFolder folder { "kelo-host-command-line" };
};

struct BadInvocation
{
    const char* name;
    std::vector<juce::String> arguments;
    int exitCode;
    const char* named;   // a word the message must contain
};

void PrintTo (const BadInvocation& invocation, std::ostream* stream)
{
    *stream << "kelo-host";
    for (const auto& argument : invocation.arguments)
        *stream << " " << argument;
}

const BadInvocation badInvocations[] = {
    { "NoCommand", {}, 2, "no command" },
    { "UnknownCommand", { "play", "{bundle}" }, 2, "play" },
    { "DescribeEmptyBundle", { "describe", "" }, 2, "empty" },
    { "DescribeFolderWithoutModule", { "describe", "folder" }, 2, "x86_64-linux" },
    { "DescribeExtraArguments", { "describe", "{bundle}", "extra", "--bogus" }, 2, "extra" },
    { "RenderMissingOutput", { "render", "{bundle}", "in.wav" }, 2, "<out.wav>" },
    { "RenderMissingInput", { "render", "{bundle}", "missing.wav", "out.wav" }, 2, "missing.wav: no such file" },
    { "RenderFolderAsInput", { "render", "{bundle}", "folder", "out.wav" }, 2, "folder" },
    { "RenderTextAsInput", { "render", "{bundle}", "text.wav", "out.wav" }, 2, "text.wav: not an audio file this program can read (Format not recognised)" },
    { "RenderHeaderOf25Bytes", { "render", "{bundle}", "riff-25-bytes.wav", "out.wav" }, 2, "riff-25-bytes.wav: not an audio file" },
    { "RenderDamagedListChunk", { "render", "{bundle}", "list-info-damaged.wav", "out.wav" }, 2, "list-info-damaged.wav: not an audio file" },
    { "Render4096Channels", { "render", "{bundle}", "fmt-4096-channels.wav", "out.wav" }, 2, "Too many channels" },
    { "Render65535Channels", { "render", "{bundle}", "fmt-65535-channels.wav", "out.wav" }, 2, "Too many channels" },
    { "RenderChunkClaiming2GB", { "render", "{bundle}", "bext-claims-2gb.wav", "out.wav" }, 2, "bext-claims-2gb.wav: not an audio file" },
    { "RenderDataBeforeFormat", { "render", "{bundle}", "data-before-fmt.wav", "out.wav" }, 2, "data-before-fmt.wav: not an audio file" },
    { "RenderWithoutDataChunk", { "render", "{bundle}", "no-data-chunk.wav", "out.wav" }, 2, "no-data-chunk.wav: not an audio file" },
    { "RenderEmptyDataChunk", { "render", "{bundle}", "empty-data-chunk.wav", "out.wav" }, 2, "empty-data-chunk.wav: holds no samples" },
    { "RenderSixChannels", { "render", "{bundle}", "six.wav", "out.wav" }, 2, "6 channels" },
    { "RenderIntoMissingFolder", { "render", "{bundle}", "in.wav", "nowhere/out.wav" }, 2, "nowhere" },
    { "RenderIntoFolder", { "render", "{bundle}", "in.wav", "folder" }, 2, "is a folder" },
    { "BlockLongerThanAnnounced", { "render", "{bundle}", "in.wav", "out.wav", "--block", "1024", "--announce", "512" }, 2, "--announce 512" },
    { "BlockWithLetters", { "render", "{bundle}", "in.wav", "out.wav", "--block", "512x" }, 2, "512x" },
    { "BlockNotANumber", { "render", "{bundle}", "in.wav", "out.wav", "--block", "abc" }, 2, "abc" },
    { "BlockZero", { "render", "{bundle}", "in.wav", "out.wav", "--block", "0" }, 2, "--block" },
    { "MissingValue", { "render", "{bundle}", "in.wav", "out.wav", "--block" }, 2, "missing value" },
    { "UnknownOption", { "render", "{bundle}", "in.wav", "out.wav", "--speed", "2" }, 2, "--speed" },
    { "RateWithUnit", { "demo", "{bundle}", "out.wav", "--rate", "48k" }, 2, "48k" },
    { "RateTooLow", { "demo", "{bundle}", "out.wav", "--rate", "48" }, 2, "8000" },
    { "RateOtherThanTheFile", { "render", "{bundle}", "in.wav", "out.wav", "--rate", "44100" }, 2, "48000 Hz" },
    { "SwitchNotOnOrOff", { "render", "{bundle}", "in.wav", "out.wav", "--set", "KELO On=maybe" }, 2, "Off, On" },
    { "UnknownLayout", { "render", "{bundle}", "in.wav", "out.wav", "--set", "Channel Config=7.1" }, 2, "Stereo, LFE, LFE2ch" },
    { "GainNotANumber", { "render", "{bundle}", "in.wav", "out.wav", "--set", "Master Gain=banana" }, 2, "-48 to 12 dB" },
    { "GainOutOfRange", { "render", "{bundle}", "in.wav", "out.wav", "--set", "Master Gain=20 dB" }, 2, "-48 to 12 dB" },
    { "UnknownParameter", { "render", "{bundle}", "in.wav", "out.wav", "--set", "Volume=1" }, 2, "no parameter named \"Volume\" (\"KELO On\", \"Master Gain\"" },
    { "AssignmentWithoutValue", { "render", "{bundle}", "in.wav", "out.wav", "--set", "KELO On" }, 2, "<name>=<value>" },
    { "ChangeAfterTheEnd", { "render", "{bundle}", "in.wav", "out.wav", "--at", "99:KELO On=Off" }, 2, "end of the input" },
    { "ChangeBeforeTheStart", { "render", "{bundle}", "in.wav", "out.wav", "--at", "-1:KELO On=Off" }, 2, "before the start" },
    { "ChangeWithoutTime", { "render", "{bundle}", "in.wav", "out.wav", "--at", "KELO On=Off" }, 2, "<seconds>" },
};

class KeloHostBadInvocation : public testing::TestWithParam<BadInvocation>
{
protected:
    KeloHostFixture fixture;
};
} // namespace

TEST_P (KeloHostBadInvocation, FailsWithOneLineAndWritesNothing)
{
    const auto& invocation = GetParam();
    const auto outcome = runHost (fixture.getFolder(), invocation.arguments);

    EXPECT_EQ (outcome.exitCode, invocation.exitCode) << outcome.standardError;
    const auto firstLine = outcome.standardError.upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (firstLine.startsWith ("kelo-host: ")) << outcome.standardError;
    EXPECT_TRUE (firstLine.contains (invocation.named)) << outcome.standardError;
    // The usage text follows only when there is no command to name.
    if (! outcome.standardError.contains ("usage:"))
    {
        EXPECT_EQ (outcome.standardError.trimEnd(), firstLine);
    }
    EXPECT_FALSE (fixture.file ("out.wav").exists());
}

INSTANTIATE_TEST_SUITE_P (KeloHost, KeloHostBadInvocation, testing::ValuesIn (badInvocations),
                          [] (const auto& row) { return std::string (row.param.name); });

namespace
{
class KeloHostValidInvocation : public testing::Test
{
protected:
    /** Renders an input with the options given into a file of that name; returns what it wrote. */
    juce::AudioBuffer<float> render (const juce::String& outputName, const std::vector<juce::String>& options,
                                     const juce::String& inputName = "in.wav")
    {
        std::vector<juce::String> arguments { "render", "{bundle}", inputName, outputName };
        arguments.insert (arguments.end(), options.begin(), options.end());
        const auto outcome = runHost (fixture.getFolder(), arguments);
        EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
        return outcome.exitCode == 0 ? readAudioFile (fixture.file (outputName)).samples : juce::AudioBuffer<float>();
    }

    KeloHostFixture fixture;
};

float rmsOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return std::hypot (buffer.getRMSLevel (0, start, length), buffer.getRMSLevel (1, start, length));
}
} // namespace

// The settings reach the plug-in: -6 dB halves the rendering, and a change at 0.5 s switches
// the rendering off there (the dry input follows once the cross-fade has ended).
TEST_F (KeloHostValidInvocation, SettingsAndChangesReachThePlugIn)
{
    const auto plain = render ("plain.wav", {});
    const auto quieter = render ("quieter.wav", { "--set", "Master Gain=-6 dB" });
    const auto switchedOff = render ("off.wav", { "--set", "Channel Config=LFE2ch", "--at", "0.5:KELO On=Off" });
    ASSERT_EQ (plain.getNumSamples(), (int) sampleRate);
    ASSERT_EQ (quieter.getNumSamples(), (int) sampleRate);
    ASSERT_EQ (switchedOff.getNumSamples(), (int) sampleRate);

    const auto whole = plain.getNumSamples();
    EXPECT_NEAR (rmsOf (quieter, 0, whole) / rmsOf (plain, 0, whole), 0.501f, 0.01f);

    const auto input = readAudioFile (fixture.file ("in.wav")).samples;
    const auto lastQuarter = whole / 4;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = whole - lastQuarter; i < whole; ++i)
            ASSERT_NEAR (switchedOff.getSample (channel, i), input.getSample (channel, i), 1.0e-5f) << "ear " << channel << ", sample " << i;
    EXPECT_GT (rmsOf (switchedOff, 0, whole / 2), 0.01f);
}

// The same noise in 16 and 24 bits renders as the float file does, but for the quantisation.
TEST_F (KeloHostValidInvocation, SixteenAndTwentyFourBitFilesRender)
{
    const auto plain = render ("plain.wav", {});
    for (const auto& [input, tolerance] : { std::pair { "in16.wav", 1.0e-3f }, { "in24.wav", 1.0e-5f } })
    {
        SCOPED_TRACE (input);
        auto difference = render ("out.wav", {}, input);
        ASSERT_EQ (difference.getNumSamples(), plain.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            difference.addFrom (channel, 0, plain, channel, 0, plain.getNumSamples(), -1.0f);
        EXPECT_LT (rmsOf (difference, 0, plain.getNumSamples()) / rmsOf (plain, 0, plain.getNumSamples()), tolerance);
    }
}

// A header that claims more samples than the file holds: those it holds are rendered, with a
// warning that says so.
TEST_F (KeloHostValidInvocation, FileCutShortRendersWhatItHoldsWithAWarning)
{
    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "absurd.wav", "out.wav" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.startsWith ("kelo-host: warning: ")) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.contains ("claims 4294967280 bytes of samples")) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.contains ("using the 48000 samples per channel it holds")) << outcome.standardError;
    EXPECT_EQ (readAudioFile (fixture.file ("out.wav")).samples.getNumSamples(), (int) sampleRate);
}

// The MP3 decoder prints a note for every damaged frame on standard error, which kelo-host
// keeps to its own lines.
TEST_F (KeloHostValidInvocation, DamagedMp3RendersWithoutTheDecodersNotes)
{
    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "damaged.mp3", "out.wav" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    for (const auto& line : juce::StringArray::fromLines (outcome.standardError.trimEnd()))
        EXPECT_TRUE (line.isEmpty() || line.startsWith ("kelo-host: ")) << outcome.standardError;
    EXPECT_GT (readAudioFile (fixture.file ("out.wav")).samples.getNumSamples(), 0);
}

TEST_F (KeloHostValidInvocation, DemoAtAnotherRate)
{
    const auto outcome = runHost (fixture.getFolder(), { "demo", "{bundle}", "demo.wav", "--rate", "44100" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    const auto demo = readAudioFile (fixture.file ("demo.wav"));
    EXPECT_EQ (demo.sampleRate, 44100.0);
    EXPECT_EQ (demo.samples.getNumSamples(), 3 * 44100);
}

} // namespace brisquel::host
