// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/LargePages.h"

#include <juce_core/juce_core.h>

#include <cstdint>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace cwl
{
void preferLargePages (void* data, size_t numBytes) noexcept
{
#if JUCE_LINUX && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the buffer: the advice must not reach memory it does not own.
    constexpr uintptr_t largePage = (uintptr_t) 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<uintptr_t> (data);
    const auto first = (begin + largePage - 1) & ~(largePage - 1);
    const auto last = (begin + numBytes) & ~(largePage - 1);
    if (data != nullptr && last > first)
        madvise (reinterpret_cast<void*> (first), (size_t) (last - first), MADV_HUGEPAGE);
#else
    juce::ignoreUnused (data, numBytes);
#endif
}
} // namespace cwl
