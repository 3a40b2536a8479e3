/*
 * Counts heap allocations and blocking mutex locks made by one thread while a RealtimeGuard lives
 * on it. Global operator new and delete are replaced, and outside sanitizer builds so are the C
 * library's allocation functions. pthread_mutex_lock is interposed in every build. Each
 * replacement bumps thread-local counters and forwards to the real function, but counting happens
 * only while watchDepth is above zero. Each guard raises watchDepth for its lifetime, takes a
 * snapshot of the counters when made and reports the growth since then.
 */
#include "support/RealtimeGuard.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
// Per thread, so a guard sees only its own thread; a depth rather than a flag lets guards nest.
thread_local int watchDepth = 0;
thread_local long allocationCount = 0;
thread_local long long allocatedBytes = 0;
thread_local long lockCount = 0;

// Every call counts as one allocation whatever its size, zero included.
void countAllocation (std::size_t bytes)
{
    if (watchDepth > 0)
    {
        ++allocationCount;
        allocatedBytes += (long long) bytes;
    }
}

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 constexpr bool cAllocatorIsCounted = false;   // the sanitizers own the C allocator
#else
 constexpr bool cAllocatorIsCounted = true;
#endif

// Operator new forwards to the C allocator, which counts by itself when it is ours.
void* allocate (std::size_t size)
{
    // Counts here only under a sanitizer: in other builds std::malloc below is the counting
    // malloc, so counting here as well would count each call twice.
    if (! cAllocatorIsCounted)
        countAllocation (size);

    // A zero-byte request still gets a distinct pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! cAllocatorIsCounted)
        countAllocation (size);

    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment, so 10 bytes at alignment 16
    // become 16; the count keeps the 10 asked for.
    if (auto* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if ! (defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__))
// Every allocation function of the C library, counted and forwarded to glibc's own. The test
// programs export them (cmake/Tests.cmake), so code in a loaded bundle binds to them too:
// FFTW, for one, allocates with memalign.
extern "C"
{
// glibc's own entry points, so the replacements below can forward without calling themselves.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);

void* malloc (std::size_t size)
{
    countAllocation (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countAllocation (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    // Counted as an allocation of the new size, whether the call grows, shrinks or moves the
    // block.
    countAllocation (size);
    return __libc_realloc (p, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countAllocation (size);
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countAllocation (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    // Counted before the checks, so a rejected call counts too.
    countAllocation (size);

    const auto isPowerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;
    // The alignment must be a power of two and a multiple of the pointer size: on a 64-bit build
    // 16 passes, while 4 and 24 fail.
    if (! isPowerOfTwo || alignment % sizeof (void*) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);
    // On failure *result is left untouched.
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* valloc (std::size_t size)
{
    countAllocation (size);
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    countAllocation (size);
    return __libc_pvalloc (size);
}
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return allocateAligned (size, alignment); } catch (...) { return nullptr; }
}
// Every form of new takes its memory from malloc or aligned_alloc, so free releases it whatever
// its size or alignment.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

// Interposes the C library's blocking lock to count it on watched threads.
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    // Looked up once, on the first call, as the next definition after this one.
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    // Every call counts, contended or not.
    if (watchDepth > 0)
        ++lockCount;
    return realLock (mutex);
}

namespace brisquel::test
{

// The snapshots are taken before the depth rises, so the guard's own construction is not counted.
RealtimeGuard::RealtimeGuard()
    : allocationsAtStart (allocationCount), bytesAtStart (allocatedBytes), locksAtStart (lockCount)
{
    ++watchDepth;
}

RealtimeGuard::~RealtimeGuard()
{
    // From here on, allocations on this thread count only for guards still alive.
    --watchDepth;
}

// These read the calling thread's counters, so they mean something only on the thread that made
// the guard.
long RealtimeGuard::allocations() const { return allocationCount - allocationsAtStart; }
long long RealtimeGuard::bytesAllocated() const { return allocatedBytes - bytesAtStart; }
long RealtimeGuard::blockingLocks() const { return lockCount - locksAtStart; }

} // namespace brisquel::test
