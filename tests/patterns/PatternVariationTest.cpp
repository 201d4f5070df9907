// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternVariation.h"
#include "patterns/SanitizeStep.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace cwl
{
using namespace cwl::test;
using namespace cwl::variation;

namespace
{
    // Every step is defaultStep, which is how a bar of rests is written here.
    Pattern restPattern()
    {
        Pattern p;
        p.fill (defaultStep);
        return p;
    }

    // Steps as comparable tuples, for multiset comparisons.
    std::multiset<std::tuple<int, float, float, int, int, bool>> stepBag (const Pattern& p)
    {
        // A multiset ignores order but keeps duplicates, so a rotated pattern compares equal to
        // its source only if no step was lost or doubled.
        std::multiset<std::tuple<int, float, float, int, int, bool>> bag;
        for (const auto& s : p)
            bag.insert ({ s.slice, s.gate, s.volume, s.pitch, s.repeat, s.reverse });
        return bag;
    }

    struct PatternVariation : ::testing::Test
    {
        std::vector<Slice> slices = unsortedSlices (5);
        std::vector<Slice> sorted = sortedByStart (slices);
        // The other tests rely on exactly these set steps. Steps 12, 14 and 15 are rests, step 13
        // is set, and six steps in all can be reversed.
        Pattern source = distinctPattern (sorted, { 0, 3, 5, 6, 9, 13 });
    };
} // namespace

TEST_F (PatternVariation, FillEndingSetsTheLastFourStepsAndRetriggersTheLastTwo)
{
    for (uint32_t seed = 1; seed <= 50; ++seed)
    {
        Pattern p = source;
        PatternRandom random (seed);
        fillEnding (p, random, sorted);

        // The first twelve steps come back unchanged.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (p[(size_t) i], source[(size_t) i]);

        // Step 13 was set and is kept; 12, 14 and 15 are new hits.
        EXPECT_EQ (p[13], source[13]);
        // Steps 12, 14 and 15 were rests in the source, so each gets a new hit on a listed slice
        // with gate 0.4, volume 1, pitch 0 and no reverse.
        for (const int i : { 12, 14, 15 })
        {
            ASSERT_TRUE (namesSliceIn (sorted, p[(size_t) i].slice));
            EXPECT_EQ (p[(size_t) i].gate, 0.4f);
            EXPECT_EQ (p[(size_t) i].volume, 1.0f);
            EXPECT_EQ (p[(size_t) i].pitch, 0);
            EXPECT_FALSE (p[(size_t) i].reverse);
        }
        // Only the last two steps get repeat 2; step 12 stays a single hit.
        EXPECT_EQ (p[12].repeat, 1);
        EXPECT_EQ (p[14].repeat, 2);
        EXPECT_EQ (p[15].repeat, 2);
    }

    // A set step 15 keeps its fields but still gets the retrigger.
    Pattern p = distinctPattern (sorted, { 15 });
    PatternRandom random (9);
    fillEnding (p, random, sorted);
    // Building the pattern again with the same call gives the original step 15, so only its repeat
    // should differ.
    Step expected = distinctPattern (sorted, { 15 })[15];
    expected.repeat = 2;
    EXPECT_EQ (p[15], expected);
}

TEST_F (PatternVariation, RotatePatternMovesEveryStepByTwoOrFour)
{
    std::set<int> shifts;
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        Pattern p = source;
        PatternRandom random (seed);
        // A second random with the same seed predicts rotatePattern's single draw: below 0.5
        // shifts by 2, otherwise by 4. Seed 1 first draws 0.627, so it shifts by 4.
        const int expectedShift = PatternRandom (seed).next() < 0.5 ? 2 : 4;
        rotatePattern (p, random);
        EXPECT_EQ (stepBag (p), stepBag (source));
        for (int i = 0; i < stepsPerPattern; ++i)
            ASSERT_EQ (p[(size_t) ((i + expectedShift) % 16)], source[(size_t) i]);
        shifts.insert (expectedShift);
    }
    // Forty seeds are enough to see both shift sizes.
    EXPECT_EQ (shifts, (std::set<int> { 2, 4 }));
}

TEST_F (PatternVariation, ToggleStepNeverSilencesTheDownbeat)
{
    // Only step 0 set: a toggle landing there may replace it, but never with a rest.
    const Pattern lonely = distinctPattern (sorted, { 0 });
    // These counters prove that each of the three outcomes is reached at least once over the
    // seeds.
    int cleared = 0, copied = 0, added = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed)
    {
        const Pattern* const starts[] = { &source, &lonely };
        for (const auto* start : starts)
        {
            Pattern p = *start;
            PatternRandom random (seed);
            toggleStep (p, random, sorted);
            // Step 0 must stay set for both starts, including the one where it is the only set
            // step.
            ASSERT_TRUE (p[0].isSet()) << seed;

            int changed = -1;
            for (int i = 0; i < stepsPerPattern; ++i)
                if (p[(size_t) i] != (*start)[(size_t) i])
                {
                    ASSERT_EQ (changed, -1) << "one step changes at most";
                    changed = i;
                }
            if (changed < 0)
                continue;

            const auto& before = (*start)[(size_t) changed];
            const auto& after = p[(size_t) changed];
            // A set step other than the downbeat may only be cleared back to defaultStep.
            if (before.isSet() && changed > 0)
            {
                EXPECT_EQ (after, defaultStep);
                ++cleared;
            }
            else if (after.gate == 0.6f && after.volume == 0.8f && after.repeat == 1 && after.pitch == 0)
            {
                EXPECT_TRUE (namesSliceIn (sorted, after.slice));
                ++added;
            }
            else
            {
                // A copy of a set neighbour.
                const bool left = changed > 0 && p[(size_t) changed - 1] == after;
                const bool right = changed < 15 && p[(size_t) changed + 1] == after;
                EXPECT_TRUE (left || right) << "step " << changed;
                ++copied;
            }
        }
    }
    EXPECT_GT (cleared, 0);
    EXPECT_GT (copied, 0);
    EXPECT_GT (added, 0);
}

TEST_F (PatternVariation, ShiftPitchMovesOneStepButNeverTheDownbeat)
{
    std::set<int> deltas;
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        Pattern p = source;
        // Pitch 11 sits one below the ceiling, so a +3 or +5 shift there clamps to 12. Step 5 is
        // therefore left out of the delta set.
        p[5].pitch = 11; // clamps at the top
        const Pattern before = p;
        PatternRandom random (seed);
        shiftPitch (p, random);
        // The downbeat's pitch is never shifted.
        EXPECT_EQ (p[0], before[0]);
        int changed = 0;
        for (int i = 1; i < stepsPerPattern; ++i)
        {
            // Restoring the old pitch must reproduce the old step, so no other field changed.
            Step other = p[(size_t) i];
            other.pitch = before[(size_t) i].pitch;
            ASSERT_EQ (other, before[(size_t) i]) << "only the pitch changes";
            if (p[(size_t) i].pitch != before[(size_t) i].pitch)
            {
                ++changed;
                EXPECT_LE (p[(size_t) i].pitch, 12);
                EXPECT_GE (p[(size_t) i].pitch, -12);
                if (i != 5)
                    deltas.insert (p[(size_t) i].pitch - before[(size_t) i].pitch);
            }
        }
        // A run may change no step or one step, never more.
        EXPECT_LE (changed, 1);
    }
    // Unclamped shifts are only ±3 and ±5, and 300 seeds reach all four.
    EXPECT_EQ (deltas, (std::set<int> { -5, -3, 3, 5 }));

    // Only the downbeat is set: nothing to shift.
    const Pattern lonely = distinctPattern (sorted, { 0 });
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        Pattern p = lonely;
        PatternRandom random (seed);
        shiftPitch (p, random);
        EXPECT_EQ (p, lonely);
    }
}

TEST_F (PatternVariation, ReverseRunFlipsTwoToFourConsecutiveSetSteps)
{
    // flipped records positions k in this list, not step numbers. For example, k = 1..3 means
    // steps 3, 5 and 6.
    const std::vector<int> set { 0, 3, 5, 6, 9, 13 };
    std::map<int, int> lengths;
    for (uint32_t seed = 1; seed <= 3000; ++seed)
    {
        Pattern p = source;
        PatternRandom random (seed);
        reverseRun (p, random);
        std::vector<int> flipped;
        for (size_t k = 0; k < set.size(); ++k)
            if (p[(size_t) set[k]].reverse != source[(size_t) set[k]].reverse)
                flipped.push_back ((int) k);
        ASSERT_GE (flipped.size(), 2u);
        ASSERT_LE (flipped.size(), 4u);
        EXPECT_EQ (flipped.back() - flipped.front() + 1, (int) flipped.size()) << "a run of neighbours";
        // A run starting at position 0 or 1 has room for four steps in the six-entry list, so its
        // length is never cut short. Only these runs feed the length statistics.
        if (flipped.front() <= 1) // runs from here never hit the end of the list
            ++lengths[(int) flipped.size()];
    }
    const double total = lengths[2] + lengths[3] + lengths[4];
    // The expected shares are 3/9, 4/9 and 2/9 for lengths 2, 3 and 4, each within 0.05.
    EXPECT_NEAR (lengths[2] / total, 1.0 / 3.0, 0.05);
    EXPECT_NEAR (lengths[3] / total, 4.0 / 9.0, 0.05);
    EXPECT_NEAR (lengths[4] / total, 2.0 / 9.0, 0.05);

    // Fewer than two set steps: nothing, and no draw.
    Pattern lonely = distinctPattern (sorted, { 7 });
    PatternRandom random (4), mirror (4);
    reverseRun (lonely, random);
    EXPECT_EQ (lonely, distinctPattern (sorted, { 7 }));
    // Equal next draws from the two sources show that reverseRun consumed no draw.
    EXPECT_EQ (random.next(), mirror.next());
}

TEST_F (PatternVariation, ReplaceSliceAndJitterChangeOnlyTheirFields)
{
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        Pattern p = source;
        PatternRandom random (seed);
        replaceSlice (p, random, sorted);
        int changed = 0;
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            Step other = p[(size_t) i];
            other.slice = source[(size_t) i].slice;
            ASSERT_EQ (other, source[(size_t) i]);
            // replaceSlice never turns a rest into a hit or a hit into a rest.
            ASSERT_EQ (p[(size_t) i].isSet(), source[(size_t) i].isSet());
            changed += p[(size_t) i].slice != source[(size_t) i].slice ? 1 : 0;
            if (p[(size_t) i].isSet())
            {
                ASSERT_TRUE (namesSliceIn (sorted, p[(size_t) i].slice));
            }
        }
        EXPECT_LE (changed, 1);

        Pattern q = source;
        PatternRandom jitterRandom (seed);
        // jitterLevels gets its own random with the same seed, independent of the replaceSlice run
        // above.
        jitterLevels (q, jitterRandom);
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            const auto& a = q[(size_t) i];
            const auto& b = source[(size_t) i];
            ASSERT_EQ (a.slice, b.slice);
            ASSERT_EQ (a.pitch, b.pitch);
            ASSERT_EQ (a.repeat, b.repeat);
            if (! b.isSet())
            {
                ASSERT_EQ (a, b) << "rests are not touched";
            }
            else if (a != b)
            {
                // A changed set step keeps volume in [0.3, 1] and gate in [0.2, 1]. Its volume
                // moves by at most 0.15, with a little float slack.
                EXPECT_GE (a.volume, 0.3f);
                EXPECT_LE (a.volume, 1.0f);
                EXPECT_GE (a.gate, 0.2f);
                EXPECT_LE (a.gate, 1.0f);
                EXPECT_NEAR (a.volume, b.volume, 0.15f + 1e-6f);
            }
        }
    }
}

TEST_F (PatternVariation, RegenerateSectionCopiesAWrappedRunOfAFreshPattern)
{
    const Pattern rest = restPattern();
    for (uint32_t seed = 1; seed <= 100; ++seed)
    {
        Pattern p = rest;
        PatternRandom random (seed);
        // regenerateSection receives the sorted slices, while the prediction below generates from
        // the unsorted list. The match shows that slice order does not affect the fresh pattern.
        regenerateSection (p, random, sorted, 4, 0.8, fixtureRate);

        PatternRandom mirror (seed);
        // Three draws are taken: the first, scaled to [0, 1e9), becomes the fresh pattern's seed,
        // the second gives a length of 4..8, and the third a start of 0..7.
        const auto freshSeed = (uint32_t) (mirror.next() * 1000000000.0);
        const int length = 4 + (int) (mirror.next() * 5.0);
        const int start = (int) (mirror.next() * 8.0);
        const Pattern fresh = generatePattern (slices, 4, 0.8f, freshSeed, fixtureRate);
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            // For example, start 5 and length 6 take steps 5..10 from the fresh pattern and keep
            // the rest pattern elsewhere.
            const bool inRun = ((i - start + 16) % 16) < length;
            ASSERT_EQ (p[(size_t) i], inRun ? fresh[(size_t) i] : rest[(size_t) i]) << "step " << i;
        }
        // Only three draws were taken from the variation's source.
        EXPECT_EQ (random.next(), mirror.next());
    }
}

TEST_F (PatternVariation, AmountUnlocksOperatorsAndLockedOnesDrawNothing)
{
    // Amount 0: one turn. Operators 3, 4, 6 and 7 are locked, so the sanitised source comes back.
    const std::set<int> locked { opRotatePattern, opReverseRun, opShiftPitch, opRegenerateSection };
    int lockedSeen = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        // The seed's first draw, times eight, picks the operator, mirroring varyPattern's single
        // choice at amount 0.
        const int op = (int) (PatternRandom (seed).next() * 8.0);
        const auto varied = varyPattern (source, slices, 0, 0.0f, seed, fixtureRate);
        if (locked.count (op))
        {
            EXPECT_EQ (varied, source) << "seed " << seed << " op " << op;
            ++lockedSeen;
        }
    }
    EXPECT_GT (lockedSeen, 0);

    // Amount 0.25: two turns. A locked first operator draws nothing, so the second operator runs
    // on the draws right after the two operator choices.
    int traced = 0;
    // The loop stops after 20 matching seeds, and the check below confirms that 400 seeds were
    // enough to find them.
    for (uint32_t seed = 1; seed <= 400 && traced < 20; ++seed)
    {
        PatternRandom random (seed);
        const int first = (int) (random.next() * 8.0);
        // Only rotate and regenerate are picked as first operators because they are still locked
        // at 0.25. The reverse run and pitch shift are unlocked there, as the switch shows.
        if (first != opRotatePattern && first != opRegenerateSection)
            continue;
        const int second = (int) (random.next() * 8.0);
        // The expected result runs the second operator directly on the same stream, right after
        // the two choice draws.
        Pattern expected = source;
        switch (second)
        {
            case opReplaceSlice: replaceSlice (expected, random, sorted); break;
            case opJitterLevels: jitterLevels (expected, random); break;
            case opFillEnding:   fillEnding (expected, random, sorted); break;
            case opReverseRun:   reverseRun (expected, random); break;
            case opToggleStep:   toggleStep (expected, random, sorted); break;
            case opShiftPitch:   shiftPitch (expected, random); break;
            default:             break; // locked at 0.25 as well
        }
        EXPECT_EQ (varyPattern (source, slices, 0, 0.25f, seed, fixtureRate), expected) << "seed " << seed;
        ++traced;
    }
    EXPECT_EQ (traced, 20);
}

TEST_F (PatternVariation, AlwaysLeavesASetStepAndSanitisesItsSource)
{
    Pattern junk = restPattern();
    // Gate, volume, pitch and repeat are all out of range; sanitizePattern gives the clean version
    // to compare against.
    junk[3] = { sorted[1].id, 7.0f, -2.0f, 30, 0, false };
    Pattern cleanJunk = junk;
    sanitizePattern (cleanJunk);

    for (uint32_t seed = 1; seed <= 200; ++seed)
        for (const float amount : { 0.0f, 0.5f, 1.0f })
        {
            // Even from a bar of rests, style 2 must end with a set step at every amount.
            const auto fromRest = varyPattern (restPattern(), slices, 2, amount, seed, fixtureRate);
            ASSERT_TRUE (patternHasSteps (fromRest)) << seed;
            const auto fromJunk = varyPattern (junk, slices, 2, amount, seed, fixtureRate);
            // Varying the junk must equal varying its sanitised copy, so the raw values never
            // reach the operators.
            EXPECT_EQ (fromJunk, varyPattern (cleanJunk, slices, 2, amount, seed, fixtureRate));
        }

    // Without slices the sanitised source comes back, even an empty one.
    EXPECT_EQ (varyPattern (junk, {}, 0, 1.0f, 5, fixtureRate), cleanJunk);
    EXPECT_EQ (varyPattern (restPattern(), {}, 0, 1.0f, 5, fixtureRate), restPattern());

    // Same inputs, same variation; seed 0 is seed 1.
    EXPECT_EQ (varyPattern (source, slices, 4, 0.7f, 0, fixtureRate), varyPattern (source, slices, 4, 0.7f, 1, fixtureRate));
    // Passing the slices already sorted gives the same variation, so the input order of the slice
    // list doesn't matter.
    EXPECT_EQ (varyPattern (source, slices, 4, 0.7f, 8, fixtureRate), varyPattern (source, sorted, 4, 0.7f, 8, fixtureRate));
}
} // namespace cwl
