// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestKit.h"

#include <gtest/gtest.h>

namespace cwl::test
{
namespace
{
    // Each pair is a message and its sample position inside the block handed to run, so a test can
    // place a key on an exact sample.
    juce::MidiBuffer notes (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer b;
        for (const auto& [m, pos] : list)
            b.addEvent (m, pos);
        return b;
    }

    // Channel 1 throughout; the default velocity 127 gives full volume, as the first case of
    // NotesFromC3PlaySlicesByListPosition shows.
    juce::MidiMessage on (int note, int velocity = 127) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

    // Only active voices count, so a voice that has finished its release reads as null just like
    // one never started.
    const SliceVoice* voiceWithNote (const PlaybackEngine& e, int note)
    {
        for (const auto& v : e.getVoices())
            if (v.active && v.note == note)
                return &v;
        return nullptr;
    }
} // namespace

TEST (SliceKeys, NotesFromC3PlaySlicesByListPosition)
{
    auto kit = makeKit (3);
    // With the id changed to 7, note 60 must report slice 7 while notes 61 and 62 still report ids
    // 2 and 3.
    kit->slices[0].id = 7; // keys go by position in the list, not by id
    struct Case
    {
        int note, velocity;
        int expectedSlice; // -1: nothing starts
        float expectedVolume;
    };
    // Volume follows velocity as (velocity / 127)^0.7, so velocity 64 gives about 0.62 rather than
    // the linear 0.50.
    const Case cases[] = {
        { 60, 127, 7, 1.0f },
        { 61, 64, 2, (float) std::pow (64.0 / 127.0, 0.7) },
        { 62, 100, 3, (float) std::pow (100.0 / 127.0, 0.7) },
        { 63, 127, -1, 0.0f }, // only three slices
        { 76, 127, -1, 0.0f },
        { 59, 127, -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        EngineDriver d;
        const auto midi = notes ({ { on (c.note, c.velocity), 10 } });
        // The transport is stopped, so only the key can start a voice; the key sits at sample 10
        // of 64.
        d.run (64, kit.get(), false, 0, &midi);
        if (c.expectedSlice < 0)
        {
            EXPECT_EQ (d.engine.activeVoiceCount(), 0);
            EXPECT_EQ (d.engine.triggerCount, 0);
            continue;
        }
        const auto* v = voiceWithNote (d.engine, c.note);
        ASSERT_NE (v, nullptr);
        EXPECT_EQ (v->slice, c.expectedSlice);
        EXPECT_FLOAT_EQ (v->volume, c.expectedVolume);
        // Key-started voices carry -1, meaning no gate countdown ends them.
        EXPECT_EQ (v->gateRemaining, -1);
        EXPECT_EQ (d.engine.lastTriggeredSlice, c.expectedSlice);
        EXPECT_EQ (d.engine.triggerCount, 1);
    }
}

TEST (SliceKeys, NoteOffsReleaseOnlyInGateMode)
{
    auto kit = makeKit (2, 48000);
    for (bool gate : { false, true })
    {
        SCOPED_TRACE (gate ? "Gate" : "Trigger");
        auto s = drySettings();
        s.keysGate = gate;
        // After 1000 samples at 48 kHz (about 20.8 ms), a 20 ms gate fade of 960 samples has
        // already ended.
        EngineDriver d (s);
        const auto down = notes ({ { on (60), 0 }, { on (61), 0 } });
        d.run (1000, kit.get(), false, 0, &down);
        const auto up = notes ({ { off (60), 0 } });
        d.run (1000, kit.get(), false, 0, &up);
        EXPECT_NE (voiceWithNote (d.engine, 61), nullptr);
        if (gate)
        {
            // Gate mode fades MIDI keys over 20 ms: still sounding after 4 ms, gone after 20.
            EXPECT_EQ (voiceWithNote (d.engine, 60), nullptr);
            EngineDriver d2 (s);
            d2.run (1000, kit.get(), false, 0, &down);
            // 500 samples is about 10.4 ms, still inside the 960-sample fade, so the voice must
            // still be found.
            d2.run (500, kit.get(), false, 0, &up);
            EXPECT_NE (voiceWithNote (d2.engine, 60), nullptr);
            d2.run (500, kit.get(), false);
            EXPECT_EQ (voiceWithNote (d2.engine, 60), nullptr);
        }
        else
            EXPECT_NE (voiceWithNote (d.engine, 60), nullptr);
    }
}

TEST (SliceKeys, AllOffControllersReleaseEveryVoice)
{
    auto kit = makeKit (2, 48000);
    // MIDI controllers 120 (all sound off) and 123 (all notes off) must both clear the audition
    // voice as well as the key voice.
    for (int controller : { 120, 123 })
    {
        SCOPED_TRACE (controller);
        EngineDriver d;
        d.engine.pendingAudition = 2;
        const auto down = notes ({ { on (60), 0 } });
        d.run (1000, kit.get(), false, 0, &down);
        EXPECT_EQ (d.engine.activeVoiceCount(), 2);
        const auto cc = notes ({ { juce::MidiMessage::controllerEvent (1, controller, 0), 300 } });
        const auto out = d.run (600, kit.get(), false, 0, &cc);
        EXPECT_EQ (d.engine.activeVoiceCount(), 0);
        // Both voices read a sound of level 0.5: the key voice at full volume and the audition
        // voice at 0.9, summed.
        EXPECT_NEAR (out.left[299], 0.5f * 1.0f + 0.5f * 0.9f, 1e-5f); // untouched before the event
        // The controller arrives at sample 300, so by sample 599 the release must already have
        // reached silence.
        EXPECT_EQ (out.left[599], 0.0f);
    }
}

TEST (SliceKeys, VariationKeysPickTheSlotAtOnceWhenStopped)
{
    auto kit = makeKit();
    EngineDriver d;
    // Note 38 picks variation 2 (36 picks 0, 37 picks 1); the note-off at 20 clears the held-key
    // count, and neither message starts a voice.
    const auto midi = notes ({ { on (38), 5 }, { off (38), 20 } });
    d.run (64, kit.get(), false, 0, &midi);
    EXPECT_EQ (d.engine.currentVariation, 2);
    EXPECT_EQ (d.engine.pendingVariation, 2);
    EXPECT_EQ (d.engine.heldKeys, 0u);
    EXPECT_EQ (d.engine.activeVoiceCount(), 0);
}

TEST (Audition, PlaysTheSliceOnceWhetherOrNotTheTransportRuns)
{
    auto kit = makeKit (3);
    EngineDriver d;
    d.engine.pendingAudition = 3;
    const auto out = d.run (200, kit.get(), false);
    EXPECT_EQ (d.engine.pendingAudition, -1);
    const auto* v = voiceWithNote (d.engine, SliceVoice::auditionNote);
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (v->slice, 3);
    EXPECT_FLOAT_EQ (v->volume, 0.9f);
    // 2 ms linear attack: 96 samples at 48 kHz.
    EXPECT_NEAR (out.left[47], 0.5f * 0.9f * 0.5f, 1e-4f);
    EXPECT_NEAR (out.left[150], 0.5f * 0.9f, 1e-6f);
    EXPECT_EQ (d.engine.playheads[0].slice, 3);
    // Slice 3 of this kit begins at sample 9600, so 200 samples of playback leave the playhead at
    // 9800.
    EXPECT_NEAR (d.engine.playheads[0].position, 2 * 4800 + 200, 1e-3);

    // An identifier that names no slice starts nothing and leaves the trigger count alone.
    d.engine.pendingAudition = 99;
    d.run (10, kit.get(), false);
    EXPECT_EQ (d.engine.triggerCount, 1);
    EXPECT_EQ (d.engine.pendingAudition, -1);
}

TEST (Voices, TheOldestOfTwentyFourIsTakenOverAndMonoCutsTheOneBefore)
{
    auto kit = makeKit (16, 48000);
    {
        SCOPED_TRACE ("poly: 30 starts on 24 voices");
        EngineDriver d;
        std::vector<uint32_t> serials;
        for (int i = 0; i < 30; ++i)
        {
            // i % 16 walks notes 60 to 75, that is slices 1 to 16 in turn, one start per 10-sample
            // block.
            const auto midi = notes ({ { on (60 + i % 16), 0 } });
            d.run (10, kit.get(), false, 0, &midi);
        }
        EXPECT_EQ (d.engine.activeVoiceCount(), 24);
        uint32_t oldest = UINT32_MAX;
        for (const auto& v : d.engine.getVoices())
            oldest = std::min (oldest, v.serial);
        // Serials count starts from 1, so 30 starts on 24 voices leave serials 7 to 30.
        EXPECT_EQ (oldest, 7u); // starts 1..6 were taken over
        EXPECT_EQ (d.engine.triggerCount, 30);
        // Playheads show the four newest, newest first.
        EXPECT_EQ (d.engine.playheads[0].slice, 30 % 16 == 0 ? 16 : (29 % 16) + 1);
        EXPECT_GT (d.engine.playheads[0].position, d.engine.playheads[3].position - 48000);
    }
    {
        SCOPED_TRACE ("mono: a new hit fades the previous one");
        auto s = drySettings();
        s.monoMode = true;
        EngineDriver d (s);
        const auto first = notes ({ { on (60), 0 } });
        d.run (1000, kit.get(), false, 0, &first);
        const auto second = notes ({ { on (61), 0 } });
        d.run (1, kit.get(), false, 0, &second);
        const auto* old = voiceWithNote (d.engine, 60);
        ASSERT_NE (old, nullptr);
        EXPECT_EQ (old->stage, SliceVoice::Release);
        // 200 samples are enough for the cut voice's fade to end, while the new hit keeps playing.
        d.run (200, kit.get(), false);
        EXPECT_EQ (voiceWithNote (d.engine, 60), nullptr);
        EXPECT_NE (voiceWithNote (d.engine, 61), nullptr);
    }
}

TEST (Voices, ANewSoundSilencesEveryVoiceAtOnce)
{
    auto kit = makeKit (2, 48000);
    EngineDriver d;
    const auto midi = notes ({ { on (60), 0 }, { on (61), 0 } });
    d.run (500, kit.get(), false, 0, &midi);
    EXPECT_EQ (d.engine.activeVoiceCount(), 2);

    auto other = makeKit (2, 48000); // same slices, different sound
    const auto out = d.run (64, other.get(), false);
    EXPECT_EQ (d.engine.activeVoiceCount(), 0);
    EXPECT_EQ (peak (out.left), 0.0f);

    // The same sound in an edited kit keeps playing.
    d.run (1, kit.get(), false, 0, &midi);
    auto edited = std::make_shared<Kit> (*kit);
    edited->patterns[3][3] = hit (1);
    d.run (64, edited.get(), false);
    EXPECT_EQ (d.engine.activeVoiceCount(), 2);
}

TEST (Voices, ReverseReadsStartAtTheSliceEndAndNeverLeaveTheSound)
{
    // A ramp whose value is its own index shows exactly where each read lands.
    const int n = 4000;
    auto sound = makeSound (n, [] (int, int i) { return (float) i; });
    // The three slices cover the start of the sound, its last samples, and a four-sample slice
    // where every pitch quickly reaches the slice bounds.
    for (const auto& [start, end] : std::vector<std::pair<int, int>> { { 0, 1000 }, { 3000, 4000 }, { 1000, 1004 } })
        for (float pitch : { 0.0f, 7.0f, -12.0f, 12.0f })
        {
            SCOPED_TRACE (testing::Message() << start << ".." << end << " pitch " << pitch);
            auto kit = std::make_shared<Kit>();
            kit->sample = sound;
            kit->slices = { { 1, start, end } };
            kit->patterns[0][0] = hit (1);
            kit->patterns[0][0].reverse = true;
            auto s = drySettings();
            s.pitch = pitch;
            EngineDriver d (s);
            const auto out = d.run (8000, kit.get());
            ASSERT_TRUE (allFinite (out.left));
            // First sample: the slice's last sample times the first attack step.
            EXPECT_NEAR (out.left[0], (float) (end - 1) / 96.0f, 1e-3f);
            // A linear ramp passes the cubic exactly, so every output is a read position inside the slice.
            for (float x : out.left)
            {
                ASSERT_GE (x, -0.01f);
                // Going more than 0.01 above end - 1 would mean a read past the slice end, or past
                // the sound for the 3000..4000 slice.
                ASSERT_LE (x, (float) (end - 1) + 0.01f);
            }
        }
}

TEST (Voices, ALongBlockEqualsTheSameAudioAndKeysInPreparedSizeChunks)
{
    auto kit = makeKit (8, 6000);
    for (int m = 0; m < stepsPerPattern; ++m)
        kit->patterns[0][(size_t) m] = hit (m % 8 + 1, 1 + m % 4, 0.6f);
    kit->patterns[0][5].reverse = true;
    auto s = drySettings();
    s.toneHz = 3000.0f;
    s.delayOn = true;
    s.reverbOn = true;
    s.swing = 0.3f;

    EngineDriver whole (s, 512);
    EngineDriver parts (s, 512);
    for (int block = 0; block < 6; ++block)
    {
        SCOPED_TRACE (block);
        const double ppq = whole.ppq;
        // Slice keys inside the long block keep their samples: each chunk takes its own messages.
        juce::MidiBuffer keys;
        // Position 700 falls in the second chunk at local sample 188; position 1999 is the last
        // sample of the 464-sample chunk, local 463.
        keys.addEvent (juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8) 90), 700);
        keys.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 1999);
        const auto big = whole.run (2000, kit.get(), true, 0, &keys);
        std::vector<float> left;
        int offset = 0;
        for (int n : { 512, 512, 512, 464 })
        {
            // Each chunk must start where the long block was at that sample: 512 samples at 120
            // bpm and 48 kHz advance ppq by about 0.0213.
            parts.ppq = ppq + (double) offset * whole.bpm / 60.0 / whole.sampleRate;
            juce::MidiBuffer part;
            // This copies only the events in [offset, offset + n) and shifts them to positions
            // local to the chunk.
            part.addEvents (keys, offset, n, -offset);
            const auto small = parts.run (n, kit.get(), true, 0, &part);
            left.insert (left.end(), small.left.begin(), small.left.end());
            offset += n;
        }
        ASSERT_EQ (left.size(), big.left.size());
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ (left[i], big.left[i]) << "sample " << i;
        EXPECT_GT (peak (big.left), 0.0f);
    }
}
} // namespace cwl::test
