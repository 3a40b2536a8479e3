// The benchmark program: runs the benchmarks inside one framework session (the engine
// prepares its processing graph on the message thread, which is this thread), then prints
// the rendering comparison as a table.
#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace brisquel::bench
{
namespace
{
// The list is a function-local static, so it is built on the first call from whichever file
// registers first, and it is still alive when main calls releaseAll.
std::vector<std::function<void()>>& releaseList()
{
    static std::vector<std::function<void()>> list;
    return list;
}

/** The console output, plus the rendering counters kept for the closing table. With
    repetitions the median is kept, otherwise the single run.
*/
class ComparisonReporter : public benchmark::ConsoleReporter
{
public:
    // Colour codes are used only when stdout is a terminal; output redirected to a file gets the
    // plain tabular format.
    ComparisonReporter()
        : ConsoleReporter (isatty (STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    // Prints as the console reporter does, then keeps a table row only for runs that report a
    // "ratio" counter. Failed runs and runs without that counter, such as those with only %core,
    // are skipped.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            if (run.error_occurred || run.counters.count ("ratio") == 0)
                continue;

            // Mean, standard deviation and other aggregates are dropped; only the median aggregate
            // or a plain run can write a row.
            const auto isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && ! isMedian)
                continue;

            auto name = run.run_name.str();
            // Plain runs overwrite the row until a median for that name has been stored, and after
            // that only medians write. Example: with three repetitions, runs 1 to 3 each overwrite
            // the row, then the median replaces it and sets the flag.
            if (isMedian || medians.count (name) == 0)
            {
                if (isMedian)
                    medians[name] = true;
                // A name is appended once, at its first sighting, so the table keeps the order in
                // which the benchmarks ran.
                if (rows.count (name) == 0)
                    order.push_back (name);
                // Any run with "ratio" must also carry the other four counters: counters.at throws
                // std::out_of_range otherwise.
                rows[name] = { run.counters.at ("ours_%core").value,
                               run.counters.at ("ref_%core").value,
                               run.counters.at ("ratio").value,
                               run.counters.at ("ref_same_%core").value,
                               run.counters.at ("ratio_same").value };
            }
        }
    }

    void printTable() const
    {
        // When no comparison benchmark ran, for example because a filter excluded them, nothing is
        // printed.
        if (order.empty())
            return;

        std::printf ("\n| case | ours | zita, full responses | ratio | zita, same samples | ratio |\n"
                     "|---|---:|---:|---:|---:|---:|\n");
        for (const auto& name : order)
        {
            const auto& row = rows.at (name);
            std::printf ("| %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", name.c_str(), row.ours, row.reference, row.ratio,
                         row.referenceOnSameSamples, row.ratioOnSameSamples);
        }
        std::printf ("(CPU time in %% of one core, per second of audio)\n");
        std::fflush (stdout);
    }

private:
    struct Row
    {
        double ours, reference, ratio, referenceOnSameSamples, ratioOnSameSamples;
    };

    std::vector<std::string> order;
    std::map<std::string, Row> rows;
    std::map<std::string, bool> medians;
};
} // namespace

namespace
{
// Defaults to block; main changes it only while parsing arguments, before any benchmark runs.
ReferencePartition partitionMode = ReferencePartition::block;
} // namespace

ReferencePartition referencePartitionMode() { return partitionMode; }
void setReferencePartitionMode (ReferencePartition mode) { partitionMode = mode; }

void releaseBeforeShutdown (std::function<void()> release)
{
    releaseList().push_back (std::move (release));
}

void releaseAll()
{
    auto& list = releaseList();
    // Each function is moved out and popped before it is called, so one that registers another
    // release leaves no dangling element, and the new one still runs in this loop.
    while (! list.empty())
    {
        auto release = std::move (list.back());
        list.pop_back();
        release();
    }
}

long residentBytes()
{
    long pages = 0, resident = 0;
    // The second field of statm is the resident set in pages. An unreadable file or a failed parse
    // yields 0 bytes.
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * sysconf (_SC_PAGESIZE);
}

} // namespace brisquel::bench

int main (int argc, char** argv)
{
    // Every benchmark, the probe child and releaseAll run while this initialiser is alive; it is
    // destroyed only when main returns.
    juce::ScopedJuceInitialiser_GUI framework;

    // Child-process mode for the memory benchmarks: it bypasses the benchmark library and returns
    // the probe's exit code.
    if (argc == 2 && juce::String (argv[1]).startsWith ("--memory_probe="))
        return brisquel::bench::runMemoryProbe (juce::String (argv[1]).fromFirstOccurrenceOf ("=", false, false));

    // The closing table goes with the console format; other formats are left as they are.
    bool consoleFormat = true;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        // Any format other than console switches the table off, for example
        // --benchmark_format=json.
        if (argument.startsWith ("--benchmark_format=") && ! argument.endsWith ("=console"))
            consoleFormat = false;

        // This option is consumed here and left out of the forwarded list, because the benchmark
        // library would otherwise report it as unrecognised.
        if (argument.startsWith ("--reference_partition="))
        {
            const auto value = argument.fromFirstOccurrenceOf ("=", false, false);
            if (value != "block" && value != "engine")
            {
                std::fprintf (stderr, "--reference_partition: block or engine\n");
                return 1;
            }
            brisquel::bench::setReferencePartitionMode (value == "engine" ? brisquel::bench::ReferencePartition::engine
                                                                          : brisquel::bench::ReferencePartition::block);
            continue;
        }
        arguments.push_back (argv[i]);
    }
    // argc excludes the terminator, and the list stays null-terminated like the original argv.
    // Initialize may compact it in place.
    argc = (int) arguments.size();
    arguments.push_back (nullptr);
    argv = arguments.data();

    benchmark::Initialize (&argc, argv);
    // Anything left after the program name was not understood by the library, and the program
    // exits with 1.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (consoleFormat)
    {
        brisquel::bench::ComparisonReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        reporter.printTable();
    }
    else
    {
        benchmark::RunSpecifiedBenchmarks();
    }

    // Released here so that objects kept between benchmarks are destroyed before Shutdown and
    // before the framework is torn down.
    brisquel::bench::releaseAll();
    benchmark::Shutdown();
    return 0;
}
