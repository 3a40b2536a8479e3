#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace brisquel::bench
{

/** Runs `release` after the last benchmark, while the framework is still up: objects that
    benchmarks keep between calls (engines, plug-in instances) must go before it shuts down.
*/
void releaseBeforeShutdown (std::function<void()> release);

/** Runs every function given to releaseBeforeShutdown, latest first. Called by main. */
void releaseAll();

/** How the reference renderer's partition is chosen (option --reference_partition=):
    - block (default): the delivered block, at most 256 (the chunk the engine was first
      designed with) and at least the library's 64; zero latency whenever the block allows it;
    - engine: exactly the engine's chunk (BinauralProcessor::chunkSize), collecting host
      blocks when they are shorter, which adds latency: the transform-for-transform comparison.
*/
enum class ReferencePartition
{
    block,
    engine
};

ReferencePartition referencePartitionMode();
void setReferencePartitionMode (ReferencePartition mode);

/** Resident set size of the process in bytes (from /proc/self/statm). */
long residentBytes();

/** The body of a child process started by the memory benchmarks (option
    --memory_probe=<subject>): measures and prints, returns the exit code.
*/
int runMemoryProbe (const juce::String& subject);

} // namespace brisquel::bench
