// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/SliceScoring.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace cwl
{
namespace
{
    Slice sliceOfSamples (int32_t id, int32_t length) { return { id, 1000, 1000 + length }; }
} // namespace

TEST (SliceScoring, ScoresChangeExactlyAtTheirBandEdges)
{
    // Durations in samples at 1000 Hz, so each edge is exact.
    struct Case { int32_t samples; double balanced, shortest, longest; };
    const Case cases[] = {
        { 59, 0.2, 1.0, 0.12 },   { 60, 0.6, 1.0, 0.12 },   { 119, 0.6, 1.0, 0.12 },
        { 120, 1.0, 1.0, 0.12 },  { 199, 1.0, 1.0, 0.12 },  { 200, 1.0, 1.0, 0.45 },
        { 299, 1.0, 1.0, 0.45 },  { 300, 1.0, 0.5, 0.45 },  { 399, 1.0, 0.5, 0.45 },
        { 400, 1.0, 0.5, 1.0 },   { 599, 1.0, 0.5, 1.0 },   { 600, 1.0, 0.2, 1.0 },
        { 1500, 1.0, 0.2, 1.0 },  { 1501, 0.5, 0.2, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        const auto s = sliceOfSamples (1, c.samples);
        EXPECT_EQ (balancedScore (s, 1000.0), c.balanced);
        EXPECT_EQ (shortScore (s, 1000.0), c.shortest);
        EXPECT_EQ (longScore (s, 1000.0), c.longest);
    }
}

TEST (SliceScoring, WeightedPickUsesOneDrawAndFollowsTheWeights)
{
    const std::vector<Slice> slices { sliceOfSamples (4, 10), sliceOfSamples (9, 10), sliceOfSamples (2, 10) };

    // Equal scores: every slice equally likely.
    {
        PatternRandom random (77);
        std::map<int32_t, int> counts;
        const SliceScore flat = [] (const Slice&) { return 1.0; };
        for (int i = 0; i < 30000; ++i)
            ++counts[pickWeightedSlice (random, slices, flat).id];
        for (const auto& s : slices)
            EXPECT_NEAR (counts[s.id], 10000, 400) << s.id;
    }

    // Zero and negative scores keep a floor weight of 0.0001: with weights 1 : 0.0001 : 0.0001 the
    // first slice wins for u * W <= 1, i.e. for u below 1 / 1.0002.
    {
        const SliceScore skewed = [] (const Slice& s) { return s.id == 4 ? 1.0 : (s.id == 9 ? 0.0 : -5.0); };
        PatternRandom random (5), mirror (5);
        int others = 0;
        for (int i = 0; i < 20000; ++i)
        {
            const auto picked = pickWeightedSlice (random, slices, skewed);
            const double u = mirror.next(); // one draw per pick keeps the two sources in step
            const double r = u * 1.0002;
            const int32_t expected = r <= 1.0 ? 4 : (r <= 1.0001 ? 9 : 2);
            ASSERT_EQ (picked.id, expected) << "pick " << i;
            others += picked.id != 4 ? 1 : 0;
        }
        EXPECT_LT (others, 10);
    }
}

TEST (SliceScoring, PitchJumpDrawsOnceWithoutAJumpAndTwiceWithOne)
{
    // Probability 0: never a jump, always exactly one draw.
    {
        PatternRandom random (3), mirror (3);
        for (int i = 0; i < 100; ++i)
        {
            ASSERT_EQ (pickPitchJump (random, 0.0, 12), 0);
            mirror.next();
        }
        EXPECT_EQ (random.next(), mirror.next());
    }

    // Probability 1: two draws; the interval table is filtered by the maximum interval, in order.
    struct Case { int maxInterval; std::vector<int> allowed; };
    const Case cases[] = {
        { 12, { -12, -7, -5, -3, 3, 5, 7, 12 } },
        { 7, { -7, -5, -3, 3, 5, 7 } },
        { 5, { -5, -3, 3, 5 } },
        { 2, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxInterval);
        PatternRandom random (11), mirror (11);
        std::map<int, int> seen;
        for (int i = 0; i < 4000; ++i)
        {
            const int jump = pickPitchJump (random, 1.0, c.maxInterval);
            mirror.next();
            const double v = mirror.next();
            const int expected = c.allowed.empty() ? 0 : c.allowed[(size_t) (v * (double) c.allowed.size())];
            ASSERT_EQ (jump, expected);
            ++seen[jump];
        }
        EXPECT_EQ (seen.size(), c.allowed.empty() ? 1u : c.allowed.size());
    }
}
} // namespace cwl
