// Seeds for the input-file fuzzer: short files in the formats kelo-host reads, the damaged
// WAV files it must refuse, files holding less than their headers claim (in every container
// whose chunk headers are walked for the claim), and a comment that reads like a claim.
#include "SmokeTarget.h"
#include "support/AudioFileFixtures.h"

#include <sndfile.h>

namespace brisquel::fuzz
{
namespace
{
std::vector<juce::MemoryBlock> makeAudioFileSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    // Empty blocks are never kept, so a format that yields no bytes adds no seed.
    const auto add = [&] (const juce::MemoryBlock& block)
    {
        if (block.getSize() > 0)
            seeds.push_back (block);
    };

    // 300 frames keep every seed, and each mutation of it, short.
    const auto stereo = test::makeTestSignal (2, 300);
    const auto mono = test::makeTestSignal (1, 300);
    // Each format gives two seeds: stereo at 48000 Hz and mono at 44100 Hz.
    for (const auto format : { SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                               SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_WAV | SF_FORMAT_ULAW,
                               SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
                               SF_FORMAT_RF64 | SF_FORMAT_PCM_16, SF_FORMAT_W64 | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                               SF_FORMAT_AIFF | SF_FORMAT_FLOAT, SF_FORMAT_CAF | SF_FORMAT_PCM_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                               SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_OGG | SF_FORMAT_OPUS, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III })
    {
        add (test::encodeAudio (stereo, 48000, format));
        add (test::encodeAudio (mono, 44100, format));
    }
    // GSM 6.10 is mono at 8000 Hz, so it gets a single seed.
    add (test::encodeAudio (mono, 8000, SF_FORMAT_WAV | SF_FORMAT_GSM610));

    const auto wav = test::encodeAudio (stereo, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A data chunk claiming far more bytes than the file holds, then the same file cut to half its
    // length.
    add (test::withDataChunkClaiming (wav, 0xfffffff0u));
    add (juce::MemoryBlock (wav.getData(), wav.getSize() / 2));
    for (const auto& damaged : test::makeDamagedWavFiles())
        add (damaged.bytes);

    for (const auto format : { SF_FORMAT_RF64 | SF_FORMAT_PCM_16, SF_FORMAT_W64 | SF_FORMAT_PCM_16, SF_FORMAT_CAF | SF_FORMAT_PCM_16,
                               SF_FORMAT_AU | SF_FORMAT_PCM_16, SF_FORMAT_AU | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE,
                               SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG })
    {
        const auto whole = test::encodeAudio (stereo, 48000, format);
        // jmin keeps the cut within the file. A file of 1240 bytes keeps 1200, and one under 40
        // bytes becomes empty and is dropped by add.
        add (juce::MemoryBlock (whole.getData(), whole.getSize() - juce::jmin ((size_t) 40, whole.getSize())));
    }
    // The RF64 data size is set to the largest signed 64-bit value.
    add (test::withRf64DataSize (test::encodeAudio (stereo, 48000, SF_FORMAT_RF64 | SF_FORMAT_PCM_16), 0x7fffffffffffffffull));
    // sizeof includes the terminating zero, which is copied into the comment chunk with the text.
    const char text[] = "x\ndata : 4294967280 (should be 192000)\n";
    // A LIST chunk's body begins with its four-byte list type, followed by its subchunks. This one
    // is placed before the data chunk.
    juce::MemoryBlock info ("INFO", 4);
    const auto comment = test::riffChunk ("ICMT", juce::MemoryBlock (text, sizeof (text)));
    info.append (comment.getData(), comment.getSize());
    add (test::withChunkBeforeData (wav, test::riffChunk ("LIST", info)));
    return seeds;
}
} // namespace

// The one SmokeTarget definition this smoke program links, with the seeds built above.
const SmokeTarget smokeTarget { "kelo_audio_file_fuzz_smoke", "input file", makeAudioFileSeeds };

} // namespace brisquel::fuzz
