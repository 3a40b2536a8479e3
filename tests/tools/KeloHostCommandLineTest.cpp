// kelo-host as users run it: every bad argument or file ends in a one-line message that names
// what is wrong and a non-zero exit, and leaves every file as it was; valid commands render,
// and write only their output.
#include "AudioFiles.h"
#include "HeadlessHost.h"
#include "support/AudioFileFixtures.h"
#include "support/ChildProgram.h"
#include "support/ScratchFolder.h"

#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/acl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace brisquel::host
{
namespace
{
const juce::File bundle { juce::File (KELO_TEST_BUNDLE).getLinkedTarget() };
const juce::File hostProgram { KELO_HOST_PROGRAM };
constexpr double sampleRate = 48000.0;

const juce::File setpriv { "/usr/bin/setpriv" };
const juce::File unshare { "/usr/bin/unshare" };

/** Whether the test may make a mount namespace of its own (root, and unshare is there). */
bool canMakeMountNamespace (const juce::File& folder)
{
    return unshare.existsAsFile() && test::runProgram (unshare, { "-m", "/bin/true" }, folder, 60).exitCode == 0;
}

/** Who runs kelo-host: the test's own user (root, for the rows that need it); the user nobody, with no supplementary groups; root without
    CAP_FOWNER; root in a user namespace of its own, in which only root has a name. */
enum class Runner
{
    root,
    theUserNobody,
    rootWithoutFowner,
    rootInUserNamespace
};

std::vector<juce::String> commandOf (Runner runner)
{
    switch (runner)
    {
        case Runner::root: return {};
        case Runner::theUserNobody: return { setpriv.getFullPathName(), "--reuid=65534", "--regid=65534", "--clear-groups" };
        case Runner::rootWithoutFowner: return { setpriv.getFullPathName(), "--bounding-set=-fowner", "--inh-caps=-fowner" };
        case Runner::rootInUserNamespace: return { unshare.getFullPathName(), "-U", "-r" };
    }
    return {};
}

/** Runs kelo-host by the runner in the folder given; "{bundle}" in an argument stands for the
    built bundle. */
test::ProgramRun runHostAs (Runner runner, const juce::File& folder, std::vector<juce::String> arguments)
{
    for (auto& argument : arguments)
        argument = argument.replace ("{bundle}", bundle.getFullPathName());
    auto command = commandOf (runner);
    command.push_back (hostProgram.getFullPathName());
    arguments.insert (arguments.begin(), command.begin() + 1, command.end());
    return test::runProgram (juce::File (command[0]), arguments, folder, 300);
}

/** Runs kelo-host as the test's own user. */
test::ProgramRun runHost (const juce::File& folder, std::vector<juce::String> arguments)
{
    return runHostAs (Runner::root, folder, std::move (arguments));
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
    claims 4 GB), "text.wav" and "tëxt.wav" (not audio), "damaged.mp3" (the noise as MP3 with
    a damaged middle), "info-text.wav" (in16.wav with a comment that reads like libsndfile's note of a
    shortened data chunk), "ds64-claims-everything.rf64" (its ds64 chunk states 2^63 - 1 bytes
    of samples), "claims-more.flac" (its STREAMINFO states 2^36 - 1 samples), the damaged WAV
    files of makeDamagedWavFiles(), "folder", links to in.wav ("link-to-in.wav", and the hard
    link "hard-link-to-in.wav"), "dangling-link.wav" (to nothing), a FIFO "fifo" that nobody
    writes to and a socket "socket". */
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
        folder.getChildFile (juce::CharPointer_UTF8 ("t\xc3\xa9xt.wav")).replaceWithText ("not a WAV file either");
        writeFile (folder.getChildFile ("damaged.mp3"), withZeroedMiddle (test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)));
        const auto sixteenBits = test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        writeFile (folder.getChildFile ("info-text.wav"),
                   test::withChunkBeforeData (sixteenBits, test::riffChunk ("LIST", infoComment ("x\ndata : 4294967280 (should be 192000)\n"))));
        writeFile (folder.getChildFile ("ds64-claims-everything.rf64"),
                   test::withRf64DataSize (test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_RF64 | SF_FORMAT_FLOAT), 0x7fffffffffffffffull));
        writeFile (folder.getChildFile ("claims-more.flac"),
                   test::withFlacTotalSamples (test::encodeAudio (noise, (int) sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0xfffffffffLL));
        for (const auto& [name, bytes] : test::makeDamagedWavFiles())
            writeFile (folder.getChildFile (name), bytes);
        folder.getChildFile ("folder").createDirectory();
        makeSpecialFiles();
    }

    const juce::File& getFolder() const { return folder.getFolder(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    /** A LIST chunk's body holding an INFO comment. */
    static juce::MemoryBlock infoComment (const char* text)
    {
        juce::MemoryBlock body ("INFO", 4);
        const auto comment = test::riffChunk ("ICMT", juce::MemoryBlock (text, std::strlen (text) + 1));
        body.append (comment.getData(), comment.getSize());
        return body;
    }

    void makeSpecialFiles()
    {
        const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName().toStdString(); };
        if (symlink ("in.wav", path ("link-to-in.wav").c_str()) != 0 || link (path ("in.wav").c_str(), path ("hard-link-to-in.wav").c_str()) != 0
            || symlink ("nothing-here.wav", path ("dangling-link.wav").c_str()) != 0 || mkfifo (path ("fifo").c_str(), 0666) != 0)
            throw std::runtime_error ("cannot make the links and the FIFO");

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto socketPath = path ("socket");
        if (socketPath.size() >= sizeof (address.sun_path))
            throw std::runtime_error ("the socket's path is too long: " + socketPath);
        std::memcpy (address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        boundSocket.handle = socket (AF_UNIX, SOCK_STREAM, 0);
        if (boundSocket.handle < 0 || bind (boundSocket.handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            throw std::runtime_error ("cannot make the socket");
        boundSocket.path = socketPath;
    }

    const test::ScratchFolder folder { "kelo-host-command-line" };

    // Removed before the folder: the framework takes a socket for a folder and cannot delete it.
    struct Socket
    {
        ~Socket()
        {
            if (handle >= 0)
                close (handle);
            if (! path.empty())
                unlink (path.c_str());
        }
        int handle = -1;
        std::string path;
    } boundSocket;
};

/** A table of cases, each run in a fixture of its own. */
template <typename Row>
class KeloHostTable : public testing::TestWithParam<Row>
{
protected:
    KeloHostFixture fixture;
};

/** What a folder holds: each entry's name, kind, size, inode and time of last change. */
using FolderState = std::map<juce::String, std::tuple<mode_t, off_t, ino_t, long, long>>;

FolderState stateOf (const juce::File& folder)
{
    FolderState state;
    // Hidden files too: a temporary left behind would be one.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        struct stat status {};
        lstat (entry.getFile().getFullPathName().toRawUTF8(), &status);
        state[entry.getFile().getFileName()] = { status.st_mode, status.st_size, status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec };
    }
    return state;
}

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
    // A path that ends in a slash, "." or ".." names a folder, never a file.
    { "RenderIntoATrailingSlash", { "render", "{bundle}", "in.wav", "out.wav/" }, 2, "not a folder, though \"out.wav/\" names one" },
    { "RenderIntoAFileWithATrailingSlash", { "render", "{bundle}", "in.wav", "text.wav/" }, 2, "not a folder, though \"text.wav/\" names one" },
    { "RenderIntoAFileAndDot", { "render", "{bundle}", "in.wav", "text.wav/." }, 2, "names one" },
    { "DemoIntoATrailingSlash", { "demo", "{bundle}", "demo.wav/" }, 2, "names one" },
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
    // A change after the end of samples whose header claims more: found once they have played.
    { "ChangeAfterTheEndOfAFileClaimingMore", { "render", "{bundle}", "claims-more.flac", "out.wav", "--at", "5:KELO On=Off" }, 2, "end of the input (1.000 s)" },
    // Only the output is written: never the input, a device, a FIFO, a socket or through a
    // link to nothing.
    { "RenderIntoItsInput", { "render", "{bundle}", "in.wav", "in.wav" }, 2, "in.wav: is the input file" },
    { "RenderIntoItsInputSpelledOtherwise", { "render", "{bundle}", "in.wav", "./folder/../in.wav" }, 2, "is the input file" },
    { "RenderIntoALinkToItsInput", { "render", "{bundle}", "in.wav", "link-to-in.wav" }, 2, "link-to-in.wav: is the input file" },
    { "RenderIntoAHardLinkToItsInput", { "render", "{bundle}", "in.wav", "hard-link-to-in.wav" }, 2, "hard-link-to-in.wav: is the input file" },
    { "RenderFromALinkIntoItsTarget", { "render", "{bundle}", "link-to-in.wav", "in.wav" }, 2, "is the input file" },
    { "RenderIntoADevice", { "render", "{bundle}", "in.wav", "/dev/zero" }, 2, "/dev/zero: is a character device" },
    { "RenderIntoAFifo", { "render", "{bundle}", "in.wav", "fifo" }, 2, "fifo: is a FIFO" },
    { "RenderIntoASocket", { "render", "{bundle}", "in.wav", "socket" }, 2, "socket: is a socket" },
    { "RenderIntoADanglingLink", { "render", "{bundle}", "in.wav", "dangling-link.wav" }, 2, "symbolic link to a missing file" },
    { "DemoIntoADevice", { "demo", "{bundle}", "/dev/zero" }, 2, "/dev/zero: is a character device" },
    // Input that is not a regular file is refused at once, even a FIFO with no writer.
    { "RenderFromAFifo", { "render", "{bundle}", "fifo", "out.wav" }, 2, "fifo: is a FIFO, not a regular file" },
    { "RenderFromASocket", { "render", "{bundle}", "socket", "out.wav" }, 2, "socket: is a socket, not a regular file" },
    { "RenderFromADevice", { "render", "{bundle}", "/dev/zero", "out.wav" }, 2, "/dev/zero: is a character device, not a regular file" },
    // Control characters in a path are shown escaped, on one line.
    { "PathWithANewline", { "render", "{bundle}", "no\nsuch.wav", "out.wav" }, 2, "no\\nsuch.wav: no such file" },
    { "PathOutsideAscii", { "render", "{bundle}", juce::CharPointer_UTF8 ("t\xc3\xa9xt.wav"), "out.wav" }, 2, "t\xc3\xa9xt.wav: not an audio file" },
    { "PathWithATab", { "render", "{bundle}", "in.wav", "no\tfolder/out.wav" }, 2, "no\\tfolder" },
};

using KeloHostBadInvocation = KeloHostTable<BadInvocation>;
} // namespace

TEST_P (KeloHostBadInvocation, FailsWithOneLineAndWritesNothing)
{
    const auto& invocation = GetParam();
    const auto before = stateOf (fixture.getFolder());
    const auto outcome = runHost (fixture.getFolder(), invocation.arguments);

    EXPECT_EQ (outcome.exitCode, invocation.exitCode) << outcome.standardError;
    const auto firstLine = outcome.standardError.upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (firstLine.startsWith ("kelo-host: ")) << outcome.standardError;
    EXPECT_TRUE (firstLine.contains (juce::String::fromUTF8 (invocation.named))) << outcome.standardError;
    // The usage text follows only when there is no command to name.
    if (! outcome.standardError.contains ("usage:"))
    {
        EXPECT_EQ (outcome.standardError.trimEnd(), firstLine);
    }
    EXPECT_TRUE (stateOf (fixture.getFolder()) == before) << "the folder changed";
    struct stat null {};
    EXPECT_TRUE (stat ("/dev/null", &null) == 0 && S_ISCHR (null.st_mode));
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

// A comment inside the file that reads like libsndfile's note of a shortened data chunk is
// text, not a claim.
TEST_F (KeloHostValidInvocation, TextInsideTheFileIsNoClaim)
{
    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "info-text.wav", "out.wav" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.isEmpty()) << outcome.standardError;
    EXPECT_EQ (readAudioFile (fixture.file ("out.wav")).samples.getNumSamples(), (int) sampleRate);
}

namespace
{
struct CutShortFile
{
    const char* name;
    int format;
    int bytesCutOff;   // from the end; 0 leaves the file whole
    const char* claim;
};

void PrintTo (const CutShortFile& file, std::ostream* stream)
{
    *stream << file.name;
}

// libsndfile quietly shortens a sample chunk that runs past the end of the file; each of these
// containers states how long its samples are, and kelo-host says that the file holds less.
// (A CAF file cut by more than its header's size is refused by libsndfile as malformed.)
const CutShortFile cutShortFiles[] = {
    { "Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 96000, "claims 192000 bytes of samples but the file holds 96000" },
    { "Rf64ClaimingEverything", 0, 0, "claims 9223372036854775807 bytes of samples but the file holds 384000" },
    { "W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 96000, "claims 192000 bytes of samples but the file holds 96000" },
    { "Caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 40, "claims 192000 bytes of samples but the file holds 191960" },
    { "Au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 96000, "claims 192000 bytes of samples but the file holds 96000" },
    { "AuLittleEndian", SF_FORMAT_AU | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 96000, "claims 192000 bytes of samples but the file holds 96000" },
    { "Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 96000, "claims 192000 bytes of samples but the file holds 96000" },
};

using KeloHostCutShortFile = KeloHostTable<CutShortFile>;
} // namespace

TEST_P (KeloHostCutShortFile, RendersWhatItHoldsWithAWarning)
{
    const auto& cut = GetParam();
    auto name = juce::String ("ds64-claims-everything.rf64");
    if (cut.format != 0)
    {
        auto bytes = test::encodeAudio (makeNoise (2), (int) sampleRate, cut.format);
        ASSERT_GT ((int) bytes.getSize(), cut.bytesCutOff);
        bytes.setSize (bytes.getSize() - (size_t) cut.bytesCutOff);
        name = juce::String ("cut.") + cut.name;
        writeFile (fixture.file (name), bytes);
    }
    const auto held = readAudioFile (fixture.file (name)).samples;

    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", name, "out.wav" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    const auto lines = juce::StringArray::fromLines (outcome.standardError.trimEnd());
    ASSERT_EQ (lines.size(), 1) << outcome.standardError;
    EXPECT_TRUE (lines[0].startsWith ("kelo-host: warning: " + name + ": ")) << lines[0];
    EXPECT_TRUE (lines[0].contains (cut.claim)) << lines[0];
    EXPECT_TRUE (lines[0].contains ("(cut short or damaged); using the " + juce::String (held.getNumSamples()) + " samples per channel it holds"))
        << lines[0];
    EXPECT_EQ (readAudioFile (fixture.file ("out.wav")).samples.getNumSamples(), held.getNumSamples());
}

INSTANTIATE_TEST_SUITE_P (KeloHost, KeloHostCutShortFile, testing::ValuesIn (cutShortFiles),
                          [] (const auto& row) { return std::string (row.param.name); });

// /dev/null takes the render unwritten, for anyone: the levels print and the device stays.
TEST_F (KeloHostValidInvocation, NullDeviceTakesTheRender)
{
    const auto before = stateOf (fixture.getFolder());
    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", "/dev/null" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_TRUE (outcome.standardOutput.contains ("channel 1: peak ")) << outcome.standardOutput;
    struct stat null {};
    ASSERT_EQ (stat ("/dev/null", &null), 0);
    EXPECT_TRUE (S_ISCHR (null.st_mode));
    EXPECT_TRUE (stateOf (fixture.getFolder()) == before);
}

// A copy of the null device made with mknod takes the render as /dev/null does; a copy of
// another device is refused like the device. Root alone may make them.
TEST_F (KeloHostValidInvocation, DeviceNodesMadeWithMknod)
{
    const auto nullCopy = fixture.file ("null-copy"), zeroCopy = fixture.file ("zero-copy");
    if (mknod (nullCopy.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0
        || mknod (zeroCopy.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 5)) != 0)
        GTEST_SKIP() << "mknod is not allowed here";
    const auto before = stateOf (fixture.getFolder());

    const auto intoNull = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", "null-copy" });
    EXPECT_EQ (intoNull.exitCode, 0) << intoNull.standardError;
    EXPECT_TRUE (intoNull.standardOutput.contains ("channel 1: peak ")) << intoNull.standardOutput;

    const auto intoZero = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", "zero-copy" });
    EXPECT_EQ (intoZero.exitCode, 2) << intoZero.standardError;
    EXPECT_TRUE (intoZero.standardError.contains ("zero-copy: is a character device")) << intoZero.standardError;
    EXPECT_TRUE (stateOf (fixture.getFolder()) == before) << "the folder changed";
}

// A stream that ends before the length its header states is found short only at its end: what
// it held renders, with the warning after the render.
TEST_F (KeloHostValidInvocation, StreamEndingBeforeItsStatedLengthRendersWhatItHeld)
{
    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "claims-more.flac", "out.wav" });
    EXPECT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ (outcome.standardError.trimEnd(), "kelo-host: warning: claims-more.flac: decoding stopped at sample 48000 (1.000 s) of the "
                                                "68719476735 per channel that the header states: the file is damaged or cut short there; "
                                                "using the samples before it");
    EXPECT_EQ (readAudioFile (fixture.file ("out.wav")).samples.getNumSamples(), (int) sampleRate);
}

// A link is followed: its target is replaced, whole, and the link stays. A file replaced keeps
// its permissions.
TEST_F (KeloHostValidInvocation, ReplacesTheTargetOfALinkAndKeepsItsPermissions)
{
    const auto target = fixture.file ("folder/target.wav");
    ASSERT_TRUE (target.replaceWithText ("the old contents"));
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_EQ (symlink ("folder/target.wav", fixture.file ("link.wav").getFullPathName().toRawUTF8()), 0);

    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", "link.wav" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_TRUE (fixture.file ("link.wav").isSymbolicLink());
    EXPECT_EQ (readAudioFile (target).samples.getNumSamples(), (int) sampleRate);
    struct stat status {};
    ASSERT_EQ (stat (target.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0777, 0640u);
    EXPECT_EQ (fixture.file ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary was left";
}

// A folder that cannot be written to is refused before anything is rendered. Root may write
// in any folder with a mode that forbids it, but not in /sys.
TEST_F (KeloHostValidInvocation, UnwritableFolderIsRefusedBeforeTheRender)
{
    auto output = fixture.file ("locked/out.wav");
    if (geteuid() == 0)
    {
        if (! juce::File ("/sys/kernel").isDirectory())
            GTEST_SKIP() << "run as root without /sys, where no folder refuses root";
        output = juce::File ("/sys/kelo-host-out.wav");
    }
    else
    {
        ASSERT_TRUE (fixture.file ("locked").createDirectory());
        ASSERT_EQ (chmod (fixture.file ("locked").getFullPathName().toRawUTF8(), 0555), 0);
    }

    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", output.getFullPathName() });
    EXPECT_EQ (outcome.exitCode, 2) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.startsWith ("kelo-host: " + output.getFullPathName() + ": cannot write in the folder "))
        << outcome.standardError;
    EXPECT_TRUE (outcome.standardOutput.isEmpty()) << outcome.standardOutput;
    EXPECT_FALSE (output.exists());
    chmod (fixture.file ("locked").getFullPathName().toRawUTF8(), 0755);
}

// A write that fails partway (here at a file size limit) fails the render and leaves the
// target as it was, with no temporary behind.
TEST_F (KeloHostValidInvocation, FailedWriteLeavesTheTargetAsItWas)
{
    ASSERT_TRUE (fixture.file ("folder/out.wav").replaceWithText ("the old contents"));
    const auto before = stateOf (fixture.file ("folder"));

    // 64 blocks of 512 bytes: far less than the render's 384 kB.
    const auto outcome = test::runProgram (juce::File ("/bin/sh"),
                                           { "-c", "ulimit -f 64 && exec \"$0\" \"$@\"", hostProgram.getFullPathName(), "render",
                                             bundle.getFullPathName(), "in.wav", "folder/out.wav" },
                                           fixture.getFolder(), 300);
    EXPECT_EQ (outcome.exitCode, 1) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.startsWith ("kelo-host: cannot write folder/out.wav ("))
        << outcome.standardError;
    EXPECT_EQ (juce::StringArray::fromLines (outcome.standardError.trimEnd()).size(), 1) << outcome.standardError;
    EXPECT_TRUE (stateOf (fixture.file ("folder")) == before) << "the folder changed";
}

// Every signal that would end the process, and a soft CPU time limit (SIGXCPU; the hard limit
// sends SIGKILL, which nothing can catch), while the render that replaces a file runs: the
// temporary, private (0600) and the process's own while it is written, is removed and the
// process ends as the signal ends it; the target keeps its old contents. (A shell's background
// job ignores SIGINT and SIGQUIT, and kelo-host leaves them ignored: env gives them back their
// default.)
TEST_F (KeloHostValidInvocation, EveryEndingSignalLeavesNoTemporary)
{
    ASSERT_TRUE (test::writeSilentFlac (fixture.file ("long.flac"), 1, 30 * 60 * (juce::int64) sampleRate, (int) sampleRate));
    ASSERT_TRUE (fixture.file ("folder/out.wav").replaceWithText ("the old contents"));
    const auto before = stateOf (fixture.file ("folder"));

    // Each signal goes once the temporary exists; half an hour takes far longer to render.
    const std::vector<int> signals { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX };
    juce::String numbers;
    for (const auto signalNumber : signals)
        numbers << signalNumber << " ";
    const auto script = "ulimit -c 0\n"
                        "waitForTemporary() { while ! ls -A folder | grep -q part; do kill -0 $1 2>/dev/null || return 1; sleep 0.05; done; }\n"
                        "for signal in " + numbers + "; do\n"
                        "  env --default-signal=INT,QUIT \"$0\" \"$@\" & host=$!\n"
                        "  waitForTemporary $host || { echo \"$signal: ended before its temporary\"; continue; }\n"
                        "  made=$(stat -c '%a %u' folder/.kelo-host-*.part)\n"
                        "  kill -$signal $host; wait $host; echo \"$signal: $made ended $?\"\n"
                        "done\n"
                        "(ulimit -S -t 1; exec \"$0\" \"$@\"); echo \"cpu limit: ended $?\"\n";
    const auto outcome = test::runProgram (juce::File ("/bin/sh"),
                                           { "-c", script, hostProgram.getFullPathName(), "render", bundle.getFullPathName(), "long.flac",
                                             "folder/out.wav" },
                                           fixture.getFolder(), 600);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;

    juce::StringArray expected;
    for (const auto signalNumber : signals)
        expected.add (juce::String (signalNumber) + ": 600 " + juce::String ((int) geteuid()) + " ended " + juce::String (128 + signalNumber));
    expected.add ("cpu limit: ended " + juce::String (128 + SIGXCPU));
    EXPECT_EQ (juce::StringArray::fromLines (outcome.standardOutput.trimEnd()), expected) << outcome.standardOutput << outcome.standardError;
    EXPECT_TRUE (stateOf (fixture.file ("folder")) == before) << "the folder changed";
}

// An input whose output passes what one write() can take (2,147,479,552 bytes on Linux),
// rendered in the memory that one second takes. Generated, never stored: its FLAC of silence
// is under a megabyte. Skipped where the disk has no room for the output.
TEST (KeloHostLongInput, RendersPastTwoGibibytesInSteadyMemory)
{
    const test::ScratchFolder folder ("kelo-host-long-input");
    constexpr juce::int64 frames = 268434945;   // 93 minutes, mono: 2,147,479,560 bytes of stereo floats
    if (folder.getFolder().getBytesFreeOnVolume() < frames * 8 + (1ll << 30))
        GTEST_SKIP() << "less than " << (frames * 8 >> 30) + 1 << " GiB free in " << folder.getFolder().getFullPathName();
    ASSERT_TRUE (test::writeSilentFlac (folder.getChildFile ("long.flac"), 1, frames, (int) sampleRate));

    const auto outcome = test::runProgram (hostProgram,
                                           { "render", bundle.getFullPathName(), "long.flac", "out.wav", "--block", "4096" },
                                           folder.getFolder(), 600);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.isEmpty()) << outcome.standardError;
    EXPECT_LT (outcome.peakMemoryKilobytes, 256 * 1024) << "peak resident set in kB";

    const auto input = openInputFile (folder.getChildFile ("out.wav"));
    AudioFileReader output (*input, "out.wav");
    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getStatedLength(), frames);
    EXPECT_GT (folder.getChildFile ("out.wav").getSize(), 2147479552);
}

TEST_F (KeloHostValidInvocation, DemoAtAnotherRate)
{
    const auto outcome = runHost (fixture.getFolder(), { "demo", "{bundle}", "demo.wav", "--rate", "44100" });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    const auto demo = readAudioFile (fixture.file ("demo.wav"));
    EXPECT_EQ (demo.sampleRate, 44100.0);
    EXPECT_EQ (demo.samples.getNumSamples(), 3 * 44100);
}

// What protects the file an output replaces: a file the user may not write, or that a rename
// cannot replace, is refused before the render; a replaced file keeps its owner, group, mode,
// ACL and extended attributes; a new one gets what any file created there gets.
namespace
{
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

/** Why kelo-host cannot be run here by the runner among files of other users, with the
    fixture's files opened up to everyone, or nothing when it can. */
juce::String whyCannotRun (Runner runner, const KeloHostFixture& fixture)
{
    if (geteuid() != 0)
        return "needs root, to make files of other users";
    if (chmod (fixture.getFolder().getFullPathName().toRawUTF8(), 0755) != 0 || chmod (fixture.file ("in.wav").getFullPathName().toRawUTF8(), 0644) != 0)
        return "cannot open the fixture's folder to other users";
    auto command = commandOf (runner);
    if (command.empty())
        return {};
    if (! juce::File (command[0]).existsAsFile())
        return "needs " + command[0];
    const auto module = HeadlessHost::findModuleBinary (bundle);
    command.insert (command.end(), { "/bin/sh", "-c", "test -x \"$0\" && test -r \"$1\" && test -r in.wav", hostProgram.getFullPathName(),
                                     module.getFullPathName() });
    const auto probe = test::runProgram (juce::File (command[0]), { command.begin() + 1, command.end() }, fixture.getFolder(), 60);
    return probe.exitCode == 0 ? juce::String()
                               : "cannot run " + command[0] + " here, or the user cannot reach " + hostProgram.getFullPathName()
                                     + ", the bundle and the fixture";
}

/** Sets a file's or folder's attribute flags (immutable, append-only) while it lives. */
class AttributeFlags
{
public:
    AttributeFlags (const juce::File& file, int flags) : path (file.getFullPathName().toStdString())
    {
        if (flags != 0)
            set = setFlags (flags);
        else
            set = true;
        wereSet = flags != 0 && set;
    }

    ~AttributeFlags()
    {
        if (wereSet)
            setFlags (0);
    }

    bool isSet() const { return set; }

private:
    bool setFlags (int flags) const
    {
        const auto fd = open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const auto done = fd >= 0 && ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            close (fd);
        return done;
    }

    const std::string path;
    bool set = false, wereSet = false;
};

struct ProtectedTarget
{
    const char* name;
    Runner runner;
    mode_t folderMode;       // of the folder that holds the target
    uid_t owner;
    gid_t group;
    mode_t mode;
    int fileFlags, folderFlags;
    bool hasAttribute;       // a user.* extended attribute on the target
    const char* refusal;
};

void PrintTo (const ProtectedTarget& target, std::ostream* stream)
{
    *stream << target.name;
}

const ProtectedTarget protectedTargets[] = {
    { "ReadOnlyFileOfItsUser", Runner::theUserNobody, 0777, nobody, nogroup, 0444, 0, 0, false, ": is write-protected" },
    { "ReadOnlyFileOfRootInAFolderAnyoneMayWrite", Runner::theUserNobody, 0777, 0, 0, 0444, 0, 0, false, ": is write-protected" },
    { "WritableFileOfRootInAStickyFolder", Runner::theUserNobody, 01777, 0, 0, 0666, 0, 0, false, "(sticky) only its owner may replace it" },
    { "WritableFileOfRoot", Runner::theUserNobody, 0777, 0, 0, 0666, 0, 0, false, "you may not give it away" },
    { "FileOfAGroupTheUserIsNotIn", Runner::theUserNobody, 0777, nobody, 0, 0666, 0, 0, false, "belongs to the group root (0), which you are not in" },
    { "UnreadableFileWithAttributes", Runner::theUserNobody, 0777, nobody, nogroup, 0200, 0, 0, true, "has extended attributes that you may not read" },
    { "OtherUsersFileForRootWithoutCapFowner", Runner::rootWithoutFowner, 0755, nobody, nogroup, 0644, 0, 0, false, "you may not give it away" },
    { "FileOfAUserOutsideTheUserNamespace", Runner::rootInUserNamespace, 0755, nobody, nogroup, 0644, 0, 0, false, ": is write-protected" },
    { "ImmutableFile", Runner::root, 0755, 0, 0, 0644, FS_IMMUTABLE_FL, 0, false, ": is immutable" },
    { "AppendOnlyFile", Runner::root, 0755, 0, 0, 0644, FS_APPEND_FL, 0, false, ": is append-only" },
    { "FileInAnAppendOnlyFolder", Runner::root, 0755, 0, 0, 0644, 0, FS_APPEND_FL, false, "is append-only, so no file in it can be written" },
};

using KeloHostProtectedTarget = KeloHostTable<ProtectedTarget>;

/** The text of a file's ACL, or nothing where it has none that the file system keeps. */
juce::String aclOf (const juce::File& file)
{
    const auto acl = acl_get_file (file.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return {};
    auto* text = acl_to_any_text (acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const juce::String result (text);
    acl_free (text);
    acl_free (acl);
    return result;
}

bool setAcl (const juce::File& file, acl_type_t type, const char* text)
{
    const auto acl = acl_from_text (text);
    const auto done = acl != nullptr && acl_set_file (file.getFullPathName().toRawUTF8(), type, acl) == 0;
    if (acl != nullptr)
        acl_free (acl);
    return done;
}

juce::String attributeOf (const juce::File& file, const char* name)
{
    char value[256] {};
    const auto size = getxattr (file.getFullPathName().toRawUTF8(), name, value, sizeof (value) - 1);
    return size < 0 ? juce::String() : juce::String (value, (size_t) size);
}

struct stat statusOf (const juce::File& file)
{
    struct stat status {};
    stat (file.getFullPathName().toRawUTF8(), &status);
    return status;
}
} // namespace

TEST_P (KeloHostProtectedTarget, IsRefusedBeforeTheRenderAndKept)
{
    const auto& row = GetParam();
    if (const auto why = whyCannotRun (row.runner, fixture); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto folder = fixture.file ("protected"), target = folder.getChildFile ("out.wav");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (target.replaceWithText ("the old contents"));
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), row.folderMode), 0);
    ASSERT_EQ (chown (target.getFullPathName().toRawUTF8(), row.owner, row.group), 0);
    if (row.hasAttribute && setxattr (target.getFullPathName().toRawUTF8(), "user.kelo.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.getFullPathName() << " keeps no extended attributes";
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), row.mode), 0);
    const AttributeFlags fileFlags (target, row.fileFlags), folderFlags (folder, row.folderFlags);
    if (! fileFlags.isSet() || ! folderFlags.isSet())
        GTEST_SKIP() << "the file system of " << folder.getFullPathName() << " keeps no immutable or append-only flag";
    const auto before = stateOf (folder);

    const std::vector<juce::String> arguments { "render", "{bundle}", "in.wav", target.getFullPathName() };
    const auto outcome = runHostAs (row.runner, fixture.getFolder(), arguments);
    EXPECT_EQ (outcome.exitCode, 2) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.startsWith ("kelo-host: " + target.getFullPathName() + ": ")) << outcome.standardError;
    EXPECT_TRUE (outcome.standardError.contains (row.refusal)) << outcome.standardError;
    EXPECT_EQ (juce::StringArray::fromLines (outcome.standardError.trimEnd()).size(), 1) << outcome.standardError;
    EXPECT_TRUE (outcome.standardOutput.isEmpty()) << outcome.standardOutput;
    EXPECT_TRUE (stateOf (folder) == before) << "the folder changed";
    EXPECT_EQ (target.loadFileAsString(), "the old contents");
}

INSTANTIATE_TEST_SUITE_P (KeloHost, KeloHostProtectedTarget, testing::ValuesIn (protectedTargets),
                          [] (const auto& row) { return std::string (row.param.name); });

// A mount point (here a file bound over the target, in a mount namespace of the test's own)
// cannot be renamed over: refused before the render.
TEST_F (KeloHostValidInvocation, MountPointIsRefusedBeforeTheRender)
{
    if (! canMakeMountNamespace (fixture.getFolder()))
        GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_TRUE (fixture.file ("mounted.wav").replaceWithText ("bound over the target"));
    ASSERT_TRUE (fixture.file ("out.wav").replaceWithText ("the old contents"));
    const auto before = stateOf (fixture.getFolder());

    const auto outcome = test::runProgram (unshare, { "-m", "/bin/sh", "-c", "mount --bind mounted.wav out.wav && exec \"$0\" \"$@\"",
                                                      hostProgram.getFullPathName(), "render", bundle.getFullPathName(), "in.wav", "out.wav" },
                                           fixture.getFolder(), 300);
    EXPECT_EQ (outcome.exitCode, 2) << outcome.standardError;
    EXPECT_EQ (outcome.standardError.trimEnd(), "kelo-host: out.wav: is a mount point, so it cannot be replaced");
    EXPECT_TRUE (stateOf (fixture.getFolder()) == before) << "the folder changed";
}

// Root replaces another user's file: the new file is still theirs, with its group, mode, ACL
// and extended attribute. The user nobody replaces a private file of theirs: it stays private;
// and one of a group they are not in, in a folder whose new files take that group.
TEST_F (KeloHostValidInvocation, ReplacedFileKeepsOwnerGroupModeAclAndAttributes)
{
    if (const auto why = whyCannotRun (Runner::theUserNobody, fixture); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto folder = fixture.file ("open"), shared = fixture.file ("shared");
    ASSERT_TRUE (folder.createDirectory() && shared.createDirectory());
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    ASSERT_EQ (chmod (shared.getFullPathName().toRawUTF8(), 02777), 0);

    const auto others = folder.getChildFile ("others.wav"), own = folder.getChildFile ("own.wav"), ofGroup = shared.getChildFile ("group.wav");
    for (const auto& file : { others, own, ofGroup })
    {
        ASSERT_TRUE (file.replaceWithText ("the old contents"));
        ASSERT_EQ (chown (file.getFullPathName().toRawUTF8(), nobody, file == ofGroup ? 0 : nogroup), 0);
    }
    ASSERT_EQ (chmod (own.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (chmod (ofGroup.getFullPathName().toRawUTF8(), 0664), 0);
    if (! setAcl (others, ACL_TYPE_ACCESS, "u::rw-,u:1:r--,g::r--,m::r--,o::---")
        || setxattr (others.getFullPathName().toRawUTF8(), "user.kelo.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.getFullPathName() << " keeps no ACL or extended attributes";
    const auto acl = aclOf (others);
    ASSERT_TRUE (acl.contains ("user:1:r--")) << acl;

    const auto byRoot = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", others.getFullPathName() });
    ASSERT_EQ (byRoot.exitCode, 0) << byRoot.standardError;
    for (const auto& file : { own, ofGroup })
    {
        const auto byNobody = runHostAs (Runner::theUserNobody, fixture.getFolder(), { "render", "{bundle}", "in.wav", file.getFullPathName() });
        ASSERT_EQ (byNobody.exitCode, 0) << byNobody.standardError;
    }

    for (const auto& [file, mode] : { std::pair { others, 0640u }, { own, 0600u }, { ofGroup, 0664u } })
    {
        SCOPED_TRACE (file.getFileName());
        const auto status = statusOf (file);
        EXPECT_EQ (status.st_uid, nobody);
        EXPECT_EQ (status.st_gid, file == ofGroup ? 0 : nogroup);
        EXPECT_EQ (status.st_mode & 07777, mode);
        EXPECT_EQ (readAudioFile (file).samples.getNumSamples(), (int) sampleRate);
    }
    EXPECT_EQ (aclOf (others), acl);
    EXPECT_EQ (attributeOf (others, "user.kelo.note"), "kept");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "a temporary was left";
    EXPECT_EQ (shared.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary was left";
}

// The drives an output is written to, each made in a folder of the fixture by a shell script
// (mounted in a mount namespace of the test's own): the fixture's own file system; a folder
// with a default ACL that gives others nothing; FUSE over such a folder (bindfs, which has no
// O_TMPFILE); and exFAT through FUSE from a loop device, a drive whose owners and modes are
// fixed at mount, shared by every user (umask=0: every file is root's, 0777) or given to the
// user nobody.
namespace
{
const char* const driveScript = R"script(
host=$0 bundle=$1 drive=$2 target=$3 mask=$4; shift 4
skip() { echo "skip: $*"; exit 77; }
needs() { for tool; do command -v "$tool" >/dev/null || skip "needs $tool"; done; }
needs getfacl setfacl
mkdir drive
case $drive in
    folder) ;;
    default-acl) setfacl -d -m u:1:rw,o::- drive || skip "the file system keeps no default ACL" ;;
    fuse)
        needs bindfs
        mkdir under && setfacl -d -m u:1:rw,o::- under || skip "the file system keeps no default ACL"
        bindfs under drive 2>&1 || skip "cannot mount FUSE (bindfs) here"
        trap 'umount drive' EXIT ;;
    exfat-shared | exfat-of-nobody)
        needs mkfs.exfat mount.exfat-fuse losetup
        options=umask=0,allow_other
        [ "$drive" = exfat-shared ] || options=uid=65534,gid=65534,umask=022,allow_other
        truncate -s 16M image && mkfs.exfat image >/dev/null || skip "cannot make an exFAT image"
        loop=$(losetup --find --show image) || skip "no loop device here"
        mount.exfat-fuse -o "$options" "$loop" drive 2>&1 || { losetup -d "$loop"; skip "cannot mount exFAT through FUSE here"; }
        trap 'umount drive; losetup -d "$loop"' EXIT ;;
esac
describe() { echo "$(stat -c '%a %u %g' "$1") $(getfacl -cn "$1" 2>/dev/null | tr -s '\n\t' '  ')"; }

# The reference: the file that is replaced, as it was, or a file the shell makes beside the
# new one, with the same user and umask.
if [ "$target" != new ]; then
    echo "the old contents" > drive/out.wav
    [ "$target" != private ] || { setfacl -b drive/out.wav && chmod 600 drive/out.wav; }
    reference=$(describe drive/out.wav)
else
    "$@" /bin/sh -c 'umask $1 && : > drive/reference.wav' sh "$mask"
    reference=$(describe drive/reference.wav)
fi
"$@" /bin/sh -c 'umask $1 && exec "$2" render "$3" in.wav drive/out.wav > /dev/null' sh "$mask" "$host" "$bundle"
echo "exit $?"
echo "made $(describe drive/out.wav)"
echo "reference $reference"
echo "folder $(ls -A drive | tr '\n' ' ')"
cp drive/out.wav rendered.wav
)script";

struct OutputDrive
{
    const char* name;
    const char* drive;   // the script's name for it
    Runner runner;
    const char* target;  // "new", or an out.wav that is there: "file", or "private" (0600, no ACL)
    const char* umask;
};

void PrintTo (const OutputDrive& row, std::ostream* stream)
{
    *stream << row.name;
}

const OutputDrive outputDrives[] = {
    { "NewFileUnderTheUmask", "folder", Runner::root, "new", "027" },
    { "NewFileInAFolderWithADefaultAcl", "default-acl", Runner::root, "new", "027" },
    { "PrivateFileInAFolderWithADefaultAclStaysPrivate", "default-acl", Runner::root, "private", "022" },
    { "NewFileOnFuseWithADefaultAclAndNoTmpfile", "fuse", Runner::root, "new", "022" },
    { "NewFileOnASharedExfatDriveByAUser", "exfat-shared", Runner::theUserNobody, "new", "022" },
    { "NewFileOnASharedExfatDriveByRoot", "exfat-shared", Runner::root, "new", "022" },
    { "ReplacedFileOnASharedExfatDriveByAUser", "exfat-shared", Runner::theUserNobody, "file", "022" },
    { "ReplacedFileOnAnExfatDriveOfAnotherUserByRoot", "exfat-of-nobody", Runner::root, "file", "022" },
};

using KeloHostOutputDrive = KeloHostTable<OutputDrive>;
} // namespace

// The render is written where the shell and cp write: a new file gets exactly what the shell's
// new file beside it gets (mode, owner, group, ACL), and a replaced file keeps what it showed.
TEST_P (KeloHostOutputDrive, GetsWhatTheDriveGivesAndWritesNothingElse)
{
    const auto& row = GetParam();
    if (const auto why = row.runner == Runner::root ? juce::String() : whyCannotRun (row.runner, fixture); why.isNotEmpty())
        GTEST_SKIP() << why;
    const auto mounts = juce::String (row.drive) != "folder" && juce::String (row.drive) != "default-acl";
    if (mounts && ! canMakeMountNamespace (fixture.getFolder()))
        GTEST_SKIP() << "no mount namespace can be made here";

    std::vector<juce::String> arguments { "-c", driveScript, hostProgram.getFullPathName(), bundle.getFullPathName(), row.drive,
                                          row.target, row.umask };
    const auto runner = commandOf (row.runner);
    arguments.insert (arguments.end(), runner.begin(), runner.end());
    if (mounts)
        arguments.insert (arguments.begin(), { "-m", "/bin/sh" });
    const auto outcome = test::runProgram (mounts ? unshare : juce::File ("/bin/sh"), arguments, fixture.getFolder(), 300);
    if (outcome.exitCode == 77)
        GTEST_SKIP() << outcome.standardOutput.fromFirstOccurrenceOf ("skip: ", false, false).trim();

    const auto lines = juce::StringArray::fromLines (outcome.standardOutput.trimEnd());
    const auto line = [&lines] (const juce::String& key)
    {
        for (const auto& text : lines)
            if (text.startsWith (key + " "))
                return text.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
        return std::string ("(none)");
    };
    ASSERT_EQ (line ("exit"), "0") << outcome.standardOutput << outcome.standardError;
    EXPECT_EQ (line ("made"), line ("reference"));
    EXPECT_EQ (line ("folder"), juce::String (row.target) == "new" ? "out.wav reference.wav" : "out.wav") << "a temporary was left";
    EXPECT_EQ (readAudioFile (fixture.file ("rendered.wav")).samples.getNumSamples(), (int) sampleRate);
    // The drive did what it was made to do.
    const juce::String made (line ("made"));
    if (juce::String (row.target) == "private")
    {
        EXPECT_TRUE (made.startsWith ("600 ") && ! made.contains ("user:1")) << made;
    }
    else if (juce::String (row.drive).contains ("acl") || juce::String (row.drive) == "fuse")
    {
        EXPECT_TRUE (made.contains ("user:1:rw-") && made.contains ("other::---")) << made;
    }
    if (juce::String (row.drive) == "folder")
    {
        EXPECT_TRUE (made.startsWith ("640 ")) << made;
    }
}

INSTANTIATE_TEST_SUITE_P (KeloHost, KeloHostOutputDrive, testing::ValuesIn (outputDrives),
                          [] (const auto& row) { return std::string (row.param.name); });

// Any path the system accepts: a folder 1200 characters deep takes the render, which is read
// back through its descriptor, not its name.
TEST_F (KeloHostValidInvocation, OutputBehindALongPath)
{
    auto folder = fixture.getFolder();
    for (int depth = 0; depth < 6; ++depth)
        folder = folder.getChildFile (juce::String::repeatedString ("d", 200));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_GT (folder.getFullPathName().length(), 1024);

    const auto outcome = runHost (fixture.getFolder(), { "render", "{bundle}", "in.wav", folder.getChildFile ("out.wav").getFullPathName() });
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ (readAudioFile (folder.getChildFile ("out.wav")).samples.getNumSamples(), (int) sampleRate);
}

// Paths under a working folder deeper than the system's limit (PATH_MAX, 4096): a relative
// output or input is rendered, as the kernel reaches it from the working folder (and the
// plug-in's loading, which moves the working folder, changes nothing); a path that is itself
// too long for the kernel is refused in one line that says so. The shell makes the folders,
// renders and copies what was rendered to the fixture, and removes the folders, which the
// framework cannot reach.
TEST_F (KeloHostValidInvocation, PathsPastTheSystemsLimit)
{
    const auto script = R"script(
host=$0 bundle=$1 fixture=$PWD
name=$(printf '%0200d' 0)
deep=$name
for level in $(seq 2 22); do deep=$deep/$name; done
trap 'cd "$fixture" && rm -rf "$name"' EXIT
mkdir -p "$deep" || exit 1
for level in $(seq 22); do cd -P "$name" || exit 1; done
cp "$fixture/in.wav" in.wav && echo "the old contents" > old.wav && ln -s old.wav link.wav || exit 1
render() {
    case=$1; shift
    "$host" render "$bundle" "$@" > /dev/null 2> "$fixture/errors"
    echo "$case $? $(wc -l < "$fixture/errors") $(sed 's/.*: //' "$fixture/errors")"
}
render relative-output "$fixture/in.wav" out.wav
render relative-input in.wav out2.wav
render into-the-parent in.wav ../up.wav
render through-a-link in.wav link.wav
"$host" render "$bundle" missing.wav refused.wav 2>&1 | sed 's/^/refusal /'
echo "left $(ls -A | tr '\n' ' ')"
for made in out.wav out2.wav ../up.wav old.wav; do cp "$made" "$fixture/rendered-$(basename "$made")"; done
cd "$fixture"
render too-long-output in.wav "$deep/too-long.wav"
render too-long-input "$deep/in.wav" too-long.wav
)script";
    const auto outcome = test::runProgram (juce::File ("/bin/sh"), { "-c", script, hostProgram.getFullPathName(), bundle.getFullPathName() },
                                           fixture.getFolder(), 300);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
    EXPECT_FALSE (fixture.file (juce::String::repeatedString ("0", 200)).exists()) << "the folders were not removed";

    const auto tooLong = "1 the path is too long for the system (File name too long)";
    const juce::StringArray expected { "relative-output 0 0 ", "relative-input 0 0 ", "into-the-parent 0 0 ", "through-a-link 0 0 ",
                                       "refusal kelo-host: missing.wav: no such file",
                                       "left in.wav link.wav old.wav out.wav out2.wav ", juce::String ("too-long-output 2 ") + tooLong,
                                       juce::String ("too-long-input 2 ") + tooLong };
    EXPECT_EQ (juce::StringArray::fromLines (outcome.standardOutput.trimEnd()).joinIntoString ("\n").toStdString(),
               expected.joinIntoString ("\n").toStdString());
    for (const auto* made : { "out.wav", "out2.wav", "up.wav", "old.wav" })
    {
        SCOPED_TRACE (made);
        EXPECT_EQ (readAudioFile (fixture.file ("rendered-" + juce::String (made))).samples.getNumSamples(), (int) sampleRate);
    }
    EXPECT_FALSE (fixture.file ("too-long.wav").exists());
}

// Every path reaches the system as written, as it reaches cp: ".." after a link leads where the
// link leads, "~" is an ordinary character, and bytes that are not UTF-8 are the name itself
// (and shown as \xNN). Each row renders through the shell and checks which file was written or
// which input was read (by its length), and that the file a rewrite of the path as text would
// have named (x/.. dropped, "~" read as $HOME) is byte for byte as it was.
namespace
{
/** In the fixture: "lk", a link to "far/sub"; "far/in2.wav" (two seconds), "far/victim.wav"
    (text, to be replaced) and a link to the bundle; a folder named "~" holding "in.wav" (two
    seconds); "home", the $HOME of every row; and files of one second or three where a rewrite
    would lead. */
void makePathsAsWrittenFolder (const juce::File& folder)
{
    const auto path = [&folder] (const std::string& name) { return folder.getFullPathName().toStdString() + "/" + name; };
    for (const auto* name : { "far", "far/sub", "~", "home" })
        if (mkdir (path (name).c_str(), 0755) != 0)
            throw std::runtime_error ("cannot make " + path (name));
    if (symlink ("far/sub", path ("lk").c_str()) != 0 || symlink (bundle.getFullPathName().toRawUTF8(), path ("far/" + bundle.getFileName().toStdString()).c_str()) != 0)
        throw std::runtime_error ("cannot make the links");

    const auto oneSecond = makeNoise (2);
    juce::AudioBuffer<float> twoSeconds (2, 2 * (int) sampleRate), threeSeconds (2, 3 * (int) sampleRate);
    for (auto* buffer : { &twoSeconds, &threeSeconds })
        for (int start = 0; start < buffer->getNumSamples(); start += (int) sampleRate)
            for (int channel = 0; channel < 2; ++channel)
                buffer->copyFrom (channel, start, oneSecond, channel, 0, (int) sampleRate);
    for (const auto* name : { "far/in2.wav", "~/in.wav" })
        writeWav (WrittenPath (path (name)), twoSeconds, sampleRate);
    for (const auto* name : { "victim.wav", "new.wav", "abs.wav", "in2.wav", "home/t.wav", "home/in.wav" })
        writeWav (WrittenPath (path (name)), juce::String (name) == "victim.wav" ? threeSeconds : oneSecond, sampleRate);
    if (! juce::File (path ("far/victim.wav")).replaceWithText ("the old contents"))
        throw std::runtime_error ("cannot write far/victim.wav");
}

/** The whole of a file, by a path of any bytes; empty where there is none. */
std::string bytesOf (const std::string& path)
{
    std::string bytes;
    if (auto* file = std::fopen (path.c_str(), "rb"))
    {
        char chunk[65536];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            bytes.append (chunk, n);
        std::fclose (file);
    }
    return bytes;
}

struct PathAsWritten
{
    const char* name;
    const char* arguments;   // for the shell, after "$host" render; $bundle is the bundle
    const char* written;     // the file that holds the render, or nullptr where the command fails
    int seconds;             // its length: which input was read
    const char* untouched;   // the file a rewrite as text would have named, or nullptr
    const char* error;       // standard error, where the command fails
};

void PrintTo (const PathAsWritten& row, std::ostream* stream)
{
    *stream << "kelo-host render " << row.arguments;
}

const PathAsWritten pathsAsWritten[] = {
    { "NewOutputAfterALink", R"sh("$bundle" in.wav lk/../new.wav)sh", "far/new.wav", 1, "new.wav", nullptr },
    { "ReplacedOutputAfterALink", R"sh("$bundle" in.wav lk/../victim.wav)sh", "far/victim.wav", 1, "victim.wav", nullptr },
    { "AbsoluteOutputAfterALink", R"sh("$bundle" in.wav "$PWD/lk/../abs.wav")sh", "far/abs.wav", 1, "abs.wav", nullptr },
    { "InputAfterALink", R"sh("$bundle" lk/../in2.wav out.wav)sh", "out.wav", 2, "in2.wav", nullptr },
    { "BundleAfterALink", R"sh("lk/../$(basename "$bundle")" in.wav out.wav)sh", "out.wav", 1, nullptr, nullptr },
    { "OutputInAFolderNamedTilde", R"sh("$bundle" in.wav '~/t.wav')sh", "~/t.wav", 1, "home/t.wav", nullptr },
    { "OutputStartingWithATilde", R"sh("$bundle" in.wav '~x.wav')sh", "~x.wav", 1, nullptr, nullptr },
    { "InputInAFolderNamedTilde", R"sh("$bundle" '~/in.wav' out.wav)sh", "out.wav", 2, "home/in.wav", nullptr },
    { "OutputNamedInLatin1", R"sh("$bundle" in.wav "$(printf 'caf\351.wav')")sh", "caf\xe9.wav", 1, nullptr, nullptr },
    { "MissingInputNamedInLatin1", R"sh("$bundle" "$(printf 'caf\351.wav')" out.wav)sh", nullptr, 0, nullptr,
      "kelo-host: caf\\xe9.wav: no such file\n" },
};

using KeloHostPathAsWritten = KeloHostTable<PathAsWritten>;
} // namespace

TEST_P (KeloHostPathAsWritten, ReachesTheFileTheSystemNames)
{
    const auto& row = GetParam();
    makePathsAsWrittenFolder (fixture.getFolder());
    const auto folder = fixture.getFolder().getFullPathName().toStdString() + "/";
    const auto untouched = row.untouched != nullptr ? bytesOf (folder + row.untouched) : std::string();

    const auto script = juce::String ("host=$0 bundle=$1; export HOME=\"$PWD/home\"; exec \"$host\" render ") + row.arguments;
    const auto outcome = test::runProgram (juce::File ("/bin/sh"), { "-c", script, hostProgram.getFullPathName(), bundle.getFullPathName() },
                                           fixture.getFolder(), 300);

    if (row.written != nullptr)
    {
        ASSERT_EQ (outcome.exitCode, 0) << outcome.standardError;
        EXPECT_EQ (outcome.standardError, "");
        EXPECT_EQ (readAudioFile (WrittenPath (folder + row.written)).samples.getNumSamples(), row.seconds * (int) sampleRate);
    }
    else
    {
        EXPECT_EQ (outcome.exitCode, 2);
        EXPECT_EQ (outcome.standardError, juce::String (row.error));
    }
    if (row.untouched != nullptr)
    {
        EXPECT_FALSE (untouched.empty());
        EXPECT_TRUE (bytesOf (folder + row.untouched) == untouched) << row.untouched << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P (KeloHost, KeloHostPathAsWritten, testing::ValuesIn (pathsAsWritten),
                          [] (const auto& row) { return std::string (row.param.name); });

// --help and -h print the usage to standard output and succeed, whatever follows.
TEST (KeloHostHelp, PrintsTheUsageToStandardOutput)
{
    const test::ScratchFolder folder { "kelo-host-help" };
    for (const auto& arguments : { std::vector<juce::String> { "--help" }, std::vector<juce::String> { "-h" },
                                   std::vector<juce::String> { "--help", "render", "--bogus" } })
    {
        SCOPED_TRACE (arguments[0] + " (" + juce::String ((int) arguments.size()) + " arguments)");
        const auto outcome = runHost (folder.getFolder(), arguments);
        EXPECT_EQ (outcome.exitCode, 0);
        EXPECT_TRUE (outcome.standardOutput.startsWith ("usage:\n")) << outcome.standardOutput;
        EXPECT_TRUE (outcome.standardOutput.contains ("kelo-host render <bundle.vst3> <input> <out.wav>"));
        EXPECT_EQ (outcome.standardError, "");
    }
}

// Standard output that cannot be written fails the command with one line; a render's file is
// written all the same. Standard streams closed at start are not taken for files.
TEST_F (KeloHostValidInvocation, StandardStreams)
{
    const auto run = [this] (const juce::String& script, const std::vector<juce::String>& arguments)
    {
        std::vector<juce::String> all { "-c", script, hostProgram.getFullPathName() };
        all.insert (all.end(), arguments.begin(), arguments.end());
        return test::runProgram (juce::File ("/bin/sh"), all, fixture.getFolder(), 300);
    };
    const auto fullDevice = juce::File ("/dev/full").exists();

    for (const auto& arguments : { std::vector<juce::String> { "describe", bundle.getFullPathName() },
                                   std::vector<juce::String> { "render", bundle.getFullPathName(), "in.wav", "full.wav" } })
    {
        if (! fullDevice)
            break;
        SCOPED_TRACE (arguments[0]);
        const auto outcome = run ("exec \"$0\" \"$@\" > /dev/full", arguments);
        EXPECT_EQ (outcome.exitCode, 1);
        EXPECT_EQ (outcome.standardError, "kelo-host: cannot write to standard output (No space left on device)\n");
    }
    if (fullDevice)
    {
        EXPECT_EQ (readAudioFile (fixture.file ("full.wav")).samples.getNumSamples(), (int) sampleRate);
    }

    const auto closed = run ("exec <&- >&- 2>&-; \"$0\" \"$@\"; echo $? > exit-code", { "render", bundle.getFullPathName(), "in.wav", "closed.wav" });
    EXPECT_EQ (fixture.file ("exit-code").loadFileAsString().trim(), "0");
    EXPECT_EQ (readAudioFile (fixture.file ("closed.wav")).samples.getNumSamples(), (int) sampleRate);
    EXPECT_EQ (readAudioFile (fixture.file ("in.wav")).samples.getNumSamples(), (int) sampleRate);
}

} // namespace brisquel::host
