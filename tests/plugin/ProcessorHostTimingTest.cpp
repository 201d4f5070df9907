// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <vector>

namespace cwl
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr double bpm = 120.0;
    constexpr double beatsPerSample = bpm / 60.0 / rate;

    // An LV2 host as the framework's wrapper presents it: a position only in the blocks in which
    // the host sent time:Position, nothing in all the others.
    struct ReportsOnChangePlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            auto p = pending;
            pending = {};
            return p;
        }

        // tempo 0: the report names none.
        void send (double ppq, double tempo, bool playing)
        {
            PositionInfo info;
            info.setPpqPosition (ppq);
            if (tempo > 0.0)
                info.setBpm (tempo);
            info.setIsPlaying (playing);
            pending = info;
        }

        // What Ardour's time:Position becomes in the framework's LV2 wrapper: it reads the beat
        // position only from time:beat, which Ardour does not send, so there is none.
        void sendAsArdour (juce::int64 frame, double tempo, juce::int64 bar, bool playing)
        {
            PositionInfo info;
            info.setTimeInSamples (frame);
            info.setTimeInSeconds ((double) frame / rate);
            info.setBpm (tempo);
            info.setBarCount (bar);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (playing);
            pending = info;
        }

        mutable juce::Optional<PositionInfo> pending;
    };

    // Every step of variation A plays the first slice; effects off, so the output is the hits alone.
    void prepare (Processor& p, int blockSize)
    {
        auto kit = std::make_shared<Kit> (*p.getKit());
        for (auto& step : kit->patterns[0])
            step = Step { kit->slices.front().id, 1.0f, 1.0f, 0, 1, false };
        p.installKit (kit);
        p.setParameterValue (ParamIDs::delayOn, 0.0f);
        p.setParameterValue (ParamIDs::reverbOn, 0.0f);
        p.prepareToPlay (rate, blockSize);
    }

    std::vector<float> render (Processor& p, int n, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, n);
        p.processBlock (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + n };
    }

    juce::MidiBuffer key (int note, bool down, int at)
    {
        juce::MidiBuffer midi;
        midi.addEvent (down ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) : juce::MidiMessage::noteOff (1, note), at);
        return midi;
    }

    float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
    {
        float peak = 0.0f;
        for (size_t i = from; i < std::min (to, v.size()); ++i)
            peak = std::max (peak, std::abs (v[i]));
        return peak;
    }
} // namespace

// A host that sends its position once (and again only when it changes) must sound exactly like one
// that reports every block: the held variation key plays the pattern in time with the host.
TEST (ProcessorHostTiming, APositionSentOnlyOnChangeSoundsLikeOneReportedEveryBlock)
{
    test::FakePlayHead everyBlock;
    ReportsOnChangePlayHead onChange;
    Processor reference, carried;
    reference.setPlayHead (&everyBlock);
    carried.setPlayHead (&onChange);
    prepare (reference, 512);
    prepare (carried, 512);

    everyBlock.playing = true;
    everyBlock.bpm = bpm;
    everyBlock.ppq = 2.0;
    onChange.send (2.0, bpm, true);

    float loudest = 0.0f;
    double tempo = bpm;
    for (int b = 0; b < 300; ++b)
    {
        SCOPED_TRACE (testing::Message() << "block " << b);
        if (b == 150) // the host's tempo changes: it sends a new position
        {
            tempo = 90.0;
            everyBlock.bpm = tempo;
            onChange.send (everyBlock.ppq, tempo, true);
        }
        const auto midi = b == 0 ? key (36, true, 0) : juce::MidiBuffer {};
        const auto expected = render (reference, 512, midi);
        const auto actual = render (carried, 512, midi);
        ASSERT_EQ (actual, expected);
        EXPECT_TRUE (carried.hostPlaying.load());
        EXPECT_EQ (carried.currentStep.load(), reference.currentStep.load());
        EXPECT_DOUBLE_EQ (carried.tempo.load(), tempo);
        loudest = std::max (loudest, peakOf (actual));
        everyBlock.ppq += 512 * tempo / 60.0 / rate;
    }
    EXPECT_GT (loudest, 0.01f);

    // The host stops: both fall silent and stay so.
    everyBlock.playing = false;
    onChange.send (everyBlock.ppq, tempo, false);
    for (int b = 0; b < 20; ++b)
    {
        const auto actual = render (carried, 512);
        EXPECT_EQ (actual, render (reference, 512));
        EXPECT_FALSE (carried.hostPlaying.load());
    }
}

// Ardour sends a sample position, a tempo and a bar but no beat, once when its transport starts:
// the pattern follows it exactly as it follows a host that reports its beat position every block.
TEST (ProcessorHostTiming, ArdoursPositionWithoutABeatPlaysInTimeWithTheHost)
{
    test::FakePlayHead everyBlock;
    ReportsOnChangePlayHead ardour;
    Processor reference, followed;
    reference.setPlayHead (&everyBlock);
    followed.setPlayHead (&ardour);
    prepare (reference, 512);
    prepare (followed, 512);

    // The transport starts at bar 3 (bar 2 counted from 0) and a beat and a half in.
    everyBlock.playing = true;
    everyBlock.bpm = bpm;
    everyBlock.ppq = 9.5;
    ardour.sendAsArdour ((juce::int64) std::llround (9.5 / beatsPerSample), bpm, 2, true);

    float loudest = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        SCOPED_TRACE (testing::Message() << "block " << b);
        const auto midi = b == 0 ? key (36, true, 0) : juce::MidiBuffer {};
        const auto expected = render (reference, 512, midi);
        const auto actual = render (followed, 512, midi);
        ASSERT_EQ (actual, expected);
        EXPECT_TRUE (followed.hostPlaying.load());
        EXPECT_EQ (followed.currentStep.load(), reference.currentStep.load());
        loudest = std::max (loudest, peakOf (actual));
        everyBlock.ppq += 512 * beatsPerSample;
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_DOUBLE_EQ (followed.currentTempo(), bpm);
}

// A host whose reports carry a position but no tempo: the position moves on at the last tempo known
// (or the Tempo knob's), exactly like a host that reports its position at that pace every block.
TEST (ProcessorHostTiming, APositionWithoutATempoKeepsMovingAtTheLastTempoKnown)
{
    for (const double named : { 0.0, 90.0 })
    {
        SCOPED_TRACE (testing::Message() << "tempo named before: " << named);
        test::FakePlayHead everyBlock;
        ReportsOnChangePlayHead carried;
        Processor reference, followed;
        reference.setPlayHead (&everyBlock);
        followed.setPlayHead (&carried);
        prepare (reference, 512);
        prepare (followed, 512);
        const double pace = named > 0.0 ? named : (double) reference.parameters.getRawParameterValue (ParamIDs::bpm)->load();

        everyBlock.playing = true;
        everyBlock.bpm = named; // 0: the reference names no tempo either, and is laid at the knob's
        if (named > 0.0) // the host named its tempo once, earlier
        {
            carried.send (0.0, named, true);
            EXPECT_EQ (render (followed, 512), render (reference, 512));
        }
        everyBlock.ppq = 1.0;
        carried.send (1.0, 0.0, true); // a locate, without a tempo

        float loudest = 0.0f;
        for (int b = 0; b < 300; ++b)
        {
            SCOPED_TRACE (testing::Message() << "block " << b);
            const auto midi = b == 0 ? key (36, true, 0) : juce::MidiBuffer {};
            const auto expected = render (reference, 512, midi);
            const auto actual = render (followed, 512, midi);
            ASSERT_EQ (actual, expected);
            EXPECT_EQ (followed.currentStep.load(), reference.currentStep.load());
            loudest = std::max (loudest, peakOf (actual));
            everyBlock.ppq += 512 * pace / 60.0 / rate;
        }
        EXPECT_GT (loudest, 0.01f);
    }
}

// A host tempo outside 20..400 is not the host's tempo for the exports, but the host's position still
// moves at it: every step of the bar is laid at that pace, whether the host reports every block or
// once. Blocks of 64 samples hold at most one step (1500 samples apart at 480 bpm), so the published
// trigger count counts the steps.
TEST (ProcessorHostTiming, AHostTempoOutsideTheAcceptedRangeStillPlaysEveryStep)
{
    constexpr double fast = 480.0;
    constexpr int block = 64;
    const double perBlock = block * fast / 60.0 / rate;
    const int bars = 2;
    const int blocks = (int) std::lround (bars * 4.0 / perBlock);

    for (const bool reportsEveryBlock : { true, false })
    {
        SCOPED_TRACE (reportsEveryBlock ? "reports every block" : "reports once");
        test::FakePlayHead everyBlock;
        ReportsOnChangePlayHead once;
        Processor p;
        if (reportsEveryBlock)
            p.setPlayHead (&everyBlock);
        else
            p.setPlayHead (&once);
        prepare (p, block);
        everyBlock.playing = true;
        everyBlock.bpm = fast;
        once.send (0.0, fast, true);

        const int before = p.triggerCount.load();
        for (int b = 0; b < blocks; ++b)
        {
            render (p, block, b == 0 ? key (36, true, 0) : juce::MidiBuffer {});
            everyBlock.ppq += perBlock;
        }
        EXPECT_EQ (p.triggerCount.load() - before, 16 * bars);
        EXPECT_EQ (p.hostTempo.load(), 0.0) << "not taken as the host's tempo";
        EXPECT_NE (p.currentTempo(), fast);
    }
}

// A key drawn to end on the bar line reaches the plug-in on the step's sample or a few samples
// after it, as the host rounds its note times. Either way the pattern stops at the bar line.
TEST (ProcessorHostTiming, AKeyLetGoOnTheBarLineStopsThePatternThere)
{
    const int barLine = (int) std::lround (4.0 / beatsPerSample); // 96000
    for (const int late : { 0, 1, 10, 24, 48 })
    {
        SCOPED_TRACE (testing::Message() << "note-off " << late << " samples after the bar line");
        test::FakePlayHead head;
        head.playing = true;
        head.bpm = bpm;
        Processor p;
        p.setPlayHead (&head);
        prepare (p, 512);

        std::vector<float> out;
        const int release = barLine + late;
        for (int start = 0; start < barLine + 48000; start += 512)
        {
            juce::MidiBuffer midi;
            if (start == 0)
                midi = key (36, true, 0);
            if (release >= start && release < start + 512)
                midi = key (36, false, release - start);
            const auto block = render (p, 512, midi);
            out.insert (out.end(), block.begin(), block.end());
            head.ppq += 512 * beatsPerSample;
        }
        EXPECT_GT (peakOf (out, (size_t) barLine - 6000, (size_t) barLine), 0.01f) << "the last step of the bar sounds";
        // The release fades within 4 ms: nothing from the next bar's first step.
        EXPECT_EQ (peakOf (out, (size_t) release + 200), 0.0f);
    }
}

// A block longer than the host promised is rendered in pieces of the prepared size: nothing is cut
// and MIDI inside it still lands on its own sample.
TEST (ProcessorHostTiming, ABlockLongerThanPreparedSoundsLikeThePreparedBlocks)
{
    test::FakePlayHead headA, headB;
    Processor whole, pieces;
    for (auto* head : { &headA, &headB })
    {
        head->playing = true;
        head->bpm = bpm;
    }
    whole.setPlayHead (&headA);
    pieces.setPlayHead (&headB);
    prepare (whole, 512);
    prepare (pieces, 512);
    whole.setParameterValue (ParamIDs::delayOn, 1.0f); // effects keep their tails across the long block
    pieces.setParameterValue (ParamIDs::delayOn, 1.0f);
    whole.setParameterValue (ParamIDs::reverbOn, 1.0f);
    pieces.setParameterValue (ParamIDs::reverbOn, 1.0f);

    for (int b = 0; b < 20; ++b) // sounding voices and tails before the long block
    {
        const auto midi = b == 0 ? key (36, true, 0) : juce::MidiBuffer {};
        ASSERT_EQ (render (whole, 512, midi), render (pieces, 512, midi));
        headA.ppq = headB.ppq += 512 * beatsPerSample;
    }

    juce::MidiBuffer long4;
    long4.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 700);
    long4.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 1600);
    const auto out = render (whole, 2048, long4);

    std::vector<float> expected;
    for (int i = 0; i < 4; ++i)
    {
        juce::MidiBuffer part;
        for (const auto m : long4)
            if (m.samplePosition >= i * 512 && m.samplePosition < (i + 1) * 512)
                part.addEvent (m.getMessage(), m.samplePosition - i * 512);
        const auto block = render (pieces, 512, part);
        expected.insert (expected.end(), block.begin(), block.end());
        headB.ppq += 512 * beatsPerSample;
    }
    EXPECT_EQ (out, expected);
    EXPECT_GT (peakOf (out), 0.01f);
}
} // namespace cwl
