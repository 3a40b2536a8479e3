#pragma once

#include <ctime>

namespace brisquel::bench
{

/** CPU time consumed by the calling thread, in seconds. */
inline double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** CPU time consumed by all threads of the process, in seconds. */
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Wall-clock time in seconds from an arbitrary origin. */
inline double wallSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

} // namespace brisquel::bench
