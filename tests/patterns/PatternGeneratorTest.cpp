// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternRandom.h"
#include "patterns/PatternStyle.h"
#include "patterns/SliceScoring.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace cwl
{
using namespace cwl::test;

namespace
{
    // Three amounts that the tests sweep: the lowest, one in between, and the highest.
    constexpr float amounts[] = { 0.0f, 0.4f, 1.0f };

    // Runs generatePattern at the fixture rate, with the style passed first so the test calls stay
    // short.
    Pattern generate (int style, float amount, uint32_t seed, const std::vector<Slice>& slices)
    {
        return generatePattern (slices, style, amount, seed, fixtureRate);
    }

    // Gives the slice's position in start order. Slice ids are not in start order, so the tests
    // compare these positions rather than raw ids.
    int indexInSorted (const std::vector<Slice>& sorted, int32_t id)
    {
        return sliceIndexOf (sorted, id);
    }
} // namespace

// Checks every style at each sweep amount with four seeds. The same inputs must give an equal
// Pattern each time.
TEST (PatternGenerator, IsAPureFunctionOfItsInputs)
{
    // With five slices the ids in start order come out as 3, 17, 31, 10, 24. For example, i = 2
    // gives 3 + 7 * (14 % 5) = 31.
    const auto slices = unsortedSlices (5);
    // The same slices in start order, used to show that the order in which they are handed over
    // has no effect.
    const auto sorted = sortedByStart (slices);
    for (int style = 0; style < numPatternStyles; ++style)
        for (const float amount : amounts)
            for (const uint32_t seed : { 1u, 2u, 99u, 0x9E3779B9u })
            {
                // Adds style, amount and seed to the message of any failure inside this loop.
                SCOPED_TRACE (testing::Message() << "style " << style << " amount " << amount << " seed " << seed);
                const auto a = generate (style, amount, seed, slices);
                EXPECT_EQ (a, generate (style, amount, seed, slices));
                // The order in which the slices are handed over does not matter.
                EXPECT_EQ (a, generate (style, amount, seed, sorted));
                // Seed 0 is seed 1.
                if (seed == 1u)
                {
                    // Only the seed-1 pass checks seed 0, since seed 0 must match seed 1.
                    EXPECT_EQ (a, generate (style, amount, 0u, slices));
                }
                // Amounts that differ below the sixth decimal are the same amount.
                EXPECT_EQ (a, generate (style, amount + (amount < 1.0f ? 2.0e-7f : -2.0e-7f), seed, slices));
            }

    // Different seeds do give different patterns.
    int distinct = 0;
    // Compares each seed with the next one over twenty pairs at glitch 0.5.
    for (uint32_t seed = 1; seed <= 20; ++seed)
        distinct += generate (styleGlitch, 0.5f, seed, slices) != generate (styleGlitch, 0.5f, seed + 1, slices) ? 1 : 0;
    // Allows at most two of the twenty pairs to collide.
    EXPECT_GE (distinct, 18);
}

TEST (PatternGenerator, OutOfRangeInputsFallBack)
{
    const auto slices = unsortedSlices (5);
    for (const uint32_t seed : { 1u, 5u, 123u })
    {
        // The chopped result is what both out-of-range styles below must reproduce.
        const auto chopped = generate (styleChopped, 0.6f, seed, slices);
        EXPECT_EQ (generate (7, 0.6f, seed, slices), chopped);
        EXPECT_EQ (generate (-1, 0.6f, seed, slices), chopped);
        // Amounts above 1 act as 1. Below it, negative amounts and NaN act as 0.
        EXPECT_EQ (generate (styleStutter, 3.0f, seed, slices), generate (styleStutter, 1.0f, seed, slices));
        EXPECT_EQ (generate (styleStutter, -1.0f, seed, slices), generate (styleStutter, 0.0f, seed, slices));
        EXPECT_EQ (generate (styleStutter, std::numeric_limits<float>::quiet_NaN(), seed, slices),
                   generate (styleStutter, 0.0f, seed, slices));
        // A kit without a usable rate is treated like one at 48 kHz rather than dividing by zero.
        EXPECT_EQ (generatePattern (slices, styleSparse, 0.5f, seed, 0.0), generate (styleSparse, 0.5f, seed, slices));
    }

    // An all-default pattern, which is the result every style must give for an empty slice list.
    Pattern rest;
    rest.fill (defaultStep);
    for (int style = 0; style < numPatternStyles; ++style)
        EXPECT_EQ (generate (style, 1.0f, 3u, {}), rest);
}

TEST (PatternGenerator, OneSliceIsTheOnlySliceNamed)
{
    // A single slice with id 42, running from sample 500 to sample 30000.
    const std::vector<Slice> one { { 42, 500, 30000 } };
    for (int style = 0; style < numPatternStyles; ++style)
        for (const float amount : amounts)
            for (uint32_t seed = 1; seed <= 40; ++seed)
            {
                const auto p = generate (style, amount, seed, one);
                // Even with one slice the pattern must not come out with no steps.
                ASSERT_TRUE (patternHasSteps (p));
                for (const auto& step : p)
                    ASSERT_TRUE (step.slice == -1 || step.slice == 42) << "style " << style << " seed " << seed;
            }
}

TEST (PatternGenerator, ChoppedAtAmountZeroWalksTheAnchorsPlainly)
{
    // Sixteen slices: the walk starts below 3 and makes at most eight steps, so it never wraps and
    // every hit must name a later slice than the hit before it.
    const auto slices = unsortedSlices (16);
    // Used to turn each step's slice id into its position in start order.
    const auto sorted = sortedByStart (slices);
    // These counters add up across all 300 seeds and are checked after the loop.
    int skippedOrShifted = 0, shifted = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto p = generate (styleChopped, 0.0f, seed, slices);
        ASSERT_TRUE (p[0].isSet());
        // The downbeat always plays at full volume.
        EXPECT_EQ (p[0].volume, 1.0f);

        const int first = indexInSorted (sorted, p[0].slice);
        ASSERT_GE (first, 1);
        // The first hit lands on the second, third or fourth slice in start order.
        ASSERT_LE (first, 3);

        int previous = first, hitsAfterFirst = 0;
        for (int t = 1; t < stepsPerPattern; ++t)
        {
            const auto& step = p[(size_t) t];
            if (! step.isSet())
            {
                // An empty even step is an anchor that was either skipped or had its hit moved to
                // the odd step after it.
                skippedOrShifted += (t % 2 == 0) ? 1 : 0;
                continue;
            }
            // At amount zero every later hit is plain: gate 0.9, no pitch, no reverse and a single
            // repeat.
            EXPECT_EQ (step.gate, 0.9f);
            EXPECT_EQ (step.pitch, 0);
            EXPECT_FALSE (step.reverse);
            EXPECT_EQ (step.repeat, 1);
            if (t % 2 == 0)
            {
                // Anchors on multiples of four play at full volume, and the other even anchors
                // play at 0.85.
                EXPECT_EQ (step.volume, t % 4 == 0 ? 1.0f : 0.85f) << "step " << t;
            }
            else
            {
                // An odd step holds a shifted hit, which keeps the volume of the anchor it came
                // from.
                EXPECT_TRUE (step.volume == 1.0f || step.volume == 0.85f) << "step " << t;
            }
            // Counts hits that sit on odd steps, meaning they were shifted.
            shifted += t % 2;

            // One slice on per anchor that was not skipped: never backwards, never further than
            // the number of anchors since step 0.
            const int index = indexInSorted (sorted, step.slice);
            ++hitsAfterFirst;
            // Each index is strictly greater than the one before. This forces index − first to be
            // at least the number of hits so far.
            EXPECT_GT (index, previous);
            EXPECT_GE (index - first, hitsAfterFirst);
            // (t + 1) / 2 counts the anchors since step 0. For example, at t = 6 the slice may be
            // at most three positions past the first.
            EXPECT_LE (index - first, (t + 1) / 2);
            previous = index;
        }
    }
    // Seven skippable anchors at 8 %, and some of the rest shifted off their step.
    EXPECT_GT (skippedOrShifted, 300 * 7 * 0.08);
    EXPECT_GT (shifted, 0);
}

TEST (PatternGenerator, ChoppedAtAmountOneStaysWithinItsLimits)
{
    const auto slices = unsortedSlices (16);
    std::set<int> pitches;
    int doubled = 0, hits = 0, shifted = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed)
    {
        const auto p = generate (styleChopped, 1.0f, seed, slices);
        // The downbeat stays unpitched and plays forward even at full amount.
        EXPECT_EQ (p[0].pitch, 0);
        EXPECT_FALSE (p[0].reverse);
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            const auto& step = p[(size_t) i];
            if (! step.isSet())
                continue;
            ++hits;
            shifted += i % 2;
            pitches.insert (step.pitch);
            // A repeat is at most 2 and the gate stays in 0.45..1.0, for every hit and every seed.
            ASSERT_LE (step.repeat, 2);
            doubled += step.repeat == 2 ? 1 : 0;
            ASSERT_GE (step.gate, 0.45f);
            ASSERT_LE (step.gate, 1.0f);
        }
    }
    // Across 400 seeds, the pitches seen must be exactly this set of semitone offsets.
    EXPECT_EQ (pitches, (std::set<int> { -12, -7, -5, -3, 0, 3, 5, 7, 12 }));
    // About a quarter of all hits are doubled, within a tolerance of 0.04.
    EXPECT_NEAR ((double) doubled / hits, 0.25, 0.04);
    EXPECT_GT (shifted, 0);
}

TEST (PatternGenerator, RhythmicAtAmountZeroPlaysTheTemplateWithTheMotif)
{
    // Each string has one character per step: 'x' marks a hit and '.' marks a rest.
    const char* templates[] = { "x..x..x...x..x..", "x.x..x.x..x.x...", "..x...x...x...x.",
                                "x..x..x.x..x..x.", "x.xx.x.x.xx.x.x." };
    const auto slices = unsortedSlices (5);
    const auto sorted = sortedByStart (slices);
    // The test assumes the generator weights its motif picks with balancedScore at the same rate.
    const SliceScore balanced = [] (const Slice& s) { return balancedScore (s, fixtureRate); };

    std::set<int> templatesSeen;
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE (seed);
        // The first draw picks the template, the next three the motif.
        PatternRandom random (seed);
        const int t = (int) (random.next() * 5.0);
        templatesSeen.insert (t);
        // The three picks happen in the same order as in the generator, so they must give the same
        // motif.
        const int32_t motif[] = { pickWeightedSlice (random, sorted, balanced).id,
                                  pickWeightedSlice (random, sorted, balanced).id,
                                  pickWeightedSlice (random, sorted, balanced).id };

        const auto p = generate (styleRhythmic, 0.0f, seed, slices);
        int m = 0;
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            const auto& step = p[(size_t) i];
            // Hits appear exactly where the chosen template has an 'x'.
            ASSERT_EQ (step.isSet(), templates[t][i] == 'x') << "step " << i;
            if (! step.isSet())
                continue;
            // Hits cycle through the motif: the first, second, third, then the first again.
            EXPECT_EQ (step.slice, motif[m++ % 3]);
            EXPECT_GE (step.gate, 0.4f);
            EXPECT_LE (step.gate, 0.75f);
            // Only step 0 plays at full volume, and every other hit plays at 0.85.
            EXPECT_EQ (step.volume, i == 0 ? 1.0f : 0.85f);
            EXPECT_EQ (step.pitch, 0);
            EXPECT_EQ (step.repeat, 1);
            EXPECT_FALSE (step.reverse);
        }
    }
    // Sixty seeds must reach all five templates.
    EXPECT_EQ (templatesSeen.size(), 5u);
}

TEST (PatternGenerator, StutterBurstsGrowAndRiseWithTheAmount)
{
    const auto slices = unsortedSlices (5);
    for (uint32_t seed = 1; seed <= 100; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto wild = generate (styleStutter, 1.0f, seed, slices);
        const auto calm = generate (styleStutter, 0.0f, seed, slices);
        // Both amounts start with a full-volume downbeat at gate 0.6.
        for (const auto* p : { &wild, &calm })
        {
            EXPECT_TRUE ((*p)[0].isSet());
            EXPECT_EQ ((*p)[0].gate, 0.6f);
            EXPECT_EQ ((*p)[0].volume, 1.0f);
        }

        // Amount 1: bursts on 4-7 and 12-15, pitches rising 0, 3, 6, 9, repeat 4 on the last hit.
        for (const int start : { 4, 12 })
        {
            for (int j = 0; j < 4; ++j)
            {
                const auto& step = wild[(size_t) (start + j)];
                ASSERT_TRUE (step.isSet());
                EXPECT_EQ (step.slice, wild[(size_t) start].slice);
                EXPECT_EQ (step.pitch, 3 * j);
                // The volume climbs 0.75, 0.8, 0.85, 0.9 across each burst.
                EXPECT_FLOAT_EQ (step.volume, 0.75f + 0.05f * (float) j);
                EXPECT_GE (step.gate, 0.3f);
                EXPECT_LE (step.gate, 0.5f);
                if (j == 3)
                {
                    EXPECT_EQ (step.repeat, 4);
                }
                else
                {
                    EXPECT_LE (step.repeat, 2);
                }
            }
        }
        // The steps between the downbeat, step 8 and each burst stay empty.
        for (const int rest : { 1, 2, 3, 9, 10, 11 })
            EXPECT_FALSE (wild[(size_t) rest].isSet());

        // Amount 0: the first burst is only 4-5, the second still 12-15, no pitch, no repeat 4.
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            const bool inBurst = i == 4 || i == 5 || i >= 12;
            // Steps 0 and 8 are left out here because they are checked separately.
            if (i != 0 && i != 8)
            {
                EXPECT_EQ (calm[(size_t) i].isSet(), inBurst) << "step " << i;
            }
            EXPECT_EQ (calm[(size_t) i].pitch, 0);
            EXPECT_LE (calm[(size_t) i].repeat, 2);
        }
        // Step 8 is optional, but when it is set it uses its own gate and volume.
        if (calm[8].isSet())
        {
            EXPECT_EQ (calm[8].gate, 0.6f);
            EXPECT_EQ (calm[8].volume, 0.9f);
        }
    }
}

TEST (PatternGenerator, SparseKeepsFewOpenHits)
{
    const auto slices = unsortedSlices (16);
    // Hits may fall only on these six steps.
    const std::set<int> candidates { 0, 4, 6, 8, 10, 12 };
    std::set<int> counts;
    for (const float amount : amounts)
        for (uint32_t seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "amount " << amount << " seed " << seed);
            const auto p = generate (styleSparse, amount, seed, slices);
            EXPECT_TRUE (p[0].isSet());
            EXPECT_EQ (p[0].volume, 1.0f);
            EXPECT_EQ (p[0].pitch, 0);
            EXPECT_FALSE (p[0].reverse);
            int reversed = 0, hits = 0;
            for (int i = 0; i < stepsPerPattern; ++i)
            {
                const auto& step = p[(size_t) i];
                if (! step.isSet())
                    continue;
                ++hits;
                EXPECT_TRUE (candidates.count (i)) << "step " << i;
                EXPECT_EQ (step.gate, 1.0f);
                EXPECT_EQ (step.repeat, 1);
                if (i != 0)
                {
                    EXPECT_EQ (step.volume, 0.9f);
                }
                // A pitch is either zero or a fifth or octave up or down, and amount 0 allows only
                // zero.
                EXPECT_TRUE (step.pitch == 0 || std::abs (step.pitch) == 7 || std::abs (step.pitch) == 12);
                if (amount == 0.0f)
                {
                    EXPECT_EQ (step.pitch, 0);
                }
                reversed += step.reverse ? 1 : 0;
            }
            // At most one hit per pattern plays reversed.
            EXPECT_LE (reversed, 1);
            // Amount 0 allows up to three hits, and the higher amounts allow up to six.
            EXPECT_LE (hits, amount == 0.0f ? 3 : 6);
            counts.insert (hits);
        }
    // The early stop makes fewer hits than asked for possible; amount 1 asks for six.
    EXPECT_TRUE (counts.count (6));
    // Some pattern must end with one or two hits, which shows the early stop happened.
    EXPECT_TRUE (counts.count (2) || counts.count (1));
}

TEST (PatternGenerator, GlitchKeepsTheDownbeatPlain)
{
    const auto slices = unsortedSlices (5);
    for (const float amount : amounts)
    {
        int reversed = 0, pitched = 0;
        for (uint32_t seed = 1; seed <= 200; ++seed)
        {
            const auto p = generate (styleGlitch, amount, seed, slices);
            ASSERT_TRUE (p[0].isSet());
            EXPECT_FALSE (p[0].reverse);
            EXPECT_EQ (p[0].pitch, 0);
            for (const auto& step : p)
            {
                if (! step.isSet())
                    continue;
                // Every hit has gate 0.2..0.6 and volume 0.6..1.0, whatever the amount.
                EXPECT_GE (step.gate, 0.2f);
                EXPECT_LE (step.gate, 0.6f);
                EXPECT_GE (step.volume, 0.6f);
                EXPECT_LE (step.volume, 1.0f);
                // maxJump is 2 at amount 0 and 12 at amount 1.
                EXPECT_LE (std::abs (step.pitch), amount == 0.0f ? 2 : 12);
                reversed += step.reverse ? 1 : 0;
                pitched += step.pitch != 0 ? 1 : 0;
            }
        }
        // Even at amount 0, both reversal and pitch must appear somewhere over the 200 seeds.
        EXPECT_GT (reversed, 0);
        EXPECT_GT (pitched, 0);
    }
}
} // namespace cwl
