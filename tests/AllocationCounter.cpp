#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#endif

// Every heap allocation of the process goes through the C allocator, JUCE's HeapBlock as well as
// operator new. The test program puts itself in front of it to count the calls made while a
// counter is alive on the calling thread, and hands the work on to the C library: on Linux by
// defining the allocation functions itself (glibc's own stay reachable under their __libc_
// names), on Windows through the linker, which sends every call of the program to the __wrap_
// functions here and their __real_ names to the C runtime (--wrap, tests/CMakeLists.txt).

namespace
{
#if defined(_WIN32)
// MinGW keeps thread_local variables in memory it takes from malloc at their first use on a
// thread, which would call back into the counter before the variable exists: the counts live
// in two of Windows' own thread slots instead, made before main() runs.
DWORD depthSlot = TLS_OUT_OF_INDEXES, countSlot = TLS_OUT_OF_INDEXES;
const bool slotsMade = (depthSlot = TlsAlloc(), countSlot = TlsAlloc(), true);

std::uintptr_t slotValue (DWORD slot) { return (std::uintptr_t) TlsGetValue (slot); }
void setSlotValue (DWORD slot, std::uintptr_t value) { TlsSetValue (slot, (void*) value); }

int countingDepth() { return (int) slotValue (depthSlot); }
void changeCountingDepth (int change) { setSlotValue (depthSlot, (std::uintptr_t) (countingDepth() + change)); }
std::size_t allocationsWhileCounting() { return (std::size_t) slotValue (countSlot); }

[[maybe_unused]] void countAllocation()
{
    // An allocation must leave the error code of the last system call as it found it.
    const auto lastError = GetLastError();
    if (slotsMade && countingDepth() > 0)
        setSlotValue (countSlot, allocationsWhileCounting() + 1);
    SetLastError (lastError);
}
#else
thread_local int depth = 0;
thread_local std::size_t allocations = 0;

// Read and written as volatile: the compiler takes malloc for a library function that touches
// none of the program's own data, and with link-time optimisation would carry a count read
// before an allocation over to after it, which would then be seen by nobody.
int countingDepth() { return *static_cast<volatile int*> (&depth); }
void changeCountingDepth (int change) { *static_cast<volatile int*> (&depth) = countingDepth() + change; }
std::size_t allocationsWhileCounting() { return *static_cast<volatile std::size_t*> (&allocations); }

[[maybe_unused]] void countAllocation()
{
    if (countingDepth() > 0)
        *static_cast<volatile std::size_t*> (&allocations) = allocationsWhileCounting() + 1;
}
#endif
} // namespace

#if ! VORN_SANITIZED

static void noteAllocation() noexcept { countAllocation(); }

#if defined(_WIN32)

extern "C"
{
    void* __real_malloc (std::size_t);
    void* __real_calloc (std::size_t, std::size_t);
    void* __real_realloc (void*, std::size_t);
    void* __real__aligned_malloc (std::size_t, std::size_t);

    void* __wrap_malloc (std::size_t size)
    {
        noteAllocation();
        return __real_malloc (size);
    }

    void* __wrap_calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __real_calloc (count, size);
    }

    void* __wrap_realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __real_realloc (pointer, size);
    }

    void* __wrap__aligned_malloc (std::size_t size, std::size_t alignment)
    {
        noteAllocation();
        return __real__aligned_malloc (size, alignment);
    }
}

#else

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

ScopedAllocationCounter::ScopedAllocationCounter() : startCount (allocationsWhileCounting()) { changeCountingDepth (1); }
ScopedAllocationCounter::~ScopedAllocationCounter() { changeCountingDepth (-1); }
std::size_t ScopedAllocationCounter::count() const { return allocationsWhileCounting() - startCount; }
} // namespace vorn::test
