// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/HostPosition.h"

#include <gtest/gtest.h>

#include <vector>

namespace cwl
{
namespace
{
    using Position = juce::AudioPlayHead::PositionInfo;

    Position report (double ppq, double bpm, bool playing)
    {
        Position p;
        p.setPpqPosition (ppq);
        p.setBpm (bpm);
        p.setIsPlaying (playing);
        return p;
    }

    struct Block
    {
        juce::Optional<Position> reported; // nothing: the host said nothing in this block
        int numSamples;
        HostTransport expected;
    };

    // 512 samples at 120 bpm and 48 kHz.
    constexpr double step512 = 512.0 * 120.0 / 60.0 / 48000.0;
} // namespace

TEST (HostPosition, CarriesTheLastReportForwardUntilTheHostReportsAgain)
{
    const juce::Optional<Position> none;
    const std::vector<Block> blocks {
        { none, 512, { 0.0, 0.0, false } }, // nothing known yet: no host transport
        { report (4.0, 120.0, true), 512, { 120.0, 4.0, true } },
        { none, 256, { 120.0, 4.0 + step512, true } }, // moves on by the previous block's length
        { none, 512, { 120.0, 4.0 + step512 + step512 / 2.0, true } },
        { report (8.0, 90.0, true), 512, { 90.0, 8.0, true } }, // a locate and a new tempo replace it
        { none, 512, { 90.0, 8.0 + 512.0 * 90.0 / 60.0 / 48000.0, true } },
        { report (9.0, 90.0, false), 512, { 90.0, 9.0, false } }, // a stop: it stays put
        { none, 512, { 90.0, 9.0, false } },
        { report (0.0, 500.0, true), 512, { 0.0, 0.0, true } }, // out of range: no host tempo ...
        { none, 512, { 0.0, 512.0 * 500.0 / 60.0 / 48000.0, true } }, // ... but it moves at its own
    };

    HostPosition position;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "block " << i);
        const auto t = position.next (blocks[i].reported, true, blocks[i].numSamples, 48000.0);
        EXPECT_DOUBLE_EQ (t.bpm, blocks[i].expected.bpm);
        EXPECT_NEAR (t.ppq, blocks[i].expected.ppq, 1.0e-12);
        EXPECT_EQ (t.playing, blocks[i].expected.playing);
    }
}

TEST (HostPosition, APositionWithoutBeatsOrAMissingPlayHeadMeansNoTransport)
{
    HostPosition position;
    position.next (report (2.0, 120.0, true), true, 512, 48000.0);

    Position tempoOnly;
    tempoOnly.setBpm (100.0);
    tempoOnly.setIsPlaying (true);
    auto t = position.next (tempoOnly, true, 512, 48000.0);
    EXPECT_DOUBLE_EQ (t.bpm, 100.0);
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.ppq, 0.0);
    t = position.next ({}, true, 512, 48000.0);
    EXPECT_FALSE (t.playing);

    position.next (report (2.0, 120.0, true), true, 512, 48000.0);
    t = position.next ({}, false, 512, 48000.0); // the play head went away
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.bpm, 0.0);
    t = position.next ({}, true, 512, 48000.0); // and nothing of the old report comes back
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.bpm, 0.0);
}
} // namespace cwl
