// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/SlotPatterns.h"

#include "patterns/PatternGenerator.h"
#include "patterns/PatternInputs.h"
#include "patterns/PatternVariation.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    // An out-of-range slot is pulled to the nearest end: -3 becomes 0, and anything past the last
    // slot becomes numSlots - 1.
    int clampSlot (int slot) noexcept { return std::clamp (slot, 0, numSlots - 1); }
} // namespace

SlotPatterns buildSlotPatterns (const std::vector<Slice>& slices, int style, float amount, double sampleRate)
{
    SlotPatterns result;
    // The fixed seed 1 makes a fresh kit depend only on slices, style, amount and rate.
    result[0] = generatePattern (slices, style, amount, 1u, sampleRate);
    for (int i = 1; i < numSlots; ++i)
    {
        // The amount rises with the slot index: slot 1 gets 0.3 and slot 7 gets 0.9, each with
        // seed i + 100.
        const float slotAmount = std::clamp (0.1f * static_cast<float> (i) + 0.2f, 0.0f, 1.0f);
        result[(size_t) i] = varyPattern (result[0], slices, style, slotAmount, static_cast<uint32_t> (i + 100), sampleRate);
    }
    return result;
}

SlotPatterns filledSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                 int style, float amount, uint32_t seed, double sampleRate)
{
    const int source = clampSlot (slot);
    SlotPatterns result = patterns;
    // b counts only the slots filled so far, skipping the source slot, so the grading follows fill
    // order rather than slot index.
    uint32_t b = 0;
    for (int i = 0; i < numSlots; ++i)
    {
        if (i == source)
            continue;
        // The factor runs from 0.6 to 1.8 in steps of 0.2. With amount 0.5, the first slot filled
        // gets 0.3 and the seventh gets 0.9. With amount 1.0, every slot from the third on is
        // clamped to 1.0.
        const float slotAmount = std::clamp (amount * (static_cast<float> (b + 1) * 0.2f + 0.4f), 0.0f, 1.0f);
        // With seed 5, the first slot filled gets seed 7924 and the second gets 15843.
        const uint32_t slotSeed = (b + 1u) * 7919u + seed; // wraps modulo 2^32 by design
        // Always from the untouched source slot, so the seven variations are siblings, not a chain.
        result[(size_t) i] = varyPattern (patterns[(size_t) source], slices, style, slotAmount, slotSeed, sampleRate);
        ++b;
    }
    return result;
}

void fillOtherSlots (Kit& kit, int slot, int style, float amount, uint32_t seed, double sampleRate)
{
    kit.patterns = filledSlotPatterns (kit.slices, kit.patterns, slot, style, amount, seed, sampleRate);
}

double patternSampleRate (const Kit& kit) noexcept
{
    // Without a sound there is no rate to read, so the fixed fallback is used.
    return kit.sample != nullptr ? kit.sample->sampleRate : fallbackPatternSampleRate;
}

SlotPatterns generatedSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                    int style, float amount, uint32_t seed, double sampleRate)
{
    SlotPatterns result = patterns;
    // Only the clamped slot is replaced; the other slots are copied unchanged.
    result[(size_t) clampSlot (slot)] = generatePattern (slices, style, amount, seed, sampleRate);
    return result;
}

SlotPatterns variedSlotPatterns (const std::vector<Slice>& slices, const SlotPatterns& patterns, int slot,
                                 int style, float amount, uint32_t seed, double sampleRate)
{
    const auto target = (size_t) clampSlot (slot);
    SlotPatterns result = patterns;
    // The slot is varied from its own current pattern, not from slot 0.
    result[target] = varyPattern (patterns[target], slices, style, amount, seed, sampleRate);
    return result;
}
} // namespace cwl
