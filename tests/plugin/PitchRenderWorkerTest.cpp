// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's "Keep length" worker: renders follow the kit, the global Pitch and the mode;
// the audio thread takes them without allocating; kits, sounds and the processor itself may go
// away while a render is under way.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/TestAudio.h"
#include "support/AllocationCounter.h"
#include "support/SavedState.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    size_t allocations = 0, frees = 0;
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 8, (juce::uint8) 100), b % 512);
            test::AllocationCounter counter;
            p.processBlock (buffer, midi);
            allocations += counter.count();
            frees += counter.frees();
        }
    };

    // The worker publishes sets while the notes play; the mode and the pitch flip under them, and
    // sets whose renders the voices still play are let go between blocks.
    const float pitches[] = { 7.0f, -5.0f, 12.0f, 0.0f, -12.0f };
    for (int round = 0; round < 10; ++round)
    {
        p.setParameterValue (ParamIDs::pitchMode, round % 4 == 3 ? 0.0f : 1.0f);
        p.setParameterValue (ParamIDs::pitch, pitches[round % 5]);
        for (int part = 0; part < 4; ++part)
        {
            play (10);
            p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
        }
    }
    // And with every render surely in place, so the voices read renders, which then outlive
    // their set when the mode goes back to "Resample".
    p.setParameterValue (ParamIDs::pitchMode, 1.0f);
    ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
    play (200);
    p.setParameterValue (ParamIDs::pitchMode, 0.0f);
    for (int wait = 0; wait < 2000 && p.pitchRenders().currentSet() != nullptr; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
    play (200);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
}

TEST (PitchRenderWorker, RendersLeaveTheCacheWithTheLastKitThatUsesThem)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    p.setParameterValue (ParamIDs::pitchMode, 1.0f);
    auto& cache = p.pitchRenders().cache();
    const auto loadPitched = [&p] (int voice) {
        p.loadBuiltinVoice (voice);
        p.editKit ([] (Kit& k) {
            for (int i = 0; i < 4; ++i)
                k.patterns[0][(size_t) i * 4] = { k.slices[(size_t) i % k.slices.size()].id, 1.0f, 1.0f, i % 2 == 0 ? 7 : -5 };
        },
                   true);
        ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
    };

    // The built-in voices live on in their catalogue: only the kits tell whether a render is used.
    loadPitched (1);
    const auto first = pitchRenderKeys (*p.getKit(), 48000.0, 0.0f);
    ASSERT_GE (first.size(), 4u);
    loadPitched (2);
    const auto second = pitchRenderKeys (*p.getKit(), 48000.0, 0.0f);
    const auto bothBytes = cache.bytes();

    // The undo entries still hold the first voice's kits: its renders stay, ready for UNDO.
    p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes() + 10000.0);
    for (const auto& key : first)
        EXPECT_NE (cache.find (key), nullptr);

    // A state restored over them starts a new history; once the kits on their way out are gone,
    // nothing uses the first voice's renders any more.
    test::restore (p, test::save (p));
    ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
    p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes() + 10000.0);
    for (const auto& key : first)
        EXPECT_EQ (cache.find (key), nullptr);
    size_t secondBytes = 0;
    for (const auto& key : second)
        if (const auto render = cache.find (key))
            secondBytes += render->bytes();
    EXPECT_EQ (cache.bytes(), secondBytes);
    EXPECT_LT (cache.bytes(), bothBytes);

    // "Resample" lets the published set go too; the cache keeps what the kits may play again.
    p.setParameterValue (ParamIDs::pitchMode, 0.0f);
    for (int wait = 0; wait < 2000 && p.pitchRenders().currentSet() != nullptr; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (p.pitchRenders().currentSet(), nullptr);
    EXPECT_EQ (cache.bytes(), secondBytes);
}

// A note that started on a render plays it to its end, whatever the global Pitch or the mode do
// meanwhile, and the set that holds it outlives its retirement until then.
TEST (PitchRenderWorker, NoteStartedOnARenderKeepsItWhenPitchOrModeChange)
{
    struct Change
    {
        const char* what;
        const juce::String* parameter;
        float value;
    };
    const Change changes[] = { { "global Pitch", &ParamIDs::pitch, -5.0f }, { "mode", &ParamIDs::pitchMode, 0.0f } };
    constexpr int block = 512;

    const auto prepare = [] (Processor& p) {
        p.prepareToPlay (48000.0, block);
        p.setParameterValue (ParamIDs::pattern, 0.0f);
        p.setParameterValue (ParamIDs::pitch, 7.0f);
        p.setParameterValue (ParamIDs::pitchMode, 1.0f);
        ASSERT_TRUE (p.pitchRenders().waitUntilCurrent (renderWaitMs));
    };
    // The longest slice, auditioned: it plays at the global Pitch, from its render.
    const auto longest = [] (const Kit& kit) {
        return *std::max_element (kit.slices.begin(), kit.slices.end(),
                                  [] (const Slice& a, const Slice& b) { return a.end - a.start < b.end - b.start; });
    };
    const auto play = [&] (Processor& p, const Change* change) {
        const auto slice = longest (*p.getKit());
        const int blocks = (slice.end - slice.start) / block + 4;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        p.auditionRequest = slice.id;
        for (int b = 0; b < blocks; ++b)
        {
            if (change != nullptr && b == 3)
            {
                // Wait until the worker has replaced the set the note started from.
                const auto before = p.pitchRenders().currentSet();
                p.setParameterValue (*change->parameter, change->value);
                for (int wait = 0; wait < renderWaitMs && p.pitchRenders().currentSet() == before; ++wait)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                EXPECT_NE (p.pitchRenders().currentSet(), before);
            }
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            // Past any retire time: only the note's own render holds its set back.
            p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
            if (change != nullptr && b >= 3 && b < blocks - 6)
            {
                EXPECT_GE (p.pitchRenders().numRetired(), 1) << b;
            }
        }
        return out;
    };

    Processor reference;
    prepare (reference);
    const auto untouched = play (reference, nullptr);
    ASSERT_GT (test::largestJump (untouched), 0.0f);
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        Processor p;
        prepare (p);
        const auto out = play (p, &change);
        ASSERT_EQ (out.size(), untouched.size());
        // No step where the set changed: the note goes on as it began.
        EXPECT_LE (test::largestJump (out), test::largestJump (untouched) * 1.05f);
        float difference = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            difference = std::max (difference, std::abs (out[i] - untouched[i]));
        EXPECT_LT (difference, 1.0e-6f);
        // Over, the note lets its set go.
        p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
        if (p.pitchRenders().waitUntilCurrent (renderWaitMs))
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            p.pitchRenders().releaseRetired (juce::Time::getMillisecondCounterHiRes() + 10000.0, Processor::retireMs);
            EXPECT_EQ (p.pitchRenders().numRetired(), 0);
        }
    }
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
