// Memory of a process and of its instances: the growth of the resident set while the first
// instance is created, prepared and renders (what the process sets up once, such as the
// loaded module, the framework's tables and FFT plans and the plug-in's decoded editor images,
// plus one instance), then the growth (and the growth of its peak) while N more are made,
// divided by N. Each measurement runs in a fresh process (this program, started with
// --memory_probe=<subject>), so that memory freed by earlier benchmarks cannot hide the new
// instances.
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

/** Waits until the resident set stops growing (background work of a new instance, such as
    response loads and image decodes, has ended): no growth over half a second, or 10 s. */
long settledResidentBytes()
{
    auto previous = residentBytes();
    for (int wait = 0; wait < 20; ++wait)
    {
        juce::Thread::sleep (500);
        const auto now = residentBytes();
        if (now <= previous)
            return now;
        previous = now;
    }
    return previous;
}

/** makeInstances (n) creates n instances and returns them as one object. Prints
    "<bytes of the first instance> <bytes per later instance> <peak bytes per later instance>".
*/
template <typename MakeInstances>
int probe (MakeInstances&& makeInstances)
{
    malloc_trim (0);
    const auto start = residentBytes();
    const auto first = makeInstances (1);
    const auto afterFirst = settledResidentBytes();

    malloc_trim (0);
    resetPeak();
    const auto before = residentBytes();
    auto instances = makeInstances (numInstances);
    const auto after = settledResidentBytes();
    const auto peak = peakResidentBytes();

    std::printf ("%ld %ld %ld\n", afterFirst - start, (after - before) / numInstances, (peak - before) / numInstances);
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
        if (child.getExitCode() != 0 || output.size() != 3)
        {
            state.SkipWithError ("the probe process failed");
            return;
        }

        const auto firstInstance = output[0].getLargeIntValue() / 1.0e6;
        const auto perInstance = output[1].getLargeIntValue() / 1.0e6;
        state.counters["MB_first_instance"] = firstInstance;
        state.counters["MB_once_per_process"] = firstInstance - perInstance;
        state.counters["MB_per_instance"] = perInstance;
        state.counters["peak_MB_per_instance"] = output[2].getLargeIntValue() / 1.0e6;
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
