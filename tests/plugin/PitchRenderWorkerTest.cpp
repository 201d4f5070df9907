// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's "Keep length" worker: renders follow the kit, the global Pitch and the mode;
// the audio thread takes them without allocating; kits, sounds and the processor itself may go
// away while a render is under way.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/AllocationCounter.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace cwl
{
namespace
{
    constexpr int renderWaitMs = 120000; // a whole built-in voice at several pitches, on a busy machine

    void expectEveryKeyRendered (Processor& p, float globalPitch)
    {
        ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
        const auto set = p.pitchRenders().currentSet();
        ASSERT_NE (set, nullptr);
        const auto keys = pitchRenderKeys (*p.getKit(), 48000.0, globalPitch);
        ASSERT_FALSE (keys.empty());
        for (const auto& key : keys)
        {
            const auto* render = set->find (key);
            ASSERT_NE (render, nullptr) << key.semitones;
            EXPECT_EQ (render->audio.getNumSamples(), key.length);
        }
    }
} // namespace

TEST (PitchRenderWorker, RendersWhatTheKitNeedsOnlyInKeepLength)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    p.setParameterValue (ParamIDs::pitch, 3.0f);
    // "Resample" makes nothing, however long it waits.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_TRUE (p.pitchRenders().isCurrent());
    EXPECT_EQ (p.pitchRenders().currentSet(), nullptr);

    p.setParameterValue (ParamIDs::pitchMode, 1.0f);
    expectEveryKeyRendered (p, 3.0f);

    // A new global Pitch and a new kit are followed; renders at a pitch already made are reused.
    const auto cachedBefore = p.pitchRenders().cache().size();
    p.setParameterValue (ParamIDs::pitch, -2.0f);
    expectEveryKeyRendered (p, -2.0f);
    EXPECT_GT (p.pitchRenders().cache().size(), cachedBefore);
    p.generateSlot (2, 99u);
    expectEveryKeyRendered (p, -2.0f);

    // Replaced sets wait out the retire time, then go on the message thread's pass.
    EXPECT_GT (p.pitchRenders().numRetired(), 0);
    p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
    EXPECT_EQ (p.pitchRenders().numRetired(), 0);
}

TEST (PitchRenderWorker, StateWithKeepLengthRendersOnLoad)
{
    Processor a;
    a.setParameterValue (ParamIDs::pitchMode, 1.0f);
    a.setParameterValue (ParamIDs::pitch, -12.0f);
    const auto state = test::save (a);

    Processor b;
    test::restore (b, state);
    EXPECT_EQ (b.parameters.getParameter (ParamIDs::pitchMode)->getCurrentValueAsText(), "Keep length");
    expectEveryKeyRendered (b, -12.0f);
}

TEST (ProcessorRealtime, SwitchingModeAndPitchWhileNotesPlayNeverAllocates)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "sanitizer build";

    Processor p;
    p.prepareToPlay (48000.0, 512);
    p.setParameterValue (ParamIDs::mono, 0.0f);
    p.playRequested = true;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    size_t allocations = 0;
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 8, (juce::uint8) 100), b % 512);
            test::AllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
        }
    };

    // The worker publishes sets while the notes play; the mode and the pitch flip under them.
    const float pitches[] = { 7.0f, -5.0f, 12.0f, 0.0f, -12.0f };
    for (int round = 0; round < 10; ++round)
    {
        p.setParameterValue (ParamIDs::pitchMode, round % 4 == 3 ? 0.0f : 1.0f);
        p.setParameterValue (ParamIDs::pitch, pitches[round % 5]);
        play (40);
        p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
    }
    // And with every render surely in place, so the voices read renders.
    p.setParameterValue (ParamIDs::pitchMode, 1.0f);
    ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
    play (200);
    EXPECT_EQ (allocations, 0u);
}

// Under the thread sanitizer in CI: kit changes and sound swaps while the worker renders, and the
// processor torn down with a render under way.
TEST (PitchRenderWorker, KitChangesSoundSwapsAndTeardownMidRender)
{
    for (int round = 0; round < 3; ++round)
    {
        auto p = std::make_unique<Processor>();
        p->prepareToPlay (48000.0, 256);
        p->setParameterValue (ParamIDs::pitchMode, 1.0f);
        p->playRequested = true;
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int b = 0; ! stop.load(); ++b)
            {
                midi.clear();
                if (b % 4 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 16, (juce::uint8) 100), 3);
                p->processBlock (buffer, midi);
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
            }
        });
        for (int i = 0; i < 12; ++i)
        {
            switch (i % 4)
            {
                case 0: p->loadBuiltinVoice ((round + i) % 7); break;
                case 1: p->setParameterValue (ParamIDs::pitch, (float) (i % 7) - 3.0f); break;
                case 2: p->generateSlot (i % 8, (uint32_t) i); break;
                default: p->undo(); break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (15));
            p->timerCallback();
        }
        stop = true;
        audio.join();
        p.reset(); // the worker is very likely mid-render here
    }
}
} // namespace cwl
