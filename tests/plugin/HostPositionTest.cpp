// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/HostPosition.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <vector>

namespace cwl
{
namespace
{
    using Position = juce::AudioPlayHead::PositionInfo;
    using test::positionReport;

    struct Block
    {
        juce::Optional<Position> reported; // nothing: the host said nothing in this block
        int numSamples;
        HostTransport expected; // { bpm, rate, ppq, playing }
    };

    // 512 samples at 120 bpm and 48 kHz.
    constexpr double step512 = 512.0 * 120.0 / 60.0 / 48000.0;
} // namespace

TEST (HostPosition, CarriesTheLastReportForwardUntilTheHostReportsAgain)
{
    const juce::Optional<Position> none;
    const std::vector<Block> blocks {
        { none, 512, { 0.0, 0.0, 0.0, false } }, // nothing known yet: no host transport
        { positionReport (4.0, 120.0, true), 512, { 120.0, 120.0, 4.0, true } },
        { none, 256, { 120.0, 120.0, 4.0 + step512, true } }, // moves on by the previous block's length
        { none, 512, { 120.0, 120.0, 4.0 + step512 + step512 / 2.0, true } },
        { positionReport (8.0, 90.0, true), 512, { 90.0, 90.0, 8.0, true } }, // a locate and a new tempo replace it
        { none, 512, { 90.0, 90.0, 8.0 + 512.0 * 90.0 / 60.0 / 48000.0, true } },
        { positionReport (9.0, 90.0, false), 512, { 90.0, 90.0, 9.0, false } }, // a stop: it stays put
        { none, 512, { 90.0, 90.0, 9.0, false } },
        { positionReport (0.0, 500.0, true), 512, { 0.0, 500.0, 0.0, true } }, // out of range: no host tempo ...
        { none, 512, { 0.0, 500.0, 512.0 * 500.0 / 60.0 / 48000.0, true } }, // ... but it moves at its own
    };

    HostPosition position;
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "block " << i);
        const auto t = position.next (blocks[i].reported, true, blocks[i].numSamples, 48000.0, 100.0);
        EXPECT_DOUBLE_EQ (t.bpm, blocks[i].expected.bpm);
        EXPECT_DOUBLE_EQ (t.rate, blocks[i].expected.rate);
        EXPECT_NEAR (t.ppq, blocks[i].expected.ppq, 1.0e-12);
        EXPECT_EQ (t.playing, blocks[i].expected.playing);
    }
}

TEST (HostPosition, APositionWithoutBeatsOrSamplesOrAMissingPlayHeadMeansNoTransport)
{
    HostPosition position;
    position.next (positionReport (2.0, 120.0, true), true, 512, 48000.0, 100.0);

    Position tempoOnly;
    tempoOnly.setBpm (110.0);
    tempoOnly.setIsPlaying (true);
    auto t = position.next (tempoOnly, true, 512, 48000.0, 100.0);
    EXPECT_DOUBLE_EQ (t.bpm, 110.0);
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.ppq, 0.0);
    t = position.next ({}, true, 512, 48000.0, 100.0);
    EXPECT_FALSE (t.playing);

    position.next (positionReport (2.0, 120.0, true), true, 512, 48000.0, 100.0);
    t = position.next ({}, false, 512, 48000.0, 100.0); // the play head went away
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.bpm, 0.0);
    t = position.next ({}, true, 512, 48000.0, 100.0); // and nothing of the old report comes back
    EXPECT_FALSE (t.playing);
    EXPECT_EQ (t.bpm, 0.0);
}

// A report with a position but no tempo: the position goes on at the last tempo known, or at the
// Tempo knob's before the host has named one. It never stands still while the host plays.
TEST (HostPosition, APositionWithoutATempoMovesAtTheLastTempoKnown)
{
    Position noTempo;
    noTempo.setPpqPosition (2.0);
    noTempo.setIsPlaying (true);
    const juce::Optional<Position> none;
    constexpr double knob = 100.0;
    const auto moved = [] (double bpm) { return 512.0 * bpm / 60.0 / 48000.0; };

    HostPosition fresh;
    auto t = fresh.next (noTempo, true, 512, 48000.0, knob);
    EXPECT_EQ (t.bpm, 0.0);
    EXPECT_DOUBLE_EQ (t.rate, knob);
    EXPECT_TRUE (t.playing);
    t = fresh.next (none, true, 512, 48000.0, knob);
    EXPECT_NEAR (t.ppq, 2.0 + moved (knob), 1.0e-12);
    t = fresh.next (none, true, 512, 48000.0, knob);
    EXPECT_NEAR (t.ppq, 2.0 + 2.0 * moved (knob), 1.0e-12);

    HostPosition told;
    told.next (positionReport (0.0, 90.0, true), true, 512, 48000.0, knob);
    t = told.next (noTempo, true, 512, 48000.0, knob);
    EXPECT_DOUBLE_EQ (t.bpm, 90.0);
    EXPECT_DOUBLE_EQ (t.rate, 90.0);
    t = told.next (none, true, 512, 48000.0, knob);
    EXPECT_NEAR (t.ppq, 2.0 + moved (90.0), 1.0e-12);

    // A tempo the host names outside 20..400 is not its tempo for the exports, but it is its pace.
    told.next (positionReport (0.0, 480.0, true), true, 512, 48000.0, knob);
    t = told.next (noTempo, true, 512, 48000.0, knob);
    EXPECT_EQ (t.bpm, 0.0);
    EXPECT_DOUBLE_EQ (t.rate, 480.0);
    t = told.next (none, true, 512, 48000.0, knob);
    EXPECT_NEAR (t.ppq, 2.0 + moved (480.0), 1.0e-12);
}

// What Ardour's time:Position reaches the processor as through the framework's LV2 wrapper: the
// sample position, the tempo, the bar (counted from 0) and the time signature, but no beat.
TEST (HostPosition, ABeatPositionIsDerivedFromTheSamplesAndTheBar)
{
    struct Case
    {
        const char* what;
        juce::int64 frame;
        double bpm;
        juce::Optional<juce::int64> bar;
        int numerator, denominator;
        double expected;
    };
    const Case cases[] = {
        { "the start", 0, 120.0, 0, 4, 4, 0.0 },
        { "inside the first bar", 60000, 120.0, 0, 4, 4, 2.5 },
        { "a bar line", 96000 * 3, 120.0, 3, 4, 4, 12.0 },
        { "a sample short of a bar line, rounded by the host", 96000 * 3 - 1, 120.0, 3, 4, 4, 12.0 },
        { "no bar: the samples alone", 84000, 120.0, {}, 4, 4, 3.5 },
        { "3/4", 72000 * 2 + 24000, 120.0, 2, 3, 4, 7.0 },
        { "6/8: three quarters a bar", 72000 + 36000, 120.0, 1, 6, 8, 4.5 },
        // 16 s at 60 bpm and then 1 s at 90: bar 4 (from 0) and a beat and a half in. At one tempo
        // the samples would put it at 25.5 quarters, in bar 6; it stays in bar 4, as far in.
        { "an earlier tempo change: the bar wins", 48000 * 17, 90.0, 4, 4, 4, 17.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Position p;
        p.setTimeInSamples (c.frame);
        p.setBpm (c.bpm);
        p.setIsPlaying (true);
        p.setBarCount (c.bar);
        p.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        HostPosition position;
        const auto t = position.next (p, true, 512, 48000.0, 100.0);
        EXPECT_TRUE (t.playing);
        EXPECT_NEAR (t.ppq, c.expected, 1.0e-4);
        EXPECT_DOUBLE_EQ (t.rate, c.bpm);

        // And it moves on from there until the host reports again.
        const auto after = position.next ({}, true, 512, 48000.0, 100.0);
        EXPECT_NEAR (after.ppq, t.ppq + 512.0 * c.bpm / 60.0 / 48000.0, 1.0e-9);
        EXPECT_TRUE (after.playing);
    }

    // A tempo change on the way: the report's sample position is where the transport had got to, and
    // the position goes on from where it was (at one tempo since the start, the samples would put it
    // elsewhere). A locate is derived again.
    {
        const auto ardour = [] (juce::int64 frame, double bpm, juce::int64 bar)
        {
            Position p;
            p.setTimeInSamples (frame);
            p.setBpm (bpm);
            p.setIsPlaying (true);
            p.setBarCount (bar);
            p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return p;
        };
        HostPosition position;
        position.next (ardour (0, 120.0, 0), true, 512, 48000.0, 100.0);
        double ppq = 0.0;
        for (int b = 1; b < 200; ++b) // 200 blocks in all: 4.27 quarters, in bar 1
        {
            ppq += 512.0 * 120.0 / 60.0 / 48000.0;
            EXPECT_NEAR (position.next ({}, true, 512, 48000.0, 100.0).ppq, ppq, 1.0e-9);
        }
        ppq += 512.0 * 120.0 / 60.0 / 48000.0;
        auto t = position.next (ardour (200 * 512, 90.0, 1), true, 512, 48000.0, 100.0);
        EXPECT_NEAR (t.ppq, ppq, 1.0e-9);
        EXPECT_DOUBLE_EQ (t.rate, 90.0);
        t = position.next ({}, true, 512, 48000.0, 100.0);
        EXPECT_NEAR (t.ppq, ppq + 512.0 * 90.0 / 60.0 / 48000.0, 1.0e-9);

        t = position.next (ardour (48000 * 4, 90.0, 1), true, 512, 48000.0, 100.0); // a locate to 6 quarters
        EXPECT_NEAR (t.ppq, 6.0, 1.0e-9);
    }

    // A reported beat position wins over the samples.
    Position both;
    both.setTimeInSamples (48000);
    both.setPpqPosition (7.0);
    both.setBpm (120.0);
    both.setIsPlaying (true);
    HostPosition position;
    EXPECT_DOUBLE_EQ (position.next (both, true, 512, 48000.0, 100.0).ppq, 7.0);
}
} // namespace cwl
