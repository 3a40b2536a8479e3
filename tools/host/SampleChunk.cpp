/*
 * Locates the byte range of a sound file's samples by reading only header fields through a
 * bounds-checked reader. findSampleChunk checks the file's leading magic against the given major
 * format and hands one HeaderBytes to the reader for that container family. Each chunk walk steps
 * from header to header, using a stated size only to compute the next offset through advance, and
 * stops at the first sample chunk. A walk gives nothing after mostChunks steps, when an offset
 * would overflow, or when too few bytes remain for a whole chunk header.
 */
#include "SampleChunk.h"

#include <sndfile.h>

#include <array>
#include <cstring>

namespace brisquel::host
{
namespace
{
/** Reads whole fields at given offsets; any read past the end fails. */
class HeaderBytes
{
public:
    // A negative total length, as a stream of unknown length reports, becomes 0, so every read
    // then fails instead of running unbounded.
    explicit HeaderBytes (juce::InputStream& in) : length (juce::jmax ((juce::int64) 0, in.getTotalLength())), input (in) {}

    bool read (juce::int64 offset, void* destination, int bytes)
    {
        // Written as offset > length - bytes so that no sum can overflow; with length 100, a
        // 4-byte read at 96 passes and one at 97 fails.
        if (offset < 0 || offset > length - bytes || ! input.setPosition (offset))
            return false;
        return input.read (destination, bytes) == bytes;
    }

    bool has (juce::int64 offset, const char* text, int bytes)
    {
        // bytes must not exceed 16, the size of this buffer; every call here compares 4.
        char field[16] {};
        return read (offset, field, bytes) && std::memcmp (field, text, (size_t) bytes) == 0;
    }

    std::optional<juce::uint64> unsignedAt (juce::int64 offset, int bytes, bool bigEndian)
    {
        juce::uint8 field[8] {};
        if (! read (offset, field, bytes))
            return std::nullopt;
        juce::uint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= (juce::uint64) field[bigEndian ? i : bytes - 1 - i] << (8 * (bytes - 1 - i));
        return value;
    }

    const juce::int64 length;

private:
    juce::InputStream& input;
};

/** A walk never takes more steps than this, whatever the chunk sizes say. */
constexpr int mostChunks = 4096;

/** The next chunk's offset, or nothing when the sizes run past what an offset can hold. */
std::optional<juce::int64> advance (juce::int64 position, juce::uint64 bytes)
{
    // Positions here are never negative, so the subtraction cannot wrap; sizes from a 64-bit field
    // can reach this limit.
    if (bytes > (juce::uint64) std::numeric_limits<juce::int64>::max() - (juce::uint64) position)
        return std::nullopt;
    return position + (juce::int64) bytes;
}

std::optional<SampleChunk> riffSampleChunk (HeaderBytes& file, bool bigEndian)
{
    const auto riffSize = file.unsignedAt (4, 4, bigEndian);
    if (! riffSize || ! file.has (8, "WAVE", 4))
        return std::nullopt;

    std::optional<juce::int64> position = 12;
    for (int chunk = 0; chunk < mostChunks && position && *position <= file.length - 8; ++chunk)
    {
        // Dereferenced without a check: the loop condition keeps the whole 8-byte header inside
        // the file.
        const auto size = *file.unsignedAt (*position + 4, 4, bigEndian);
        if (file.has (*position, "data", 4))
        {
            // A writer that never came back to fill in its sizes: the samples run to the end.
            if (size == 0 && *riffSize == 8)
                return SampleChunk { *position + 8, std::nullopt };
            return SampleChunk { *position + 8, (juce::int64) size };
        }
        // Chunks are padded to an even length: a 5-byte chunk moves the walk by 8 + 5 + 1 = 14
        // bytes.
        position = advance (*position, 8 + size + (size & 1));
    }
    return std::nullopt;
}

std::optional<SampleChunk> rf64SampleChunk (HeaderBytes& file)
{
    if (! file.has (8, "WAVE", 4))
        return std::nullopt;

    // The 64-bit size of the samples lives in the ds64 chunk; the data chunk's own is a marker.
    std::optional<juce::int64> ds64DataSize;
    std::optional<juce::int64> position = 12;
    for (int chunk = 0; chunk < mostChunks && position && *position <= file.length - 8; ++chunk)
    {
        const auto size = *file.unsignedAt (*position + 4, 4, false);
        // Only the first ds64 counts; its data size is the 8 bytes at 16 past the chunk's start,
        // after the 8-byte header and one 64-bit field.
        if (file.has (*position, "ds64", 4) && ! ds64DataSize)
            if (const auto dataSize = file.unsignedAt (*position + 16, 8, false))
                ds64DataSize = (juce::int64) *dataSize;

        if (file.has (*position, "data", 4))
        {
            if (ds64DataSize)
                return SampleChunk { *position + 8, *ds64DataSize >= 0 ? ds64DataSize : std::nullopt };
            // Without a ds64 size, the all-ones 32-bit size leaves the length unstated.
            return SampleChunk { *position + 8, size == 0xffffffffu ? std::nullopt : std::optional<juce::int64> (size) };
        }
        position = advance (*position, 8 + size);
    }
    return std::nullopt;
}

std::optional<SampleChunk> w64SampleChunk (HeaderBytes& file)
{
    static constexpr std::array<juce::uint8, 16> dataGuid { 'd', 'a', 't', 'a', 0xf3, 0xac, 0xd3, 0x11,
                                                            0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a };
    // The riff and wave GUIDs, then chunks of a GUID and a 64-bit size that counts their own
    // 24 header bytes, each starting on an 8-byte boundary.
    std::optional<juce::int64> position = 40;
    for (int chunk = 0; chunk < mostChunks && position && *position <= file.length - 24; ++chunk)
    {
        std::array<juce::uint8, 16> guid {};
        const auto size = file.unsignedAt (*position + 16, 8, false);
        // A size under 24 would not cover the chunk's own header and would make the subtraction
        // below wrap, so the walk gives up.
        if (! size || ! file.read (*position, guid.data(), 16) || *size < 24)
            return std::nullopt;
        if (guid == dataGuid)
            return SampleChunk { *position + 24, (juce::int64) (*size - 24) };
        // Sizes round up to a multiple of 8: a 30-byte chunk moves the walk by 32.
        position = advance (*position, (*size + 7) & ~(juce::uint64) 7);
    }
    return std::nullopt;
}

std::optional<SampleChunk> aiffSampleChunk (HeaderBytes& file)
{
    if (! (file.has (8, "AIFF", 4) || file.has (8, "AIFC", 4)))
        return std::nullopt;

    std::optional<juce::int64> position = 12;
    for (int chunk = 0; chunk < mostChunks && position && *position <= file.length - 8; ++chunk)
    {
        const auto size = *file.unsignedAt (*position + 4, 4, true);
        if (file.has (*position, "SSND", 4))
        {
            // The chunk starts with the offset of the first sample and a block size.
            const auto offset = file.unsignedAt (*position + 8, 4, true);
            // Guards the subtraction below; a 1008-byte chunk with offset 0 gives 1000 bytes
            // starting 16 past the chunk's start, after its two 4-byte fields.
            if (! offset || size < 8 + *offset)
                return std::nullopt;
            return SampleChunk { *position + 16 + (juce::int64) *offset, (juce::int64) (size - 8 - *offset) };
        }
        position = advance (*position, 8 + size + (size & 1));
    }
    return std::nullopt;
}

std::optional<SampleChunk> cafSampleChunk (HeaderBytes& file)
{
    std::optional<juce::int64> position = 8;
    for (int chunk = 0; chunk < mostChunks && position && *position <= file.length - 12; ++chunk)
    {
        // Read as signed so that an all-ones size becomes -1; the loop bound keeps the 12-byte
        // header inside the file.
        const auto size = (juce::int64) *file.unsignedAt (*position + 4, 8, true);
        if (file.has (*position, "data", 4))
        {
            // An edit count comes first; a size of -1 leaves the length to the end of the file.
            if (size == -1)
                return SampleChunk { *position + 16, std::nullopt };
            // A size below 4 cannot even hold the edit count.
            return size < 4 ? std::nullopt : std::optional<SampleChunk> ({ *position + 16, size - 4 });
        }
        // Any other negative size cannot be followed.
        if (size < 0)
            return std::nullopt;
        position = advance (*position, 12 + (juce::uint64) size);
    }
    return std::nullopt;
}

std::optional<SampleChunk> auSampleChunk (HeaderBytes& file)
{
    // The magic decides the fields' byte order: ".snd" reads big-endian, anything else (the caller
    // passes only "dns.") little-endian.
    const auto bigEndian = file.has (0, ".snd", 4);
    const auto offset = file.unsignedAt (4, 4, bigEndian);
    const auto size = file.unsignedAt (8, 4, bigEndian);
    if (! offset || ! size)
        return std::nullopt;
    // The header's offset field is where the samples begin; an all-ones size leaves the length
    // unstated.
    return SampleChunk { (juce::int64) *offset, *size == 0xffffffffu ? std::nullopt : std::optional<juce::int64> (*size) };
}
} // namespace

std::optional<SampleChunk> findSampleChunk (juce::InputStream& input, int majorFormat)
{
    HeaderBytes file (input);
    switch (majorFormat)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            if (file.has (0, "RIFF", 4))
                return riffSampleChunk (file, false);
            // RIFX is read as big-endian RIFF; any other magic gives nothing.
            return file.has (0, "RIFX", 4) ? riffSampleChunk (file, true) : std::nullopt;
        case SF_FORMAT_RF64:
            return file.has (0, "RF64", 4) ? rf64SampleChunk (file) : std::nullopt;
        case SF_FORMAT_W64:
            return file.has (0, "riff", 4) ? w64SampleChunk (file) : std::nullopt;
        case SF_FORMAT_AIFF:
            return file.has (0, "FORM", 4) ? aiffSampleChunk (file) : std::nullopt;
        case SF_FORMAT_CAF:
            return file.has (0, "caff", 4) ? cafSampleChunk (file) : std::nullopt;
        case SF_FORMAT_AU:
            return file.has (0, ".snd", 4) || file.has (0, "dns.", 4) ? auSampleChunk (file) : std::nullopt;
        default:
            return std::nullopt;
    }
}

} // namespace brisquel::host
