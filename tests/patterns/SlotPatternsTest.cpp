// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternVariation.h"
#include "patterns/SlotPatterns.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

namespace cwl
{
using namespace cwl::test;

namespace
{
    struct SlotPatternsTest : ::testing::Test
    {
        std::vector<Slice> slices = unsortedSlices (5);
        // The fixture builds slots A..H from five slices with style 1 and amount 0.5.
        SlotPatterns slots = buildSlotPatterns (slices, 1, 0.5f, fixtureRate);
    };
} // namespace

TEST_F (SlotPatternsTest, BuildVariesSlotAAtFixedAmountsAndSeeds)
{
    // Slot A is a plain generate with seed 1 and the user's style and amount.
    EXPECT_EQ (slots[0], generatePattern (slices, 1, 0.5f, 1u, fixtureRate));
    for (int i = 1; i < numSlots; ++i)
    {
        // Slot i gets amount 0.1·i + 0.2 and seed 100 + i. For example, slot D (i = 3) gets 0.5
        // and seed 103.
        const float amount = 0.1f * (float) i + 0.2f;
        EXPECT_EQ (slots[(size_t) i], varyPattern (slots[0], slices, 1, amount, (uint32_t) (100 + i), fixtureRate)) << i;
    }
    // Building again with the same inputs gives identical slots.
    EXPECT_EQ (slots, buildSlotPatterns (slices, 1, 0.5f, fixtureRate));

    // The user's amount reaches B..H only through A.
    const auto other = buildSlotPatterns (slices, 1, 0.9f, fixtureRate);
    // At amount 0.9 slot A changes, but slot D still uses amount 0.5 and seed 103; only its source
    // is different.
    EXPECT_NE (other[0], slots[0]);
    EXPECT_EQ (other[3], varyPattern (other[0], slices, 1, 0.5f, 103u, fixtureRate));

    for (const auto& p : slots)
        EXPECT_TRUE (patternHasSteps (p));
}

TEST_F (SlotPatternsTest, FillFromSlotCVariesOnlyTheOtherSeven)
{
    struct Case { uint32_t seed; float amount; };
    // One seed sits near the top of the range so that the seed sum wraps, and amount 0 covers the
    // zero-amount path.
    for (const auto c : { Case { 12345u, 0.5f }, Case { 0xFFFFFFF0u, 0.9f }, Case { 1u, 0.0f } })
    {
        SCOPED_TRACE (c.seed);
        Kit kit;
        kit.slices = slices;
        kit.patterns = slots;
        const Pattern sourceC = kit.patterns[2];

        fillOtherSlots (kit, 2, 3, c.amount, c.seed, fixtureRate);
        // The source slot C itself is never rewritten.
        EXPECT_EQ (kit.patterns[2], sourceC);

        // A, B, D..H are b = 0..6: amount x (0.6 .. 1.8) clamped, seed (b + 1) x 7919 + S wrapping.
        const int order[] = { 0, 1, 3, 4, 5, 6, 7 };
        for (uint32_t b = 0; b < 7; ++b)
        {
            // For example, amount 0.5 with b = 2 gives 0.5 × 1.0 = 0.5, and amount 0.9 with b = 6
            // gives 0.9 × 1.8 = 1.62, clamped to 1.
            const float amount = std::min (c.amount * ((float) (b + 1) * 0.2f + 0.4f), 1.0f);
            // Unsigned arithmetic wraps modulo 2^32, so 0xFFFFFFF0u plus 7919 wraps around to a
            // small seed.
            const uint32_t seed = (b + 1) * 7919u + c.seed;
            EXPECT_EQ (kit.patterns[(size_t) order[b]], varyPattern (sourceC, slices, 3, amount, seed, fixtureRate)) << b;
        }
        // These spell out b = 0 and b = 1: factors 0.6 and 0.8, seeds 7919 and 15838 plus S.
        EXPECT_EQ (kit.patterns[0], varyPattern (sourceC, slices, 3, c.amount * 0.6f, 7919u + c.seed, fixtureRate));
        EXPECT_EQ (kit.patterns[1], varyPattern (sourceC, slices, 3, c.amount * 0.8f, 15838u + c.seed, fixtureRate));
    }
}

TEST_F (SlotPatternsTest, SlotEditsReplaceOnlyTheirSlot)
{
    // All three edits target slot 5 (F) with style 2, amount 0.7 and seed 777.
    const auto generated = generatedSlotPatterns (slices, slots, 5, 2, 0.7f, 777u, fixtureRate);
    const auto varied = variedSlotPatterns (slices, slots, 5, 2, 0.7f, 777u, fixtureRate);
    const auto filled = filledSlotPatterns (slices, slots, 5, 2, 0.7f, 777u, fixtureRate);
    for (int i = 0; i < numSlots; ++i)
    {
        // Slot 5 is skipped because it is the one slot these two edits may change.
        if (i == 5)
            continue;
        EXPECT_EQ (generated[(size_t) i], slots[(size_t) i]) << i;
        EXPECT_EQ (varied[(size_t) i], slots[(size_t) i]) << i;
    }
    EXPECT_EQ (generated[5], generatePattern (slices, 2, 0.7f, 777u, fixtureRate));
    EXPECT_EQ (varied[5], varyPattern (slots[5], slices, 2, 0.7f, 777u, fixtureRate));
    // FILL keeps its own source slot as it was.
    EXPECT_EQ (filled[5], slots[5]);

    Kit kit;
    kit.slices = slices;
    kit.patterns = slots;
    fillOtherSlots (kit, 5, 2, 0.7f, 777u, fixtureRate);
    // filledSlotPatterns must give exactly what fillOtherSlots writes into a kit in place.
    EXPECT_EQ (kit.patterns, filled);

    // An out-of-range slot is clamped rather than read past the array.
    EXPECT_EQ (generatedSlotPatterns (slices, slots, 9, 2, 0.7f, 777u, fixtureRate)[7],
               generatePattern (slices, 2, 0.7f, 777u, fixtureRate));
    EXPECT_EQ (filledSlotPatterns (slices, slots, -3, 2, 0.7f, 777u, fixtureRate)[0], slots[0]);

    // Without slices a variation is its (sanitised) source: GENERATE writes a rest pattern, VARY
    // keeps the slot, and FILL copies the source slot into the other seven.
    Pattern rest;
    rest.fill (defaultStep);
    // Without slices, GENERATE on slot B writes a bar of rests.
    EXPECT_EQ (generatedSlotPatterns ({}, slots, 1, 2, 0.7f, 3u, fixtureRate)[1], rest);
    EXPECT_EQ (variedSlotPatterns ({}, slots, 1, 2, 0.7f, 3u, fixtureRate), slots);
    // Every slot, including the source, equals slot B.
    for (const auto& p : filledSlotPatterns ({}, slots, 1, 2, 0.7f, 3u, fixtureRate))
        EXPECT_TRUE (p == slots[1]);
}

TEST (SlotPatternInputs, PatternsUseTheSoundsRateOr48000WithoutASound)
{
    Kit kit;
    // A kit with no sample falls back to 48000.
    EXPECT_EQ (patternSampleRate (kit), 48000.0);
    auto sample = std::make_shared<SampleData>();
    sample->sampleRate = 44100.0;
    kit.sample = sample;
    // Once a sample is attached, its own rate is used.
    EXPECT_EQ (patternSampleRate (kit), 44100.0);
}
} // namespace cwl
