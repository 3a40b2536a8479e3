// Loading the built bundle through the framework's VST3 hosting, as a host does when the
// plug-in is inserted: scan the module, create the instance, prepare it; then how long until
// it renders sound (its layout is built on its own message thread once it is prepared).
#include "CpuClock.h"
#include "PluginSupport.h"

#include "HeadlessHost.h"

#include <benchmark/benchmark.h>

namespace brisquel::bench
{
namespace
{
void loadAndInstantiate (benchmark::State& state)
{
    // The first instance of the process also loads the module; later ones find it loaded.
    static double firstLoad = -1.0, firstSound = -1.0;
    double untilSound = 0.0;
    auto failed = false;

    for (auto _ : state)
    {
        const auto start = wallSeconds();
        host::HeadlessHost host;
        auto instance = host.instantiate (pluginBundle(), 48000.0, 512);
        instance->prepareToPlay (48000.0, 512);
        const auto loaded = wallSeconds();
        const auto sound = secondsUntilSound (*instance, 512);

        state.SetIterationTime (loaded - start);
        failed = failed || sound < 0.0;
        untilSound += sound;
        if (firstLoad < 0.0)
        {
            firstLoad = loaded - start;
            firstSound = sound;
        }

        instance->releaseResources();
        instance.reset();
    }

    if (failed)
        state.SkipWithError ("an instance stayed silent for 10 s");

    state.counters["then_until_sound_ms"] = 1000.0 * untilSound / (double) state.iterations();
    state.counters["first_in_process_ms"] = 1000.0 * firstLoad;
    state.counters["first_until_sound_ms"] = 1000.0 * firstSound;
}
BENCHMARK (loadAndInstantiate)->Name ("Plugin/LoadAndInstantiate/48kHz/announced:512")->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);

} // namespace
} // namespace brisquel::bench
