#pragma once

#include <functional>

namespace brisquel::bench
{

/** Runs `release` after the last benchmark, while the framework is still up: objects that
    benchmarks keep between calls (engines, plug-in instances) must go before it shuts down.
*/
void releaseBeforeShutdown (std::function<void()> release);

/** Runs every function given to releaseBeforeShutdown, latest first. Called by main. */
void releaseAll();

/** Resident set size of the process in bytes (from /proc/self/statm). */
long residentBytes();

} // namespace brisquel::bench
