// SPDX-License-Identifier: GPL-3.0-or-later
// States saved by this version, kept as files: every later version must read them and save them
// back unchanged, or users' projects would change (or break) on opening.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/StateText.h"
#include "sound/SliceEdits.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    const juce::File fixtures { CHOPWELL_TEST_FIXTURES };
    const juce::File states = fixtures.getChildFile ("states");

    juce::MemoryBlock save (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Parameters added after a fixture was saved are at their defaults there.
    bool everyParameterIsOffItsDefault (Processor& p)
    {
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
                param->getValue() == param->getDefaultValue() && ! isParameterAddedLater (ranged->getParameterID()))
                return false;
        return true;
    }

    // Hand edits of the kind the editor makes: slice edges moved, split and removed; steps painted.
    void editSlicesAndSteps (Processor& p)
    {
        p.editKit (
            [] (Kit& k) {
                const auto rate = k.sample->sampleRate;
                const auto n = (int64_t) k.sample->numSamples();
                splitSlice (k.slices, k.slices.front().start + (k.slices.front().end - k.slices.front().start) / 2, rate);
                moveSliceEdge (k.slices, 1, true, k.slices[1].start + 480, rate, n);
                removeSlice (k.slices, k.slices.back().id);
                for (auto& pattern : k.patterns)
                    clearMissingSlices (pattern, k.slices);
                auto& a = k.patterns[0];
                a[0] = { k.slices[0].id, 0.5f, 0.8f, 7, 3, true };
                a[5] = { k.slices[1].id, 0.125f, 0.333f, -12, 4, false };
                a[6] = defaultStep;
            },
            true);
    }

    struct Fixture
    {
        const char* file;
        int builtinIndex;      // -1 user audio
        double sampleRate;
        int numSamples;
        bool parametersOffDefault;
        const char* pitchMode;
    };

    const Fixture allFixtures[] = {
        { "builtin-edited-all-parameters.state", 2, 48000.0, -1, true, "Resample" },
        { "user-44k-mono.state", -1, 44100.0, 2 * 44100, false, "Resample" },
        { "user-96k-stereo.state", -1, 96000.0, 96000, false, "Resample" },
        { "builtin-keep-length.state", 0, 48000.0, -1, false, "Keep length" },
    };

    // The user audio in the fixtures: a take is loaded the way the editor loads one.
    juce::MemoryBlock makeUserAudioState (const Fixture& f, int channels)
    {
        test::TempFolder temp;
        const auto wav = temp.file (juce::String (f.file).upToFirstOccurrenceOf (".", false, false) + ".wav");
        auto audio = test::makePhrases (channels, f.numSamples, f.sampleRate, f.numSamples / 5);
        EXPECT_TRUE (test::writeWav (wav, audio, f.sampleRate, 24));
        Processor p;
        EXPECT_EQ (p.loadAudioFile (wav), "");
        editSlicesAndSteps (p);
        p.generateSlot (3, 77u);
        return save (p);
    }

    juce::MemoryBlock makeBuiltinState()
    {
        Processor p;
        // Slicing parameters first, and their re-slice run now, so the edits below are the last word.
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
        p.handleAsyncUpdate();
        p.loadBuiltinVoice (2);
        p.generateSlot (1, 4242u);
        p.varySlot (1, 99u);
        editSlicesAndSteps (p);
        return save (p);
    }

    juce::MemoryBlock makeKeepLengthState()
    {
        Processor p;
        p.setParameterValue ("cwl_pitch_mode", 1.0f);
        p.setParameterValue ("cwl_pitch", -5.0f);
        editSlicesAndSteps (p);
        return save (p);
    }
} // namespace

TEST (SavedStateFixtures, LoadAndSaveBackByteForByte)
{
    for (const auto& f : allFixtures)
    {
        SCOPED_TRACE (f.file);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (states.getChildFile (f.file).loadFileAsData (bytes));

        Processor p;
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (p.getStatusMessage(), "");
        const auto kit = p.getKit();
        EXPECT_EQ (kit->sample->builtinIndex, f.builtinIndex);
        EXPECT_EQ (kit->sample->sampleRate, f.sampleRate);
        if (f.numSamples > 0)
        {
            EXPECT_EQ (kit->sample->numSamples(), f.numSamples);
        }
        EXPECT_EQ (everyParameterIsOffItsDefault (p), f.parametersOffDefault);
        EXPECT_EQ (p.parameters.getParameter ("cwl_pitch_mode")->getCurrentValueAsText(), f.pitchMode);
        // The hand-painted step survived: the patterns were read, not generated afresh.
        EXPECT_EQ (kit->patterns[0][0].pitch, 7);
        EXPECT_TRUE (kit->patterns[0][0].reverse);

        const auto again = save (p);
        EXPECT_TRUE (again == bytes) << "saved " << again.getSize() << " bytes from " << bytes.getSize();
    }
}

// Rewrites the fixtures; run only on purpose, when the format is meant to gain something:
//   CHOPWELL_WRITE_FIXTURES=1 chopwell_tests --gtest_filter='SavedStateFixtures.*'
// The old files must then still load (keep them under a new name).
TEST (SavedStateFixtures, Write)
{
    if (juce::SystemStats::getEnvironmentVariable ("CHOPWELL_WRITE_FIXTURES", {}).isEmpty())
        GTEST_SKIP() << "set CHOPWELL_WRITE_FIXTURES to rewrite the fixtures";

    ASSERT_TRUE (states.createDirectory().wasOk());
    const auto write = [] (const char* name, const juce::MemoryBlock& block) {
        ASSERT_TRUE (states.getChildFile (name).replaceWithData (block.getData(), block.getSize()));
    };
    write (allFixtures[0].file, makeBuiltinState());
    write (allFixtures[1].file, makeUserAudioState (allFixtures[1], 1));
    write (allFixtures[2].file, makeUserAudioState (allFixtures[2], 2));
    write (allFixtures[3].file, makeKeepLengthState());

    // Seeds for the state and audio-text fuzz targets: the same kinds of state, with sounds small
    // enough that the fuzzer runs quickly.
    const auto seeds = fixtures.getChildFile ("fuzz");
    ASSERT_TRUE (seeds.getChildFile ("state").createDirectory().wasOk());
    ASSERT_TRUE (seeds.getChildFile ("audio_text").createDirectory().wasOk());
    {
        Processor p;
        auto state = save (p);
        seeds.getChildFile ("state/builtin-default.state").replaceWithData (state.getData(), state.getSize());

        test::TempFolder temp;
        const auto wav = temp.file ("tiny.wav");
        ASSERT_TRUE (test::writeWav (wav, test::makePhrases (1, 400, 8000.0, 200), 8000.0));
        ASSERT_EQ (p.loadAudioFile (wav), "");
        p.generateSlot (2, 3u);
        state = save (p);
        seeds.getChildFile ("state/user-tiny.state").replaceWithData (state.getData(), state.getSize());
    }
    for (const auto& [name, channels, frames, rate] :
         { std::tuple { "mono-8k", 1, 64, 8000.0 }, std::tuple { "stereo-192k", 2, 200, 192000.0 } })
    {
        auto audio = test::makePhrases (channels, frames, rate, frames / 2);
        ASSERT_TRUE (seeds.getChildFile ("audio_text").getChildFile (name).replaceWithText (encodeAudio (audio, rate)));
    }
}
} // namespace cwl
