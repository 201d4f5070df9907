// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    // Every test gets a Processor wired to a fake host play head and prepared at 48 kHz with
    // 512-sample blocks. A test changes fields on head and then calls block, so the next
    // processBlock reads the new host state.
    struct ProcessorFixture : ::testing::Test
    {
        ProcessorFixture()
        {
            // The play head is attached before preparing, so every block in every test reads the
            // fake host rather than running without one.
            processor.setPlayHead (&head);
            processor.prepareToPlay (48000.0, 512);
        }

        // Renders one block into a fresh stereo buffer with no MIDI. n defaults to the prepared
        // block size, and callers pass other sizes to test blocks that differ from it.
        void block (int n = 512)
        {
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }

        // The MIDI buffer is taken by value, so processBlock works on a copy and the caller's
        // events stay as they were. The audio buffer is taken by reference, so the caller can
        // inspect what was rendered.
        void block (juce::MidiBuffer midi, juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

        void set (const juce::String& id, float value) { processor.setParameterValue (id, value); }

        // head is declared before processor, so it is built first and destroyed last, and the
        // pointer the processor holds never outlives the play head.
        test::FakePlayHead head;
        Processor processor;
    };
} // namespace

// At 1/16 steps a quarter note holds four steps, so ppq 1.0 lands on step index 0 + 4 = 4.
TEST_F (ProcessorFixture, HostTempoAndPositionDriveTheEngine)
{
    head.bpm = 120.0;
    head.ppq = 1.0; // the fifth 1/16 step
    head.playing = true;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0); // with the host playing, a held key plays A
    block (midi, buffer);
    EXPECT_DOUBLE_EQ (processor.tempo.load(), 120.0);
    EXPECT_DOUBLE_EQ (processor.hostTempo.load(), 120.0);
    EXPECT_TRUE (processor.hostPlaying.load());
    EXPECT_EQ (processor.currentStep.load(), 4);
}

// The test expects 20 and 400 to be rejected just like 10 and 500. hostTempo then reads 0 and both
// tempo and currentTempo fall back to the parameter's 90.
TEST_F (ProcessorFixture, HostTempoOutsideTheUsableRangeFallsBackToTheTempoParameter)
{
    set (ParamIDs::bpm, 90.0f);
    for (double bpm : { 10.0, 500.0, 20.0, 400.0 })
    {
        SCOPED_TRACE (bpm);
        head.bpm = bpm;
        block();
        EXPECT_DOUBLE_EQ (processor.hostTempo.load(), 0.0);
        EXPECT_DOUBLE_EQ (processor.tempo.load(), 90.0);
        EXPECT_DOUBLE_EQ (processor.currentTempo(), 90.0);
    }
    // With no position from the host, the tempo stays on the parameter and the processor does not
    // report the host as playing.
    head.hasPosition = false;
    block();
    EXPECT_DOUBLE_EQ (processor.tempo.load(), 90.0);
    EXPECT_FALSE (processor.hostPlaying.load());
}

TEST_F (ProcessorFixture, PlayClockAdvancesBlockByBlockAndRestartsFromZero)
{
    head.hasPosition = false;
    set (ParamIDs::bpm, 120.0f);
    // This is the number of beats one block advances. 512 samples at 2 beats per second and 48000
    // Hz gives 1024 / 48000 ≈ 0.02133 beats.
    const double perBlock = 512 * 120.0 / 60.0 / 48000.0;

    processor.playRequested = true;
    block();
    EXPECT_DOUBLE_EQ (processor.internalClockPosition(), perBlock); // this block ran from 0
    EXPECT_TRUE (processor.sequencerAudible.load());
    EXPECT_EQ (processor.currentStep.load(), 0);
    block();
    block();
    // The position is a sum of three per-block steps, so floating-point rounding can differ
    // slightly from 3 * perBlock and needs a tolerance.
    EXPECT_NEAR (processor.internalClockPosition(), 3 * perBlock, 1e-12);

    processor.playRequested = false;
    block();
    EXPECT_FALSE (processor.sequencerAudible.load());

    // After a stop, a new play request starts again from zero: one block gives perBlock, not four
    // blocks' worth.
    processor.playRequested = true;
    block();
    EXPECT_DOUBLE_EQ (processor.internalClockPosition(), perBlock);
}

// A host start clears the internal play request. Once the host stops, the sequencer stays silent
// instead of going back to the internal clock.
TEST_F (ProcessorFixture, HostStartSwitchesPlayOffAndNothingPlaysAfterItStops)
{
    processor.playRequested = true;
    block();
    head.playing = true;
    block();
    EXPECT_FALSE (processor.playRequested.load());
    head.playing = false;
    block();
    EXPECT_FALSE (processor.sequencerAudible.load());
    EXPECT_FALSE (processor.playRequested.load());
}

TEST_F (ProcessorFixture, WithPatternOffNothingClaimsToPlay)
{
    // Without the pattern the sequencer cannot sound: no play request survives a block, and no
    // slot reads as playing, neither on the internal clock nor with a variation key held.
    set (ParamIDs::pattern, 0.0f);
    // With the pattern off, a play request is dropped within a single block.
    processor.playRequested = true;
    block();
    EXPECT_FALSE (processor.playRequested.load());
    EXPECT_FALSE (processor.sequencerAudible.load());

    // A held key with the host playing is still registered in keysHeld, but it makes nothing
    // audible until the pattern is switched back on.
    head.playing = true;
    juce::MidiBuffer keys;
    keys.addEvent (juce::MidiMessage::noteOn (1, 36, 1.0f), 0);
    juce::AudioBuffer<float> buffer (2, 512);
    block (keys, buffer);
    EXPECT_TRUE (processor.keysHeld.load());
    EXPECT_FALSE (processor.sequencerAudible.load());

    set (ParamIDs::pattern, 1.0f);
    block();
    EXPECT_TRUE (processor.sequencerAudible.load());
}

// Two processors get the same input. Each sample of the mono bus is expected to equal the mean of
// the stereo left and right samples.
TEST (Processor, MonoOutputBusGetsTheAverageOfBothChannels)
{
    Processor stereo, mono;
    for (auto* p : { &stereo, &mono })
    {
        p->prepareToPlay (48000.0, 512);
        p->setParameterValue (ParamIDs::delayOn, 1.0f); // ping-pong makes the channels differ
    }
    juce::AudioBuffer<float> s (2, 512), m (1, 512);
    // The note is sent only in block 0, so the other 19 blocks compare the decaying tail and delay
    // repeats. ASSERT stops the test at the first sample that differs.
    for (int b = 0; b < 20; ++b)
    {
        juce::MidiBuffer midi1, midi2;
        if (b == 0)
        {
            midi1.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            // Each processor gets its own copy of the events.
            midi2 = midi1;
        }
        stereo.processBlock (s, midi1);
        mono.processBlock (m, midi2);
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (m.getSample (0, i), (s.getSample (0, i) + s.getSample (1, i)) * 0.5f);
    }
    EXPECT_GT (stereo.peakLevel.load(), 0.0f);
    // A mono output bus is accepted, while a 5.1 output is rejected.
    EXPECT_TRUE (stereo.isBusesLayoutSupported ({ {}, { juce::AudioChannelSet::mono() } }));
    EXPECT_FALSE (stereo.isBusesLayoutSupported ({ {}, { juce::AudioChannelSet::create5point1() } }));
}

TEST_F (ProcessorFixture, ReplacedKitLivesTwoSecondsAndWhileTheAudioThreadUsesIt)
{
    block(); // the audio thread now uses the initial kit
    // A weak_ptr watches the kit without keeping it alive, so expired() shows when the processor
    // lets it go.
    std::weak_ptr<Kit> first = processor.getKit();
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    processor.installKit (std::make_shared<Kit> (*processor.getKit()));
    ASSERT_FALSE (first.expired());

    // The argument is a time in milliseconds. At t0 + 1000, under two seconds after the swap, the
    // retired kit is still kept.
    processor.releaseRetiredKits (t0 + 1000.0);
    EXPECT_FALSE (first.expired());
    processor.releaseRetiredKits (t0 + 5000.0);
    EXPECT_FALSE (first.expired()) << "the audio thread still names it";

    // Only after the audio thread has moved to the new kit can the old one be released. After that
    // the retired list is empty.
    block(); // moves on to the new kit
    processor.releaseRetiredKits (t0 + 5000.0);
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (processor.numRetiredKits(), 0);
}

// Note 38 while stopped selects variation 2 on the audio thread. The slot parameter changes only
// once timerCallback runs.
TEST_F (ProcessorFixture, VariationKeyWhileStoppedSetsTheSlotParameterOnTheMessageThread)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 10);
    block (midi, buffer);
    EXPECT_EQ (processor.currentVariation.load(), 2);
    processor.timerCallback();
    EXPECT_EQ ((int) processor.parameters.getRawParameterValue (ParamIDs::slot)->load(), 2);
}

// A zero-sample block only empties the MIDI buffer. A 4096-sample block, larger than the prepared
// 512, still renders sound.
TEST_F (ProcessorFixture, ZeroLengthBlockOnlyClearsMidiAndLargerBlocksStillRender)
{
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (empty, midi);
    EXPECT_TRUE (midi.isEmpty());

    juce::AudioBuffer<float> big (2, 4096), none (0, 512);
    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (big, note);
    EXPECT_GT (big.getMagnitude (0, 4096), 0.0f);
    // The peak is reset so the next check measures only the block with no output channels.
    processor.peakLevel = 0.0f;
    juce::MidiBuffer noMidi;
    processor.processBlock (none, noMidi);
    EXPECT_GT (processor.peakLevel.load(), 0.0f) << "an output without channels still measures the peak";
}

// The request holds a slice id. One block triggers that slice once and resets the request to -1.
TEST_F (ProcessorFixture, AuditionRequestIsTakenOnce)
{
    const auto kit = processor.getKit();
    ASSERT_FALSE (kit->slices.empty());
    processor.auditionRequest = kit->slices[0].id;
    const auto before = processor.triggerCount.load();
    block();
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    EXPECT_EQ (processor.triggerCount.load(), before + 1);
    EXPECT_EQ (processor.lastTriggeredSlice.load(), kit->slices[0].id);
}

// With these parameter values, the test expects rate 2 to give 32 steps per whole note and swing
// 50 to give 0.5. Untouched parameters stay at their defaults, so the pattern is on and the tone
// is 20000 Hz.
TEST_F (ProcessorFixture, EngineSettingsFollowTheParameters)
{
    set (ParamIDs::rate, 2.0f);
    set (ParamIDs::swing, 50.0f);
    set (ParamIDs::keys, 1.0f);
    set (ParamIDs::delayTime, 4.0f);
    set (ParamIDs::volume, -6.0f);
    set (ParamIDs::mono, 0.0f);
    const auto s = processor.makeEngineSettings();
    EXPECT_EQ (s.stepsPerWhole, 32);
    EXPECT_FLOAT_EQ (s.swing, 0.5f);
    EXPECT_TRUE (s.keysGate);
    EXPECT_EQ (s.delayTimeIndex, 4);
    EXPECT_FLOAT_EQ (s.volumeDb, -6.0f);
    EXPECT_FALSE (s.monoMode);
    EXPECT_TRUE (s.patternOn);
    EXPECT_FLOAT_EQ (s.toneHz, 20000.0f);
}
} // namespace cwl
