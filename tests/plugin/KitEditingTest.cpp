// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/StateText.h"
#include "support/SavedState.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace cwl
{
namespace
{
    void paint (Processor& p, int slot, int step, int32_t slice)
    {
        p.editKit ([=] (Kit& k) { k.patterns[(size_t) slot][(size_t) step].slice = slice; }, true);
    }
} // namespace

TEST (KitEditing, UndoRestoresThePreviousKitWithTheSameSound)
{
    Processor p;
    const auto before = p.getKit();
    EXPECT_FALSE (p.canUndo());
    paint (p, 0, 3, before->slices[0].id);
    EXPECT_TRUE (p.canUndo());
    EXPECT_NE (p.getKit(), before);
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), before);
    EXPECT_EQ (p.getKit()->sample.get(), before->sample.get());
    EXPECT_FALSE (p.undo());
}

TEST (KitEditing, HistoryKeepsTheNewestSixtyFourEntries)
{
    Processor p;
    std::vector<std::shared_ptr<Kit>> after;
    for (int i = 0; i < 65; ++i)
    {
        p.editKit ([=] (Kit& k) { k.patterns[7][0].pitch = i % 12; k.patterns[7][1].pitch = i / 12; }, true);
        after.push_back (p.getKit());
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (p.undo()) << i;
    EXPECT_EQ (p.getKit(), after[0]);
    EXPECT_FALSE (p.undo());
}

TEST (KitEditing, GestureWithoutUndoPointsIsOneStep)
{
    Processor p;
    const auto start = p.getKit();
    p.pushUndo();
    for (int i = 0; i < 5; ++i)
        p.editKit ([=] (Kit& k) { k.patterns[0][0].gate = 0.1f * (float) (i + 1); }, false);
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), start);
    EXPECT_FALSE (p.undo());
}

TEST (KitEditing, SlotOperationsChangeOnlyTheirSlots)
{
    Processor p;
    const auto before = p.getKit();
    p.generateSlot (2, 12345u);
    auto k = p.getKit();
    for (int s = 0; s < numSlots; ++s)
    {
        if (s != 2)
        {
            EXPECT_EQ (k->patterns[(size_t) s], before->patterns[(size_t) s]) << s;
        }
    }

    p.fillFromSlot (2, 777u);
    const auto filled = p.getKit();
    EXPECT_EQ (filled->patterns[2], k->patterns[2]);
    int changed = 0;
    for (int s = 0; s < numSlots; ++s)
        changed += s != 2 && filled->patterns[(size_t) s] != k->patterns[(size_t) s];
    EXPECT_GE (changed, 5);

    p.varySlot (2, 99u);
    EXPECT_EQ (p.getKit()->patterns[0], filled->patterns[0]);
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), before);
}

TEST (KitEditing, ResliceKeepsPatternsThatStillFitAndRegeneratesWhenNothingIsLeft)
{
    Processor p;
    p.setParameterValue (ParamIDs::sliceMode, 1.0f);
    p.setParameterValue (ParamIDs::grid, 3.0f); // 16
    p.timerCallback();                           // the re-slice runs on the message thread
    const auto sixteen = p.getKit();
    ASSERT_GT (sixteen->slices.size(), 4u);

    // Every step names slice 1, which survives any re-slice of this sound.
    p.editKit ([] (Kit& k) {
        for (auto& pattern : k.patterns)
            for (auto& s : pattern)
                s = defaultStep;
        k.patterns[0][0].slice = 1;
    }, true);
    p.resliceKit();
    EXPECT_EQ (p.getKit()->patterns[0][0].slice, 1);
    EXPECT_FALSE (patternHasSteps (p.getKit()->patterns[1]));

    // Only the last slice is named; slicing into four pieces removes it.
    const auto lastId = sixteen->slices.back().id;
    p.editKit ([=] (Kit& k) {
        for (auto& pattern : k.patterns)
            for (auto& s : pattern)
                s = defaultStep;
        k.patterns[3][5].slice = lastId;
    }, true);
    p.setParameterValue (ParamIDs::grid, 0.0f); // 4
    p.timerCallback();
    const auto four = p.getKit();
    ASSERT_LE (four->slices.size(), 4u);
    ASSERT_LT (sliceIndexOf (four->slices, lastId), 0);
    for (const auto& pattern : four->patterns)
    {
        EXPECT_TRUE (patternHasSteps (pattern));
        for (const auto& s : pattern)
        {
            if (s.isSet())
            {
                EXPECT_GE (sliceIndexOf (four->slices, s.slice), 0);
            }
        }
    }
}

TEST (KitEditing, KitChangesReachTheEditorCallbackOnTheMessageThread)
{
    Processor p;
    int calls = 0;
    p.onKitChanged = [&] { ++calls; };
    paint (p, 0, 0, 1);
    EXPECT_EQ (calls, 1);

    std::thread other ([&] { p.installKit (std::make_shared<Kit> (*p.getKit())); });
    other.join();
    EXPECT_EQ (calls, 1);
    p.timerCallback();
    EXPECT_EQ (calls, 2);
}
} // namespace cwl

namespace cwl
{
namespace
{
    // The host restores on a thread of its own.
    void restoreOnHostThread (Processor& p, const juce::MemoryBlock& state)
    {
        std::thread host ([&] { p.setStateInformation (state.getData(), (int) state.getSize()); });
        host.join();
    }
} // namespace

TEST (KitEditing, ARestoreWhileAnEditRunsSurvivesAndTheEditAppliesOnTopOfIt)
{
    Processor source;
    source.loadBuiltinVoice (3);
    source.generateSlot (5, 77u);
    const auto state = test::save (source);
    const auto saved = source.getKit();

    Processor p;
    p.generateSlot (1, 9u);
    bool restored = false;
    p.editKit ([&] (Kit& k) {
        if (! restored)
        {
            restored = true;
            restoreOnHostThread (p, state);
        }
        k.patterns[0][0].pitch = 7;
    },
               true);

    const auto kit = p.getKit();
    EXPECT_EQ (kit->sample.get(), saved->sample.get());
    EXPECT_EQ (kit->slices, saved->slices);
    EXPECT_EQ (kit->patterns[0][0].pitch, 7);
    // Steps come back at the state's three decimals.
    for (int i = 1; i < numSlots; ++i)
        EXPECT_EQ (patternToText (kit->patterns[(size_t) i]), patternToText (saved->patterns[(size_t) i])) << i;

    // The edit's undo point is the restored kit, and nothing from before the restore is left.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (patternToText (p.getKit()->patterns[0]), patternToText (saved->patterns[0]));
    EXPECT_EQ (p.getKit()->sample.get(), saved->sample.get());
    EXPECT_FALSE (p.canUndo());
}

TEST (KitEditing, RestoresOnTheHostThreadAreNeverLostToEditsOrReslices)
{
    test::TempFolder temp;
    const auto file = temp.file ("short.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 14400, 48000.0, 4800), 48000.0));
    Processor shortSound;
    ASSERT_EQ (shortSound.loadAudioFile (file), "");
    Processor longSound;
    longSound.loadBuiltinVoice (2);
    ASSERT_GT (longSound.getKit()->sample->numSamples(), 4 * 14400);
    const juce::MemoryBlock states[] = { test::save (shortSound), test::save (longSound) };
    const int32_t builtinOf[] = { -1, 2 };

    Processor p;
    std::atomic<bool> done { false };
    std::atomic<int> lost { 0 };
    std::thread host ([&] {
        for (int i = 0; i < 60; ++i)
        {
            const auto which = (size_t) (i % 2);
            p.setStateInformation (states[which].getData(), (int) states[which].getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            // Edits and reslices keep the sound, so the restored one must still be there.
            if (p.getKit()->sample->builtinIndex != builtinOf[which])
                ++lost;
        }
        done = true;
    });

    int edits = 0, slicesPastTheEnd = 0;
    while (! done)
    {
        if (edits % 2 == 0)
            p.resliceKit();
        else
            p.editKit ([&] (Kit& k) { k.patterns[7][15].pitch = edits % 12; }, edits % 3 == 0);
        ++edits;
        const auto kit = p.getKit();
        for (const auto& s : kit->slices)
            if (s.end > kit->sample->numSamples())
                ++slicesPastTheEnd;
    }
    host.join();
    EXPECT_EQ (lost.load(), 0) << "after " << edits << " edits";
    EXPECT_EQ (slicesPastTheEnd, 0);
    EXPECT_GT (edits, 60);
}
} // namespace cwl
