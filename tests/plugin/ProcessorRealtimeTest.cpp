// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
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
    size_t allocations = 0;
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
        // The voices read the sound itself until the editor thread's next install brings the kit
        // with the sound resampled to the new rate; from block 450 on they surely read that.
        if (b == 300)
            p.prepareToPlay (44100.0, 1024);
        if (b == 450)
            while (p.getKit()->resampled == nullptr)
                std::this_thread::yield();

        test::AllocationCounter counter;
        p.processBlock (view, midi);
        allocations += counter.count();
    }
    stop = true;
    editor.join();
    EXPECT_EQ (allocations, 0u);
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
