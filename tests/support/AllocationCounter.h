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
    // Blocks freed on the calling thread meanwhile: a free there may take the allocator's lock as
    // an allocation does (the last owner of something let go on the audio thread, say).
    std::size_t frees() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    std::size_t startReleases;
    bool wasCounting;
};

// False in sanitizer builds, whose runtimes own malloc; allocation tests skip themselves there.
bool allocationCountingAvailable();

// Total allocations seen on the calling thread while counting was on.
std::size_t threadAllocationCount();

// Bytes of heap in use by the whole process (every thread), as the replaced allocator sees them.
// Only meaningful where allocationCountingAvailable().
std::size_t liveHeapBytes();

// The most heap in use at any moment while a scope is alive, above what was in use when it began.
// One at a time.
class PeakHeapUsage
{
public:
    PeakHeapUsage();
    std::size_t peakBytes() const;

    PeakHeapUsage (const PeakHeapUsage&) = delete;
    PeakHeapUsage& operator= (const PeakHeapUsage&) = delete;

private:
    std::size_t startBytes;
};
} // namespace cwl::test
