// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <vector>

namespace cwl
{
// The rate assumed when a kit has no sound.
inline constexpr double fallbackPatternSampleRate = 48000.0;

// The amount as the generator and the variation use it: rounded to six decimals so that a value
// that went through the float parameter and text round trips gives the same pattern, then
// clamped to [0, 1]. A non-finite amount counts as 0.
double patternIntensity (float amount) noexcept;

// A positive finite rate, else the fallback rate, so slice durations never divide by zero.
double usablePatternSampleRate (double sampleRate) noexcept;

// A copy of the slice list ordered by start. Stable, so slices that share a start keep the
// caller's order and the result stays deterministic.
std::vector<Slice> slicesByStart (const std::vector<Slice>& slices);

// Step 0 playing the first slice, the fallback for a pattern that ended up without any set step.
Step firstSliceStep (const std::vector<Slice>& sortedSlices) noexcept;
} // namespace cwl
