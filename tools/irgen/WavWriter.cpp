/*
 * Builds a complete stereo 32-bit float WAVE file in memory and writes it to disk in one call. A
 * small writer appends little-endian fields to a byte vector, and the header is written chunk by
 * chunk. The header's length is checked against WavLayout::dataOffset before any sample is
 * appended, so the size constants and the chunk code must change together.
 */
#include "WavWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace kelo::irgen
{

namespace
{
    class ByteWriter
    {
    public:
        explicit ByteWriter (std::vector<std::uint8_t>& target) : out (target) {}

        // The reference-to-array parameter accepts only a literal of exactly four characters plus
        // its terminator, and only those four characters are written.
        void tag (const char (&fourCC)[5]) { out.insert (out.end(), fourCC, fourCC + 4); }

        // Little-endian: 0x1234 is stored as 0x34 then 0x12.
        void u16 (std::uint16_t v)
        {
            out.push_back (std::uint8_t (v & 0xff));
            out.push_back (std::uint8_t (v >> 8));
        }

        void u32 (std::uint32_t v)
        {
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back (std::uint8_t ((v >> shift) & 0xff));
        }

        void zeros (std::size_t count) { out.insert (out.end(), count, std::uint8_t (0)); }

        // A fixed-width field must already have the exact length, so the bext fields after it keep
        // their offsets; nothing is padded or cut.
        void text (const char* s, std::size_t width)
        {
            const std::size_t len = std::strlen (s);
            if (len != width)
                throw std::logic_error ("fixed-width text field has the wrong length");
            out.insert (out.end(), s, s + len);
        }

        // Copies the float's bit pattern instead of converting its value, then stores it
        // little-endian like any 32-bit word.
        void f32 (float v)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            u32 (bits);
        }

    private:
        std::vector<std::uint8_t>& out;
    };

    // The files carry no wall-clock time: the bext origination stamp is fixed.
    constexpr const char* originationDate = "2026-01-01";
    constexpr const char* originationTime = "00-00-00";
} // namespace

std::vector<std::uint8_t> encodeStereoFloatWav (const std::vector<float>& left,
                                                const std::vector<float>& right,
                                                std::uint32_t sampleRate)
{
    if (left.size() != right.size())
        throw std::invalid_argument ("left and right channels differ in length");

    const auto frames = static_cast<std::uint32_t> (left.size());
    const std::uint16_t channels = 2, bitsPerSample = 32;
    const std::uint16_t blockAlign = channels * bitsPerSample / 8;
    // Eight bytes per frame, the same figure WavLayout::fileSize uses.
    const std::uint32_t dataBytes = frames * blockAlign;

    std::vector<std::uint8_t> bytes;
    bytes.reserve (WavLayout::fileSize (frames));
    ByteWriter w (bytes);

    w.tag ("RIFF");
    // The RIFF size leaves out the RIFF tag and the size field itself.
    w.u32 (WavLayout::fileSize (frames) - 8);
    w.tag ("WAVE");

    // Placeholder that lets a writer upgrade the header to RF64 (ds64) in place.
    w.tag ("JUNK");
    w.u32 (WavLayout::junkSize);
    w.zeros (WavLayout::junkSize);

    w.tag ("fmt ");
    w.u32 (16);
    w.u16 (3); // IEEE float
    w.u16 (channels);
    w.u32 (sampleRate);
    // The byte rate is sampleRate times 8, for example 384000 at 48 kHz.
    w.u32 (sampleRate * blockAlign);
    w.u16 (blockAlign);
    w.u16 (bitsPerSample);

    // A non-PCM WAVE file carries a fact chunk holding the frame count.
    w.tag ("fact");
    w.u32 (4);
    w.u32 (frames);

    w.tag ("bext");
    w.u32 (WavLayout::bextSize);
    w.zeros (256);  // description
    w.zeros (32);   // originator
    w.zeros (32);   // originator reference
    w.text (originationDate, 10);
    w.text (originationTime, 8);
    w.u32 (0);      // time reference, low
    w.u32 (0);      // time reference, high
    w.u16 (1);      // version
    w.zeros (64);   // UMID
    w.zeros (10);   // loudness value, range, max true peak, max momentary, max short-term
    w.zeros (180);  // reserved

    w.tag ("data");
    w.u32 (dataBytes);

    // The header adds up to 702 bytes: 12 for RIFF, 36 for JUNK, 24 for fmt, 12 for fact, 610 for
    // bext (256+32+32+10+8+4+4+2+64+10+180 = 602 plus 8), and 8 for the data header.
    if (bytes.size() != WavLayout::dataOffset)
        throw std::logic_error ("WAV header size mismatch");

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        w.f32 (left[i]);
        w.f32 (right[i]);
    }
    return bytes;
}

void writeFileBytes (const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Truncates any existing file. Checking the stream after close catches a failed open, write or
    // close alike.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    out.close();
    if (! out)
        throw std::runtime_error ("cannot write " + path.string());
}

} // namespace kelo::irgen
