#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

namespace brisquel::test
{

/** Encodes samples with libsndfile, in memory, in one of its formats (SF_FORMAT_* major and
    subtype); an empty block when libsndfile cannot write that format. */
juce::MemoryBlock encodeAudio (const juce::AudioBuffer<float>& samples, int sampleRate, int format);

/** Noise and a sine at half scale, different on each channel. */
juce::AudioBuffer<float> makeTestSignal (int channels, int frames);

/** A RIFF chunk: its id, its body, and the size its header gives (the body's own by default). */
juce::MemoryBlock riffChunk (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> claimedSize = {});

/** A fmt chunk for PCM (tag 1) or float (tag 3) samples. */
juce::MemoryBlock fmtChunk (int formatTag, int channels, int sampleRate, int bitsPerSample);

/** A RIFF WAVE file of these chunks, in this order. */
juce::MemoryBlock riffWave (const std::vector<juce::MemoryBlock>& chunks);

struct NamedFile
{
    juce::String name;
    juce::MemoryBlock bytes;
};

/** WAV files with damaged headers, as a failing disk or a cut-off download leaves them, none
    of which holds a sample that can be played: headers cut short or with damaged chunk sizes,
    absurd channel counts, a chunk that claims 2 GB, chunks missing or out of order, an empty
    data chunk. */
std::vector<NamedFile> makeDamagedWavFiles();

/** A WAV file whose data chunk claims about 4 GB more than the samples it holds. */
juce::MemoryBlock withDataChunkClaiming (juce::MemoryBlock wav, juce::uint32 claimedBytes);

/** A RIFF WAVE file (as encodeAudio writes it) with a chunk put in before its data chunk. */
juce::MemoryBlock withChunkBeforeData (const juce::MemoryBlock& wav, const juce::MemoryBlock& chunk);

/** An RF64 file (as encodeAudio writes it) whose ds64 chunk states this size of samples. */
juce::MemoryBlock withRf64DataSize (juce::MemoryBlock rf64, juce::uint64 dataBytes);

/** A FLAC file whose STREAMINFO gives this total sample count (36 bits; 0 means unknown). */
juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::int64 totalSamples);

/** Writes a FLAC file of silence (16 bits) of any length, a few kilobytes per hour; false when
    it cannot. */
bool writeSilentFlac (const juce::File& file, int channels, juce::int64 frames, int sampleRate);

} // namespace brisquel::test
