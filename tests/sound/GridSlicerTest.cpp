// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/GridSlicer.h"
#include "sound/SampleAnalyzer.h"
#include "sound/SoundTestSignals.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
// Sound and analysis are built once per fixture, so each slice() call with a different count cuts
// the same analysis and the results can be compared with ==.
struct Fixture
{
    test::SignalBuilder sound;
    SampleAnalysis analysis;

    // The member order matters: analysis is initialised from sound, which is declared first and so
    // is constructed first.
    explicit Fixture (test::SignalBuilder s) : sound (std::move (s)), analysis (analyzeSample (sound.samples, sound.sampleRate)) {}
    std::vector<Slice> slice (int count) const { return gridSlice (sound.samples, analysis, count); }
};

Fixture steadyTone()
{
    test::SignalBuilder s (2.0);
    // The tone runs from 0.25 s to 1.75 s within 2 s, so there is a quarter-second of silence at
    // each end for the slicer to trim.
    s.tone (0.25, 1.75, 330.0, 0.5f);
    return Fixture (s);
}
} // namespace

TEST (GridSlicer, CutsTheAudibleSpanIntoEqualTouchingPieces)
{
    const auto f = steadyTone();
    const auto hop = f.analysis.hopSize;
    const auto slices = f.slice (8);
    ASSERT_EQ (slices.size(), 8u);

    // The span runs from the first to one past the last audible frame.
    const int64_t spanStart = slices.front().start;
    const int64_t spanEnd = slices.back().end;
    EXPECT_EQ (spanStart % hop, 0);
    EXPECT_EQ (spanEnd % hop, 0);
    // The span edges land on hop boundaries, so they can sit up to about a hop away from the tone
    // edges; 1024 samples allows for that.
    EXPECT_NEAR ((double) spanStart, (double) f.sound.at (0.25), 1024.0);
    EXPECT_NEAR ((double) spanEnd, (double) f.sound.at (1.75), 1024.0);

    const auto length = spanEnd - spanStart;
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (slices[(size_t) i].id, i + 1);
        // Integer division spreads the remainder over the pieces while each end still equals the
        // next start. A length of 100 gives edges 0, 12, 25, 37, 50, 62, 75, 87, 100.
        EXPECT_EQ (slices[(size_t) i].start, spanStart + length * i / 8);
        EXPECT_EQ (slices[(size_t) i].end, spanStart + length * (i + 1) / 8);
    }
}

TEST (GridSlicer, LeavesOutSilentPieces)
{
    test::SignalBuilder s (2.0);
    s.tone (0.0, 0.5, 330.0, 0.5f).tone (1.5, 2.0, 330.0, 0.5f);
    const Fixture f (s);
    const auto slices = f.slice (16);

    // The middle second is silent: about half of the sixteen pieces fall into it.
    ASSERT_GE (slices.size(), 8u);
    // Fewer than sixteen shows that pieces were dropped; at least eight shows that both sounding
    // halves were kept.
    ASSERT_LT (slices.size(), 16u);
    bool sawGap = false;
    for (size_t i = 0; i < slices.size(); ++i)
    {
        // After pieces are dropped, the ids are renumbered 1 to n with no holes.
        EXPECT_EQ (slices[i].id, (int32_t) i + 1);
        EXPECT_FALSE (slices[i].start >= f.sound.at (0.6) && slices[i].end <= f.sound.at (1.4)) << i;
        // A dropped piece leaves a break, where a piece's start differs from the previous piece's
        // end.
        if (i > 0 && slices[i].start != slices[i - 1].end)
            sawGap = true;
    }
    EXPECT_TRUE (sawGap);
}

TEST (GridSlicer, CountIsClampedToOneToSixteen)
{
    const auto f = steadyTone();
    const auto whole = f.slice (1);
    ASSERT_EQ (whole.size(), 1u);
    // A count of zero or below behaves as one; a count above sixteen behaves as sixteen.
    EXPECT_EQ (f.slice (0), whole);
    EXPECT_EQ (f.slice (-4), whole);
    EXPECT_EQ (f.slice (17), f.slice (16));
    EXPECT_EQ (f.slice (17).size(), 16u);
}

TEST (GridSlicer, RefusesQuietOrTooShortSounds)
{
    test::SignalBuilder quiet (1.0);
    // An amplitude of 0.0002 is too quiet to count as audible, so no slices come back.
    quiet.tone (0.0, 1.0, 330.0, 0.0002f);
    EXPECT_TRUE (Fixture (quiet).slice (4).empty());

    // 70 ms of sound cannot give sixteen pieces of at least 10 ms, but can give four.
    test::SignalBuilder brief (0.07);
    brief.tone (0.0, 0.07, 330.0, 0.5f);
    const Fixture f (brief);
    // 70 ms split sixteen ways is about 4.4 ms a piece, under the 10 ms minimum; split four ways
    // it is 17.5 ms.
    EXPECT_TRUE (f.slice (16).empty());
    EXPECT_EQ (f.slice (4).size(), 4u);

    const std::vector<float> empty;
    // Empty and one-sample sounds give no slices rather than failing.
    EXPECT_TRUE (gridSlice (empty, analyzeSample (empty, 48000.0), 4).empty());
    const std::vector<float> one { 0.5f };
    EXPECT_TRUE (gridSlice (one, analyzeSample (one, 48000.0), 4).empty());
}
} // namespace cwl
