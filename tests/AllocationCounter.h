#pragma once

#include <cstddef>

namespace vorn::test
{
/** Counts heap allocations made on the calling thread while it lives. The test executable
    replaces the global allocation functions to make this possible. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t count() const;

private:
    std::size_t startCount;
};

/** False in sanitizer builds, whose runtimes own the allocator: there the counter sees
    nothing, and the tests that rely on it skip themselves. */
bool allocationCountingAvailable();
} // namespace vorn::test
