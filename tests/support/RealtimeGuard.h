#pragma once

namespace brisquel::test
{

/** Counts heap allocations and blocking mutex locks made on the current thread while it
    lives. The test programs replace operator new/delete and pthread_mutex_lock to feed it;
    try-locks are not counted, since they never block.
*/
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    long allocations() const;
    long blockingLocks() const;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    long allocationsAtStart;
    long locksAtStart;
};

} // namespace brisquel::test
