// Memory per instance: the growth of the resident set (and of its peak) while N instances
// are created, prepared and have loaded their responses, divided by N. Freed memory is handed
// back to the system first, so that the new instances cannot hide in it.
#include "BenchmarkSupport.h"
#include "EngineFixture.h"

#include "HeadlessHost.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <string>

namespace brisquel::bench
{
namespace
{
constexpr int numInstances = 4;

/** The resident set's peak (VmHWM) in bytes. */
long peakResidentBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stol (line.substr (6)) * 1024;
    return 0;
}

/** Restarts the peak from the current resident set (Linux: "5" into clear_refs). */
void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** makeInstances (n) creates n instances and returns them as one object. One instance is
    made and dropped first: what the first one sets up once per process (the module, shared
    tables) is not per instance.
*/
template <typename MakeInstances>
void measure (benchmark::State& state, MakeInstances&& makeInstances)
{
    makeInstances (1);
    juce::Thread::sleep (500);

    for (auto _ : state)
    {
        malloc_trim (0);
        resetPeak();
        const auto before = residentBytes();

        {
            auto instances = makeInstances (numInstances);
            juce::Thread::sleep (500); // background loads finish
            const auto after = residentBytes();
            const auto peak = peakResidentBytes();

            state.counters["MB_per_instance"] = (double) (after - before) / numInstances / 1.0e6;
            state.counters["peak_MB_per_instance"] = (double) (peak - before) / numInstances / 1.0e6;
        }
        juce::Thread::sleep (100);
    }
}

void engineMemory (benchmark::State& state, SpeakerLayoutID layout)
{
    measure (state, [layout] (int n)
    {
        std::vector<std::unique_ptr<EngineFixture>> engines;
        for (int i = 0; i < n; ++i)
        {
            engines.push_back (std::make_unique<EngineFixture> (layout, 48000.0, 512));
            juce::AudioBuffer<float> block (engines.back()->numChannels(), 512);
            block.clear();
            engines.back()->process (block);
        }
        return engines;
    });
}

void pluginMemory (benchmark::State& state)
{
    host::HeadlessHost host;
    measure (state, [&host] (int n)
    {
        const juce::File bundle { juce::File (KELO_BENCHMARK_BUNDLE).getLinkedTarget() };
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        for (int i = 0; i < n; ++i)
        {
            instances.push_back (host.instantiate (bundle, 48000.0, 512));
            instances.back()->prepareToPlay (48000.0, 512);
        }
        return instances;
    });
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("Memory/Engine/Stereo/48kHz/announced:512", engineMemory, stereoLayout)->Iterations (1);
    benchmark::RegisterBenchmark ("Memory/Engine/22.2/48kHz/announced:512", engineMemory, surround222Layout)->Iterations (1);
    benchmark::RegisterBenchmark ("Memory/Plugin/48kHz/announced:512", pluginMemory)->Iterations (1);
    return true;
}();

} // namespace
} // namespace brisquel::bench
