// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <unistd.h>

// glibc's internal allocator entry points, so the replacements below can reach the real allocator
// without calling themselves.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// Per thread, so a counter sees only its own thread's allocations; AllocationCounter turns
// counting on and off.
thread_local bool countingOn = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;

// Process-wide, since a block may be freed on a different thread from the one that allocated it.
std::atomic<std::size_t> liveBytes { 0 };
std::atomic<std::size_t> peakLiveBytes { 0 };

inline void noteAllocation() noexcept
{
    if (countingOn)
        ++allocations;
}

// Sizes come from the allocator itself, so a block freed on another thread is subtracted exactly.
inline void* noteBlock (void* p) noexcept
{
    if (p != nullptr)
    {
        // fetch_add returns the old total, so the size is added again: 1000 live plus a 48-byte
        // block gives now = 1048.
        const auto now = liveBytes.fetch_add (malloc_usable_size (p), std::memory_order_relaxed) + malloc_usable_size (p);
        auto peak = peakLiveBytes.load (std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads peak; the loop ends once now is stored or
        // another thread has raised the peak past it, and retries on spurious failure.
        while (now > peak && ! peakLiveBytes.compare_exchange_weak (peak, now, std::memory_order_relaxed))
        {
        }
    }
    return p;
}

inline void releaseBlock (void* p) noexcept
{
    if (p != nullptr)
    {
        if (countingOn)
            ++releases;
        // The usable size must be read before __libc_free, after which the block cannot be
        // queried.
        liveBytes.fetch_sub (malloc_usable_size (p), std::memory_order_relaxed);
        __libc_free (p);
    }
}

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
void* allocate (std::size_t size)
{
    noteAllocation();
    // A zero-byte request becomes one byte so operator new still returns a distinct non-null
    // pointer; failure throws, as the throwing forms must.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return noteBlock (p);
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::size_t alignment)
{
    noteAllocation();
    if (auto* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return noteBlock (p);
    throw std::bad_alloc();
}
#endif
} // namespace

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return noteBlock (__libc_malloc (size));
}
void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return noteBlock (__libc_calloc (n, size));
}
void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    // Read before realloc, which may move or free p.
    const auto before = p != nullptr ? malloc_usable_size (p) : 0;
    auto* q = __libc_realloc (p, size);
    if (q == nullptr && size != 0)
        return nullptr; // failed: the old block is still there
    // The old size is subtracted and the new one added: growing a 24-byte block to 40 nets +16.
    liveBytes.fetch_sub (before, std::memory_order_relaxed);
    return noteBlock (q);
}
void free (void* p) { releaseBlock (p); }
// Aligned blocks too: libraries that ask for them (the pitch renderer's, say) free them with
// free(), which is counted, so their allocation must be counted as well.
void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return noteBlock (__libc_memalign (alignment, size));
}
// Routed through memalign so the block is counted once.
void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }
int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    // alignment & (alignment − 1) is zero only for powers of two: 64 & 63 = 0 passes, 48 & 47 = 32
    // fails.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    // The nested memalign does the counting; *out is left untouched on failure.
    auto* p = memalign (alignment, size == 0 ? 1 : size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc (std::size_t size) { return memalign ((std::size_t) sysconf (_SC_PAGESIZE), size); }
void* pvalloc (std::size_t size)
{
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes becomes 8192.
    return memalign (page, (size + page - 1) / page * page);
}
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms return null instead of throwing when the allocator fails.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return noteBlock (__libc_malloc (size == 0 ? 1 : size));
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return noteBlock (__libc_malloc (size == 0 ? 1 : size));
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, (std::size_t) a); }
// Every delete form ignores size and alignment, since free works from the pointer alone.
void operator delete (void* p) noexcept { releaseBlock (p); }
void operator delete[] (void* p) noexcept { releaseBlock (p); }
void operator delete (void* p, std::size_t) noexcept { releaseBlock (p); }
void operator delete[] (void* p, std::size_t) noexcept { releaseBlock (p); }
void operator delete (void* p, std::align_val_t) noexcept { releaseBlock (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { releaseBlock (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { releaseBlock (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { releaseBlock (p); }
#endif

namespace cwl::test
{
// Starting totals and the previous flag are saved so that counts are differences and nested
// counters leave the outer one running.
AllocationCounter::AllocationCounter() : startCount (allocations), startReleases (releases), wasCounting (countingOn)
{
    countingOn = true;
}

// Restores the earlier flag rather than false, so an enclosing counter keeps counting.
AllocationCounter::~AllocationCounter() { countingOn = wasCounting; }

std::size_t AllocationCounter::count() const { return allocations - startCount; }

std::size_t AllocationCounter::frees() const { return releases - startReleases; }

std::size_t threadAllocationCount() { return allocations; }

std::size_t liveHeapBytes() { return liveBytes.load(); }

PeakHeapUsage::PeakHeapUsage() : startBytes (liveBytes.load())
{
    // Overwrites the shared peak with the current live bytes, which is why only one may be alive
    // at a time.
    peakLiveBytes.store (startBytes);
}

std::size_t PeakHeapUsage::peakBytes() const
{
    const auto peak = peakLiveBytes.load();
    // Clamped at zero so the unsigned subtraction cannot wrap if the peak falls below the start.
    return peak > startBytes ? peak - startBytes : 0;
}

bool allocationCountingAvailable()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}
} // namespace cwl::test
