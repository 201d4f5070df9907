// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <vector>

namespace cwl
{
// Slice counts of the GRID choices, in the order of the grid parameter's values.
inline constexpr int gridSliceCounts[] = { 4, 8, 12, 16 };

// Cuts the audible span of a sound into count equal pieces (count clamped to 1..16) and keeps
// the pieces that are not silent, numbered from 1.
std::vector<Slice> gridSlice (const std::vector<float>& mono, const SampleAnalysis& analysis, int count);
} // namespace cwl
