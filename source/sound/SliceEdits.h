// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <cstdint>
#include <vector>

namespace cwl
{
// The shortest slice an edit may leave: 10 ms, and at least 2 samples.
int32_t minSliceLength (double sampleRate);

// The edits of the waveform editor. Each works on a list sorted by start, changes it in place and
// returns whether it changed anything; an edit that would break the list is refused.
bool splitSlice (std::vector<Slice>& slices, int64_t position, double sampleRate);
bool removeSlice (std::vector<Slice>& slices, int32_t id);
bool moveSliceEdge (std::vector<Slice>& slices, int index, bool isStart, int64_t position,
                    double sampleRate, int64_t numSamples);
} // namespace cwl
