// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EngineTestKit.h"
#include "export/PatternMidi.h"

#include <gtest/gtest.h>

#include <vector>

namespace cwl
{
namespace
{
    // One sounding note as read back from the slice track. The times are event timestamps, which
    // these tests compare as ticks at 960 per quarter.
    struct Note
    {
        int note;
        int velocity;
        double on;
        double off;
    };

    // Collects the note-ons of track 1 in event order and pairs each with the timestamp of its
    // linked note-off. Track 0, the conductor, is never searched.
    std::vector<Note> notesOf (const juce::MidiFile& file)
    {
        std::vector<Note> notes;
        // A file without a second track gives a null pointer here, and the loop then yields an
        // empty list.
        const auto* track = file.getTrack (1);
        for (int i = 0; track != nullptr && i < track->getNumEvents(); ++i)
        {
            const auto* e = track->getEventPointer (i);
            if (e->message.isNoteOn())
            {
                // EXPECT rather than ASSERT, so that collection goes on. An unpaired note is then
                // recorded with an off time of -1.
                EXPECT_NE (e->noteOffObject, nullptr);
                notes.push_back ({ e->message.getNoteNumber(), e->message.getVelocity(), e->message.getTimeStamp(),
                                   e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0 });
            }
        }
        return notes;
    }

    // Returns the time of the first end-of-track event, or -1 when there is none. The -1 never
    // matches any expected loop length.
    double endOfTrack (const juce::MidiMessageSequence& track)
    {
        for (int i = 0; i < track.getNumEvents(); ++i)
            if (track.getEventPointer (i)->message.isEndOfTrackMetaEvent())
                return track.getEventPointer (i)->message.getTimeStamp();
        return -1.0;
    }

    // Returns the text of the first track-name event, or an empty string when the track has none.
    juce::String trackName (const juce::MidiMessageSequence& track)
    {
        for (int i = 0; i < track.getNumEvents(); ++i)
            if (track.getEventPointer (i)->message.isTrackNameEvent())
                return track.getEventPointer (i)->message.getTextFromTextMetaEvent();
        return {};
    }

    // Default engine settings with only the step rate and mono mode changed. Mono is on unless the
    // caller turns it off.
    EngineSettings atRate (int stepsPerWhole, bool mono = true)
    {
        EngineSettings s;
        s.stepsPerWhole = stepsPerWhole;
        s.monoMode = mono;
        return s;
    }
} // namespace

// Every track must end at the pattern's length. With 16 steps, the end lands at 16 / stepsPerWhole
// wholes times 4 quarters times 960 ticks.
TEST (PatternMidi, ConductorTrackCarriesNameTempoAndMeterAndBothTracksLastOnePattern)
{
    auto kit = test::makeKit();
    // Slot 7 gets a hit too, so the clamping checks at the end build from a pattern that has a
    // note.
    kit->patterns[0][0] = test::hit (1);
    kit->patterns[7][0] = test::hit (1);

    // Builds slot 0 at 100 bpm. The tempo only shows up in the tempo event, not in any tick
    // position.
    const auto file = buildPatternMidi (*kit, 0, atRate (16), 100.0);
    EXPECT_EQ (file.getTimeFormat(), 960);
    ASSERT_EQ (file.getNumTracks(), 2);
    const auto& conductor = *file.getTrack (0);
    EXPECT_EQ (trackName (conductor), "Kavo Chopwell");
    EXPECT_EQ (trackName (*file.getTrack (1)), "Slices A");

    bool tempoSeen = false, meterSeen = false;
    for (int i = 0; i < conductor.getNumEvents(); ++i)
    {
        const auto& m = conductor.getEventPointer (i)->message;
        if (m.isTempoMetaEvent())
        {
            tempoSeen = true;
            // At 100 bpm a quarter lasts 60 / 100 = 0.6 seconds.
            EXPECT_NEAR (m.getTempoSecondsPerQuarterNote(), 0.6, 1.0e-9); // 600000 us
            EXPECT_EQ (m.getTimeStamp(), 0.0);
        }
        if (m.isTimeSignatureMetaEvent())
        {
            int num = 0, den = 0;
            m.getTimeSignatureInfo (num, den);
            // This is an assignment, not an OR, so a later time signature other than 4/4 clears
            // the flag again.
            meterSeen = num == 4 && den == 4;
        }
    }
    EXPECT_TRUE (tempoSeen);
    EXPECT_TRUE (meterSeen);

    struct Case
    {
        int stepsPerWhole;
        double ticks;
    };
    // At 16 steps per whole, the 16 steps make one whole: 4 x 960 = 3840 ticks. At 8 per whole the
    // length doubles to 7680, and at 32 per whole it halves to 1920.
    for (const auto& c : { Case { 16, 3840.0 }, Case { 8, 7680.0 }, Case { 32, 1920.0 } })
    {
        const auto f = buildPatternMidi (*kit, 0, atRate (c.stepsPerWhole), 100.0);
        EXPECT_EQ (endOfTrack (*f.getTrack (0)), c.ticks) << c.stepsPerWhole;
        EXPECT_EQ (endOfTrack (*f.getTrack (1)), c.ticks) << c.stepsPerWhole;
    }

    // Slots outside 0..7 are clamped.
    EXPECT_EQ (trackName (*buildPatternMidi (*kit, 7, atRate (16), 100.0).getTrack (1)), "Slices H");
    EXPECT_EQ (trackName (*buildPatternMidi (*kit, 12, atRate (16), 100.0).getTrack (1)), "Slices H");
}

// At 16 steps per whole a step is 240 ticks, and a step with repeats divides those 240 ticks
// evenly among its hits.
TEST (PatternMidi, RepeatsSplitTheStepAndSwingDelaysOddSteps)
{
    auto kit = test::makeKit (4, 48000);
    // Three repeats on step 0 give hits at 0, 80 and 160.
    kit->patterns[0][0] = test::hit (1, 3);
    kit->patterns[0][1] = test::hit (2);
    kit->patterns[0][4] = test::hit (3, 4);

    auto settings = atRate (16);
    settings.swing = 0.5f;
    const auto notes = notesOf (buildPatternMidi (*kit, 0, settings, 120.0));
    // Three hits, one hit and four hits make 8 notes.
    ASSERT_EQ (notes.size(), 8u);
    EXPECT_EQ (notes[0].on, 0.0);
    EXPECT_EQ (notes[1].on, 80.0);
    EXPECT_EQ (notes[2].on, 160.0);
    // Step 1 is late by swing x a third of a step: 240 + 0.5 x 80.
    EXPECT_EQ (notes[3].on, 280.0);
    // Step 4 is even, so swing leaves it exactly at 4 x 240.
    EXPECT_EQ (notes[4].on, 960.0);
    // Four repeats split step 4 into 60-tick parts, so the last one starts 3 x 60 ticks in.
    EXPECT_EQ (notes[7].on, 960.0 + 3 * 60.0);
}

TEST (PatternMidi, NotesFollowTheSliceListPositionAndSkipWhatDoesNotSound)
{
    auto kit = test::makeKit (3, 4800);
    // Ids are deliberately out of order. The note number comes from a slice's place in this list,
    // not from its id.
    kit->slices = { { 5, 0, 4800 }, { 2, 4800, 9600 }, { 9, 9600, 14400 } };
    auto& p = kit->patterns[0];
    p[0] = test::hit (2);
    p[2] = test::hit (9);
    p[4] = test::hit (5);
    p[6] = test::hit (4);                 // no such slice
    p[8] = test::hit (5, 1, 1.0f, 0.0f); // silent
    const auto notes = notesOf (buildPatternMidi (*kit, 0, atRate (16), 120.0));
    // Five steps are set, but the unknown id 4 and the zero-volume step write nothing.
    ASSERT_EQ (notes.size(), 3u);
    // Id 2 is second in the list, so it plays 60 + 1. Id 9 is third and plays 62, and id 5 is
    // first and plays 60.
    EXPECT_EQ (notes[0].note, 61);
    EXPECT_EQ (notes[1].note, 62);
    EXPECT_EQ (notes[2].note, 60);
}

TEST (PatternMidi, VelocityFollowsTheStepVolume)
{
    struct Case
    {
        float volume;
        int velocity;
    };
    // The cases pin the ends of the mapping. A tiny volume still yields velocity 8, not 0, and a
    // volume above 1 is capped at 127.
    for (const auto& c : { Case { 0.5f, 64 }, Case { 1.0f, 120 }, Case { 0.001f, 8 }, Case { 2.0f, 127 } })
    {
        auto kit = test::makeKit();
        // Only the volume varies here: one hit, full gate.
        kit->patterns[0][0] = test::hit (1, 1, 1.0f, c.volume);
        const auto notes = notesOf (buildPatternMidi (*kit, 0, atRate (16), 120.0));
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].velocity, c.velocity) << c.volume;
    }
}

TEST (PatternMidi, NoteLengthsFollowSlicePitchGateAndMode)
{
    // A 24000-sample slice at 48 kHz and 120 bpm lasts exactly one quarter (960 ticks); the next
    // note is four steps (960 ticks) later.
    auto kit = test::makeKit (1, 24000);
    auto& p = kit->patterns[0];
    // This fixed hit on step 4 is the next hit that bounds a mono note starting on step 0.
    p[4] = test::hit (1);

    struct Case
    {
        bool mono;
        float gate;
        float globalPitch;
        int stepPitch;
        double length; // ticks from note-on to note-off, the note-off a tick early
    };
    const Case cases[] = {
        { true, 0.5f, 0.0f, 0, 480.0 - 1.0 },    // mono: min(slice 960, 0.5 x span 960)
        { false, 0.5f, 0.0f, 0, 480.0 - 1.0 },   // poly: slice 960 x 0.5
        { false, 0.5f, 12.0f, 0, 240.0 - 1.0 },  // an octave up halves the slice
        { false, 0.5f, 7.0f, 5, 240.0 - 1.0 },   // step and global pitch add up
        { true, 1.0f, 0.0f, -12, 960.0 - 1.0 },  // mono: an octave down is cut at the next hit
        { true, 0.25f, 0.0f, -12, 240.0 - 1.0 }, // ...and by the gate within that span
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mono << " " << c.gate << " " << c.globalPitch << " " << c.stepPitch);
        auto settings = atRate (16, c.mono);
        settings.pitch = c.globalPitch;
        // Step 0 is rebuilt on every pass, while step 4 keeps its plain hit. That is why each
        // build has exactly two notes.
        p[0] = test::hit (1, 1, c.gate);
        p[0].pitch = c.stepPitch;
        const auto notes = notesOf (buildPatternMidi (*kit, 0, settings, 120.0));
        ASSERT_EQ (notes.size(), 2u);
        // Only the step-0 note's length is checked. The step-4 note is the same in every case.
        EXPECT_NEAR (notes[0].off - notes[0].on, c.length, 1.0e-6);
    }
}

TEST (PatternMidi, TinySlicesStillGetTenTicksAndThePatternEndCutsLongNotes)
{
    // 20 samples played three octaves up: a fraction of a tick at its natural speed.
    auto kit = test::makeKit (1, 20);
    auto& p = kit->patterns[0];
    p[0] = test::hit (1);
    // Even at a gate of 0.05 and full swing, each of these notes gets the 10-tick minimum.
    p[4] = test::hit (1, 4, 0.05f);
    p[15] = test::hit (1);
    auto settings = atRate (32);
    settings.pitch = 36.0f;
    settings.swing = 1.0f;

    const auto tiny = notesOf (buildPatternMidi (*kit, 0, settings, 180.0));
    ASSERT_EQ (tiny.size(), 6u);
    for (const auto& n : tiny)
        EXPECT_EQ (n.off - n.on, 10.0) << n.on;

    // A long slice on the last step ends a tick before the pattern does.
    auto longKit = test::makeKit (1, 480000);
    // Step 15 starts at 15 x 240 = 3600. The pattern ends at 3840, so the note-off falls at 3839.
    longKit->patterns[0][15] = test::hit (1);
    // Poly mode, so no following hit shortens the note and only the pattern's end does.
    const auto cut = notesOf (buildPatternMidi (*longKit, 0, atRate (16, false), 120.0));
    ASSERT_EQ (cut.size(), 1u);
    EXPECT_EQ (cut[0].on, 3600.0);
    EXPECT_EQ (cut[0].off, 3839.0);
}

TEST (PatternMidi, WritesAndReadsBackAsTypeOne)
{
    auto kit = test::makeKit();
    kit->patterns[0][0] = test::hit (1, 2);
    const auto file = buildPatternMidi (*kit, 0, atRate (16), 100.0);

    juce::MemoryOutputStream bytes;
    // The second argument of writeTo asks for a format-1 file.
    ASSERT_TRUE (file.writeTo (bytes, 1));
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // A standard MIDI header is 14 bytes: "MThd", a 4-byte length, then format, track count and
    // division as big-endian 16-bit values.
    ASSERT_GT (bytes.getDataSize(), 14u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data, 4), "MThd");
    EXPECT_EQ (data[9], 1);                            // format 1
    EXPECT_EQ ((data[12] << 8) | data[13], 960);       // ticks per quarter

    juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
    juce::MidiFile back;
    ASSERT_TRUE (back.readFrom (in));
    EXPECT_EQ (back.getNumTracks(), 2);
    // The two repeats of step 0 survive the round trip as two paired notes.
    EXPECT_EQ (notesOf (back).size(), 2u);
}
} // namespace cwl

namespace cwl
{
// Heavy swing pushes the repeats of the last step past the loop's end. Every note must stay inside
// the loop (those hits wrap to its start, where the WAV export sounds them too) and end-of-track
// must stay the last event, or strict readers drop the notes written after it.
TEST (PatternMidi, HitsPastTheLoopEndWrapToItsStartAndEndOfTrackStaysLast)
{
    auto kit = test::makeKit (4, 48000);
    kit->patterns[0][0] = test::hit (1);
    // One hit on step 0 and four repeats on each of the last two steps make the nine notes counted
    // below.
    kit->patterns[0][14] = test::hit (2, 4);
    kit->patterns[0][15] = test::hit (3, 4);

    struct Case
    {
        float swing;
        int stepsPerWhole;
    };
    for (const auto& c : { Case { 1.0f, 16 }, Case { 0.76f, 16 }, Case { 0.745f, 16 }, Case { 1.0f, 8 },
                           Case { 0.9f, 32 }, Case { 0.5f, 16 } })
    {
        // Each case is traced, so a failure names its swing and step rate.
        SCOPED_TRACE (testing::Message() << "swing " << c.swing << ", 1/" << c.stepsPerWhole);
        auto settings = atRate (c.stepsPerWhole, false);
        settings.swing = c.swing;
        const auto built = buildPatternMidi (*kit, 0, settings, 120.0);
        const double loopTicks = 4.0 / c.stepsPerWhole * 16.0 * 960.0;

        // The checks run on the file as a reader sees it after writing and reading back, not on
        // the built object.
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (built.writeTo (bytes, 1));
        juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
        juce::MidiFile back;
        ASSERT_TRUE (back.readFrom (in));
        ASSERT_EQ (back.getNumTracks(), 2);

        for (int t = 0; t < 2; ++t)
        {
            const auto& track = *back.getTrack (t);
            ASSERT_GT (track.getNumEvents(), 0);
            const auto& last = track.getEventPointer (track.getNumEvents() - 1)->message;
            EXPECT_TRUE (last.isEndOfTrackMetaEvent()) << "track " << t;
            // The end-of-track event must be the last event in both tracks and sit exactly at the
            // loop length.
            EXPECT_EQ (last.getTimeStamp(), loopTicks) << "track " << t;
        }

        const auto notes = notesOf (back);
        EXPECT_EQ (notes.size(), 9u) << "one hit, then two steps of four repeats";
        for (const auto& n : notes)
        {
            // Every note, wrapped or not, must start at or after 0, last at least a tick and end
            // inside the loop.
            EXPECT_GE (n.on, 0.0);
            EXPECT_LT (n.on, n.off);
            EXPECT_LE (n.off, loopTicks);
        }
    }
}
} // namespace cwl
