// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <cstdint>
#include <vector>

namespace cwl
{
// The frame counts the automatic slicer works with, derived from the rate, the hop and the
// sensitivity (0..1).
struct AutoSliceFrames
{
    int minGap = 0;        // closest two transient cuts may be (140 ms down to 50 ms)
    int neighbourhood = 0; // half width of the local onset mean (250 ms)
    int silenceHold = 0;   // inaudible frames that end an audible region (60 ms)
    int backtrack = 0;     // furthest a cut moves back to the start of its rise (40 ms)
    int tail = 0;          // kept after the last audible frame of a phrase (10 ms)
};

AutoSliceFrames autoSliceFrames (double sampleRate, int hopSize, float sensitivity);

// Cuts a sound at its transients and at the start of every phrase after a silence. Returns at
// most 16 slices numbered from 1, or none when the sound is too quiet or too short.
std::vector<Slice> autoSlice (const std::vector<float>& mono, const SampleAnalysis& analysis, float sensitivity);

// The sample within radius of position whose absolute value is smallest, nearest first, so a cut
// lands on a near zero crossing instead of clicking.
int64_t quietestSampleNear (const std::vector<float>& mono, int64_t position, int radius);
} // namespace cwl
