// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <cstdint>
#include <vector>

namespace cwl
{
// A new pattern for one slot. Pure: the same slices (in any order), style, amount, seed and
// sample rate always give the same pattern. The amount is 0..1 ("Subtle / Wild"); styles outside
// 0..4 play as Chopped; seed 0 counts as 1; sampleRate is the kit sound's rate (48000 without
// one). With slices present the result always has at least one set step, and every step is
// within the ranges of sanitizeStep.
Pattern generatePattern (const std::vector<Slice>& slices, int style, float amount, uint32_t seed, double sampleRate);
} // namespace cwl
