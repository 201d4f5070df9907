// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <algorithm>
#include <vector>

namespace cwl::test
{
inline constexpr double fixtureRate = 48000.0;

inline int32_t samplesFor (double seconds) { return static_cast<int32_t> (seconds * fixtureRate); }

// Slices as the slicers leave them, but handed over out of order: gaps between slices, ids that
// are neither contiguous nor in start order, and durations across every scoring band
// (30 ms .. 2 s).
inline std::vector<Slice> unsortedSlices (int count)
{
    static constexpr double lengths[] = { 0.03, 0.08, 0.25, 0.5, 2.0, 0.1, 0.45, 0.7 };
    std::vector<Slice> slices;
    int32_t position = 0;
    for (int i = 0; i < count; ++i)
    {
        const int32_t length = samplesFor (lengths[i % 8]);
        slices.push_back ({ 3 + 7 * ((i * 7) % count), position, position + length });
        position += length + samplesFor (0.02 * (i % 3));
    }
    std::reverse (slices.begin(), slices.end());
    if (count > 2)
        std::swap (slices.front(), slices[(size_t) count / 2]);
    return slices;
}

inline std::vector<Slice> sortedByStart (std::vector<Slice> slices)
{
    std::stable_sort (slices.begin(), slices.end(), [] (const Slice& a, const Slice& b) { return a.start < b.start; });
    return slices;
}

inline bool namesSliceIn (const std::vector<Slice>& slices, int32_t id)
{
    return std::any_of (slices.begin(), slices.end(), [id] (const Slice& s) { return s.id == id; });
}

inline int setStepCount (const Pattern& pattern)
{
    return static_cast<int> (std::count_if (pattern.begin(), pattern.end(), [] (const Step& s) { return s.isSet(); }));
}

// A pattern whose set steps are all different, so moves and copies can be traced.
inline Pattern distinctPattern (const std::vector<Slice>& sorted, std::initializer_list<int> setSteps)
{
    Pattern p;
    p.fill (defaultStep);
    int k = 0;
    for (const int i : setSteps)
    {
        auto& step = p[(size_t) i];
        step.slice = sorted[(size_t) k % sorted.size()].id;
        step.gate = 0.3f + 0.04f * static_cast<float> (i);
        step.volume = 0.35f + 0.04f * static_cast<float> (i);
        step.pitch = (k % 5) - 2;
        step.repeat = 1 + (k % 3);
        step.reverse = (k % 2) == 1;
        ++k;
    }
    return p;
}
} // namespace cwl::test
