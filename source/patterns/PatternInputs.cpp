// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternInputs.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
double patternIntensity (float amount) noexcept
{
    if (! std::isfinite (amount))
        return 0.0;
    // Rounding to six decimals removes float noise: 0.3f, about 0.30000001, becomes exactly 0.3 as
    // a double. The clamp then takes negatives to 0 and anything above 1 to 1.
    const double rounded = std::round (static_cast<double> (amount) * 1000000.0) / 1000000.0;
    return std::clamp (rounded, 0.0, 1.0);
}

double usablePatternSampleRate (double sampleRate) noexcept
{
    // NaN, infinities, zero and negative rates all give 48000.
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : fallbackPatternSampleRate;
}

std::vector<Slice> slicesByStart (const std::vector<Slice>& slices)
{
    // The slices are copied, so the caller's vector keeps its own order.
    std::vector<Slice> sorted (slices);
    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (const Slice& a, const Slice& b) { return a.start < b.start; });
    return sorted;
}

Step firstSliceStep (const std::vector<Slice>& sortedSlices) noexcept
{
    Step step = defaultStep;
    if (! sortedSlices.empty())
        step.slice = sortedSlices.front().id;
    return step;
}
} // namespace cwl
