// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EngineTestKit.h"
#include "export/ExportFiles.h"
#include "export/ExportNames.h"
#include "export/PatternMidi.h"
#include "support/TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace cwl
{
namespace
{
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    // Each channel's frequency is scaled by its index plus one, so the left and right channels
    // differ and a swap would be caught. Peaks of 0.7 stay below full scale.
    juce::AudioBuffer<float> sineBuffer (int channels, int n)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.7f * std::sin (0.01f * (float) i * (float) (ch + 1)));
        return b;
    }

    // A path no one can write to, whoever runs the tests: its parent is a regular file.
    juce::File unwritable (const test::TempFolder& temp, const juce::String& name)
    {
        // The same name is reused on each call, so a second call rewrites the same file and
        // returns a path under the same blocker.
        const auto blocker = temp.file ("not-a-folder");
        blocker.replaceWithText ("x");
        return blocker.getChildFile ("sub").getChildFile (name);
    }

    // Stands in for a disk that fills up during a write: no file of this process may grow past
    // `bytes` (the limit holds for root too). Writes beyond it fail instead of raising SIGXFSZ.
    class FileSizeLimit
    {
    public:
        explicit FileSizeLimit (rlim_t bytes)
        {
            // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of
            // ending the test process.
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            // Only the soft limit is lowered. The hard limit is kept, so the old limit can be put
            // back later.
            limited.rlim_cur = bytes;
            applied = setrlimit (RLIMIT_FSIZE, &limited) == 0;
        }
        ~FileSizeLimit()
        {
            // The limit is restored before the signal handler, so no write can cross the limit
            // while SIGXFSZ is handled again.
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }
        // False when setrlimit refused the change; the test asserts on it before relying on the
        // limit.
        bool applied = false;

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        // The block starts empty, so a file that cannot be read yields an empty block.
        file.loadFileAsData (block);
        return block;
    }
} // namespace

TEST (ExportFiles, WavIsStereoTwentyFourBitAtTheGivenRate)
{
    test::TempFolder temp;
    const auto stereo = sineBuffer (2, 3000);
    const auto mono = sineBuffer (1, 2000);

    struct Case
    {
        const juce::AudioBuffer<float>* buffer;
        double rate;
        // The channel the right output must match: channel 1 for a stereo buffer, and channel 0
        // for a mono buffer, which must be copied to both sides.
        int rightSource;
    };
    for (const auto& c : { Case { &stereo, 44100.0, 1 }, Case { &mono, 96000.0, 0 } })
    {
        const auto file = temp.file ("out.wav");
        ASSERT_TRUE (writeWavFile (file, *c.buffer, c.rate));
        auto reader = openReader (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "WAV file");
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, c.rate);
        ASSERT_EQ (reader->lengthInSamples, c.buffer->getNumSamples());

        juce::AudioBuffer<float> back (2, c.buffer->getNumSamples());
        // Both the left and right channels of the reader are used.
        ASSERT_TRUE (reader->read (&back, 0, back.getNumSamples(), 0, true, true));
        for (int i = 0; i < back.getNumSamples(); i += 7)
        {
            // A 24-bit step is 2^-23, about 1.2e-7, so a 1e-6 tolerance allows a few steps of
            // rounding. Every seventh sample is checked.
            EXPECT_NEAR (back.getSample (0, i), c.buffer->getSample (0, i), 1.0e-6f);
            EXPECT_NEAR (back.getSample (1, i), c.buffer->getSample (c.rightSource, i), 1.0e-6f);
        }
    }
}

TEST (ExportFiles, WritersCreateMissingFoldersAndReplaceOldFiles)
{
    test::TempFolder temp;
    const auto wav = temp.file ("a").getChildFile ("b").getChildFile ("loop.wav");
    ASSERT_TRUE (writeWavFile (wav, sineBuffer (2, 48000), 48000.0));
    // The shorter second write must replace the first, leaving 100 samples and not 48000.
    ASSERT_TRUE (writeWavFile (wav, sineBuffer (2, 100), 48000.0));
    EXPECT_EQ (openReader (wav)->lengthInSamples, 100);

    auto kit = test::makeKit();
    kit->patterns[0][0] = test::hit (1);
    const auto mid = temp.file ("c").getChildFile ("pattern.mid");
    ASSERT_TRUE (mid.getParentDirectory().createDirectory().wasOk());
    // 5000 copies of "old " make 20000 bytes. A new file under 200 bytes shows it was replaced,
    // not written over the start of the old one.
    ASSERT_TRUE (mid.replaceWithText (juce::String::repeatedString ("old ", 5000)));
    ASSERT_TRUE (writeMidiFile (mid, buildPatternMidi (*kit, 0, {}, 120.0)));

    juce::FileInputStream in (mid);
    juce::MidiFile back;
    ASSERT_TRUE (back.readFrom (in));
    EXPECT_EQ (back.getNumTracks(), 2);
    EXPECT_LT (mid.getSize(), 200);
}

TEST (ExportFiles, FailuresReportFalseAndLeaveNothingBehind)
{
    test::TempFolder temp;
    // A buffer with no samples is refused, and no file is created.
    EXPECT_FALSE (writeWavFile (temp.file ("empty.wav"), juce::AudioBuffer<float> (2, 0), 48000.0));
    EXPECT_FALSE (temp.file ("empty.wav").exists());

    const auto blockedWav = unwritable (temp, "loop.wav");
    EXPECT_FALSE (writeWavFile (blockedWav, sineBuffer (2, 100), 48000.0));
    const auto blockedMid = unwritable (temp, "loop.mid");
    EXPECT_FALSE (writeMidiFile (blockedMid, juce::MidiFile()));

    // A folder where the file should be cannot be replaced.
    const auto folder = temp.file ("taken.wav");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_FALSE (writeWavFile (folder, sineBuffer (2, 100), 48000.0));
    // The folder must be left as it was, not deleted to make room.
    EXPECT_TRUE (folder.isDirectory());
}

// A re-export that fails part-way must not cost the user the file they had: the old file stays whole
// and no part of the new one is left in the folder.
TEST (ExportFiles, AWriteThatFailsPartWayKeepsTheOldFile)
{
    test::TempFolder temp;
    const auto wav = temp.file ("exports").getChildFile ("loop.wav");
    ASSERT_TRUE (writeWavFile (wav, sineBuffer (2, 100), 48000.0));
    const auto mid = wav.getSiblingFile ("loop.mid");
    ASSERT_TRUE (mid.replaceWithText ("the old MIDI file"));
    const auto oldWav = contentOf (wav);
    const auto oldMid = contentOf (mid);

    // 12000 note-ons placed 10 ticks apart.
    juce::MidiFile big; // about 50 kB of notes
    juce::MidiMessageSequence notes;
    for (int i = 0; i < 12000; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 100), i * 10.0);
    big.addTrack (notes);
    big.setTicksPerQuarterNote (960);

    {
        // The limit is 32768 bytes. The WAV needs 48000 frames × 2 channels × 3 bytes = 288000
        // bytes, and the MIDI file about 50 kB, so both writes run out of room part-way.
        FileSizeLimit limit (32 * 1024);
        ASSERT_TRUE (limit.applied);
        EXPECT_FALSE (writeWavFile (wav, sineBuffer (2, 48000), 48000.0)); // 288 kB
        EXPECT_FALSE (writeMidiFile (mid, big));
    }

    EXPECT_EQ (contentOf (wav), oldWav);
    EXPECT_EQ (contentOf (mid), oldMid);
    // Exactly two entries remain, loop.wav and loop.mid.
    EXPECT_EQ (wav.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2)
        << "no temporary file left behind";

    // Once there is room again the same exports replace them, and still leave nothing else.
    EXPECT_TRUE (writeWavFile (wav, sineBuffer (2, 48000), 48000.0));
    EXPECT_TRUE (writeMidiFile (mid, big));
    EXPECT_EQ (openReader (wav)->lengthInSamples, 48000);
    // The MIDI file is now larger than the old limit, so it was written in full.
    EXPECT_GT (mid.getSize(), 32 * 1024);
    EXPECT_EQ (wav.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

// Every drag gets a file of its own, under the export's own name; what drags left more than a day
// ago goes, and nothing younger.
TEST (ExportFiles, DragFilesAreFreshEachTimeAndOldOnesAreRemoved)
{
    test::TempFolder temp;
    const auto folder = temp.file ("Kavo Chopwell");
    const auto first = freshDragFile (folder, "Kavo-Chopwell-Soul-Ahs-A-120bpm.wav");
    const auto second = freshDragFile (folder, "Kavo-Chopwell-Soul-Ahs-A-120bpm.wav");
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getFileName(), "Kavo-Chopwell-Soul-Ahs-A-120bpm.wav");
    EXPECT_EQ (second.getFileName(), first.getFileName());
    // Each drag file lies in a subfolder of its own inside the drag folder, which is why two drags
    // can share one file name.
    EXPECT_EQ (first.getParentDirectory().getParentDirectory(), folder);
    ASSERT_TRUE (writeWavFile (first, sineBuffer (2, 100), 48000.0));
    const auto firstContent = contentOf (first);
    ASSERT_TRUE (writeWavFile (second, sineBuffer (2, 200), 48000.0));
    EXPECT_EQ (contentOf (first), firstContent) << "a later drag leaves an earlier drag's file alone";

    const auto now = juce::Time::getCurrentTime();
    const auto twoDaysAgo = now - juce::RelativeTime::days (2);
    const auto anHourAgo = now - juce::RelativeTime::hours (1);
    // A file directly in the drag folder and two days old must go, even though no drag made it.
    const auto oldFlat = folder.getChildFile ("from-an-old-version.mid");
    ASSERT_TRUE (oldFlat.replaceWithText ("x"));
    oldFlat.setLastModificationTime (twoDaysAgo);
    const auto oldDrag = freshDragFile (folder, "old.wav");
    ASSERT_TRUE (oldDrag.replaceWithText ("x"));
    oldDrag.setLastModificationTime (twoDaysAgo);
    // Both the file and its subfolder are old, so the whole subfolder must go.
    oldDrag.getParentDirectory().setLastModificationTime (twoDaysAgo);
    const auto recentDrag = freshDragFile (folder, "recent.wav"); // its folder is old, its file is not
    ASSERT_TRUE (recentDrag.replaceWithText ("x"));
    recentDrag.setLastModificationTime (anHourAgo);
    // Only the subfolder is old; the file is an hour old and must stay, so age is judged by what a
    // folder holds.
    recentDrag.getParentDirectory().setLastModificationTime (twoDaysAgo);

    removeStaleDragFiles (folder, juce::RelativeTime::days (1), now);
    EXPECT_FALSE (oldFlat.exists());
    EXPECT_FALSE (oldDrag.getParentDirectory().exists());
    EXPECT_TRUE (recentDrag.existsAsFile());
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());

    // A drag folder that does not exist must be handled as a case with nothing to do.
    removeStaleDragFiles (temp.file ("missing"), juce::RelativeTime::days (1), now); // nothing to do
}

TEST (ExportNames, BaseNameFromSoundSlotAndTempo)
{
    struct Case
    {
        const char* soundName; // nullptr: no sound
        int slot;
        double bpm;
        const char* expected;
    };
    // Going by the cases: the extension is dropped unless nothing would be left, spaces become
    // hyphens, the characters :?" are removed, slot 7 is H, the tempo is rounded to a whole bpm,
    // and "Vocal" stands where there is no sound.
    const Case cases[] = {
        { "Soul Ahs", 0, 120.0, "Kavo-Chopwell-Soul-Ahs-A-120bpm" },
        { "my take.wav", 0, 120.0, "Kavo-Chopwell-my-take-A-120bpm" },
        { ".wav", 0, 120.0, "Kavo-Chopwell-.wav-A-120bpm" },
        { "v1.2 final.aiff", 7, 99.6, "Kavo-Chopwell-v1.2-final-H-100bpm" },
        { "a:b?\"c\".wav", 2, 100.0, "Kavo-Chopwell-abc-C-100bpm" },
        { nullptr, 1, 87.4, "Kavo-Chopwell-Vocal-B-87bpm" },
    };
    for (const auto& c : cases)
    {
        Kit kit;
        if (c.soundName != nullptr)
        {
            auto sound = std::make_shared<SampleData>();
            sound->name = c.soundName;
            kit.sample = sound;
        }
        EXPECT_EQ (exportBaseName (kit, c.slot, c.bpm), c.expected) << (c.soundName != nullptr ? c.soundName : "none");
    }
}

TEST (ExportNames, SliceNamesDropTheSlotAndTempo)
{
    EXPECT_EQ (sliceExportFileName ("Kavo-Chopwell-Soul-Ahs-A-120bpm", 0, 3), "Kavo-Chopwell-Soul-Ahs-slice-3.wav");
    // The last "-A-" is the slot marker, even when the sound's name holds one too.
    EXPECT_EQ (sliceExportFileName ("Kavo-Chopwell-Take-A-2-A-90bpm", 0, 1), "Kavo-Chopwell-Take-A-2-slice-1.wav");
    // The slot argument is 3 here, matching the "-D-" marker that is dropped.
    EXPECT_EQ (sliceExportFileName ("Kavo-Chopwell-Soul-Ahs-D-120bpm", 3, 16), "Kavo-Chopwell-Soul-Ahs-slice-16.wav");
    // With no slot marker in the base name, the slice suffix is simply appended.
    EXPECT_EQ (sliceExportFileName ("Kavo-Chopwell", 0, 2), "Kavo-Chopwell-slice-2.wav");
}
} // namespace cwl
