// What a layout change costs on the message thread: building and preparing the main
// processor of the new layout and destroying the old one. Also how long the responses then
// take to load in the background until every engine renders with its own response.
#include "CpuClock.h"
#include "EngineFixture.h"

#include "engine/BinauralProcessor.h"

#include <benchmark/benchmark.h>

namespace brisquel::bench
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

const char* nameOf (SpeakerLayoutID layout)
{
    return layout == stereoLayout ? "Stereo" : "22.2";
}

/** Calls process on every engine (which installs a response that finished loading) until all
    of them hold their response rather than the one-sample placeholder they start with.
    Returns false on time-out.
*/
bool waitUntilLoaded (std::vector<std::unique_ptr<juce::dsp::Convolution>>& engines, double timeoutSeconds)
{
    juce::AudioBuffer<float> in (1, 16), out (1, 16);
    in.clear();
    const float* const input[] { in.getReadPointer (0) };
    float* const output[] { out.getWritePointer (0) };
    const juce::dsp::AudioBlock<const float> inputBlock (input, 1, 16);
    juce::dsp::AudioBlock<float> outputBlock (output, 1, 16);

    const auto deadline = wallSeconds() + timeoutSeconds;
    while (wallSeconds() < deadline)
    {
        auto loaded = true;
        for (auto& engine : engines)
        {
            engine->process (juce::dsp::ProcessContextNonReplacing<float> (inputBlock, outputBlock));
            loaded = loaded && engine->getCurrentIRSize() > 1;
        }
        if (loaded)
            return true;
        juce::Thread::sleep (1);
    }
    return false;
}

void layoutChange (benchmark::State& state, SpeakerLayoutID layout)
{
    ParameterParent parent;
    ApvtsManager parameters { parent, parent };
    SpeakerActivityManager speakers;
    parent.setRateAndBufferSizeDetails (sampleRate, blockSize);

    auto current = EngineFixture::createPrepared (parent, speakers, layout, sampleRate, blockSize);
    double buildSeconds = 0.0, destroySeconds = 0.0;

    for (auto _ : state)
    {
        // The old processor has finished loading, as it would have in use.
        juce::Thread::sleep (400);

        const auto start = wallSeconds();
        auto next = EngineFixture::createPrepared (parent, speakers, layout, sampleRate, blockSize);
        const auto built = wallSeconds();
        current = std::move (next);
        const auto end = wallSeconds();

        state.SetIterationTime (end - start);
        buildSeconds += built - start;
        destroySeconds += end - built;
    }

    current.reset();
    const auto n = (double) state.iterations();
    state.counters["build_prepare_ms"] = 1000.0 * buildSeconds / n;
    state.counters["destroy_old_ms"] = 1000.0 * destroySeconds / n;
}

void responsesLoaded (benchmark::State& state, SpeakerLayoutID layout)
{
    auto failed = false;
    double createSeconds = 0.0, destroySeconds = 0.0;

    // The first engines of a process also pay one-time set-up (FFTW's planner and twiddle
    // tables, the file formats); that is not per change.
    {
        juce::dsp::ConvolutionMessageQueue loaderQueue;
        createConvolvers (layout, sampleRate, BinauralProcessor::chunkSize, &loaderQueue);
    }

    for (auto _ : state)
    {
        // As the binaural processor does it: one loader thread for all engines, outliving them.
        juce::dsp::ConvolutionMessageQueue loaderQueue;
        const auto start = wallSeconds();
        auto engines = createConvolvers (layout, sampleRate, BinauralProcessor::chunkSize, &loaderQueue);
        const auto created = wallSeconds();
        failed = failed || ! waitUntilLoaded (engines, 10.0);
        const auto loaded = wallSeconds();
        engines.clear();
        const auto destroyed = wallSeconds();

        state.SetIterationTime (loaded - start);
        createSeconds += created - start;
        destroySeconds += destroyed - loaded;
    }

    if (failed)
        state.SkipWithError ("the responses did not load within 10 s");

    const auto n = (double) state.iterations();
    state.counters["create_ms"] = 1000.0 * createSeconds / n;
    state.counters["destroy_ms"] = 1000.0 * destroySeconds / n;
}

const bool registered = []
{
    for (auto layout : { stereoLayout, surround222Layout })
    {
        benchmark::RegisterBenchmark ((std::string ("LayoutChange/") + nameOf (layout) + "/48kHz/announced:512").c_str(), layoutChange, layout)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond)
            ->Iterations (5);
        benchmark::RegisterBenchmark ((std::string ("ResponsesLoaded/") + nameOf (layout) + "/48kHz/announced:512").c_str(), responsesLoaded, layout)
            ->UseManualTime()
            ->Unit (benchmark::kMillisecond)
            ->Iterations (5);
    }
    return true;
}();

} // namespace
} // namespace brisquel::bench
