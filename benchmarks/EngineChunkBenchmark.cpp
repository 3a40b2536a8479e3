// The framework's convolution engines alone, as the binaural processor drives them, for each
// size the engines could be prepared with (the processor's chunk) and each block size a host
// could deliver: where the chunk constants of BinauralProcessor come from.
//
// A zero-latency engine prepared for E samples transforms its whole FFT frame (2E, or 4E for
// E <= 128) forwards and back on every call, however few samples the call brings, and
// multiplies through all of its partitions once every E samples. Large E: fewer partition
// products per sample but more transform work per small call; small E the other way round.
#include "BenchmarkSupport.h"
#include "CpuClock.h"
#include "EngineFixture.h"

#include "engine/BinauralProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace brisquel::bench
{
namespace
{
struct ChunkCase
{
    SpeakerLayoutID layout;
    double sampleRate;
    int engineSize;
    int blockSize;

    bool operator== (const ChunkCase& o) const
    {
        return layout == o.layout && sampleRate == o.sampleRate && engineSize == o.engineSize && blockSize == o.blockSize;
    }
};

/** The engines of a layout prepared for one size, loaded and settled. */
struct Engines
{
    explicit Engines (const ChunkCase& c)
        : chunkCase (c),
          engines (createConvolvers (c.layout, c.sampleRate, c.engineSize)),
          input (numSpeakersOf (c.layout), c.blockSize),
          mono (1, c.engineSize),
          ears (2, c.engineSize)
    {
        juce::Random random (3);
        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (channel, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));

        juce::Thread::sleep (250);
        for (int i = 0; i < (int) (0.3 * c.sampleRate / c.blockSize) + 2; ++i)
            processBlock();
    }

    /** One host block, in pieces of at most the engine size, speaker by speaker and ear by
        ear into two sums, as BinauralProcessor does.
    */
    void processBlock()
    {
        juce::ScopedNoDenormals noDenormals;
        const auto numSpeakers = (int) engines.size() / 2;

        for (int start = 0; start < chunkCase.blockSize; start += chunkCase.engineSize)
        {
            const auto n = juce::jmin (chunkCase.engineSize, chunkCase.blockSize - start);
            ears.clear();

            for (int speaker = 0; speaker < numSpeakers; ++speaker)
            {
                const float* const in[] { input.getReadPointer (speaker, start) };
                float* const out[] { mono.getWritePointer (0) };
                const juce::dsp::AudioBlock<const float> inBlock (in, 1, (size_t) n);
                juce::dsp::AudioBlock<float> outBlock (out, 1, (size_t) n);

                for (int ear = 0; ear < 2; ++ear)
                {
                    juce::FloatVectorOperations::clear (out[0], n);
                    engines[(size_t) (2 * speaker + ear)]->process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
                    juce::FloatVectorOperations::add (ears.getWritePointer (ear), out[0], n);
                }
            }
        }
    }

    ChunkCase chunkCase;
    std::vector<std::unique_ptr<juce::dsp::Convolution>> engines;
    juce::AudioBuffer<float> input, mono, ears;
};

Engines& enginesFor (const ChunkCase& c)
{
    static std::unique_ptr<Engines> current;
    if (current == nullptr || ! (current->chunkCase == c))
    {
        if (current == nullptr)
            releaseBeforeShutdown ([] { current.reset(); });
        current.reset();
        current = std::make_unique<Engines> (c);
    }
    return *current;
}

void engineChunk (benchmark::State& state, ChunkCase c)
{
    auto& engines = enginesFor (c);
    const auto blocksPerIteration = juce::jmax (1, (int) (0.02 * c.sampleRate / c.blockSize));
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = threadCpuSeconds();
        for (int i = 0; i < blocksPerIteration; ++i)
            engines.processBlock();
        seconds += threadCpuSeconds() - start;
    }

    const auto audioSeconds = (double) state.iterations() * blocksPerIteration * c.blockSize / c.sampleRate;
    state.counters["%core"] = 100.0 * seconds / audioSeconds;
}

const bool registered = []
{
    for (auto rate : { 48000.0, 96000.0 })
        for (auto layout : { stereoLayout, surround222Layout })
            for (auto engineSize : { 64, 128, 256, 512, 1024, 2048 })
                for (auto blockSize : { 32, 64, 128, 256, 512, 1024 })
                {
                    const auto name = std::string ("EngineChunk/") + (layout == stereoLayout ? "Stereo" : "22.2") + "/"
                                    + std::to_string ((int) rate / 1000) + "kHz/chunk:" + std::to_string (engineSize)
                                    + "/block:" + std::to_string (blockSize);
                    benchmark::RegisterBenchmark (name.c_str(), engineChunk, ChunkCase { layout, rate, engineSize, blockSize })
                        ->Unit (benchmark::kMillisecond);
                }
    return true;
}();

} // namespace
} // namespace brisquel::bench
