// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "patterns/PatternRandom.h"

#include <functional>
#include <vector>

namespace cwl
{
// Weight of a slice for a weighted pick, bound to the sound's sample rate.
using SliceScore = std::function<double (const Slice&)>;

// Length of a slice in seconds.
double sliceSeconds (const Slice& slice, double sampleRate) noexcept;

// Favours ordinary syllable-length slices over clicks and long tails.
double balancedScore (const Slice& slice, double sampleRate) noexcept;
// Favours short slices, which retrigger without smearing.
double shortScore (const Slice& slice, double sampleRate) noexcept;
// Favours long slices, which carry a sparse pattern.
double longScore (const Slice& slice, double sampleRate) noexcept;

// One draw. Picks from sortedSlices in proportion to score, each slice keeping a small weight so
// that nothing is ever impossible. sortedSlices must not be empty.
Slice pickWeightedSlice (PatternRandom& random, const std::vector<Slice>& sortedSlices, const SliceScore& score);

// One draw, or two when a jump happens: 0, or an interval of at most maxInterval semitones.
int pickPitchJump (PatternRandom& random, double probability, int maxInterval);
} // namespace cwl
