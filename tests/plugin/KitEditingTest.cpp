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

    // A host thread that restores two states in turn, 60 times, while the test's own thread edits,
    // and counts the restores whose sound was gone right after (overwritten by a kit from before).
    struct RestoreRace
    {
        RestoreRace (Processor& p, const juce::MemoryBlock (&states)[2], const int32_t (&builtinOf)[2], int pauseMs)
            : host ([this, &p, &states, &builtinOf, pauseMs] {
                  for (int i = 0; i < 60; ++i)
                  {
                      const auto which = (size_t) (i % 2);
                      p.setStateInformation (states[which].getData(), (int) states[which].getSize());
                      std::this_thread::sleep_for (std::chrono::milliseconds (pauseMs));
                      if (p.getKit()->sample->builtinIndex != builtinOf[which])
                          ++lost;
                  }
                  done = true;
              })
        {
        }

        ~RestoreRace() { finish(); }
        void finish()
        {
            if (host.joinable())
                host.join();
        }

        std::atomic<bool> done { false };
        std::atomic<int> lost { 0 };
        std::thread host;
    };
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
    // Edits and reslices keep the sound, so the restored one must still be there.
    RestoreRace race (p, states, builtinOf, 2);

    int edits = 0, slicesPastTheEnd = 0;
    while (! race.done)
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
    race.finish();
    EXPECT_EQ (race.lost.load(), 0) << "after " << edits << " edits";
    EXPECT_EQ (slicesPastTheEnd, 0);
    EXPECT_GT (edits, 60);
}
} // namespace cwl

namespace cwl
{
namespace
{
    // A drag of a slicing knob as the control sends it: the gesture's start, each value with the
    // message thread's re-slice after it, the gesture's end.
    void sweep (Processor& p, const juce::String& id, std::initializer_list<float> values)
    {
        auto* param = p.parameters.getParameter (id);
        param->beginChangeGesture();
        for (const auto v : values)
        {
            param->setValueNotifyingHost (param->convertTo0to1 (v));
            p.timerCallback();
        }
        param->endChangeGesture();
        p.timerCallback();
    }

    std::vector<float> ramp (float from, float to)
    {
        std::vector<float> values;
        const float step = from < to ? 1.0f : -1.0f;
        for (float v = from; v != to; v += step)
            values.push_back (v + step);
        return values;
    }

    void sweepThrough (Processor& p, std::initializer_list<float> points)
    {
        auto* param = p.parameters.getParameter (ParamIDs::sensitivity);
        param->beginChangeGesture();
        auto from = *points.begin();
        for (auto it = points.begin() + 1; it != points.end(); ++it)
        {
            for (const auto v : ramp (from, *it))
            {
                param->setValueNotifyingHost (param->convertTo0to1 (v));
                p.timerCallback();
            }
            from = *it;
        }
        param->endChangeGesture();
        p.timerCallback();
    }

    int setSteps (const Kit& kit)
    {
        int n = 0;
        for (const auto& pattern : kit.patterns)
            for (const auto& s : pattern)
                n += s.isSet();
        return n;
    }
} // namespace

TEST (KitEditing, ASensitivitySweepIsOneUndoStepAndComingBackGivesTheKitBack)
{
    Processor p;
    // Steps on every slice, the last ones included, which a sweep to 0 cuts away.
    p.editKit ([] (Kit& k) {
        for (size_t i = 0; i < k.slices.size(); ++i)
            k.patterns[0][i].slice = k.slices[i].id;
    },
               false);
    const auto before = p.getKit();
    ASSERT_FALSE (p.canUndo());

    sweepThrough (p, { 50.0f, 0.0f });
    const auto atZero = p.getKit();
    ASSERT_LT (atZero->slices.size(), before->slices.size()) << "the sweep must cut slices away";
    EXPECT_LT (setSteps (*atZero), setSteps (*before));
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), before);

    // Down to 0 and up to 30 in one drag: every step whose slice exists at 30 is still there,
    // even those that had no slice at 0.
    sweepThrough (p, { 50.0f, 0.0f, 30.0f });
    const auto atThirty = p.getKit();
    int kept = 0;
    for (size_t i = 0; i < before->slices.size(); ++i)
        if (findSlice (atThirty->slices, before->slices[i].id).has_value())
        {
            EXPECT_EQ (atThirty->patterns[0][i], before->patterns[0][i]) << i;
            ++kept;
        }
    EXPECT_GT (kept, (int) atZero->slices.size());
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (p.canUndo());

    // 50 -> 0 -> 100 -> 50 in one drag: the kit from before, and nothing to undo.
    sweepThrough (p, { 50.0f, 0.0f, 100.0f, 50.0f });
    EXPECT_TRUE (sameKitContent (*p.getKit(), *before));
    EXPECT_FALSE (p.canUndo());

    // Any sweep undoes in one step, back to the kit from before it.
    sweepThrough (p, { 50.0f, 0.0f, 100.0f, 20.0f });
    ASSERT_FALSE (sameKitContent (*p.getKit(), *before));
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (sameKitContent (*p.getKit(), *before));
    EXPECT_FALSE (p.canUndo());
}

TEST (KitEditing, SlicingChangesWithoutGesturesAreOneStepPerBurst)
{
    Processor p;
    const auto before = p.getKit();
    auto* param = p.parameters.getParameter (ParamIDs::sensitivity);
    const auto automate = [&] (std::initializer_list<float> values) {
        // A host's automation: values with no gesture around them, from its own thread.
        for (const auto v : values)
        {
            std::thread host ([&] { param->setValueNotifyingHost (param->convertTo0to1 (v)); });
            host.join();
            p.timerCallback();
        }
    };

    automate ({ 40.0f, 20.0f, 0.0f, 10.0f });
    const auto afterFirst = p.getKit();
    ASSERT_FALSE (sameKitContent (*afterFirst, *before));
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) Processor::slicingBurstMs + 100));
    automate ({ 60.0f, 90.0f, 100.0f });
    ASSERT_FALSE (sameKitContent (*p.getKit(), *afterFirst));

    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (sameKitContent (*p.getKit(), *afterFirst));
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (sameKitContent (*p.getKit(), *before));
    EXPECT_FALSE (p.canUndo());

    // A selector click, a gesture of its own, after a pause: one step, and the status says so.
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) Processor::slicingBurstMs + 100));
    const auto messages = p.statusMessageCount();
    sweep (p, ParamIDs::sliceMode, { 1.0f });
    EXPECT_GT (p.statusMessageCount(), messages);
    EXPECT_EQ (p.getStatusMessage(), "Sliced on the grid: " + juce::String ((int) p.getKit()->slices.size()) + " slices.");
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (sameKitContent (*p.getKit(), *before));
}

TEST (KitEditing, EditsThatChangeNothingStoreNoUndoPoint)
{
    Processor p;
    const auto before = p.getKit();
    const auto id = before->slices[0].id;

    EXPECT_TRUE (p.editKit ([=] (Kit& k) { k.patterns[1][2] = { id, 0.5f, 1.0f, 0, 2, false }; }, false));
    EXPECT_FALSE (p.canUndo());
    const auto edited = p.getKit();

    // The same value again, a slice removed that is not there, a copy onto an equal slot, and a
    // gesture that is marked but never changes anything.
    const std::function<void (Kit&)> idle[] = {
        [=] (Kit& k) { k.patterns[1][2].repeat = 2; },
        [] (Kit& k) { k.slices.erase (std::remove_if (k.slices.begin(), k.slices.end(), [] (const Slice& s) { return s.id == 999; }), k.slices.end()); },
        [] (Kit& k) { k.patterns[3] = k.patterns[3]; },
    };
    for (const auto& edit : idle)
        EXPECT_FALSE (p.editKit (edit, true));
    p.pushUndo();
    p.pushUndo();
    EXPECT_FALSE (p.canUndo());
    EXPECT_EQ (p.getKit(), edited);

    // A marked gesture stores its mark with its first change, once.
    p.pushUndo();
    EXPECT_TRUE (p.editKit ([] (Kit& k) { k.patterns[1][2].gate = 0.75f; }, false));
    EXPECT_TRUE (p.editKit ([] (Kit& k) { k.patterns[1][2].gate = 0.25f; }, false));
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), edited);
    EXPECT_FALSE (p.canUndo());
}

TEST (KitEditing, RedoPutsBackWhatUndoTookAndANewEditEndsIt)
{
    Processor p;
    const auto start = p.getKit();
    EXPECT_FALSE (p.canRedo());
    EXPECT_FALSE (p.redo());

    std::vector<std::shared_ptr<Kit>> after;
    for (int i = 0; i < 3; ++i)
    {
        p.generateSlot (i, 100u + (uint32_t) i);
        after.push_back (p.getKit());
    }
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), after[0]);
    EXPECT_TRUE (p.canRedo());
    ASSERT_TRUE (p.redo());
    EXPECT_EQ (p.getKit(), after[1]);
    ASSERT_TRUE (p.undo());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), start);
    ASSERT_TRUE (p.redo());
    ASSERT_TRUE (p.redo());
    ASSERT_TRUE (p.redo());
    EXPECT_EQ (p.getKit(), after[2]);
    EXPECT_FALSE (p.redo());

    // A new edit after an undo: nothing to redo any more, and the undo history goes on as usual.
    ASSERT_TRUE (p.undo());
    p.varySlot (5, 9u);
    EXPECT_FALSE (p.canRedo());
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit(), after[1]);

    // A restore is a new start: neither history survives it.
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (p.canRedo());
    const auto state = test::save (p);
    test::restore (p, state);
    EXPECT_FALSE (p.canRedo());
    EXPECT_FALSE (p.canUndo());
}

TEST (KitEditing, UndoRacingARestoreNeverOverwritesIt)
{
    // Two states with different sounds, restored on the host's thread while the message thread
    // edits and undoes. Undo installs kits from before a restore only if it misses the restore.
    // The playback rate changes all the time, so that each undo first resamples the sound of the
    // kit it puts back: a wide window for a restore to come in.
    test::TempFolder temp;
    const auto file = temp.file ("take.wav");
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 132300, 44100.0, 22050), 44100.0));
    Processor fileSound;
    ASSERT_EQ (fileSound.loadAudioFile (file), "");
    Processor voiceSound;
    voiceSound.loadBuiltinVoice (4);
    const juce::MemoryBlock states[] = { test::save (fileSound), test::save (voiceSound) };
    const int32_t builtinOf[] = { -1, 4 };

    Processor p;
    RestoreRace race (p, states, builtinOf, 3);

    // Edits and undos keep the sound; only an undo to a kit from before a restore (which holds
    // the other state's sound) could change it.
    int undos = 0;
    for (int i = 0; ! race.done; ++i)
    {
        p.editKit ([i] (Kit& k) { k.patterns[6][9].pitch = 1 + i % 5; }, true);
        p.editKit ([i] (Kit& k) { k.patterns[6][10].pitch = 1 + i % 7; }, true);
        p.prepareToPlay (i % 2 == 0 ? 96000.0 : 48000.0, 512);
        p.handleAsyncUpdate();
        undos += p.undo() ? 1 : 0;
        if (p.redo())
            undos += p.undo() ? 1 : 0;
        if (i % 8 == 0)
            while (p.undo())
                ++undos;
    }
    race.finish();
    EXPECT_EQ (race.lost.load(), 0) << "after " << undos << " undos";
    EXPECT_GT (undos, 40);
}
} // namespace cwl
