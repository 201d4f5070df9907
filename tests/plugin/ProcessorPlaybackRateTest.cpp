// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Processor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    double copyRate (const Kit& kit) { return kit.resampled != nullptr ? kit.resampled->sampleRate : 0.0; }
} // namespace

TEST (ProcessorPlaybackRate, KitsCarryTheSoundAtThePreparedRateAndTheStateNeverChanges)
{
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 44100, 44100.0, 11025), 44100.0));

    Processor p;
    const auto stateOf = [] (Processor& processor) {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    };
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getKit()->resampled, nullptr); // the built-in voice is made at 48 kHz

    ASSERT_EQ (p.loadAudioFile (file), "");
    const auto loaded = p.getKit();
    EXPECT_EQ (copyRate (*loaded), 48000.0); // built with the kit
    p.generateSlot (1, 7);
    const auto generated = p.getKit();
    EXPECT_EQ (generated->resampled, loaded->resampled); // one copy for every kit of the sound
    const auto stateAt48 = stateOf (p);

    // A new rate: preparing gives the current kit its copy, and the history drops its own.
    p.prepareToPlay (96000.0, 512);
    const auto at96 = p.getKit()->resampled;
    EXPECT_EQ (copyRate (*p.getKit()), 96000.0);
    EXPECT_EQ (at96->audio.getNumSamples(), 96000);
    EXPECT_EQ (p.getKit()->patterns, generated->patterns);
    EXPECT_EQ (p.getKit()->slices, generated->slices);
    EXPECT_EQ (stateOf (p), stateAt48);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit()->resampled, at96); // made again lazily, from the sound's live copy
    EXPECT_EQ (p.getKit()->patterns, loaded->patterns);

    // At the sound's own rate no copy is carried.
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.getKit()->resampled, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    p.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}

// An offline bounce right after a change of rate plays the resampled sound from its first sample:
// two bounces of one project are the same, whenever the message thread gets round to its work.
TEST (ProcessorPlaybackRate, BouncesAfterARateChangeAreIdenticalFromTheFirstSample)
{
    Processor p;
    p.setNonRealtime (true);
    p.playRequested = true;
    constexpr int blockSize = 512, numBlocks = 60;
    auto bounce = [&] {
        p.prepareToPlay (96000.0, blockSize);
        EXPECT_EQ (copyRate (*p.getKit()), 96000.0);
        juce::AudioBuffer<float> out (2, numBlocks * blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            if (b == numBlocks / 2)
                p.handleAsyncUpdate(); // the message thread catches up in the middle of the render
            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
            p.processBlock (block, midi);
        }
        return out;
    };
    const auto first = bounce();
    const auto second = bounce();
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
} // namespace cwl
