// Rendering cost of the engine (brisquel::MainProcessor) against a reference renderer
// (zita-convolver) doing the same job with the same responses, measured alternately in one
// run. Counters: CPU time of each renderer as a percentage of one core (CPU time per second
// of audio) and the ratios, for the reference with the full resampled responses (ref, ratio)
// and with exactly the samples the engine holds (ref_same, ratio_same), and how far the
// outputs differ (mismatch, relative to the peak).
#include "BenchmarkSupport.h"
#include "CpuClock.h"
#include "EngineFixture.h"
#include "ReferenceRenderer.h"

#include "engine/BinauralProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace brisquel::bench
{
namespace
{
struct RenderCase
{
    SpeakerLayoutID layout;
    double sampleRate;
    int announcedBlockSize; // what the host passes to prepareToPlay
    int blockSize;          // what it then delivers

    bool operator== (const RenderCase& other) const
    {
        return layout == other.layout && sampleRate == other.sampleRate
            && announcedBlockSize == other.announcedBlockSize && blockSize == other.blockSize;
    }

    std::string name() const
    {
        const auto rate = juce::String (sampleRate / 1000.0, sampleRate == 44100.0 ? 1 : 0) + "kHz";
        return "Render/" + std::string (layout == stereoLayout ? "Stereo" : "22.2") + "/" + rate.toStdString()
             + "/announced:" + std::to_string (announcedBlockSize) + "/block:" + std::to_string (blockSize);
    }
};

std::vector<RenderCase> renderCases()
{
    std::vector<RenderCase> cases;
    const auto add = [&cases] (RenderCase c)
    {
        if (std::find (cases.begin(), cases.end(), c) == cases.end())
            cases.push_back (c);
    };

    // Both layouts at both rates, with the host announcing what it delivers, and a host that
    // announces 4096 but delivers 64.
    for (auto layout : { stereoLayout, surround222Layout })
        for (auto rate : { 48000.0, 96000.0 })
        {
            for (auto block : { 32, 64, 256, 1024 })
                add ({ layout, rate, block, block });
            add ({ layout, rate, 4096, 64 });
        }

    // Hosts that prepare for 4096 and deliver smaller blocks.
    for (auto rate : { 44100.0, 48000.0, 96000.0 })
        for (auto block : { 64, 256, 1024 })
            add ({ stereoLayout, rate, 4096, block });
    for (auto block : { 64, 256, 1024 })
        add ({ surround222Layout, 48000.0, 4096, block });

    return cases;
}

/** See ReferencePartition. By default: the delivered block, at most 256, so that the
    reference stays put whatever the engine's own chunk is.
*/
int referencePartitionFor (const RenderCase& c)
{
    const auto period = referencePartitionMode() == ReferencePartition::engine
                          ? BinauralProcessor::chunkSize
                          : juce::nextPowerOfTwo (juce::jmin (c.blockSize, 256));
    return juce::jlimit (ReferenceRenderer::smallestPartition(), ReferenceRenderer::largestPartition(), period);
}

juce::AudioBuffer<float> noise (int numChannels, int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.1f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

/** The renderers of one case, with their input; built once per case: the engine, and the
    reference twice, once with the full resampled responses (the job as the files define it)
    and once with exactly the samples the engine holds (without the silent end).

    The references are built before the engine and destroyed after it, so that no planning
    overlaps (the engines plan on their loader threads).
*/
struct Renderers
{
    explicit Renderers (const RenderCase& c)
        : renderCase (c),
          reference (c.layout, c.sampleRate, referencePartitionFor (c), false),
          referenceOnSameSamples (c.layout, c.sampleRate, referencePartitionFor (c), true),
          engine (c.layout, c.sampleRate, c.announcedBlockSize),
          blocksPerBatch (juce::jmax (1, (int) std::ceil (0.05 * c.sampleRate / c.blockSize))),
          input (noise (engine.numChannels(), blocksPerBatch * c.blockSize, 1)),
          work (engine.numChannels(), c.blockSize)
    {
        engine.settle (c.blockSize);
        compareOutputs();
    }

    template <typename Renderer>
    double renderBatch (Renderer& renderer)
    {
        const auto start = threadCpuSeconds();
        for (int block = 0; block < blocksPerBatch; ++block)
        {
            for (int channel = 0; channel < work.getNumChannels(); ++channel)
                work.copyFrom (channel, 0, input, channel, block * renderCase.blockSize, renderCase.blockSize);
            renderer.process (work);
        }
        return threadCpuSeconds() - start;
    }

    /** Largest difference between the engine's output and each reference's for the same
        input from silence, relative to the reference's peak; the reference's own delay for
        short blocks is compensated.
    */
    void compareOutputs()
    {
        const auto blockSize = renderCase.blockSize;
        const auto numBlocks = (int) std::ceil (0.25 * renderCase.sampleRate / blockSize);
        const auto numSamples = numBlocks * blockSize;
        const auto source = noise (engine.numChannels(), numSamples, 2);

        const auto render = [&] (auto& renderer)
        {
            juce::AudioBuffer<float> output (2, numSamples);
            juce::AudioBuffer<float> block (engine.numChannels(), blockSize);
            for (int b = 0; b < numBlocks; ++b)
            {
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    block.copyFrom (channel, 0, source, channel, b * blockSize, blockSize);
                renderer.process (block);
                for (int ear = 0; ear < 2; ++ear)
                    output.copyFrom (ear, b * blockSize, block, ear, 0, blockSize);
            }
            return output;
        };

        const auto ours = render (engine);
        const auto compare = [&] (ReferenceRenderer& renderer)
        {
            const auto theirs = render (renderer);
            const auto delay = renderer.latencyFor (blockSize);

            double peak = 0.0, difference = 0.0;
            for (int ear = 0; ear < 2; ++ear)
                for (int i = 0; i + delay < numSamples; ++i)
                {
                    peak = juce::jmax (peak, (double) std::abs (theirs.getSample (ear, i + delay)));
                    difference = juce::jmax (difference, (double) std::abs (theirs.getSample (ear, i + delay) - ours.getSample (ear, i)));
                }
            return peak > 0.0 ? difference / peak : 1.0;
        };
        mismatch = juce::jmax (compare (reference), compare (referenceOnSameSamples));
    }

    RenderCase renderCase;
    ReferenceRenderer reference, referenceOnSameSamples;
    EngineFixture engine;
    int blocksPerBatch;
    juce::AudioBuffer<float> input, work;
    double mismatch = 0.0;
};

/** One case at a time stays built: the framework calls a benchmark several times in a row. */
Renderers& renderersFor (const RenderCase& c)
{
    static std::unique_ptr<Renderers> current;
    if (current == nullptr || ! (current->renderCase == c))
    {
        if (current == nullptr)
            releaseBeforeShutdown ([] { current.reset(); });
        current.reset();
        current = std::make_unique<Renderers> (c);
    }
    return *current;
}

void renderAgainstReference (benchmark::State& state, RenderCase c)
{
    auto& renderers = renderersFor (c);
    double ours = 0.0, reference = 0.0, referenceOnSameSamples = 0.0;

    for (auto _ : state)
    {
        // Alternating batches of about 50 ms of audio: all renderers see the same machine state.
        ours += renderers.renderBatch (renderers.engine);
        reference += renderers.renderBatch (renderers.reference);
        referenceOnSameSamples += renderers.renderBatch (renderers.referenceOnSameSamples);
    }

    const auto audioSeconds = (double) state.iterations() * renderers.blocksPerBatch * c.blockSize / c.sampleRate;
    state.counters["ours_%core"] = 100.0 * ours / audioSeconds;
    state.counters["ref_%core"] = 100.0 * reference / audioSeconds;
    state.counters["ratio"] = reference > 0.0 ? ours / reference : 0.0;
    state.counters["ref_same_%core"] = 100.0 * referenceOnSameSamples / audioSeconds;
    state.counters["ratio_same"] = referenceOnSameSamples > 0.0 ? ours / referenceOnSameSamples : 0.0;
    state.counters["ref_partition"] = renderers.reference.getPartitionSize();
    state.counters["mismatch"] = renderers.mismatch;
}

const bool registered = []
{
    for (const auto& c : renderCases())
        benchmark::RegisterBenchmark (c.name().c_str(), renderAgainstReference, c)->Unit (benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace brisquel::bench
