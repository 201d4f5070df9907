// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternRandom.h"
#include "patterns/PatternStyle.h"
#include "patterns/SanitizeStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cwl
{
TEST (PatternRandom, ReproducesTheMulberry32Sequence)
{
    // The expected doubles are fixed values of the reference sequence. EXPECT_DOUBLE_EQ tolerates
    // only a few ULPs, so every bit of the generator's arithmetic matters.
    PatternRandom one (1);
    EXPECT_DOUBLE_EQ (one.next(), 0.6270739405881613);
    EXPECT_DOUBLE_EQ (one.next(), 0.002735721180215478);
    EXPECT_DOUBLE_EQ (one.next(), 0.5274470399599522);
    EXPECT_DOUBLE_EQ (one.next(), 0.9810509674716741);

    PatternRandom fortyTwo (42);
    EXPECT_DOUBLE_EQ (fortyTwo.next(), 0.6011037519201636);
}

TEST (PatternRandom, SeedZeroBehavesAsOneAndDrawsStayInRange)
{
    // 0xFFFFFFFFu is the largest seed, so the top of the seed range is also checked to stay in [0,
    // 1).
    PatternRandom zero (0), one (1), top (0xFFFFFFFFu);
    for (int i = 0; i < 10000; ++i)
    {
        const double a = zero.next();
        // Equality on every one of 10000 draws shows that seed 0 is mapped to seed 1, and not
        // merely to a similar stream.
        ASSERT_EQ (a, one.next());
        const double b = top.next();
        ASSERT_GE (b, 0.0);
        ASSERT_LT (b, 1.0);
        ASSERT_GE (a, 0.0);
        ASSERT_LT (a, 1.0);
    }
}

TEST (SanitizeStep, ClampsEveryFieldIntoItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { Step in; Step out; };
    // The cases show the clamps. Gate 0 becomes 0.05, repeat 0 or -3 becomes 1 and 9 becomes 4,
    // pitch -13 or 40 clamps to ±12. NaN or infinite gate and volume become 1.0 whatever their
    // sign. Positive slice ids pass through unchanged, and the last case, at the lower edges,
    // comes back as it went in.
    const Case cases[] = {
        { { -7, 0.5f, 0.5f, 0, 1, true }, { -1, 0.5f, 0.5f, 0, 1, true } },
        { { 0, 0.0f, -0.5f, -13, 0, false }, { 0, 0.05f, 0.0f, -12, 1, false } },
        { { 4, 1.5f, 2.0f, 40, 9, true }, { 4, 1.0f, 1.0f, 12, 4, true } },
        { { 2, nan, nan, 12, -3, false }, { 2, 1.0f, 1.0f, 12, 1, false } },
        { { 2, -inf, inf, -12, 4, false }, { 2, 1.0f, 1.0f, -12, 4, false } },
        { { 9, 0.05f, 0.0f, 5, 3, false }, { 9, 0.05f, 0.0f, 5, 3, false } },
    };
    for (const auto& c : cases)
    {
        Step s = c.in;
        sanitizeStep (s);
        EXPECT_EQ (s, c.out) << "slice " << c.in.slice << " gate " << c.in.gate << " repeat " << c.in.repeat;
    }
}

TEST (PatternStyle, NamesAndDescriptionsWithChoppedFallback)
{
    const char* names[] = { "Chopped", "Rhythmic", "Stutter", "Sparse", "Glitch" };
    const char* descriptions[] = {
        "Walks through the vocal in order with jumps, like a classic chop.",
        "Short staccato hits on syncopated patterns, built from a small motif.",
        "Repeats one slice in bursts, with optional rising pitch.",
        "A few long, open hits with space between them.",
        "Fast retriggers, reversed bits and pitch jumps.",
    };
    // The arrays hold five entries, indexed by style from 0 up to numPatternStyles.
    for (int style = 0; style < numPatternStyles; ++style)
    {
        EXPECT_EQ (patternStyleName (style), juce::String (names[style]));
        EXPECT_EQ (patternStyleDescription (style), juce::String (descriptions[style]));
    }
    // Negative, just-past-the-end, larger and INT_MIN indices all fall back to style 0's name and
    // description.
    for (const int outside : { -1, 5, 7, std::numeric_limits<int>::min() })
    {
        EXPECT_EQ (patternStyleName (outside), juce::String ("Chopped"));
        EXPECT_EQ (patternStyleDescription (outside), juce::String (descriptions[0]));
    }
}
} // namespace cwl
