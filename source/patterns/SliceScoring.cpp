// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/SliceScoring.h"

#include <array>
#include <cstdlib>

namespace cwl
{
namespace
{
    constexpr std::array<int, 8> pitchIntervals { -12, -7, -5, -3, 3, 5, 7, 12 };

    double weightOf (const SliceScore& score, const Slice& slice)
    {
        const double w = score (slice);
        // Written so that a NaN score also falls back to the floor weight.
        return w > 0.0001 ? w : 0.0001;
    }
} // namespace

double sliceSeconds (const Slice& slice, double sampleRate) noexcept
{
    // Wrapping difference: a corrupt slice must not be undefined behaviour.
    const auto length = static_cast<int32_t> (static_cast<uint32_t> (slice.end) - static_cast<uint32_t> (slice.start));
    return static_cast<double> (length) / sampleRate;
}

double balancedScore (const Slice& slice, double sampleRate) noexcept
{
    const double d = sliceSeconds (slice, sampleRate);
    if (d < 0.06)
        return 0.2;
    if (d < 0.12)
        return 0.6;
    if (d <= 1.5)
        return 1.0;
    return 0.5;
}

double shortScore (const Slice& slice, double sampleRate) noexcept
{
    const double d = sliceSeconds (slice, sampleRate);
    if (d < 0.3)
        return 1.0;
    if (d < 0.6)
        return 0.5;
    return 0.2;
}

double longScore (const Slice& slice, double sampleRate) noexcept
{
    const double d = sliceSeconds (slice, sampleRate);
    if (d >= 0.4)
        return 1.0;
    if (d >= 0.2)
        return 0.45;
    return 0.12;
}

Slice pickWeightedSlice (PatternRandom& random, const std::vector<Slice>& sortedSlices, const SliceScore& score)
{
    jassert (! sortedSlices.empty());
    if (sortedSlices.empty())
        return {};

    // The weights are computed twice rather than stored: the scores are cheap and pure, and this
    // keeps the pick free of allocations.
    double total = 0.0;
    for (const auto& slice : sortedSlices)
        total += weightOf (score, slice);

    double r = random.next() * total;
    for (const auto& slice : sortedSlices)
    {
        r -= weightOf (score, slice);
        if (r <= 0.0)
            return slice;
    }
    return sortedSlices.back();
}

int pickPitchJump (PatternRandom& random, double probability, int maxInterval)
{
    if (random.next() >= probability)
        return 0;

    std::array<int, pitchIntervals.size()> candidates {};
    int count = 0;
    for (const int interval : pitchIntervals)
        if (std::abs (interval) <= maxInterval)
            candidates[(size_t) count++] = interval;

    const int chosen = random.index (count);
    return count > 0 ? candidates[(size_t) chosen] : 0;
}
} // namespace cwl
