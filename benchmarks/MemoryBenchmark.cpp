// Memory per instance: the growth of the resident set (and of its peak) while N instances
// are created, prepared and have loaded their responses, divided by N. Each measurement runs
// in a fresh process (this program, started with --memory_probe=<subject>), so that memory
// freed by earlier benchmarks cannot hide the new instances; one instance is made and
// dropped first, since what it sets up once per process (module, tables, FFT plans) is not
// per instance.
#include "BenchmarkSupport.h"
#include "EngineFixture.h"
#include "PluginSupport.h"

#include "HeadlessHost.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

/** makeInstances (n) creates n instances and returns them as one object. Prints
    "<bytes per instance> <peak bytes per instance>".
*/
template <typename MakeInstances>
int probe (MakeInstances&& makeInstances)
{
    makeInstances (1);
    juce::Thread::sleep (500);

    malloc_trim (0);
    resetPeak();
    const auto before = residentBytes();

    auto instances = makeInstances (numInstances);
    juce::Thread::sleep (500); // background loads finish, switch-over fades end
    const auto after = residentBytes();
    const auto peak = peakResidentBytes();

    std::printf ("%ld %ld\n", (after - before) / numInstances, (peak - before) / numInstances);
    return 0;
}

std::unique_ptr<std::vector<std::unique_ptr<EngineFixture>>> makeEngines (SpeakerLayoutID layout, int n)
{
    auto engines = std::make_unique<std::vector<std::unique_ptr<EngineFixture>>>();
    for (int i = 0; i < n; ++i)
    {
        engines->push_back (std::make_unique<EngineFixture> (layout, 48000.0, 512));
        juce::AudioBuffer<float> block (engines->back()->numChannels(), 512);
        block.clear();
        engines->back()->process (block);
    }
    return engines;
}

void measureInChildProcess (benchmark::State& state, const char* subject)
{
    for (auto _ : state)
    {
        juce::ChildProcess child;
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! child.start (juce::StringArray { executable, juce::String ("--memory_probe=") + subject }))
        {
            state.SkipWithError ("cannot start the probe process");
            return;
        }

        // The figures are the last line; the framework may have written before.
        const auto lines = juce::StringArray::fromLines (child.readAllProcessOutput().trim());
        const auto output = juce::StringArray::fromTokens (lines[lines.size() - 1], " ", {});
        if (child.getExitCode() != 0 || output.size() != 2)
        {
            state.SkipWithError ("the probe process failed");
            return;
        }

        state.counters["MB_per_instance"] = output[0].getLargeIntValue() / 1.0e6;
        state.counters["peak_MB_per_instance"] = output[1].getLargeIntValue() / 1.0e6;
    }
}

const bool registered = []
{
    benchmark::RegisterBenchmark ("Memory/Engine/Stereo/48kHz/announced:512", measureInChildProcess, "engine-stereo")->Iterations (1);
    benchmark::RegisterBenchmark ("Memory/Engine/22.2/48kHz/announced:512", measureInChildProcess, "engine-22.2")->Iterations (1);
    benchmark::RegisterBenchmark ("Memory/Plugin/48kHz/announced:512", measureInChildProcess, "plugin")->Iterations (1);
    return true;
}();

} // namespace

int runMemoryProbe (const juce::String& subject)
{
    if (subject == "engine-stereo")
        return probe ([] (int n) { return makeEngines (stereoLayout, n); });

    if (subject == "engine-22.2")
        return probe ([] (int n) { return makeEngines (surround222Layout, n); });

    if (subject == "plugin")
    {
        host::HeadlessHost host;
        return probe ([&host] (int n)
        {
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
            for (int i = 0; i < n; ++i)
            {
                instances.push_back (host.instantiate (pluginBundle(), 48000.0, 512));
                instances.back()->prepareToPlay (48000.0, 512);
            }
            // Built and rendering: the layout is built on the plug-in's own message thread.
            for (auto& instance : instances)
                secondsUntilSound (*instance, 512);
            return instances;
        });
    }

    std::fprintf (stderr, "--memory_probe: engine-stereo, engine-22.2 or plugin\n");
    return 1;
}

} // namespace brisquel::bench
