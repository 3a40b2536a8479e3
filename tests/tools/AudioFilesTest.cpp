// Reading kelo-host's input files: every format libsndfile reads gives its samples, valid WAV
// files give exactly what the framework's WAV reader gave, and damaged files end in an error
// that names them, after taking memory in proportion to their own size. Read block by block,
// a file of any length takes the same memory, and a file reads the same from disk as from
// memory.
#include "AudioFiles.h"
#include "support/AudioFileFixtures.h"
#include "support/RealtimeGuard.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sndfile.h>

#include <cstring>
#include <ostream>

namespace brisquel::host
{
namespace
{
// 4800 frames at 48000 Hz make 0.1 s, which is why the FLAC case below expects "stopped at sample
// 4800 (0.100 s)".
constexpr int sampleRate = 48000;
constexpr int frames = 4800;

// Walks a's channels and samples only, so b needs at least as many of each; the result is the
// largest absolute gap, such as 0.01 for 0.5 against 0.49, and 0 for an empty a.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto largest = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

// The root of the mean of the squared per-channel levels over the first length samples: channel
// levels 0.3 and 0.4 give sqrt ((0.09 + 0.16) / 2), about 0.354.
float rmsOf (const juce::AudioBuffer<float>& buffer, int length)
{
    auto sum = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        sum += juce::square (buffer.getRMSLevel (channel, 0, length));
    return std::sqrt (sum / (float) buffer.getNumChannels());
}

// The stream refers to bytes without copying them, and the source is named "input", which is why
// the refusals below begin "input: ".
AudioFileContents readFromMemory (const juce::MemoryBlock& bytes, juce::int64 maximumFrames = longestInput)
{
    juce::MemoryInputStream stream (bytes, false);
    return readAudio (stream, "input", maximumFrames);
}

// One row of the parametrised test: libsndfile's container and encoding bits, and the channel
// count and rate to encode with.
struct Format
{
    const char* name;
    int format;
    int channels;
    int rate;
    float tolerance;   // largest difference from the samples written; below 0 for lossy codecs
};

// Google Test calls this to print a parameter in failure messages, so a failing row shows its name
// rather than the struct's bytes.
void PrintTo (const Format& format, std::ostream* stream)
{
    *stream << format.name;
}

// The tolerances are one quantisation step of the stored depth (1/128 for 8 bits, 1/32768 for 16,
// 1/8388608 for 24), and 0 where float or double keep the samples exactly. The rates 8000 and
// 384000 sit on the edges of the range that the refusal test accepts.
const Format formats[] = {
    { "WavUnsigned8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, sampleRate, 1.0f / 128 },
    { "Wav16Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, sampleRate, 1.0f / 32768 },
    { "Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, sampleRate, 1.0f / 8388608 },
    { "Wav32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, sampleRate, 1.0e-7f },
    { "WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, sampleRate, 0.0f },
    { "WavDouble", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, sampleRate, 0.0f },
    { "WavMuLaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 0.02f },
    { "WavALaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 2, 8000, 0.02f },
    { "WavImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2, sampleRate, -1.0f },
    { "WavMsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, sampleRate, -1.0f },
    { "WavGsm610", SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, 8000, -1.0f },
    { "WavExtensible16", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, sampleRate, 1.0f / 32768 },
    { "WavExtensibleFloat", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 96000, 0.0f },
    { "Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, sampleRate, 1.0f / 8388608 },
    { "W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 44100, 1.0f / 32768 },
    { "Aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, sampleRate, 1.0f / 32768 },
    { "AifcFloat", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, sampleRate, 0.0f },
    { "Caf24", SF_FORMAT_CAF | SF_FORMAT_PCM_24, 2, 192000, 1.0f / 8388608 },
    { "Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, sampleRate, 1.0f / 32768 },
    { "Flac24Mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 384000, 1.0f / 8388608 },
    { "OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, sampleRate, -1.0f },
    { "OggOpus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, sampleRate, -1.0f },
    { "Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, -1.0f },
};

// Empty, but needed so that TEST_P can hand each Format row to the test through GetParam.
class AudioFileFormat : public testing::TestWithParam<Format>
{
};
} // namespace

// Written by libsndfile to a file and read back by the path kelo-host takes.
TEST_P (AudioFileFormat, ReadsItsSamples)
{
    const auto& format = GetParam();
    const auto written = test::makeTestSignal (format.channels, frames);
    const auto bytes = test::encodeAudio (written, format.rate, format.format);
    // An empty block means libsndfile could not write this format, so the test stops here rather
    // than reading nothing.
    ASSERT_GT (bytes.getSize(), 0u) << "libsndfile cannot write " << format.name;

    // Written to a real file in a folder of its own, so this is the disk path that readAudioFile
    // takes, not the memory path.
    const test::ScratchFolder folder ("kelo-audio-files");
    const auto file = folder.getChildFile ("input");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto read = readAudioFile (file);

    EXPECT_EQ (read.sampleRate, format.rate);
    ASSERT_EQ (read.samples.getNumChannels(), format.channels);
    EXPECT_TRUE (read.warning.isEmpty()) << read.warning;
    // Lossless rows must return exactly the frames written, within one step; rows below 0 are
    // lossy, and only their length and level are checked.
    if (format.tolerance >= 0.0f)
    {
        ASSERT_EQ (read.samples.getNumSamples(), frames);
        EXPECT_LE (largestDifference (read.samples, written), format.tolerance);
    }
    else
    {
        // Lossy codecs keep the level; their encoders may add a little at the start, and
        // block codecs fill their last block.
        const auto length = juce::jmin (read.samples.getNumSamples(), frames);
        // At least 4320 of the 4800 frames, that is 90 percent of the signal, must come back.
        EXPECT_GE (length, frames * 9 / 10);
        // Both levels are measured over the shorter length, so that both buffers are in range;
        // they must agree within 25 percent.
        EXPECT_NEAR (rmsOf (read.samples, length) / rmsOf (written, length), 1.0f, 0.25f);
    }
}

// Each instance is named after its row, as in AudioFiles/AudioFileFormat.ReadsItsSamples/Flac16.
INSTANTIATE_TEST_SUITE_P (AudioFiles, AudioFileFormat, testing::ValuesIn (formats),
                          [] (const auto& row) { return std::string (row.param.name); });

// The framework's WAV reader read kelo-host's inputs before; on valid files the samples stay
// the same.
TEST (AudioFiles, ValidWavGivesTheFrameworksSamples)
{
    // Six files: 16, 24 and 32 bits, each in mono and in stereo.
    for (const auto bits : { 16, 24, 32 })
        for (const auto channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + juce::String (channels) + " channels");
            const auto signal = test::makeTestSignal (channels, frames);
            juce::MemoryBlock bytes;
            {
                // Destroying the writer at the end of this block finishes the WAV in bytes before
                // anything reads it.
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate, (unsigned int) channels, bits, {}, 0));
                ASSERT_NE (writer, nullptr);
                ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, frames));
            }

            juce::AudioBuffer<float> framework (channels, frames);
            {
                juce::WavAudioFormat wav;
                // With true, the reader deletes the stream even when it cannot open it, so nothing
                // leaks on failure.
                std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
                ASSERT_NE (reader, nullptr);
                ASSERT_TRUE (reader->read (&framework, 0, frames, 0, true, true));
            }

            const auto read = readFromMemory (bytes);
            EXPECT_EQ (read.sampleRate, sampleRate);
            ASSERT_EQ (read.samples.getNumChannels(), channels);
            ASSERT_EQ (read.samples.getNumSamples(), frames);
            // 1.0e-7 allows only float rounding: the new reader must return the framework's own
            // values.
            EXPECT_LE (largestDifference (read.samples, framework), 1.0e-7f);
        }
}

// None of these holds a sample to play: each is refused with its name in the message, and the
// attempt asks for no more memory than a small multiple of the file's own size.
TEST (AudioFiles, DamagedFilesAreRefusedWithinTheirSize)
{
    for (const auto& [name, bytes] : test::makeDamagedWavFiles())
    {
        SCOPED_TRACE (name);
        juce::MemoryInputStream stream (bytes, false);
        // Made after the stream, so only the read attempt, including the exception it throws,
        // counts against the budget.
        const test::RealtimeGuard meter;
        try
        {
            readAudio (stream, name);
            // Getting here means readAudio returned, so the damaged file was accepted.
            ADD_FAILURE() << "read";
        }
        catch (const AudioFileError& e)
        {
            EXPECT_TRUE (juce::String (e.what()).startsWith (name + ": ")) << e.what();
        }
        // A fixed 1 MiB plus 16 bytes per byte of the file: a 1000-byte file may ask for 1048576 +
        // 16000 = 1064576 bytes in all.
        EXPECT_LE (meter.bytesAllocated(), (1 << 20) + 16 * (long long) bytes.getSize());
    }
}

// A header that claims more than the file holds: what it holds is read, with a warning.
TEST (AudioFiles, FileHoldingLessThanItsHeaderClaimsGivesWhatItHolds)
{
    const auto signal = test::makeTestSignal (2, frames);
    const auto wav = test::encodeAudio (signal, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The intact file's samples, which each shortened read is compared against frame by frame.
    const auto whole = readFromMemory (wav).samples;

    // The FLAC's total-samples field is set to 68719476735, the figure that its warning must
    // quote.
    const auto flac = test::withFlacTotalSamples (test::encodeAudio (signal, sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0xfffffffffLL);

    // Assuming a 44-byte header and 4 bytes per stereo 16-bit frame, the data claims 19200 bytes;
    // half of 19244 bytes is 9622, and (9622 - 44) / 4 gives 2394 whole frames held.
    juce::MemoryBlock cutInHalf (wav.getData(), wav.getSize() / 2);
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        // The number of frames the read must return; claim is text that its warning must contain.
        int held;
        const char* claim;
    } cases[] = {
        { "data chunk claims 4 GB", test::withDataChunkClaiming (wav, 0xfffffff0u), frames, "claims 4294967280 bytes" },
        { "cut in half", cutInHalf, (int) (cutInHalf.getSize() - 44) / 4, "claims 19200 bytes" },
        { "FLAC claims 69 G samples", flac, frames, "stopped at sample 4800 (0.100 s) of the 68719476735 per channel" },
        { "RF64 ds64 claims 2^63 - 1 bytes",
          test::withRf64DataSize (test::encodeAudio (signal, sampleRate, SF_FORMAT_RF64 | SF_FORMAT_PCM_16), 0x7fffffffffffffffull), frames,
          "claims 9223372036854775807 bytes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const test::RealtimeGuard meter;
        const auto read = readFromMemory (c.bytes);
        // A header claiming 4 GB or 2^63 - 1 bytes must not make the reader reserve what it
        // claims: the budget follows the file's real size.
        EXPECT_LE (meter.bytesAllocated(), (1 << 20) + 16 * (long long) c.bytes.getSize());

        ASSERT_EQ (read.samples.getNumSamples(), c.held);
        EXPECT_TRUE (read.warning.contains (c.claim)) << read.warning;
        EXPECT_TRUE (read.warning.contains ("cut short")) << read.warning;
        // Each frame that does come back must be within one 16-bit step of the intact file's.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.held; ++i)
                ASSERT_NEAR (read.samples.getSample (channel, i), whole.getSample (channel, i), 1.0f / 32768) << i;
    }

    // A stream whose decoder stops at a damaged frame holds more after it: the warning says
    // where decoding stopped, not that the file ends there.
    const auto twoSeconds = 2 * sampleRate;
    // 96000 stereo frames, long enough that damage in the middle leaves plenty of frames both
    // before and after it.
    auto damagedFlac = test::encodeAudio (test::makeTestSignal (2, twoSeconds), sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Zeroes 200 bytes halfway through the encoded stream, so decoding stops there although more
    // bytes follow.
    std::memset (static_cast<char*> (damagedFlac.getData()) + damagedFlac.getSize() / 2, 0, 200);
    const auto stopped = readFromMemory (damagedFlac);
    ASSERT_LT (stopped.samples.getNumSamples(), twoSeconds);
    // The warning must quote exactly the number of frames that were returned.
    EXPECT_TRUE (stopped.warning.contains ("decoding stopped at sample " + juce::String (stopped.samples.getNumSamples()) + " (")) << stopped.warning;
    EXPECT_TRUE (stopped.warning.contains ("the file is damaged or cut short there")) << stopped.warning;
    // Bytes remain after the damage, so the warning must not state what the file holds.
    EXPECT_FALSE (stopped.warning.contains ("holds")) << stopped.warning;

    // Text inside the file is no claim, however it reads.
    const char* const text = "x\ndata : 4294967280 (should be 192000)\n";
    // The comment text ends in its NUL, so strlen + 1 bytes go into the chunk.
    const auto comment = test::riffChunk ("ICMT", juce::MemoryBlock (text, std::strlen (text) + 1));
    // A LIST chunk's payload is its type, "INFO", followed by the ICMT subchunk.
    juce::MemoryBlock info ("INFO", 4);
    info.append (comment.getData(), comment.getSize());
    // Inserted before the data chunk: the read must be whole and free of warnings, whatever the
    // comment says.
    const auto commented = readFromMemory (test::withChunkBeforeData (wav, test::riffChunk ("LIST", info)));
    EXPECT_EQ (commented.samples.getNumSamples(), frames);
    EXPECT_TRUE (commented.warning.isEmpty()) << commented.warning;

    // A stream that does not state its length claims nothing.
    const auto unstated = readFromMemory (test::withFlacTotalSamples (test::encodeAudio (signal, sampleRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_16), 0));
    // In FLAC a total-samples field of 0 means the length is unknown, so nothing is claimed and
    // all 4800 frames still come back.
    EXPECT_EQ (unstated.samples.getNumSamples(), frames);
    EXPECT_TRUE (unstated.warning.isEmpty()) << unstated.warning;
}

// Blocks of any size give the samples that one whole read gives, and the end reads as empty.
TEST (AudioFiles, ReadsTheSameSamplesInBlocksOfAnySize)
{
    // Float samples read back bit for bit, which lets the blocks be compared with memcmp.
    const auto bytes = test::encodeAudio (test::makeTestSignal (2, 20000), sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto whole = readFromMemory (bytes).samples;

    // One frame, an uneven 255, a size on either side of 8192, and 30000, which is longer than the
    // whole file.
    for (const auto blockSize : { 1, 255, 8192, 8193, 30000 })
    {
        SCOPED_TRACE (blockSize);
        juce::MemoryInputStream stream (bytes, false);
        AudioFileReader reader (stream, "input");
        EXPECT_EQ (reader.getStatedLength(), 20000);
        // blockSize spare frames, so the last read at offset total always has room for a whole
        // block.
        juce::AudioBuffer<float> samples (2, whole.getNumSamples() + blockSize);
        int total = 0;
        // The loop goes on while each read fills its block, and the short read that ends it is
        // still added. Blocks of 8192 read 8192, 8192 and 3616, total 20000; a block of 1 ends on
        // a read of 0.
        for (int read = blockSize; read == blockSize; total += read)
            read = reader.read (samples, total, blockSize);
        ASSERT_EQ (total, whole.getNumSamples());
        EXPECT_EQ (reader.getFramesRead(), total);
        // At the end, any further read returns 0 frames.
        EXPECT_EQ (reader.read (samples, 0, blockSize), 0);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (samples.getReadPointer (channel), whole.getReadPointer (channel), sizeof (float) * (size_t) total), 0);
    }
}

// Read block by block, a quarter of an hour takes what a second takes: a FLAC of silence costs
// time only.
TEST (AudioFiles, LongFileReadsInSteadyMemory)
{
    const test::ScratchFolder folder ("kelo-audio-files");
    const auto file = folder.getChildFile ("long.flac");
    // 15 minutes at 48000 Hz is 43200000 frames per channel.
    const auto length = 15 * 60 * (juce::int64) sampleRate;
    ASSERT_TRUE (test::writeSilentFlac (file, 2, length, sampleRate));

    // Made before the file is opened, so opening it and building the reader count too.
    const test::RealtimeGuard meter;
    const auto input = openInputFile (file);
    AudioFileReader reader (*input, file.getFullPathName());
    juce::AudioBuffer<float> block (2, 4096);
    juce::int64 total = 0;
    // Reuses one 4096-frame block at offset 0, so the samples are never kept; only the reader's
    // own memory grows.
    for (int read = block.getNumSamples(); read == block.getNumSamples(); total += read)
        read = reader.read (block, 0, block.getNumSamples());

    EXPECT_EQ (total, length);
    EXPECT_TRUE (reader.takeWarning().isEmpty());
    // 4 MiB in all, far below the roughly 345 MB that the decoded stereo samples would take.
    EXPECT_LT (meter.bytesAllocated(), 4 << 20);
}

// kelo-host reads files, the fuzz target memory: both give the same outcome for the same
// bytes, also where libsndfile seeks past the end or to the largest offsets.
TEST (AudioFiles, FilesReadAsMemoryDoes)
{
    const auto signal = test::makeTestSignal (2, frames);
    auto files = test::makeDamagedWavFiles();
    const auto rf64 = test::encodeAudio (signal, sampleRate, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
    // Four sizes around the signed 64-bit limit: the largest signed value, one past it, all bits
    // set, and 16 below the largest.
    for (const auto size : { 0x7fffffffffffffffull, 0x8000000000000000ull, 0xffffffffffffffffull, 0x7ffffffffffffff0ull })
        files.push_back ({ "ds64-" + juce::String::toHexString ((juce::int64) size), test::withRf64DataSize (rf64, size) });
    const auto wav = test::encodeAudio (signal, sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Drops the last 1001 bytes, so the data ends early.
    files.push_back ({ "cut", juce::MemoryBlock (wav.getData(), wav.getSize() - 1001) });
    files.push_back ({ "claims-4-gb", test::withDataChunkClaiming (wav, 0xfffffff0u) });

    // Boils a read down to one string: frame count, channel 0 level and warning, or else the error
    // message; equal strings mean the same outcome.
    const auto outcome = [] (juce::InputStream& stream)
    {
        try
        {
            const auto read = readAudio (stream, "input");
            return juce::String (read.samples.getNumSamples()) + " samples, " + juce::String (read.samples.getRMSLevel (0, 0, read.samples.getNumSamples()))
                   + ", " + read.warning;
        }
        catch (const AudioFileError& e)
        {
            return juce::String (e.what());
        }
    };

    const test::ScratchFolder folder ("kelo-audio-files");
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile ("input");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::MemoryInputStream memory (bytes, false);
        // The same bytes are read once through the file and once from memory.
        EXPECT_EQ (outcome (*openInputFile (file)), outcome (memory));
    }
}

TEST (AudioFiles, RefusesOtherShapesAndLengthsBeyondTheLimit)
{
    // Returns the error message, or "read" when readAudio accepted the bytes.
    const auto refusal = [] (const juce::MemoryBlock& bytes, juce::int64 maximumFrames = longestInput)
    {
        try
        {
            readFromMemory (bytes, maximumFrames);
        }
        catch (const AudioFileError& e)
        {
            return juce::String (e.what());
        }
        return juce::String ("read");
    };

    const auto stereo = test::encodeAudio (test::makeTestSignal (2, frames), sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ (refusal (stereo, frames), "read");
    // The limit counts as reached only past it: 4800 frames pass with a limit of 4800, and are
    // refused with a limit of 4799, which the message quotes.
    EXPECT_EQ (refusal (stereo, frames - 1), "input: more than 4799 samples per channel, longer than this program can hold");

    const auto threeChannels = test::encodeAudio (test::makeTestSignal (3, frames), sampleRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ (refusal (threeChannels), "input: 3 channels; the plug-in takes 1 (mono) or 2 (stereo)");

    // One hertz below and one above the accepted range of 8000 to 384000 Hz.
    for (const auto rate : { 7999, 384001 })
    {
        const auto bytes = test::encodeAudio (test::makeTestSignal (1, frames), rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ (refusal (bytes), "input: " + juce::String (rate) + " Hz is outside 8000 to 384000 Hz");
    }

    // 16 bytes of text; the message ends with the libsndfile reason in parentheses.
    EXPECT_EQ (refusal (juce::MemoryBlock ("not audio at all", 16)), "input: not an audio file this program can read (Format not recognised)");
}

} // namespace brisquel::host
