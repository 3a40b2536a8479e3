// Generation runs in every clean build and should stay well under 20 s on
// two cores.

#include "Generator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace
{

void computeAllResponses (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (kelo::irgen::computeImpulseResponses (KELO_SOFA_FILE_PATH));
}
BENCHMARK (computeAllResponses)->Unit (benchmark::kMillisecond)->Iterations (3);

void generateAllFiles (benchmark::State& state)
{
    // A folder of this process alone: mkdtemp picks the name and creates it in one step.
    auto dir = (std::filesystem::temp_directory_path() / "kelo_irgen_bench_XXXXXX").string();
    if (::mkdtemp (dir.data()) == nullptr)
    {
        state.SkipWithError ("cannot create a temporary folder");
        return;
    }
    for (auto _ : state)
        kelo::irgen::generateImpulseResponses (KELO_SOFA_FILE_PATH, dir);
    std::filesystem::remove_all (dir);
}
BENCHMARK (generateAllFiles)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
