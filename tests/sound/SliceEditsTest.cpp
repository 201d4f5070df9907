// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SliceEdits.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
// Edits take the rate so that the 10 ms minimum becomes 480 samples.
constexpr double rate = 48000.0;
// One second at 48 kHz; moveSliceEdge keeps the last slice's end within it.
constexpr int64_t soundLength = 48000;

// Three 10000-sample slices with ids 1 to 3, where each end equals the next start.
std::vector<Slice> touchingThree() { return { { 1, 0, 10000 }, { 2, 10000, 20000 }, { 3, 20000, 30000 } }; }
} // namespace

TEST (SliceEdits, SplitAddsTheNewestIdRightAfterTheSplitSlice)
{
    // The ids are out of order and there is a gap from 20000 to 25000, so the new id must come
    // from the largest id, not from a position or a count.
    std::vector<Slice> slices { { 4, 0, 10000 }, { 9, 10000, 20000 }, { 2, 25000, 30000 } };
    ASSERT_TRUE (splitSlice (slices, 15000, rate));
    // The new piece gets id 10, one above the largest id 9, and is placed right after the slice
    // that was split.
    const std::vector<Slice> expected { { 4, 0, 10000 }, { 9, 10000, 15000 }, { 10, 15000, 20000 }, { 2, 25000, 30000 } };
    EXPECT_EQ (slices, expected);
}

TEST (SliceEdits, SplitRefusals)
{
    std::vector<Slice> sixteen;
    // Sixteen touching 2000-sample slices, the most allowed.
    for (int i = 0; i < 16; ++i)
        sixteen.push_back ({ i + 1, i * 2000, (i + 1) * 2000 });

    struct Case
    {
        const char* what;
        std::vector<Slice> slices;
        int64_t position;
    };
    // Positions 10240 and 19760 are 240 samples (5 ms) from an edge of slice 2, which is under the
    // 480-sample minimum.
    const Case cases[] = {
        { "a seventeenth slice", sixteen, 1000 },
        { "5 ms after the start", touchingThree(), 10240 },
        { "5 ms before the end", touchingThree(), 19760 },
        { "in a gap", { { 1, 0, 10000 }, { 2, 20000, 30000 } }, 15000 },
        { "at an end (ends are exclusive)", { { 1, 0, 10000 } }, 10000 },
        { "no slices", {}, 100 },
    };
    for (const auto& c : cases)
    {
        auto slices = c.slices;
        EXPECT_FALSE (splitSlice (slices, c.position, rate)) << c.what;
        // A refused split leaves the list exactly as it was.
        EXPECT_EQ (slices, c.slices) << c.what;
    }

    // Exactly 10 ms from either edge is allowed.
    auto slices = touchingThree();
    // 10480 and 19520 are exactly 480 samples from the edges of slice 2, so both splits pass. The
    // second one splits the new piece that runs from 10480 to 20000.
    EXPECT_TRUE (splitSlice (slices, 10480, rate));
    EXPECT_TRUE (splitSlice (slices, 19520, rate));
}

TEST (SliceEdits, RemoveHandsTheRangeToATouchingNeighbour)
{
    auto slices = touchingThree();
    // The argument is a slice id, not an index. Slice 2's range goes to slice 1 before it, which
    // now ends at 20000.
    ASSERT_TRUE (removeSlice (slices, 2));
    EXPECT_EQ (slices, (std::vector<Slice> { { 1, 0, 20000 }, { 3, 20000, 30000 } }));

    // The first slice has no neighbour before it; the next one keeps its start.
    ASSERT_TRUE (removeSlice (slices, 1));
    // Slice 3 keeps 20000 to 30000, and samples 0 to 20000 now belong to no slice.
    EXPECT_EQ (slices, (std::vector<Slice> { { 3, 20000, 30000 } }));

    // A slice after a gap leaves the gap wider.
    std::vector<Slice> gapped { { 1, 0, 10000 }, { 2, 15000, 20000 } };
    // Slice 1 keeps its end of 10000; nothing stretches across the gap.
    ASSERT_TRUE (removeSlice (gapped, 2));
    EXPECT_EQ (gapped, (std::vector<Slice> { { 1, 0, 10000 } }));
}

TEST (SliceEdits, RemoveRefusals)
{
    std::vector<Slice> only { { 1, 0, 10000 } };
    // The last remaining slice cannot be removed.
    EXPECT_FALSE (removeSlice (only, 1));
    EXPECT_EQ (only.size(), 1u);

    auto slices = touchingThree();
    // Unknown ids such as 7 and -1 are refused and the list is left alone.
    EXPECT_FALSE (removeSlice (slices, 7));
    EXPECT_FALSE (removeSlice (slices, -1));
    EXPECT_EQ (slices, touchingThree());

    std::vector<Slice> none;
    EXPECT_FALSE (removeSlice (none, 1));
}

TEST (SliceEdits, DraggingASharedEdgeMovesBothAndStopsShortOfTheFarEdges)
{
    struct Case
    {
        const char* what;
        int index;
        bool isStart;
        int64_t position;
        std::vector<Slice> expected;
    };
    // Each case gives a slice index, whether the start edge is dragged, and a target. A shared
    // edge moves both slices, and it stops 480 samples (10 ms) short of the far edge of either
    // slice: 20000 - 480 = 19520, 0 + 480 = 480, and 10000 + 480 = 10480.
    const Case cases[] = {
        { "end of 1 inwards", 0, false, 8000, { { 1, 0, 8000 }, { 2, 8000, 20000 }, { 3, 20000, 30000 } } },
        { "start of 2 outwards", 1, true, 8000, { { 1, 0, 8000 }, { 2, 8000, 20000 }, { 3, 20000, 30000 } } },
        { "end of 1 past the far edge of 2", 0, false, 25000, { { 1, 0, 19520 }, { 2, 19520, 20000 }, { 3, 20000, 30000 } } },
        { "start of 2 past the far edge of 1", 1, true, -500, { { 1, 0, 480 }, { 2, 480, 20000 }, { 3, 20000, 30000 } } },
        { "start of 2 past its own end", 1, true, 25000, { { 1, 0, 19520 }, { 2, 19520, 20000 }, { 3, 20000, 30000 } } },
        { "end of 2 before its own start", 1, false, 0, { { 1, 0, 10000 }, { 2, 10000, 10480 }, { 3, 10480, 30000 } } },
        { "start of the first slice below zero", 0, true, -100, { { 1, 0, 10000 }, { 2, 10000, 20000 }, { 3, 20000, 30000 } } },
        { "end of the last slice beyond the sound", 2, false, 90000, { { 1, 0, 10000 }, { 2, 10000, 20000 }, { 3, 20000, 48000 } } },
    };
    for (const auto& c : cases)
    {
        auto slices = touchingThree();
        const bool changed = moveSliceEdge (slices, c.index, c.isStart, c.position, rate, soundLength);
        EXPECT_EQ (slices, c.expected) << c.what;
        // The return value reports whether anything changed, so a clamp that leaves the list as it
        // was returns false.
        EXPECT_EQ (changed, slices != touchingThree()) << c.what;
    }
}

TEST (SliceEdits, EdgesNextToAGapStopAtTheNeighbour)
{
    const std::vector<Slice> gapped { { 1, 1000, 10000 }, { 2, 15000, 20000 } };
    auto slices = gapped;
    // Slice 2's start is not shared, so it moves alone and stops at slice 1's end (10000) instead
    // of overlapping it.
    ASSERT_TRUE (moveSliceEdge (slices, 1, true, 2000, rate, soundLength));
    EXPECT_EQ (slices, (std::vector<Slice> { { 1, 1000, 10000 }, { 2, 10000, 20000 } }));

    slices = gapped;
    // In the same way, slice 1's end stops at slice 2's start, 15000.
    ASSERT_TRUE (moveSliceEdge (slices, 0, false, 17000, rate, soundLength));
    EXPECT_EQ (slices, (std::vector<Slice> { { 1, 1000, 15000 }, { 2, 15000, 20000 } }));

    slices = gapped;
    // With nothing before it, the first slice's start may reach sample 0.
    ASSERT_TRUE (moveSliceEdge (slices, 0, true, 0, rate, soundLength));
    EXPECT_EQ (slices[0].start, 0);
}

TEST (SliceEdits, MoveRefusesBadIndicesAndNoOps)
{
    auto slices = touchingThree();
    EXPECT_FALSE (moveSliceEdge (slices, -1, true, 5000, rate, soundLength));
    EXPECT_FALSE (moveSliceEdge (slices, 3, false, 5000, rate, soundLength));
    // Moving an edge to where it already is (10000) does nothing and returns false.
    EXPECT_FALSE (moveSliceEdge (slices, 1, true, 10000, rate, soundLength));
    EXPECT_EQ (slices, touchingThree());
}

TEST (SliceEdits, SlicesShorterThanTheMinimumNeverLeaveTheSound)
{
    // The fallback slice over a 300-sample sound is shorter than 10 ms.
    std::vector<Slice> tiny { { 1, 0, 300 } };
    // 300 samples is 6.25 ms at 48 kHz, under the 10 ms minimum. Its edges stay at the ends of the
    // sound and it cannot be split.
    moveSliceEdge (tiny, 0, true, 200, rate, 300);
    EXPECT_EQ (tiny[0].start, 0);
    moveSliceEdge (tiny, 0, false, 100, rate, 300);
    EXPECT_EQ (tiny[0].end, 300);
    EXPECT_FALSE (splitSlice (tiny, 150, rate));
}
} // namespace cwl
