// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Transport.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <vector>

namespace cwl
{
namespace
{
    using Position = juce::AudioPlayHead::PositionInfo;
    using test::positionReport;

    // One audio block given to Transport::next: what the host reported, whether PLAY is held, and
    // the transport the block should get back.
    struct Block
    {
        const char* what;
        juce::Optional<Position> reported; // nothing: the host said nothing in this block
        bool playRequested;
        BlockTransport expected;
    };

    constexpr double rate = 48000.0;
    constexpr int length = 480; // 10 ms
    constexpr double knobBpm = 100.0;
    // Quarter notes the internal clock moves in one block at the knob tempo: 480 * 100 / 60 /
    // 48000 = 1/60, about 0.0167.
    constexpr double perBlockAtKnob = length * knobBpm / 60.0 / rate;
} // namespace

TEST (Transport, ChoosesBetweenTheHostAndTheInternalClock)
{
    // An empty report stands for a block where the host says nothing. After the last report at 480
    // bpm, one block is 480 * 480 / 60 / 48000 = 0.08 quarter notes, which is the length * 8 /
    // rate in the table.
    const juce::Optional<Position> none;
    // { ppq, bpm, hostBpm, running, hostPlaying }
    const std::vector<Block> blocks {
        { "stopped, no PLAY", positionReport (2.0, 120.0, false), false, { 2.0, 120.0, 120.0, false, false } },
        { "PLAY starts the clock at 0 at the host's tempo", positionReport (2.0, 120.0, false), true,
          { 0.0, 120.0, 120.0, true, false } },
        { "and it moves on", positionReport (2.0, 120.0, false), true, { length * 2.0 / rate, 120.0, 120.0, true, false } },
        { "the host starts: its position wins", positionReport (16.0, 120.0, true), true, { 16.0, 120.0, 120.0, true, true } },
        { "the host stops, PLAY still asked: the clock starts over", positionReport (17.0, 120.0, false), true,
          { 0.0, 120.0, 120.0, true, false } },
        { "no PLAY: stopped", positionReport (17.0, 120.0, false), false, { 17.0, 120.0, 120.0, false, false } },
        { "the host plays at 480: steps at its pace, not taken as its tempo", positionReport (20.0, 480.0, true), false,
          { 20.0, 480.0, 0.0, true, true } },
        { "and between its reports", none, false, { 20.0 + length * 8.0 / rate, 480.0, 0.0, true, true } },
        { "stopped at 480, PLAY: the internal clock at the knob", positionReport (30.0, 480.0, false), true,
          { 0.0, knobBpm, 0.0, true, false } },
    };

    Transport transport;
    // The blocks run in order through one Transport, so each expectation depends on the state the
    // blocks before it left behind.
    for (const auto& b : blocks)
    {
        SCOPED_TRACE (b.what);
        const auto t = transport.next (b.reported, true, length, rate, knobBpm, b.playRequested);
        // Positions are built by adding block steps, so they are compared within a tolerance
        // rather than exactly.
        EXPECT_NEAR (t.ppq, b.expected.ppq, 1.0e-12);
        EXPECT_DOUBLE_EQ (t.bpm, b.expected.bpm);
        EXPECT_DOUBLE_EQ (t.hostBpm, b.expected.hostBpm);
        EXPECT_EQ (t.running, b.expected.running);
        EXPECT_EQ (t.hostPlaying, b.expected.hostPlaying);
    }
}

TEST (Transport, WithoutAHostTheClockRunsAtTheKnobAndRestartsAfterAReset)
{
    Transport transport;
    const juce::Optional<Position> none;
    // Each block reports the position at its start, so block i reads i steps at the knob tempo.
    // The first block reads 0.
    for (int i = 0; i < 3; ++i)
    {
        const auto t = transport.next (none, false, length, rate, knobBpm, true);
        EXPECT_NEAR (t.ppq, i * perBlockAtKnob, 1.0e-12);
        EXPECT_DOUBLE_EQ (t.bpm, knobBpm);
        EXPECT_TRUE (t.running);
        EXPECT_FALSE (t.hostPlaying);
    }
    // After three blocks the clock already stands where a fourth block would start.
    EXPECT_NEAR (transport.internalClockPosition(), 3 * perBlockAtKnob, 1.0e-12);

    transport.resetInternalClock();
    // After the reset, the next block starts again at 0 rather than at 3 * perBlockAtKnob.
    EXPECT_DOUBLE_EQ (transport.next (none, false, length, rate, knobBpm, true).ppq, 0.0);
}
} // namespace cwl
