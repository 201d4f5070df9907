// SPDX-License-Identifier: GPL-3.0-or-later
// An hour of a session in one go: audio rendered offline as fast as the machine allows, while the
// message thread edits, undoes and loads, a host thread automates parameters, and another host
// thread saves and restores the state. What a user would lose a project over is checked: an
// allocation or an unbounded value on the audio thread, memory that grows, or a deadlock.
//
// CHOPWELL_SOAK_SECONDS sets the audio length (default one hour; a minute under the sanitizers).
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace cwl
{
namespace
{
    double soakAudioSeconds()
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("CHOPWELL_SOAK_SECONDS", {});
        if (text.isNotEmpty())
            return text.getDoubleValue();
        return test::allocationCountingAvailable() ? 3600.0 : 60.0;
    }

    double processCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    juce::MemoryBlock save (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void forgetRetiredKits (Processor& p) { p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes() + 1.0e7); }

    // Progress counters the watchdog reads; a thread that stops advancing for this long is stuck.
    constexpr double stallLimitMs = 60000.0;

    struct Progress
    {
        std::atomic<uint64_t> blocks { 0 }, edits { 0 }, automations { 0 }, restores { 0 };
    };

    // Random MIDI of the kinds a host sends: variation keys, slice keys, releases, all-notes-off.
    void addRandomMidi (juce::MidiBuffer& midi, juce::Random& rng, int numSamples)
    {
        for (int e = rng.nextInt (4); --e >= 0;)
        {
            const int at = rng.nextInt (numSamples);
            const int kind = rng.nextInt (10);
            if (kind < 3)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + rng.nextInt (8), (juce::uint8) (1 + rng.nextInt (127))), at);
            else if (kind < 6)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + rng.nextInt (16), (juce::uint8) (1 + rng.nextInt (127))), at);
            else if (kind < 9)
                midi.addEvent (juce::MidiMessage::noteOff (1, rng.nextBool() ? 36 + rng.nextInt (8) : 60 + rng.nextInt (16)), at);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (1, rng.nextBool() ? 123 : 120, 0), at);
        }
    }
} // namespace

TEST (ProcessorSoak, HourOfAudioWithEditsAutomationAndRestoresFromOtherThreads)
{
    const double audioSeconds = soakAudioSeconds();
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 1024;
    const auto targetSamples = (int64_t) (audioSeconds * rate);

    test::TempFolder temp;
    const auto monoTake = temp.file ("take 44k mono.wav");
    const auto stereoTake = temp.file ("take 96k stereo.wav");
    ASSERT_TRUE (test::writeWav (monoTake, test::makePhrases (1, 22050, 44100.0, 5000), 44100.0));
    ASSERT_TRUE (test::writeWav (stereoTake, test::makePhrases (2, 48000, 96000.0, 12000), 96000.0, 24));

    test::FakePlayHead head;
    Processor p;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, maxBlock);

    // Warm-up: every voice is cached and both takes have been read once, so what stays in memory
    // from here on is what the session itself holds.
    for (int v = 0; v < 7; ++v)
        p.loadBuiltinVoice (v);
    ASSERT_EQ (p.loadAudioFile (monoTake), "");
    ASSERT_EQ (p.loadAudioFile (stereoTake), "");
    const auto userState = save (p);
    p.loadBuiltinVoice (1);
    p.generateSlot (0, 5u);
    const auto builtinState = save (p);

    // The reference point for memory: a fixed state restored (which empties the undo history),
    // retired kits gone, pending messages handled.
    const auto settle = [&] {
        p.setStateInformation (builtinState.getData(), (int) builtinState.getSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        forgetRetiredKits (p);
    };
    settle();
    const auto heapBefore = test::liveHeapBytes();

    Progress progress;
    std::atomic<bool> audioDone { false }, finished { false };
    std::atomic<size_t> audioAllocations { 0 };
    std::atomic<float> largestOutput { 0.0f };
    std::atomic<bool> nonFinite { false };
    std::atomic<double> audioCpuSeconds { 0.0 };
    std::atomic<int64_t> renderedSamples { 0 };
    constexpr uint64_t minEdits = 200, minRestores = 20;

    std::thread audio ([&] {
        juce::Random rng (1);
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int64_t rendered = 0;
        double ppq = 0.0;
        float largest = 0.0f;
        size_t allocations = 0;
        timespec cpu0 {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu0);
        // At least the asked length, and long enough for the other threads to have done their share.
        while (rendered < targetSamples || progress.edits.load() < minEdits || progress.restores.load() < minRestores)
        {
            const int n = 1 + rng.nextInt (maxBlock);
            midi.clear();
            addRandomMidi (midi, rng, n);
            // Stretches of host playback and of the internal clock, switched now and then.
            if (rng.nextInt (400) == 0)
                head.playing = ! head.playing;
            if (rng.nextInt (300) == 0)
                p.playRequested = ! p.playRequested.load();
            if (rng.nextInt (50) == 0)
                p.auditionRequest = 1 + rng.nextInt (16);
            head.ppq = ppq;
            ppq += n * head.bpm / 60.0 / rate;

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            {
                test::AllocationCounter counter;
                p.processBlock (view, midi);
                allocations += counter.count();
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* x = view.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    if (! std::isfinite (x[i]))
                        nonFinite = true;
                    largest = std::max (largest, std::abs (x[i]));
                }
            }
            rendered += n;
            progress.blocks.fetch_add (1);
        }
        timespec cpu1 {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpu1);
        audioCpuSeconds = (double) (cpu1.tv_sec - cpu0.tv_sec) + (double) (cpu1.tv_nsec - cpu0.tv_nsec) * 1.0e-9;
        audioAllocations = allocations;
        renderedSamples = rendered;
        largestOutput = largest;
        audioDone = true;
    });

    // The host's automation: any parameter, any value, including the ones that re-slice.
    std::thread automation ([&] {
        juce::Random rng (2);
        const auto params = p.getParameters();
        while (! audioDone.load())
        {
            auto* param = params[rng.nextInt (params.size())];
            param->beginChangeGesture();
            param->setValueNotifyingHost (rng.nextFloat());
            param->endChangeGesture();
            progress.automations.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The host saving the project, and now and then reopening one, from a thread of its own.
    std::thread host ([&] {
        juce::Random rng (3);
        while (! audioDone.load())
        {
            const auto saved = save (p);
            const int pick = rng.nextInt (4);
            const auto& state = pick == 0 ? userState : pick == 1 ? builtinState : saved;
            p.setStateInformation (state.getData(), (int) state.getSize());
            progress.restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    // The watchdog fails the run (hard: a deadlocked test cannot be unwound) when a thread stops.
    std::thread watchdog ([&] {
        uint64_t last[4] {};
        double lastChange[4] {};
        const auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
        for (auto& t : lastChange)
            t = now();
        // Watching goes on through the joins: a thread that never ends is stuck too.
        while (! finished.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            const uint64_t current[4] { progress.blocks.load(), progress.edits.load(), progress.automations.load(),
                                        progress.restores.load() };
            const char* names[4] { "audio", "message", "automation", "state" };
            for (int i = 0; i < 4; ++i)
            {
                if (current[i] != last[i])
                {
                    last[i] = current[i];
                    lastChange[i] = now();
                }
                else if (now() - lastChange[i] > stallLimitMs)
                {
                    std::fprintf (stderr, "soak: the %s thread made no progress for %.0f s: deadlock\n", names[i],
                                  stallLimitMs / 1000.0);
                    std::abort();
                }
            }
        }
    });

    // The message thread: the user's edits, undos and loads, plus the timer and async updates.
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const double cpuStart = processCpuSeconds();
    juce::Random rng (4);
    while (! audioDone.load())
    {
        const int slot = rng.nextInt (8);
        const auto seed = (uint32_t) rng.nextInt();
        switch (rng.nextInt (12))
        {
            case 0: p.loadBuiltinVoice (rng.nextInt (7)); break;
            case 1: EXPECT_EQ (p.loadAudioFile (rng.nextBool() ? monoTake : stereoTake), ""); break;
            case 2: p.generateSlot (slot, seed); break;
            case 3: p.varySlot (slot, seed); break;
            case 4: p.fillFromSlot (slot, seed); break;
            case 5: p.resliceKit(); break;
            case 6:
                p.editKit (
                    [&] (Kit& k) {
                        auto& step = k.patterns[(size_t) slot][(size_t) rng.nextInt (16)];
                        step.slice = k.slices.empty() ? -1 : k.slices[(size_t) rng.nextInt ((int) k.slices.size())].id;
                        step.pitch = rng.nextInt (25) - 12;
                        step.repeat = 1 + rng.nextInt (4);
                    },
                    true);
                break;
            default: p.undo(); break;
        }
        progress.edits.fetch_add (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

    audio.join();
    automation.join();
    host.join();
    finished = true;
    watchdog.join();
    const double cpuSeconds = processCpuSeconds() - cpuStart;

    settle();
    // The host's audio thread plays on after the session, every note off and the transport
    // stopped, so that no voice or block still names a "Keep length" render of the session's.
    // The renders the kit may play stay cached, up to the cache's ceiling; they are counted apart
    // from what the session leaves behind.
    p.pitchRenders().waitUntilCurrent (10000);
    {
        head.playing = false;
        p.playRequested = false;
        p.auditionRequest = -1;
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        for (int b = 0; b * maxBlock < (int) rate; ++b)
        {
            midi.clear();
            if (b == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            p.processBlock (buffer, midi);
        }
    }
    p.pitchRenders().releaseRetired (1.0e18, 0.0);
    const auto renderBytes = p.pitchRenders().cache().bytes();
    EXPECT_LE (renderBytes, p.pitchRenders().cache().ceilingBytes());
    const auto heapAfter = test::liveHeapBytes() - std::min (renderBytes, test::liveHeapBytes());

    const double hours = (double) renderedSamples.load() / rate / 3600.0;
    std::printf ("soak: %.2f h of audio in %.1f s wall, %.1f s CPU (audio thread %.1f s): %.2f audio hours per CPU minute "
                 "(audio thread alone %.2f); %llu blocks, %llu edits, %llu automation changes, %llu restores; largest "
                 "output %.3f\n",
                 hours, wallSeconds, cpuSeconds, audioCpuSeconds.load(), hours / (cpuSeconds / 60.0),
                 hours / (audioCpuSeconds.load() / 60.0), (unsigned long long) progress.blocks.load(),
                 (unsigned long long) progress.edits.load(), (unsigned long long) progress.automations.load(),
                 (unsigned long long) progress.restores.load(), (double) largestOutput.load());

    EXPECT_FALSE (nonFinite.load());
    EXPECT_LE (largestOutput.load(), Processor::maxOutputLevel);
    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (audioAllocations.load(), 0u);
        // The same state before and after: what the session leaves behind is caches of the
        // framework (string pools, message objects), never kits, sounds or undo entries.
        constexpr size_t memoryBound = 4u << 20;
        std::printf ("soak: heap %zu KB before, %zu KB after\n", heapBefore >> 10, heapAfter >> 10);
        EXPECT_LT (heapAfter, heapBefore + memoryBound);
    }
}
} // namespace cwl
