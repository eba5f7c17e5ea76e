#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>

// Every heap allocation of the process goes through the C allocator, JUCE's HeapBlock as well as
// operator new. The executable interposes it to count the calls made while a counter is alive on
// the calling thread, and hands the work to glibc's own functions.

namespace
{
    thread_local int countingDepth = 0;
    thread_local std::size_t allocationsWhileCounting = 0;
} // namespace

#if ! VORN_SANITIZED

static void noteAllocation() noexcept
{
    if (countingDepth > 0)
        ++allocationsWhileCounting;
}

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

extern "C"
{
    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
}

#endif

namespace vorn::test
{
    bool allocationCountingAvailable()
    {
       #if VORN_SANITIZED
        return false;
       #else
        return true;
       #endif
    }

    ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocationsWhileCounting) { ++countingDepth; }
    ScopedAllocationCounter::~ScopedAllocationCounter() { --countingDepth; }
    std::size_t ScopedAllocationCounter::count() const { return allocationsWhileCounting - startCount; }
} // namespace vorn::test
