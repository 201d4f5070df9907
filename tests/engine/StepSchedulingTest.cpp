// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestKit.h"

#include <gtest/gtest.h>

namespace cwl::test
{
namespace
{
    std::shared_ptr<Kit> kitWithAllSteps (int repeat = 1)
    {
        auto kit = makeKit();
        for (auto& step : kit->patterns[0])
            step = hit (1, repeat);
        return kit;
    }

    std::vector<int> offsetsOfSlice (const PlaybackEngine& engine, int sliceId)
    {
        std::vector<int> offsets;
        for (const auto& e : engine.getBlockEvents())
            if (e.kind == TriggerEvent::StepHit && e.slice == sliceId)
                offsets.push_back (e.offset);
        return offsets;
    }
} // namespace

TEST (StepScheduling, StepsLandOnTheirRoundedSamples)
{
    struct Case
    {
        const char* name;
        int stepsPerWhole;
        float swing;
        double startPpq;
        int blockLength;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "1/16 at 120 bpm: every 6000", 16, 0.0f, 0.0, 24000, { 0, 6000, 12000, 18000 } },
        { "full swing delays odd steps by a third", 16, 1.0f, 0.0, 24000, { 0, 8000, 12000, 20000 } },
        { "half swing", 16, 0.5f, 0.0, 13000, { 0, 7000, 12000 } },
        { "1/8 steps", 8, 0.0f, 0.0, 24000, { 0, 12000 } },
        { "1/32 steps", 32, 0.0f, 0.0, 9001, { 0, 3000, 6000, 9000 } },
        { "a step exactly at the block start lands on sample 0", 16, 0.0f, 0.5, 6001, { 0, 6000 } },
        // Step 1 is due at 6000 unswung but 8000 swung; a block starting at 7000 still plays it.
        { "swing pushes the previous step into the block", 16, 1.0f, 7000.0 / 24000.0, 6000, { 1000, 5000 } },
    };
    auto kit = kitWithAllSteps();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = drySettings();
        s.stepsPerWhole = c.stepsPerWhole;
        s.swing = c.swing;
        EngineDriver d (s);
        d.ppq = c.startPpq;
        d.run (c.blockLength, kit.get());
        EXPECT_EQ (d.eventOffsets(), c.expected);
    }
}

TEST (StepScheduling, ConsecutiveBlocksNeitherDropNorRepeatSteps)
{
    auto kit = kitWithAllSteps();
    auto s = drySettings();
    s.swing = 0.37f;
    EngineDriver d (s, 512);
    std::vector<long> absolute;
    long blockStart = 0;
    for (int b = 0; b < 400; ++b)
    {
        const int n = 100 + (b * 37) % 412;
        d.run (n, kit.get());
        for (int o : d.eventOffsets())
            absolute.push_back (blockStart + o);
        blockStart += n;
    }
    ASSERT_GT (absolute.size(), 20u);
    for (size_t i = 1; i < absolute.size(); ++i)
    {
        const long gap = absolute[i] - absolute[i - 1];
        EXPECT_TRUE (std::abs (gap - 6740) <= 1 || std::abs (gap - 5260) <= 1) << "gap " << gap << " at " << i;
    }
}

TEST (StepScheduling, RepeatsSplitTheStepAndSingleHitsSpanToTheNextNote)
{
    struct Case
    {
        int repeat;
        std::vector<int> offsets;
    };
    const Case cases[] = { { 1, { 0 } }, { 2, { 0, 3000 } }, { 3, { 0, 2000, 4000 } }, { 4, { 0, 1500, 3000, 4500 } }, { 9, { 0, 1500, 3000, 4500 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.repeat);
        auto kit = makeKit();
        kit->patterns[0][0] = hit (1, c.repeat);
        EngineDriver d;
        d.run (6000, kit.get());
        EXPECT_EQ (d.eventOffsets(), c.offsets);
    }
}

TEST (StepScheduling, MonoGateIsAShareOfTheSpanPolyGateAShareOfTheSlice)
{
    auto kit = makeKit (4, 4800);
    kit->patterns[0][0] = hit (1, 1, 0.5f);
    kit->patterns[0][3] = hit (2);

    {
        SCOPED_TRACE ("mono: gate 0.5 followed by two rests holds 1.5 steps");
        auto s = drySettings();
        s.monoMode = true;
        EngineDriver d (s);
        d.run (100, kit.get());
        ASSERT_EQ (d.engine.getBlockEvents().size(), 1u);
        EXPECT_NEAR (d.engine.getBlockEvents()[0].gate, 0.1875, 1e-12);
        EXPECT_EQ (d.engine.getVoices()[0].gateRemaining, 9000 - 100);
    }
    {
        SCOPED_TRACE ("mono: a single sounding step spans the whole pattern");
        auto single = makeKit();
        single->patterns[0][5] = hit (1, 1, 0.25f);
        EXPECT_EQ (stepsUntilNextNote (single->patterns[0], 5), 16);
        auto s = drySettings();
        s.monoMode = true;
        EngineDriver d (s);
        d.ppq = 1.25;
        d.run (10, single.get());
        ASSERT_EQ (d.engine.getBlockEvents().size(), 1u);
        EXPECT_NEAR (d.engine.getBlockEvents()[0].gate, 0.25 * 16 * 0.25 * 0.5, 1e-12);
    }
    {
        SCOPED_TRACE ("poly: gate 0.5 plays half the slice at its pitched rate");
        auto s = drySettings();
        s.pitch = 12.0f;
        EngineDriver d (s);
        d.run (1, kit.get());
        EXPECT_EQ (d.engine.getVoices()[0].gateRemaining, 4800 / 2 / 2 - 1);
    }
    {
        SCOPED_TRACE ("poly: a full gate plays the whole slice");
        auto full = makeKit (4, 4800);
        full->patterns[0][0] = hit (1, 1, 0.999f);
        EngineDriver d;
        d.run (4800, full.get());
        EXPECT_EQ (d.engine.getVoices()[0].gateRemaining, -1);
        EXPECT_FALSE (d.engine.getVoices()[0].active); // released through the end guard, done by the end
    }
}

TEST (StepScheduling, StepsUntilNextNoteCountsOnlySoundingSteps)
{
    Pattern p {};
    p[2] = hit (1);
    p[7] = hit (1, 1, 1.0f, 0.0f); // set but silent
    p[12] = hit (1);
    EXPECT_EQ (stepsUntilNextNote (p, 2), 10);
    EXPECT_EQ (stepsUntilNextNote (p, 12), 6);
    EXPECT_EQ (stepsUntilNextNote (p, 0), 2);
    EXPECT_EQ (stepsUntilNextNote (Pattern {}, 3), 16);
}

TEST (StepScheduling, SlotChangesAtThePatternStartWhileRunningAndAtOnceWhenStopped)
{
    auto kit = makeKit();
    for (int m = 0; m < stepsPerPattern; ++m)
    {
        kit->patterns[0][(size_t) m] = hit (1);
        kit->patterns[1][(size_t) m] = hit (2);
    }
    EngineDriver d (drySettings(), 6000);
    for (int step = 0; step < 4; ++step)
        d.run (6000, kit.get(), true, 0);
    EXPECT_EQ (d.engine.currentStep, 3);

    // Slot B chosen at step 4: steps 4..15 still play A.
    for (int step = 4; step < 16; ++step)
    {
        d.run (6000, kit.get(), true, 1);
        EXPECT_EQ (offsetsOfSlice (d.engine, 1), std::vector<int> { 0 }) << "step " << step;
        EXPECT_EQ (d.engine.currentVariation, 0);
    }
    d.run (6000, kit.get(), true, 1);
    EXPECT_EQ (offsetsOfSlice (d.engine, 2), std::vector<int> { 0 });
    EXPECT_EQ (d.engine.currentVariation, 1);

    d.run (100, kit.get(), false, 6);
    EXPECT_EQ (d.engine.currentVariation, 6);
    EXPECT_EQ (d.engine.currentStep, -1);
    EXPECT_TRUE (d.engine.getBlockEvents().empty());
}

TEST (StepScheduling, PatternOffOrNoTempoSchedulesNothing)
{
    auto kit = kitWithAllSteps();
    auto s = drySettings();
    s.patternOn = false;
    EngineDriver off (s);
    off.run (24000, kit.get());
    EXPECT_TRUE (off.engine.getBlockEvents().empty());

    EngineDriver noTempo;
    noTempo.bpm = 0.0;
    noTempo.run (24000, kit.get());
    EXPECT_TRUE (noTempo.engine.getBlockEvents().empty());
}

TEST (HostFollowing, StepsSoundOnlyWhileAVariationKeyIsHeld)
{
    auto kit = makeKit (4, 48000);
    for (int m = 0; m < stepsPerPattern; ++m)
    {
        kit->patterns[0][(size_t) m] = hit (1);
        kit->patterns[1][(size_t) m] = hit (2);
        kit->patterns[2][(size_t) m] = hit (3);
    }
    EngineDriver d;
    d.ppq = 4.0; // bar 2, step 0 at sample 0

    d.run (12000, kit.get(), true, 0, nullptr, true);
    EXPECT_TRUE (d.engine.getBlockEvents().empty());
    EXPECT_EQ (d.engine.currentStep, -1);

    // C#1 at 3000: the step at 0 stays silent, B takes over from the key on, from the current step.
    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 3000);
    press.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 100); // slice keys still play
    d.run (12000, kit.get(), true, 0, &press, true);
    ASSERT_EQ (d.engine.getBlockEvents().size(), 2u);
    EXPECT_TRUE (d.engine.getBlockEvents()[0].isKeyOn());
    EXPECT_EQ (offsetsOfSlice (d.engine, 2), std::vector<int> { 6000 });
    EXPECT_EQ (d.engine.currentVariation, 1);
    EXPECT_EQ (d.engine.pendingVariation, 1);
    EXPECT_EQ (d.engine.heldKeys, 2u);
    EXPECT_EQ (d.engine.currentStep, 2);

    // Releasing C#1 and pressing D1 exactly on a step: the step at 0 is skipped, the one at 6000 plays C.
    juce::MidiBuffer change;
    change.addEvent (juce::MidiMessage::noteOff (1, 37), 0);
    change.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8) 100), 6000);
    d.run (12000, kit.get(), true, 0, &change, true);
    EXPECT_EQ (offsetsOfSlice (d.engine, 3), std::vector<int> { 6000 });
    EXPECT_TRUE (offsetsOfSlice (d.engine, 2).empty());
    EXPECT_EQ (d.engine.currentVariation, 2);

    // Letting go stops the pattern: no steps, no step shown, pattern voices fade out.
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 38), 0);
    d.run (12000, kit.get(), true, 0, &release, true);
    std::vector<int> kinds;
    for (const auto& e : d.engine.getBlockEvents())
        kinds.push_back (e.kind);
    EXPECT_EQ (kinds, (std::vector<int> { TriggerEvent::PatternRelease, TriggerEvent::KeyOff }));
    EXPECT_EQ (d.engine.currentStep, -1);
    EXPECT_EQ (d.engine.heldKeys, 0u);
    ASSERT_EQ (d.engine.activeVoiceCount(), 1);
    EXPECT_EQ (d.engine.getVoices()[0].note, 62); // slice keys go on
}
} // namespace cwl::test

namespace cwl::test
{
// Hosts round note times to samples, so a key drawn to end on a step can reach the engine a few
// samples after the step's sample; within a millisecond it still counts as let go before the step.
// A hit that did start must stop where the key goes up, even when both fall in one block.
TEST (HostFollowing, AKeyLetGoJustAfterAStepStopsThePattern)
{
    auto kit = makeKit (4, 48000); // one-second slices: only a release stops a hit early
    for (auto& step : kit->patterns[0])
        step = hit (1);

    struct Case
    {
        int releaseAfterStep; // samples after the step at 6000; 48 is 1 ms at 48 kHz
        bool stepStarts;
    };
    for (const auto& c : { Case { 0, false }, Case { 1, false }, Case { 24, false }, Case { 48, false },
                           Case { 49, true }, Case { 3000, true } })
    {
        SCOPED_TRACE (testing::Message() << "released " << c.releaseAfterStep << " samples after the step");
        EngineDriver d;
        d.ppq = 4.0; // steps at 0 and 6000
        juce::MidiBuffer keys;
        keys.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        keys.addEvent (juce::MidiMessage::noteOff (1, 36), 6000 + c.releaseAfterStep);
        const auto out = d.run (12000, kit.get(), true, 0, &keys, true);

        const std::vector<int> expected = c.stepStarts ? std::vector<int> { 0, 6000 } : std::vector<int> { 0 };
        EXPECT_EQ (offsetsOfSlice (d.engine, 1), expected);
        // Every hit fades within 4 ms of the release, not at the end of its slice.
        const size_t quiet = (size_t) (6000 + c.releaseAfterStep + 200);
        EXPECT_EQ (peak (out.left, quiet), 0.0f);
        EXPECT_EQ (d.engine.activeVoiceCount(), 0);
        d.run (12000, kit.get(), true, 0, nullptr, true);
        EXPECT_TRUE (offsetsOfSlice (d.engine, 1).empty());
    }

    // The step at the end of one block, the release just inside the next: the hit stops at once.
    EngineDriver d;
    d.ppq = 4.0;
    juce::MidiBuffer press, release;
    press.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    d.run (6010, kit.get(), true, 0, &press, true);
    EXPECT_EQ (offsetsOfSlice (d.engine, 1), (std::vector<int> { 0, 6000 }));
    release.addEvent (juce::MidiMessage::noteOff (1, 36), 5);
    const auto next = d.run (6000, kit.get(), true, 0, &release, true);
    EXPECT_EQ (peak (next.left, 200), 0.0f);
    EXPECT_EQ (d.engine.activeVoiceCount(), 0);
}

// With a key pressed and let go on every step at the same rounded sample (legato from one
// variation to the next), the new variation takes the step.
TEST (HostFollowing, ALegatoChangeJustAfterAStepPlaysTheNewVariation)
{
    auto kit = makeKit (4, 48000);
    for (int m = 0; m < stepsPerPattern; ++m)
    {
        kit->patterns[0][(size_t) m] = hit (1);
        kit->patterns[1][(size_t) m] = hit (2);
    }
    EngineDriver d;
    d.ppq = 4.0;
    juce::MidiBuffer keys;
    keys.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
    keys.addEvent (juce::MidiMessage::noteOff (1, 36), 6010);
    keys.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 100), 6010);
    d.run (12000, kit.get(), true, 0, &keys, true);
    EXPECT_EQ (offsetsOfSlice (d.engine, 1), std::vector<int> { 0 });
    EXPECT_EQ (offsetsOfSlice (d.engine, 2), std::vector<int> { 6000 });
    EXPECT_EQ (d.engine.currentVariation, 1);
}
} // namespace cwl::test
