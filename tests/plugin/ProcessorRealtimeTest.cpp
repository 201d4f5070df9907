// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace cwl
{
TEST (ProcessorRealtime, BlockCallbackNeverAllocates)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "sanitizer build";

    test::FakePlayHead head;
    Processor p;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 1024);
    p.setParameterValue (ParamIDs::delayOn, 1.0f);
    p.setParameterValue (ParamIDs::reverbOn, 1.0f);
    p.setParameterValue (ParamIDs::mono, 0.0f);

    // Kits are swapped in from another thread while the audio thread plays.
    std::atomic<bool> stop { false };
    std::thread editor ([&] {
        uint32_t seed = 1;
        while (! stop.load())
        {
            p.installKit (std::make_shared<Kit> (*p.getKit()));
            p.generateSlot ((int) (seed % 8), seed);
            ++seed;
            p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes());
        }
    });

    // Hosts may break their promise about the block size: every 13th block is four times as long.
    juce::AudioBuffer<float> stereo (2, 4096), mono (1, 4096);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto kitSlices = p.getKit()->slices;
    size_t allocations = 0, frees = 0;
    for (int b = 0; b < 600; ++b)
    {
        midi.clear();
        const int n = b % 13 == 6 ? 4096 : 1 + (b * 97) % 1024;
        if (b % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 16, (juce::uint8) 100), 0);
        if (b % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 8, (juce::uint8) 90), n / 2);
        if (b % 7 == 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, 36 + b % 8), n - 1);
        if (b % 50 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 0);
        if (b % 11 == 0)
            p.auditionRequest = kitSlices[(size_t) b % kitSlices.size()].id;
        if (b % 40 == 0)
            p.playRequested = ! p.playRequested.load();
        head.playing = (b / 100) % 2 == 1;
        head.ppq = b * 0.05;
        head.hasPosition = b % 150 != 0;
        auto& buffer = b % 9 == 0 ? mono : stereo;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
        // The host changes the rate while notes play (preparing may allocate; the blocks may not).
        // The kit carries the sound resampled to the new rate from the first block on, whatever
        // the editor thread installs meanwhile.
        if (b == 300)
        {
            p.prepareToPlay (44100.0, 1024);
            EXPECT_NE (p.getKit()->resampled, nullptr);
        }

        test::AllocationCounter counter;
        p.processBlock (view, midi);
        allocations += counter.count();
        frees += counter.frees();
    }
    stop = true;
    editor.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (frees, 0u);
}

// A NaN or an infinity in the mix (here from a broken sound) never reaches the host, on whose bus
// it would latch in the filters of every later plug-in; nor does it stay in the effects' tails.
TEST (ProcessorRealtime, NonFiniteSamplesLeaveAsSilenceAndResetTheEffects)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    p.setParameterValue (ParamIDs::delayOn, 1.0f);
    p.setParameterValue (ParamIDs::reverbOn, 1.0f);
    const auto clean = p.getKit()->sample;
    auto broken = std::make_shared<SampleData> (*clean);
    const auto first = p.getKit()->slices.front();
    for (int ch = 0; ch < 2; ++ch)
    {
        broken->audio.setSample (ch, first.start + 300, std::numeric_limits<float>::quiet_NaN());
        broken->audio.setSample (ch, first.start + 600, std::numeric_limits<float>::infinity());
    }

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (64);
    size_t allocations = 0;
    auto play = [&] (int blocks) {
        float level = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
            {
                test::AllocationCounter counter;
                p.processBlock (buffer, midi);
                allocations += counter.count();
            }
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    EXPECT_TRUE (std::isfinite (x)) << "block " << b << " sample " << i;
                    if (! std::isfinite (x))
                        return level;
                    level = std::max (level, std::abs (x));
                }
        }
        return level;
    };

    p.editKit ([&] (Kit& k) { k.sample = broken; }, false);
    play (24);
    const auto counted = p.nonFiniteBlocks.load();
    EXPECT_GE (counted, 3u); // each of the three notes reads the NaN and the infinity

    // With the sound mended, nothing of the fault is left in the delay or the reverb.
    p.editKit ([&] (Kit& k) { k.sample = clean; }, false);
    EXPECT_GT (play (24), 0.01f);
    EXPECT_EQ (p.nonFiniteBlocks.load(), counted);
    if (test::allocationCountingAvailable())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

// Many edits, undos and loads on one thread while another renders: run under the thread sanitizer
// to check the hand-over (-DCHOPWELL_SANITIZE=thread).
TEST (ProcessorRealtime, EditsUndosAndLoadsWhileRendering)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 24000, 48000.0, 6000), 48000.0));

    Processor p;
    p.prepareToPlay (48000.0, 256);
    p.playRequested = true;
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int b = 0;
        while (! stop.load())
        {
            midi.clear();
            if (++b % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b % 16, (juce::uint8) 100), 3);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        switch (i % 10)
        {
            case 0: p.loadBuiltinVoice (i % 7); break;
            case 1: EXPECT_EQ (p.loadAudioFile (file), ""); break;
            case 2: p.generateSlot (i % 8, (uint32_t) i); break;
            case 3: p.varySlot (i % 8, (uint32_t) i); break;
            case 4: p.fillFromSlot (i % 8, (uint32_t) i); break;
            case 5: p.resliceKit(); break;
            case 6: p.editKit ([] (Kit& k) { k.slices.clear(); }, true); break;
            default: p.undo(); break;
        }
        p.auditionRequest = 1;
        p.releaseRetiredKits (juce::Time::getMillisecondCounterHiRes());
    }
    stop = true;
    audio.join();
    p.timerCallback();
}
} // namespace cwl
