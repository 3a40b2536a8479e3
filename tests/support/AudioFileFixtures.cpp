/*
 * Builds audio files in memory for tests that feed readers good, damaged or oversized input.
 * encodeAudio has libsndfile write into a MemoryFile through its virtual I/O callbacks. riffChunk,
 * fmtChunk and riffWave put WAV files together byte by byte, and makeDamagedWavFiles uses them, or
 * raw hex, for headers no reader should play. The with... functions patch size fields inside an
 * already encoded file without changing its length, except withChunkBeforeData, which inserts a
 * chunk. writeSilentFlac writes straight to disk instead, in fixed-size blocks so that any length
 * needs little memory.
 */
#include "support/AudioFileFixtures.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace brisquel::test
{
namespace
{
/** A file in memory for libsndfile's virtual I/O. */
struct MemoryFile
{
    // The whole file as libsndfile has written it so far; write grows it on demand.
    juce::MemoryBlock bytes;
    // One position serves read, write and seek alike.
    sf_count_t position = 0;

    static MemoryFile& of (void* opaque) { return *static_cast<MemoryFile*> (opaque); }

    static sf_count_t length (void* opaque) { return (sf_count_t) of (opaque).bytes.getSize(); }
    static sf_count_t tell (void* opaque) { return of (opaque).position; }

    static sf_count_t seek (sf_count_t offset, int whence, void* opaque)
    {
        auto& file = of (opaque);
        // SEEK_END measures from the current size. A position before the start is clamped to 0,
        // while one past the end is kept, and a later write fills the gap with zeros.
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : (sf_count_t) file.bytes.getSize();
        file.position = std::max ((sf_count_t) 0, base + offset);
        return file.position;
    }

    static sf_count_t read (void* destination, sf_count_t count, void* opaque)
    {
        auto& file = of (opaque);
        // Copies what is left, at most count: with 10 bytes, position 8 and count 4, it copies 2;
        // at or past the end it copies 0.
        const auto available = std::clamp ((sf_count_t) file.bytes.getSize() - file.position, (sf_count_t) 0, count);
        std::memcpy (destination, static_cast<const char*> (file.bytes.getData()) + file.position, (size_t) available);
        file.position += available;
        return available;
    }

    static sf_count_t write (const void* source, sf_count_t count, void* opaque)
    {
        auto& file = of (opaque);
        if ((size_t) (file.position + count) > file.bytes.getSize())
            file.bytes.setSize ((size_t) (file.position + count), true);
        std::memcpy (static_cast<char*> (file.bytes.getData()) + file.position, source, (size_t) count);
        file.position += count;
        return count;
    }
};

// Lowest byte first, truncated to the given width: 0x12345678 in 2 bytes gives 78 56.
juce::MemoryBlock littleEndian (juce::uint32 value, int bytes)
{
    juce::MemoryBlock block;
    for (int i = 0; i < bytes; ++i)
    {
        const auto byte = (juce::uint8) (value >> (8 * i));
        block.append (&byte, 1);
    }
    return block;
}

/** Bytes written as hex digits; other characters are skipped. */
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

juce::MemoryBlock zeros (size_t bytes)
{
    return juce::MemoryBlock (bytes, true);
}
} // namespace

juce::MemoryBlock encodeAudio (const juce::AudioBuffer<float>& samples, int sampleRate, int format)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = samples.getNumChannels();
    info.format = format;
    // A combination of rate, channels and format that libsndfile cannot write gives an empty block
    // here, before anything is opened.
    if (! sf_format_check (&info))
        return {};

    MemoryFile file;
    SF_VIRTUAL_IO io { MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write, MemoryFile::tell };
    auto* handle = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    if (handle == nullptr)
        return {};

    // libsndfile takes frames interleaved: with 2 channels, sample i of channel 0 goes to index 2i
    // and sample i of channel 1 to 2i + 1.
    std::vector<float> interleaved ((size_t) (samples.getNumSamples() * samples.getNumChannels()));
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            interleaved[(size_t) (i * samples.getNumChannels() + channel)] = samples.getSample (channel, i);
    const auto written = sf_writef_float (handle, interleaved.data(), samples.getNumSamples());
    // Closing first lets libsndfile finish the file, header included, before its bytes are copied
    // out.
    sf_close (handle);
    // A short write gives an empty block instead of a file missing frames.
    return written == samples.getNumSamples() ? file.bytes : juce::MemoryBlock();
}

juce::AudioBuffer<float> makeTestSignal (int channels, int frames)
{
    juce::AudioBuffer<float> signal (channels, frames);
    // A fixed seed gives the same signal on every run.
    juce::Random random (7);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            signal.setSample (channel, i, 0.3f * std::sin (0.01f * (float) ((channel + 1) * i)) + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
    return signal;
}

juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> claimedSize)
{
    juce::MemoryBlock chunk (id, 4);
    // The header may claim any size; the body that follows is always the real one.
    chunk.append (littleEndian (claimedSize.value_or ((juce::uint32) body.getSize()), 4).getData(), 4);
    chunk.append (body.getData(), body.getSize());
    // An odd-sized body gets one zero pad byte that the size does not count: a 3-byte body makes a
    // 12-byte chunk whose header says 3.
    if (body.getSize() % 2 != 0)
        chunk.append ("", 1);
    return chunk;
}

juce::MemoryBlock fmtChunk (int formatTag, int channels, int sampleRate, int bitsPerSample)
{
    // Bytes per frame: stereo 16-bit gives 4, which makes the byte rate below 48000 × 4 = 192000.
    const auto blockAlign = (juce::uint32) (channels * bitsPerSample / 8);
    juce::MemoryBlock body;
    // Fields in the order the fmt chunk stores them, each at its own width, giving a 16-byte body.
    for (const auto& [value, bytes] : { std::pair { (juce::uint32) formatTag, 2 }, { (juce::uint32) channels, 2 },
                                        { (juce::uint32) sampleRate, 4 }, { (juce::uint32) sampleRate * blockAlign, 4 },
                                        { blockAlign, 2 }, { (juce::uint32) bitsPerSample, 2 } })
        body.append (littleEndian (value, bytes).getData(), (size_t) bytes);
    return riffChunk ("fmt ", body);
}

juce::MemoryBlock riffWave (const std::vector<juce::MemoryBlock>& chunks)
{
    juce::MemoryBlock form ("WAVE", 4);
    for (const auto& chunk : chunks)
        form.append (chunk.getData(), chunk.getSize());
    // The RIFF size covers "WAVE" and every chunk, pads included.
    return riffChunk ("RIFF", form);
}

std::vector<NamedFile> makeDamagedWavFiles()
{
    const auto stereo16 = fmtChunk (1, 2, 48000, 16);
    // 4000 zero bytes, which is 1000 frames of the stereo 16-bit format above.
    const auto someSamples = riffChunk ("data", zeros (4000));
    return {
        { "riff-25-bytes.wav", fromHex ("52 49 46 46 7e 00 00 00 57 41 56 45 63 75 65 20 66 65 52 49 46 46 74 20 3c") },
        { "list-info-damaged.wav", fromHex ("52 49 46 46 7e 00 00 00 57 41 56 45 66 6d 74 20 10 00 00 00 01 00 02 00 80 bb 00 00 "
                                            "00 ee 02 00 04 00 10 00 4c 49 53 54 11 00 00 00 49 4e 46 4f 49 57 46 54 05 00 04 00 "
                                            "00 00 57 41 56 45 63 75 65 20 66 65 74 20 10 00 52 00 64 61 74 49 61") },
        { "fmt-4096-channels.wav", riffWave ({ fmtChunk (3, 4096, 48000, 32), riffChunk ("data", zeros (384 * 1024)) }) },
        { "fmt-65535-channels.wav", riffWave ({ fmtChunk (3, 65535, 48000, 32), riffChunk ("data", zeros (384 * 1024)) }) },
        { "bext-claims-2gb.wav", riffWave ({ stereo16, riffChunk ("bext", zeros (4000), 0x80000000u), someSamples }) },
        { "data-before-fmt.wav", riffWave ({ someSamples, stereo16 }) },
        { "no-data-chunk.wav", riffWave ({ stereo16 }) },
        { "empty-data-chunk.wav", riffWave ({ stereo16, riffChunk ("data", {}) }) },
    };
}

juce::MemoryBlock withDataChunkClaiming (juce::MemoryBlock wav, juce::uint32 claimedBytes)
{
    auto* const begin = static_cast<char*> (wav.getData());
    const std::string_view id ("data");
    // Finds the first "data" anywhere in the file; if there is none, at is the end and the test
    // below skips the patch.
    auto* const at = std::search (begin, begin + wav.getSize(), id.begin(), id.end());
    // Only the 4 size bytes after the id change; the samples and the file length stay as they
    // were.
    if (at + 8 <= begin + wav.getSize())
        std::memcpy (at + 4, littleEndian (claimedBytes, 4).getData(), 4);
    return wav;
}

juce::MemoryBlock withChunkBeforeData (const juce::MemoryBlock& wav, const juce::MemoryBlock& chunk)
{
    const auto* const begin = static_cast<const char*> (wav.getData());
    const std::string_view id ("data");
    // The search starts after the 12-byte RIFF header.
    const auto dataAt = (size_t) (std::search (begin + 12, begin + wav.getSize(), id.begin(), id.end()) - begin);

    juce::MemoryBlock result (begin, dataAt);
    result.append (chunk.getData(), chunk.getSize());
    result.append (begin + dataAt, wav.getSize() - dataAt);
    // The RIFF size is rewritten to cover the inserted chunk: it is the new length less the 8
    // bytes of "RIFF" and the size field itself.
    std::memcpy (static_cast<char*> (result.getData()) + 4, littleEndian ((juce::uint32) result.getSize() - 8, 4).getData(), 4);
    return result;
}

juce::MemoryBlock withRf64DataSize (juce::MemoryBlock rf64, juce::uint64 dataBytes)
{
    // "RF64", its size, "WAVE", then "ds64", its size, the RIFF size (8 bytes) and the data size.
    auto* const dataSize = static_cast<char*> (rf64.getData()) + 28;
    // Patched only when the file is long enough and ds64 sits right after the RIFF header; the 8
    // bytes are written lowest first.
    if (rf64.getSize() >= 36 && std::memcmp (static_cast<const char*> (rf64.getData()) + 12, "ds64", 4) == 0)
        for (int i = 0; i < 8; ++i)
            dataSize[i] = (char) (dataBytes >> (8 * i));
    return rf64;
}

juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::int64 totalSamples)
{
    // "fLaC", the block's header, then STREAMINFO: the count fills the low 4 bits of its 14th
    // byte and the 4 bytes after it.
    auto* count = static_cast<juce::uint8*> (flac.getData()) + 8 + 13;
    // The top 4 of the count's 36 bits go into the low half of that byte, keeping its high half;
    // the rest follow highest byte first. For example, 0x123456789 gives a low half of 1, then 23
    // 45 67 89.
    count[0] = (juce::uint8) ((count[0] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    for (int i = 1; i <= 4; ++i)
        count[i] = (juce::uint8) (totalSamples >> (8 * (4 - i)));
    return flac;
}

bool writeSilentFlac (const juce::File& file, int channels, juce::int64 frames, int sampleRate)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return false;

    // One zeroed buffer of 65536 frames is written over and over: 100000 frames take one full
    // write and then one of 34464.
    constexpr sf_count_t framesPerWrite = 65536;
    const std::vector<short> silence ((size_t) (framesPerWrite * channels), 0);
    auto written = true;
    for (juce::int64 done = 0; done < frames && written; done += framesPerWrite)
    {
        const auto n = std::min (framesPerWrite, (sf_count_t) (frames - done));
        // The loop stops at the first short write.
        written = sf_writef_short (handle, silence.data(), n) == n;
    }
    // The file is closed even after a failed write; the result is false if either the writing or
    // the close failed.
    return sf_close (handle) == 0 && written;
}

} // namespace brisquel::test
