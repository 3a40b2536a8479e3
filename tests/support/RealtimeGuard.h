#pragma once

namespace brisquel::test
{

/** Counts heap allocations (and the bytes they ask for) and blocking mutex locks made on the
    current thread while it lives. The test programs replace every operator new, every allocation function of the C
    library (malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc, valloc, pvalloc)
    and pthread_mutex_lock to feed it, and export them so that a loaded bundle uses them too.
    Under AddressSanitizer and ThreadSanitizer the C allocator is the sanitizer's: only
    operator new is counted there. Try-locks are not counted, since they never block.
*/
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    long allocations() const;
    long long bytesAllocated() const;
    long blockingLocks() const;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    long allocationsAtStart;
    long long bytesAtStart;
    long locksAtStart;
};

} // namespace brisquel::test
