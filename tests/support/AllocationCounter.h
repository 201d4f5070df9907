// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace cwl::test
{
// Counts heap allocations made on the calling thread while a scope is alive. The test binary
// replaces the global operator new family and malloc/calloc/realloc, so anything the code under
// test allocates (containers, strings, framework objects) is seen.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    bool wasCounting;
};

// False in sanitizer builds, whose runtimes own malloc; allocation tests skip themselves there.
bool allocationCountingAvailable();

// Total allocations seen on the calling thread while counting was on.
std::size_t threadAllocationCount();
} // namespace cwl::test
