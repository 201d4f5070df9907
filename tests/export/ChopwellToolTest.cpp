// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built chopwell binary the way a user or a script does and checks what it prints,
// writes and returns.
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "export/ExportFiles.h"
#include "export/PatternMidi.h"
#include "export/PatternRender.h"
#include "sound/SoundLoading.h"
#include "support/TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
#ifdef CHOPWELL_TOOL_PATH
    // The build passes the binary's path in as a define; without it the File stays
    // default-constructed, never exists as a file, and SetUp skips every test in this file.
    const juce::File toolBinary { CHOPWELL_TOOL_PATH };
#else
    const juce::File toolBinary;
#endif

    // The outcome of one run. exitCode stays -1 and both strings stay empty when the process
    // cannot be started.
    struct Run
    {
        int exitCode = -1;
        juce::String out;
        juce::String err;
    };

    // Stdout comes through the pipe; stderr goes through a file so the two stay apart.
    Run runTool (const juce::StringArray& args)
    {
        // Stderr is redirected into this file for the length of one run. The TemporaryFile removes
        // it when runTool returns.
        const juce::TemporaryFile errFile ("err");
        // The shell gets "sh" as $0 and the stderr path as $1. It shifts that path off, then execs
        // the tool with the remaining words and stderr sent to the file. Because exec replaces the
        // shell, the exit code read below is the tool's own.
        juce::StringArray command { "/bin/sh", "-c", "f=$1; shift; exec \"$@\" 2>\"$f\"", "sh",
                                    errFile.getFile().getFullPathName(), toolBinary.getFullPathName() };
        // Each argument stays a separate argv word, so a path with a space such as "my take.wav"
        // reaches the tool whole.
        command.addArray (args);

        Run run;
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut))
            return run;
        // Stdout is drained before waiting, so a tool that prints a lot cannot stall on a full
        // pipe while the test waits for it.
        run.out = process.readAllProcessOutput();
        // The run is given 60 seconds and is killed if it is still going. The exit code read next
        // is then whatever the killed process reports.
        if (! process.waitForProcessToFinish (60000))
            process.kill();
        run.exitCode = (int) process.getExitCode();
        // Stderr is read only after the process has ended, so the file holds all of it.
        run.err = errFile.getFile().loadFileAsString();
        return run;
    }

    // A parse failure is recorded with the offending text but does not stop the test. The var that
    // comes back is then checked by the callers' own assertions.
    juce::var parseJson (const juce::String& text)
    {
        juce::var result;
        const auto ok = juce::JSON::parse (text, result);
        EXPECT_TRUE (ok.wasOk()) << ok.getErrorMessage() << "\n" << text;
        return result;
    }

    // Returns null for a file that no registered format can read; callers assert on that before
    // using it.
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    class ChopwellTool : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! toolBinary.existsAsFile())
                GTEST_SKIP() << "the chopwell binary was not built";
        }

        // The test's temporary folder, passed to the tool as --out so every file it writes lands
        // there.
        juce::String out() const { return temp.folder.getFullPathName(); }

        // gtest builds a new fixture for each test, so each test starts with an empty folder of
        // its own.
        test::TempFolder temp;
    };
} // namespace

TEST_F (ChopwellTool, VoicesListsTheSevenBuiltInVoices)
{
    const auto text = runTool ({ "voices" });
    EXPECT_EQ (text.exitCode, 0);
    // trimEnd drops the final newline so it does not count as an eighth, empty line; one line per
    // voice.
    EXPECT_EQ (juce::StringArray::fromLines (text.out.trimEnd()).size(), 7);
    EXPECT_TRUE (text.out.contains ("Soul Ahs")) << text.out;

    const auto json = runTool ({ "voices", "--json" });
    ASSERT_EQ (json.exitCode, 0);
    const auto list = parseJson (json.out);
    ASSERT_TRUE (list.isArray());
    ASSERT_EQ (list.size(), 7);
    EXPECT_EQ (list[0]["name"].toString(), "Soul Ahs");
    EXPECT_EQ (list[0]["description"].toString(), "A soulful ah-oh-yeah line, one voice");
    // The last of the seven entries carries index 6, so indices count from zero.
    EXPECT_EQ ((int) list[6]["index"], 6);
}

TEST_F (ChopwellTool, SliceReportsTheSoundAndTheSlicesThePlugInMakes)
{
    struct Case
    {
        juce::StringArray options;
        // What the plug-in's slicer is given for the same options. The sensitivity of 90 appears
        // here as 0.9f, and the first field is 1 only in the case that passes --mode grid.
        SlicingSettings settings;
    };
    const Case cases[] = {
        { { "--voice", "0" }, {} },
        { { "--voice", "3", "--mode", "grid", "--grid", "12" }, { 1, 0.5f, 2 } },
        { { "--voice", "6", "--sensitivity", "90" }, { 0, 0.9f, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.options.joinIntoString (" "));
        juce::StringArray args { "slice", "--json" };
        args.addArray (c.options);
        const auto run = runTool (args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto json = parseJson (run.out);

        // Every case starts with "--voice N", so options[1] is the voice number used to load the
        // same built-in sound in process.
        const auto sample = builtinSampleData (c.options[1].getIntValue());
        const auto expected = sliceSample (*sample, c.settings);
        EXPECT_EQ (json["sound"]["name"].toString(), sample->name);
        EXPECT_EQ ((double) json["sound"]["sampleRate"], 48000.0);
        EXPECT_EQ ((int) json["sound"]["channels"], 2);
        EXPECT_EQ ((int) json["sound"]["samples"], sample->numSamples());
        const auto* slices = json["slices"].getArray();
        ASSERT_NE (slices, nullptr);
        ASSERT_EQ (slices->size(), (int) expected.size());
        for (int i = 0; i < slices->size(); ++i)
        {
            const auto& s = slices->getReference (i);
            EXPECT_EQ ((int) s["id"], expected[(size_t) i].id);
            EXPECT_EQ ((int) s["start"], expected[(size_t) i].start);
            EXPECT_EQ ((int) s["end"], expected[(size_t) i].end);
            // Seconds are derived from the expected slice bounds at the 48 kHz rate checked above;
            // for example, a slice of 24000 samples must report 0.5 s.
            EXPECT_NEAR ((double) s["seconds"], (expected[(size_t) i].end - expected[(size_t) i].start) / 48000.0, 1.0e-9);
        }
    }

    // A user file, in plain text this time.
    const auto file = temp.file ("my take.wav");
    // 44100 * 2 = 88200 samples at 44.1 kHz, which is the 2.000 s the plain-text report must show
    // below.
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (1, 44100 * 2, 44100.0, 22050), 44100.0));
    // Without --json the report is plain text, and it names the file by its own name, space
    // included.
    const auto run = runTool ({ "slice", file.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("my take.wav")) << run.out;
    EXPECT_TRUE (run.out.contains ("44100 Hz, 2 channels, 88200 samples (2.000 s)")) << run.out;
}

TEST_F (ChopwellTool, RenderWritesTheSameLoopAndMidiAsThePlugIn)
{
    const auto run = runTool ({ "render", "--voice", "0", "--out", out() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto wav = temp.file ("Kavo-Chopwell-Soul-Ahs-A-100bpm.wav");
    const auto mid = temp.file ("Kavo-Chopwell-Soul-Ahs-A-100bpm.mid");
    // With no format option the render writes both files and prints one path per line, the WAV
    // first.
    EXPECT_EQ (juce::StringArray::fromLines (run.out.trimEnd()),
               juce::StringArray (wav.getFullPathName(), mid.getFullPathName()));

    // A fresh plug-in instance exports its first kit at its default settings and tempo.
    Processor plugin;
    const auto kit = plugin.getKit();
    const auto settings = plugin.makeEngineSettings();
    const auto refWav = temp.file ("reference.wav");
    const auto refMid = temp.file ("reference.mid");
    // The reference uses slot 0 at the plug-in's own tempo. The 100 in the tool's file names shows
    // the tool uses that tempo by default.
    ASSERT_TRUE (writeWavFile (refWav, renderPatternAudio (*kit, 0, settings, plugin.currentTempo(), 48000.0), 48000.0));
    ASSERT_TRUE (writeMidiFile (refMid, buildPatternMidi (*kit, 0, settings, plugin.currentTempo())));
    // The files must match byte for byte, so any difference in settings, tempo or encoding fails
    // here.
    EXPECT_TRUE (wav.hasIdenticalContentTo (refWav));
    EXPECT_TRUE (mid.hasIdenticalContentTo (refMid));

    auto reader = openReader (wav);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // At 100 bpm a bar is 2.4 s, so sixteen sixteenth steps at 48 kHz give 115200 samples.
    EXPECT_EQ (reader->lengthInSamples, patternLengthSamples (16, 100.0, 48000.0));
}

// An export waits for every render it needs: the tool's file is the same as a render in this
// process (made from nothing cached), and it is not the resampled loop.
TEST_F (ChopwellTool, RenderKeepLengthIsTheFinishedSoundEveryTime)
{
    // A pitch shift of 5 that keeps the length, written as a WAV only.
    const auto run = runTool ({ "render", "--voice", "0", "--pitch", "5", "--pitch-mode", "keep-length", "--wav",
                                "--out", out() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto wav = temp.file ("Kavo-Chopwell-Soul-Ahs-A-100bpm.wav");
    ASSERT_TRUE (wav.existsAsFile()) << run.out;

    Processor plugin;
    auto settings = plugin.makeEngineSettings();
    // These two settings mirror --pitch 5 and keep-length, and the tempo of 100 matches the tool's
    // default.
    settings.pitch = 5.0f;
    settings.keepLength = true;
    const auto refWav = temp.file ("reference.wav");
    ASSERT_TRUE (writeWavFile (refWav, renderPatternAudio (*plugin.getKit(), 0, settings, 100.0, 48000.0), 48000.0));
    EXPECT_TRUE (wav.hasIdenticalContentTo (refWav));

    settings.keepLength = false;
    const auto resampledWav = temp.file ("resampled.wav");
    ASSERT_TRUE (writeWavFile (resampledWav, renderPatternAudio (*plugin.getKit(), 0, settings, 100.0, 48000.0), 48000.0));
    // The same pitch rendered with resampling must differ from the tool's file. Otherwise the
    // first comparison could pass without keep-length being applied at all.
    EXPECT_FALSE (wav.hasIdenticalContentTo (resampledWav));

    const auto bad = runTool ({ "render", "--voice", "0", "--pitch-mode", "stretch", "--out", out() });
    // An unknown pitch mode is a usage error, exit code 2, and the message names the two modes
    // that are accepted.
    EXPECT_EQ (bad.exitCode, 2);
    EXPECT_TRUE (bad.err.contains ("resample or keep-length")) << bad.err;
}

TEST_F (ChopwellTool, RenderWithASeedMatchesGenerateAndFillInThePlugIn)
{
    const auto run = runTool ({ "render", "--voice", "5", "--mode", "grid", "--grid", "16", "--style", "stutter",
                                "--amount", "70", "--seed", "4242", "--slot", "c", "--rate", "1/8", "--swing", "30",
                                "--bpm", "120", "--pitch", "-3", "--poly", "--midi", "--json", "--out", out() });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto json = parseJson (run.out);
    const auto* files = json["files"].getArray();
    ASSERT_NE (files, nullptr);
    // With --midi only the MIDI file is written and listed.
    ASSERT_EQ (files->size(), 1);
    EXPECT_EQ (files->getReference (0)["kind"].toString(), "midi");
    const juce::File mid (files->getReference (0)["path"].toString());
    // The name carries voice 5's name, slot C upper-cased from "c", and the 120 from --bpm.
    EXPECT_EQ (mid, temp.file ("Kavo-Chopwell-Deep-Yeah-C-120bpm.mid"));
    EXPECT_EQ (json["slot"].toString(), "C");

    Processor plugin;
    // These values mirror the tool's options one by one. Grid mode is 1, as in the slice test
    // above; --rate 1/8 is 0, the first of the rates --rate accepts; and --poly is mono off.
    plugin.setParameterValue (ParamIDs::sliceMode, 1.0f);
    plugin.setParameterValue (ParamIDs::grid, 3.0f);
    plugin.setParameterValue (ParamIDs::style, 2.0f);
    plugin.setParameterValue (ParamIDs::amount, 70.0f);
    plugin.setParameterValue (ParamIDs::rate, 0.0f);
    plugin.setParameterValue (ParamIDs::swing, 30.0f);
    plugin.setParameterValue (ParamIDs::pitch, -3.0f);
    plugin.setParameterValue (ParamIDs::mono, 0.0f);
    plugin.loadBuiltinVoice (5);
    plugin.generateSlot (0, 4242);
    plugin.fillFromSlot (0, 4242);
    const auto ref = temp.file ("reference.mid");
    // Slot index 2 is C, and 120 is the --bpm given to the tool.
    ASSERT_TRUE (writeMidiFile (ref, buildPatternMidi (*plugin.getKit(), 2, plugin.makeEngineSettings(), 120.0)));
    EXPECT_TRUE (mid.hasIdenticalContentTo (ref));
}

TEST_F (ChopwellTool, RenderSlicesWritesEverySliceAtTheSoundsRate)
{
    const auto file = temp.file ("take.wav");
    // Two phrases in a 3 s sound at 44.1 kHz.
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 44100 * 3, 44100.0, 22050), 44100.0));
    // The "exports" subfolder does not exist before the run; the files can only be read back below
    // if the tool created it.
    const auto run = runTool ({ "render", file.getFullPathName(), "--slices", "--json", "--out", out() + "/exports" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto json = parseJson (run.out);
    const auto* files = json["files"].getArray();
    ASSERT_NE (files, nullptr);
    // The slices the plug-in makes at default settings. The tool must write one file per slice, in
    // that order.
    const auto slices = sliceSample (*readAudioFile (file).sample, {});
    ASSERT_EQ (files->size(), (int) slices.size());
    for (int i = 0; i < files->size(); ++i)
    {
        const juce::File written (files->getReference (i)["path"].toString());
        // File numbers count from 1, so the entry at index i is named slice-(i+1).
        EXPECT_EQ (written.getFileName(), "Kavo-Chopwell-take-slice-" + juce::String (i + 1) + ".wav");
        auto reader = openReader (written);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        // Each slice keeps the sound's own 44.1 kHz rate rather than the 48 kHz used for loops.
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // A slice file holds exactly its slice's samples, with nothing padded.
        EXPECT_EQ (reader->lengthInSamples, slices[(size_t) i].end - slices[(size_t) i].start);
    }
}

TEST_F (ChopwellTool, FilesThatCannotBeReadOrWrittenExitWithOneAndLeaveNothing)
{
    const auto text = temp.file ("x.txt");
    text.replaceWithText ("not audio");
    const auto blocker = temp.file ("blocker");
    // A regular file, so no folder can be created beneath it and any path under it cannot be
    // written.
    blocker.replaceWithText ("a file, not a folder");
    const auto tiny = temp.file ("tiny.wav");
    // Forty mono samples: the file opens as audio but must be refused as a sound.
    ASSERT_TRUE (test::writeWav (tiny, juce::AudioBuffer<float> (1, 40), 48000.0));

    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    const Case cases[] = {
        { { "slice", text.getFullPathName() }, "Could not open x.txt. Use a " + loadableFormatNames() + " file." },
        { { "render", temp.file ("missing.wav").getFullPathName(), "--out", out() }, "Could not open missing.wav. Use a " + loadableFormatNames() + " file." },
        { { "render", tiny.getFullPathName(), "--out", out() }, "tiny.wav is not a usable sound." },
        { { "render", "--voice", "1", "--out", blocker.getChildFile ("sub").getFullPathName() },
          "Could not write " + blocker.getChildFile ("sub").getChildFile ("Kavo-Chopwell-Hey-Hey-A-100bpm.wav").getFullPathName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        // Failed runs print nothing to stdout; paths appear there only for files that were
        // written.
        EXPECT_EQ (run.out, "");
    }

    // The loop WAV can be written but the MIDI file cannot (a folder holds its name): the WAV
    // written first is removed again.
    const auto exports = temp.file ("exports");
    // A folder takes the MIDI file's name, so the MIDI write fails after the WAV beside it has
    // succeeded.
    ASSERT_TRUE (exports.getChildFile ("Kavo-Chopwell-Hey-Hey-A-100bpm.mid").createDirectory().wasOk());
    const auto run = runTool ({ "render", "--voice", "1", "--out", exports.getFullPathName() });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("Could not write")) << run.err;
    EXPECT_FALSE (exports.getChildFile ("Kavo-Chopwell-Hey-Hey-A-100bpm.wav").exists());
    // findFiles counts files only, so the folder made above is not counted. Zero means the WAV was
    // removed and no other file was left.
    EXPECT_EQ (exports.getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST_F (ChopwellTool, BadUsageExitsWithTwoAndSaysWhatIsWrong)
{
    struct Case
    {
        juce::StringArray args;
        juce::String message;
    };
    // Each case pairs bad arguments with text stderr must contain. The cases cover a fractional
    // --voice, an option that belongs only to render, a missing value and a value given to a flag.
    const Case cases[] = {
        { {}, "No command given." },
        { { "chop" }, "Unknown command \"chop\"." },
        { { "slice" }, "Give a sound: --voice N or a file." },
        { { "slice", "--voice", "0", "a.wav" }, "not both" },
        { { "slice", "--voice", "7" }, "--voice must be a voice number from 0 to 6 (got \"7\")." },
        { { "slice", "--voice", "1.5" }, "--voice must be" },
        { { "slice", "--voice", "0", "--mode", "magic" }, "--mode must be auto or grid" },
        { { "slice", "--voice", "0", "--sensitivity", "101" }, "--sensitivity must be a number from 0 to 100" },
        { { "slice", "--voice", "0", "--grid", "5" }, "--grid must be 4, 8, 12 or 16" },
        { { "slice", "--voice", "0", "--style", "chopped" }, "Unknown option --style for slice." },
        { { "render", "--voice", "0", "--style", "jazz" }, "--style must be" },
        { { "render", "--voice", "0", "--amount", "-1" }, "--amount must be" },
        { { "render", "--voice", "0", "--seed", "-4" }, "--seed must be" },
        { { "render", "--voice", "0", "--slot", "I" }, "--slot must be a letter from A to H" },
        { { "render", "--voice", "0", "--rate", "1/4" }, "--rate must be 1/8, 1/16 or 1/32" },
        { { "render", "--voice", "0", "--swing", "abc" }, "--swing must be" },
        { { "render", "--voice", "0", "--bpm", "59" }, "--bpm must be a tempo from 60 to 180" },
        { { "render", "--voice", "0", "--pitch", "13" }, "--pitch must be" },
        { { "render", "--voice", "0", "--tone", "100" }, "--tone must be" },
        { { "render", "--voice", "0", "--volume", "7" }, "--volume must be" },
        { { "render", "--voice", "0", "--mono", "--poly" }, "Give either --mono or --poly" },
        { { "render", "--voice", "0", "--bpm" }, "--bpm needs a value." },
        { { "render", "--voice", "0", "--delay=yes" }, "--delay takes no value." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_EQ (run.out, "");
    }
    // None of the rejected runs created any file or folder in the test's folder.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (ChopwellTool, HelpForEachCommand)
{
    for (const auto* command : { "voices", "slice", "render" })
    {
        const auto run = runTool ({ command, "--help" });
        EXPECT_EQ (run.exitCode, 0) << command;
        // Each command's help goes to stdout, exits 0 and starts with its own usage line.
        EXPECT_TRUE (run.out.startsWith (juce::String ("Usage: chopwell ") + command)) << run.out;
    }
    const auto general = runTool ({ "--help" });
    EXPECT_EQ (general.exitCode, 0);
    EXPECT_TRUE (general.out.contains ("chopwell render")) << general.out;
}
} // namespace cwl
