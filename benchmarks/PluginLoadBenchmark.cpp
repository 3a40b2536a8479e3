// Loading and instantiating the built bundle through the framework's VST3 hosting, as a host
// does when the plug-in is inserted: scan the module, create the instance, prepare it.
#include "CpuClock.h"

#include "HeadlessHost.h"

#include <benchmark/benchmark.h>

namespace brisquel::bench
{
namespace
{
const juce::File& bundle()
{
    static const juce::File file { juce::File (KELO_BENCHMARK_BUNDLE).getLinkedTarget() };
    return file;
}

void loadAndInstantiate (benchmark::State& state)
{
    // The first instance of the process also loads the module; later ones find it loaded.
    static double firstSeconds = -1.0;

    for (auto _ : state)
    {
        const auto start = wallSeconds();
        host::HeadlessHost host;
        auto instance = host.instantiate (bundle(), 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        const auto end = wallSeconds();

        state.SetIterationTime (end - start);
        if (firstSeconds < 0.0)
            firstSeconds = end - start;

        instance->releaseResources();
        instance.reset();
    }

    state.counters["first_in_process_ms"] = 1000.0 * firstSeconds;
}
BENCHMARK (loadAndInstantiate)->Name ("Plugin/LoadAndInstantiate/48kHz/announced:512")->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

} // namespace
} // namespace brisquel::bench
