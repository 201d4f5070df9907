// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace cwl
{
using SlotPatterns = std::array<Pattern, numSlots>;

// The eight slots of a fresh kit: slot A generated with seed 1, slots B..H variations of A at
// fixed amounts 0.3 .. 0.9 with seeds 101 .. 107, so the user's amount reaches them only via A.
SlotPatterns buildSlotPatterns (const std::vector<Slice>& slices, int style, float amount, double sampleRate);

// FILL A-H: the seven slots other than `slot` become graded variations of it (amount x 0.6 up to
// x 1.8, seeds 7919 + seed, 15838 + seed, ...). Slot `slot` itself is left as it was.
void fillOtherSlots (Kit& kit, int slot, int style, float amount, uint32_t seed, double sampleRate);

// The rate the pattern operations use for a kit: its sound's rate, or 48000 without a sound.
double patternSampleRate (const Kit& kit) noexcept;

// What the three slot edits write: the kit's eight patterns after GENERATE, VARY or FILL A-H on
// `slot`. The processor wraps each in one undoable kit edit by assigning the result to
// kit.patterns. A slot outside 0..7 is clamped into range.
SlotPatterns generatedSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                    int style, float amount, uint32_t seed, double sampleRate);
SlotPatterns variedSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                 int style, float amount, uint32_t seed, double sampleRate);
SlotPatterns filledSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                 int style, float amount, uint32_t seed, double sampleRate);
} // namespace cwl
