// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's buttons, menus, knobs, drops and exports do, against a real processor.
#include "editor/EditorFixture.h"
#include "ui/WidgetTestSupport.h"
#include "sound/VoiceCatalogue.h"

#include <cstdlib>

namespace cwl
{
using test::EditorFixture;

namespace
{
    // The index of the built-in voice that the current kit's sound came from; after a user file is
    // loaded, the tests below expect -1 here.
    int builtinIndex (Processor& p) { return p.getKit()->sample->builtinIndex; }


    // A mouse drag on a knob from its centre, in steps, as the mouse would send it.
    void dragKnob (juce::Slider& slider, float dy)
    {
        // The press lands on the knob's centre, and every event carries that point as its
        // mouse-down position, so the slider measures each drag from the same origin.
        const auto down = slider.getLocalBounds().getCentre().toFloat();
        // Builds a left-button, single-click event at y pixels below the press point.
        const auto at = [&] (float y)
        { return test::mouseEvent (slider, down + juce::Point<float> (0.0f, y), juce::ModifierKeys::leftButtonModifier, 1, down); };
        slider.mouseDown (at (0.0f));
        // Six drag events, each a sixth further than the last: with dy 132 the knob sees 22, 44,
        // 66, 88, 110 and 132 pixels before the release at 132.
        for (int i = 1; i <= 6; ++i)
            slider.mouseDrag (at (dy * (float) i / 6.0f));
        slider.mouseUp (at (dy));
    }

} // namespace

// The arrows wrap at both ends, and from a user file either arrow goes to voice 0 rather than
// stepping from an index.
TEST_F (EditorFixture, VoiceArrowsWrapAndLeaveAUserFileForTheFirstVoice)
{
    const auto last = numBuiltinVoices - 1;
    struct Case
    {
        int from, direction, expected;
    };
    // The first two cases wrap (last forwards to 0, 0 backwards to last); the other two are plain
    // single steps, so at least four built-in voices are needed.
    const Case cases[] = { { last, 1, 0 }, { 0, -1, last }, { 2, 1, 3 }, { 3, -1, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " by " + juce::String (c.direction));
        // Load the starting voice directly, then click whichever arrow the case's direction picks.
        processor.loadBuiltinVoice (c.from);
        (c.direction > 0 ? editor->nextVoice : editor->previousVoice).onClick();
        EXPECT_EQ (builtinIndex (processor), c.expected);
        // Followed by what happened to steps that named slices the voice lacks, if any.
        EXPECT_TRUE (editor->getStatusText().startsWith (builtinVoices()[(size_t) c.expected].description + " (synthesized)"));
    }

    // Both directions start from a freshly loaded user file, whose builtinIndex is -1, and both
    // must land on the first voice.
    for (const auto direction : { 1, -1 })
    {
        // An empty string from loadAudioFile is what these tests take as a successful load.
        ASSERT_EQ (processor.loadAudioFile (writeUserFile ("user.wav")), "");
        editor->stepBuiltinVoice (direction);
        EXPECT_EQ (builtinIndex (processor), 0);
    }
}

// The sound menu lists a header, every voice and a load entry; menu ids are voice indices plus
// one.
TEST_F (EditorFixture, SoundMenuTicksTheCurrentVoiceAndLoadsThePick)
{
    processor.loadBuiltinVoice (2);
    const auto menu = editor->createSoundMenu();
    const auto items = test::entriesOf (menu);
    // One section header, one item per voice and one load entry, hence numBuiltinVoices + 2.
    ASSERT_EQ (items.size(), (size_t) numBuiltinVoices + 2);
    EXPECT_EQ (items.front().id, 0); // the section header
    EXPECT_EQ (items.front().text, "Built-in voices (synthesized)");
    for (int i = 0; i < numBuiltinVoices; ++i)
    {
        // Entry i + 1 holds voice i with id i + 1, so id 0 is left to the header.
        const auto& item = items[(size_t) i + 1];
        EXPECT_EQ (item.id, i + 1);
        EXPECT_EQ (item.text, builtinVoices()[(size_t) i].name);
        EXPECT_TRUE (item.enabled);
        EXPECT_EQ (item.ticked, i == 2);
    }
    EXPECT_EQ (items.back().id, 1000);
    EXPECT_EQ (items.back().text, "Load your own file...");

    // Id 5 loads voice 4, the id less one; the status line then repeats the processor's own
    // message.
    editor->soundMenuFinished (5);
    EXPECT_EQ (builtinIndex (processor), 4);
    EXPECT_EQ (editor->getStatusText(), processor.getStatusMessage());
    const auto kit = processor.getKit();
    // Result 0, a menu closed without a pick, leaves the very same kit object in place.
    editor->soundMenuFinished (0);
    EXPECT_EQ (processor.getKit(), kit);

    ASSERT_EQ (processor.loadAudioFile (writeUserFile ("user.wav")), "");
    const auto userMenu = editor->createSoundMenu();
    // With a user file loaded, no voice entry is ticked, and the load entry is not ticked either.
    for (const auto& item : test::entriesOf (userMenu))
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST_F (EditorFixture, GenerateTwiceGivesTwoPatternsAndReportsTheStyleAndSlot)
{
    // Per the expected status, slot 1 is reported as B and style 2 as stutter.
    setParam (ParamIDs::slot, 1.0f);
    setParam (ParamIDs::style, 2.0f);
    tick();

    editor->generateButton.onClick();
    const auto first = processor.getKit()->patterns[1];
    EXPECT_EQ (editor->getStatusText(), "New stutter pattern in B.");
    editor->generateButton.onClick();
    const auto second = processor.getKit()->patterns[1];
    // Two generations in the same slot give two different patterns.
    EXPECT_NE (first, second);

    editor->varyButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "Variation in B.");
    // Fill keeps the slot's pattern and rewrites the others; pattern A is checked as one of them.
    const auto before = processor.getKit();
    editor->fillButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "The other slots are now variations of B.");
    EXPECT_EQ (processor.getKit()->patterns[1], before->patterns[1]);
    EXPECT_NE (processor.getKit()->patterns[0], before->patterns[0]);

    editor->undoButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "Undone.");
    // Kits are shared pointers compared by identity: undo hands back the very object from before
    // the fill, not a rebuilt copy.
    EXPECT_EQ (processor.getKit(), before);
}

// With nothing to undo, the status line keeps whatever text it held.
TEST_F (EditorFixture, UndoWithAnEmptyHistoryLeavesTheStatus)
{
    editor->setStatusText ("kept");
    ASSERT_FALSE (processor.canUndo());
    editor->undoButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "kept");
}

TEST_F (EditorFixture, SliceAgainAndPlay)
{
    editor->sliceAgainButton.onClick();
    EXPECT_EQ (editor->getStatusText(), "Sliced again.");

    editor->play.onClick();
    // PLAY and STOP toggle the processor's playRequested flag and swap the button's text.
    EXPECT_TRUE (processor.playRequested.load());
    EXPECT_EQ (editor->play.getButtonText(), "STOP");
    editor->play.onClick();
    EXPECT_FALSE (processor.playRequested.load());
    EXPECT_EQ (editor->play.getButtonText(), "PLAY");
}

TEST_F (EditorFixture, PlayWithPatternOffSwitchesItOnAndPlays)
{
    processor.prepareToPlay (48000.0, 512);
    // One 512-sample stereo block with no MIDI through the processor, followed by an editor tick,
    // as a host and the timer would run them.
    const auto block = [&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        tick();
    };

    setParam (ParamIDs::pattern, 0.0f);
    tick();
    editor->play.onClick();
    // PLAY with PATTERN off first sets the pattern parameter to on and says so, then asks to play.
    EXPECT_EQ (rawParam (ParamIDs::pattern), 1.0f);
    EXPECT_TRUE (editor->patternSwitch.getToggleState());
    EXPECT_TRUE (processor.playRequested.load());
    EXPECT_EQ (editor->getStatusText(), "PATTERN was off; PLAY switched it on.");
    block();
    EXPECT_EQ (editor->play.getButtonText(), "STOP");
    EXPECT_TRUE (processor.sequencerAudible.load());

    // Switching PATTERN off while it plays stops it: the button, the slot LED and the editing
    // line no longer claim a pattern that cannot sound.
    setParam (ParamIDs::pattern, 0.0f);
    // The button reads PLAY again on the tick, before any audio block runs; the processor clears
    // its request only after the next block.
    tick();
    EXPECT_EQ (editor->play.getButtonText(), "PLAY");
    block();
    EXPECT_FALSE (processor.playRequested.load());
    EXPECT_FALSE (processor.sequencerAudible.load());
    EXPECT_EQ (editor->editingLineText(), "Editing A");

    // With the DAW playing the button says why nothing follows the keys.
    processor.hostPlaying = true;
    // While the host plays, the disabled button names PATTERN OFF as the reason the keys are not
    // followed.
    tick();
    EXPECT_EQ (editor->play.getButtonText(), "PATTERN OFF");
    EXPECT_FALSE (editor->play.isEnabled());
    processor.hostPlaying = false;

    // The tooltips of both controls describe this coupling.
    EXPECT_TRUE (editor->play.getTooltip().contains ("switches PATTERN on"));
    EXPECT_TRUE (editor->patternSwitch.getTooltip().contains ("PLAY stops"));
}

// keyCommandFor maps each key to a window command; any key it does not map returns none.
TEST_F (EditorFixture, KeysMapToTheWindowsCommands)
{
    using K = Editor::KeyCommand;
    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    const struct
    {
        juce::KeyPress key;
        K command;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), K::playStop },
        { juce::KeyPress ('z', cmd, 0), K::undo },
        { juce::KeyPress ('Z', cmd, 0), K::undo },
        { juce::KeyPress ('z', cmd | shift, 0), K::redo },
        { juce::KeyPress ('y', cmd, 0), K::redo },
        { juce::KeyPress (juce::KeyPress::leftKey), K::previousStep },
        { juce::KeyPress (juce::KeyPress::rightKey), K::nextStep },
        { juce::KeyPress (juce::KeyPress::homeKey), K::firstStep },
        { juce::KeyPress (juce::KeyPress::endKey), K::lastStep },
        { juce::KeyPress (juce::KeyPress::deleteKey), K::restStep },
        { juce::KeyPress (juce::KeyPress::backspaceKey), K::restStep },
        // Everything else is the host's.
        { juce::KeyPress ('z'), K::none },
        { juce::KeyPress ('y', cmd | shift, 0), K::none },
        { juce::KeyPress (juce::KeyPress::spaceKey, shift, 0), K::none },
        { juce::KeyPress (juce::KeyPress::spaceKey, cmd, 0), K::none },
        { juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, 0), K::none },
        { juce::KeyPress ('s', cmd, 0), K::none },
        { juce::KeyPress (juce::KeyPress::tabKey), K::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        EXPECT_EQ (Editor::keyCommandFor (c.key), c.command);
    }
}

TEST_F (EditorFixture, WindowKeysPlayUndoAndEditTheSelectedStep)
{
    // keyPressed returns true for a key it used; Space toggles play exactly as the button does.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (processor.playRequested.load());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (processor.playRequested.load());

    // While the DAW plays, Space is the DAW's.
    processor.hostPlaying = true;
    // False here means the key is not consumed, so the host gets Space while it is playing.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (processor.playRequested.load());
    processor.hostPlaying = false;
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('q')));

    // A step playing the first slice, put at slot 0, step 5; selecting step 4 and pressing Right
    // moves to it, and the title counts steps from one, so it reads Step 6.
    Step set;
    set.slice = processor.getKit()->slices[0].id;
    setStep (0, 5, set);
    selectStep (4);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (editor->stepGrid.selectedStep, 5);
    EXPECT_EQ (editor->stepTitleText(), juce::String::fromUTF8 ("Step 6  \xc2\xb7  slice 1"));
    // Delete turns the selected step into defaultStep, a rest, and lights REST.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (step (0, 5), defaultStep);
    EXPECT_TRUE (editor->restButton.getToggleState());

    const auto cmd = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', cmd, 0)));
    EXPECT_EQ (step (0, 5), set);
    EXPECT_EQ (editor->getStatusText(), "Undone.");
    // The redo keys are the window's, so the host does not get them either.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', cmd | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('y', cmd, 0)));

    // Twenty presses of Left from step 5 stop at 0: the selection clamps rather than wrapping, and
    // End goes to 15, the last of 16 steps.
    for (int i = 0; i < 20; ++i)
        editor->keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (editor->stepGrid.selectedStep, 0);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (editor->stepGrid.selectedStep, 15);
}

TEST_F (EditorFixture, RestStepIgnoresTheStepControlsAndAddsNoUndo)
{
    // A default step is a rest, so none of the step controls below may change the kit or add an
    // undo entry.
    setStep (0, 3, defaultStep);
    selectStep (3);
    const auto kit = processor.getKit();
    ASSERT_FALSE (processor.canUndo());

    editor->stepGate.slider.setValue (40.0, juce::sendNotificationSync);
    editor->repeatButtons[1].onClick();
    editor->reverseButton.onClick();
    editor->restButton.onClick();
    // A real mouse drag on the volume knob, so the drag path is covered as well as plain value
    // changes.
    dragKnob (editor->stepVolume.slider, 100.0f);

    EXPECT_EQ (processor.getKit(), kit);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (EditorFixture, StepButtonsEditTheSelectedStepOneUndoEach)
{
    Step set;
    set.slice = processor.getKit()->slices[0].id;
    setStep (0, 6, set);
    selectStep (6);

    // Repeat button 2 sets three repeats; the repeat buttons map index i to i + 1 plays.
    editor->repeatButtons[2].onClick();
    EXPECT_EQ (step (0, 6).repeat, 3);
    EXPECT_TRUE (editor->repeatButtons[2].getToggleState());
    editor->reverseButton.onClick();
    EXPECT_TRUE (step (0, 6).reverse);
    EXPECT_TRUE (editor->reverseButton.getToggleState());
    // 14 is beyond the knob's range; the knob clamps it to 12, and that value reaches the step.
    editor->stepPitch.slider.setValue (14.0, juce::sendNotificationSync); // clamped by the knob
    EXPECT_EQ (step (0, 6).pitch, 12);
    EXPECT_FALSE (editor->restButton.getToggleState());
    editor->restButton.onClick();
    EXPECT_EQ (step (0, 6), defaultStep);
    // REST lights on the rest it made, as REVERSE does for its flag, and stays usable.
    EXPECT_TRUE (editor->restButton.getToggleState());
    EXPECT_TRUE (editor->restButton.isEnabled());
    EXPECT_TRUE (editor->restButton.getTooltip().contains ("UNDO brings back"));

    // Four undo entries, one each for repeat, reverse, pitch and rest; draining them all restores
    // the step as it was set.
    EXPECT_EQ (test::drainUndo (processor), 4);
    EXPECT_EQ (step (0, 6), set);
}

TEST_F (EditorFixture, DraggingVolumeFrom100To40IsOneUndoStep)
{
    Step set;
    set.slice = processor.getKit()->slices[0].id;
    setStep (0, 2, set);
    selectStep (2);
    ASSERT_FALSE (processor.canUndo());
    ASSERT_DOUBLE_EQ (editor->stepVolume.slider.getValue(), 100.0);

    // 220 pixels cover the whole travel: 132 pixels down take 100 % to 40 %.
    dragKnob (editor->stepVolume.slider, 132.0f);
    // The six drag events of dragKnob leave a single value in the step.
    EXPECT_NEAR (step (0, 2).volume, 0.4f, 1e-6f);
    EXPECT_DOUBLE_EQ (editor->stepVolume.slider.getValue(), 40.0);

    // One undo returns the volume to 1.0 and empties the history, so the whole drag counted as one
    // entry.
    ASSERT_TRUE (processor.undo());
    EXPECT_FLOAT_EQ (step (0, 2).volume, 1.0f);
    EXPECT_FALSE (processor.canUndo());
    // The knob shows the undone value only after a tick.
    tick();
    EXPECT_DOUBLE_EQ (editor->stepVolume.slider.getValue(), 100.0);

    // A click that does not move the knob leaves no undo entry.
    dragKnob (editor->stepVolume.slider, 0.0f);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (EditorFixture, ExportDefaultsAndExtensions)
{
    // The default export folder sits under the user's documents folder, two levels down.
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Kavotone")
                            .getChildFile ("Chopwell Exports");
    const auto proposed = editor->proposedExportFile (Editor::exportPatternWav);
    EXPECT_EQ (proposed.getParentDirectory(), folder);
    EXPECT_TRUE (proposed.getFileName().endsWith (".wav"));
    // The default name joins a fixed prefix, the sound's name with spaces turned to hyphens, the
    // slot letter and the tempo.
    EXPECT_EQ (proposed.getFileName(), "Kavo-Chopwell-" + processor.getKit()->sample->name.replaceCharacter (' ', '-')
                                           + "-A-100bpm.wav");
    EXPECT_TRUE (editor->proposedExportFile (Editor::exportPatternMidi).getFileName().endsWith ("-A-100bpm.mid"));

    struct Case
    {
        int kind;
        const char* typed;
        const char* saved;
    };
    // The kind's extension is appended when the typed name lacks it and kept when it is already
    // there.
    const Case cases[] = {
        { Editor::exportPatternWav, "my loop", "my loop.wav" },
        { Editor::exportPatternMidi, "groove", "groove.mid" },
        { Editor::exportPatternMidi, "groove.mid", "groove.mid" },
        { Editor::exportSliceWav, "chop.wav", "chop.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::withExportExtension (temp.file (c.typed), c.kind).getFileName(), c.saved);

    EXPECT_EQ (Editor::exportDialogTitle (Editor::exportPatternWav), "Save the pattern as WAV");
    EXPECT_EQ (Editor::exportDialogTitle (Editor::exportPatternMidi), "Save the pattern as MIDI");
    EXPECT_EQ (Editor::exportDialogTitle (Editor::exportSliceWav), "Save the slice as WAV");
}

TEST_F (EditorFixture, SliceExportNameCutsAtTheLastSlotMarker)
{
    // The sound's own name contains "-C-" twice, the same form a slot letter takes; with slot C
    // selected, both default names below keep the whole name intact.
    ASSERT_EQ (processor.loadAudioFile (writeUserFile ("take-C-one-C-x.wav")), "");
    setParam (ParamIDs::slot, 2.0f);
    tick();
    const auto kit = processor.getKit();
    ASSERT_GE (kit->slices.size(), 3u);
    // Selects the third slice through the slice bank's callback; the slice export name counts from
    // one, so it reads slice-3.
    editor->sliceBank.onSliceSelected (kit->slices[2].id);

    EXPECT_EQ (editor->defaultExportName (Editor::exportPatternWav), "Kavo-Chopwell-take-C-one-C-x-C-100bpm.wav");
    EXPECT_EQ (editor->defaultExportName (Editor::exportSliceWav), "Kavo-Chopwell-take-C-one-C-x-slice-3.wav");
}

TEST_F (EditorFixture, ExportsWriteFilesAndReport)
{
    // exportToFile returns the file it wrote and reports its name in the status line.
    const auto wav = editor->exportToFile (temp.file ("loop.wav"), Editor::exportPatternWav);
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_EQ (editor->getStatusText(), "Saved loop.wav");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 115200); // sixteen 1/16 steps at 100 bpm: 2.4 s at 48 kHz

    EXPECT_TRUE (editor->exportToFile (temp.file ("loop.mid"), Editor::exportPatternMidi).existsAsFile());
    EXPECT_TRUE (editor->exportToFile (temp.file ("slice.wav"), Editor::exportSliceWav).existsAsFile());

    // A folder that cannot be made: a plain file stands where the folder should be.
    temp.file ("blocked").replaceWithText ("x");
    // On failure it returns a default-constructed File and the status names the file that could
    // not be written.
    const auto failed = editor->exportToFile (temp.file ("blocked").getChildFile ("loop.wav"), Editor::exportPatternWav);
    EXPECT_EQ (failed, juce::File());
    EXPECT_EQ (editor->getStatusText(), "Could not write loop.wav");
}

// A host may still be reading the file of an earlier drag: every drag writes a file of its own,
// under the export's name, in the temporary folder's "Kavo Chopwell".
TEST_F (EditorFixture, EveryDragWritesAFileOfItsOwn)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kavo Chopwell");
    EXPECT_EQ (Editor::dragFolder(), folder);
    // Each drag file has the default export name but lies in a folder of its own, so two drags
    // never share a path.
    const auto first = editor->midiExport.makeDragFile();
    juce::MemoryBlock firstContent, secondContent, now;
    first.loadFileAsData (firstContent);
    processor.generateSlot (0, 1234); // a different pattern, same name
    const auto second = editor->midiExport.makeDragFile();

    EXPECT_NE (first, second);
    EXPECT_EQ (first.getFileName(), editor->defaultExportName (Editor::exportPatternMidi));
    EXPECT_EQ (second.getFileName(), first.getFileName());
    EXPECT_TRUE (first.isAChildOf (folder));
    EXPECT_TRUE (second.isAChildOf (folder));
    EXPECT_TRUE (second.existsAsFile());
    first.loadFileAsData (now);
    EXPECT_EQ (now, firstContent) << "the earlier drag's file is left as it was";
    second.loadFileAsData (secondContent);
    EXPECT_NE (secondContent, firstContent);

    // What drags left more than a day ago is cleared out by the next drag.
    first.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
    first.getParentDirectory().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (2));
    const auto third = editor->wavExport.makeDragFile();
    EXPECT_TRUE (third.existsAsFile());
    EXPECT_FALSE (first.getParentDirectory().exists());
    EXPECT_TRUE (second.existsAsFile());

    // Removes the per-drag folders this test left behind.
    for (const auto& f : { second, third })
        f.getParentDirectory().deleteRecursively();
}

// Typing "groove" over an existing "groove.mid" writes groove.mid: the question is about that file.
TEST_F (EditorFixture, TheReplaceQuestionIsAboutTheFileThatWillBeWritten)
{
    const auto existing = temp.file ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("the user's own groove"));

    juce::Array<juce::File> asked;
    bool replace = false;
    // The replace question is answered synchronously with whatever replace holds when it is asked.
    editor->askToReplace = [&] (const juce::File& f, std::function<void (bool)> answer)
    {
        asked.add (f);
        answer (replace);
    };

    // Typed "groove" becomes groove.mid before the question; a no leaves the file alone and the
    // export folder unremembered.
    editor->exportChosenFile (temp.file ("groove"), Editor::exportPatternMidi);
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0], existing);
    EXPECT_EQ (existing.loadFileAsString(), "the user's own groove") << "not replaced without a yes";
    EXPECT_EQ (editor->getLastExportFolder(), juce::File());

    replace = true;
    // A yes writes over the file, and only then is its folder kept as the last export folder.
    editor->exportChosenFile (temp.file ("groove.mid"), Editor::exportPatternMidi);
    ASSERT_EQ (asked.size(), 2);
    EXPECT_EQ (asked[1], existing);
    EXPECT_NE (existing.loadFileAsString(), "the user's own groove");
    EXPECT_EQ (editor->getStatusText(), "Saved groove.mid");
    EXPECT_EQ (editor->getLastExportFolder(), temp.folder);

    // A name that is free is written without a question, with its extension.
    editor->exportChosenFile (temp.file ("fresh"), Editor::exportPatternWav);
    EXPECT_EQ (asked.size(), 2);
    EXPECT_TRUE (temp.file ("fresh.wav").existsAsFile());
    EXPECT_FALSE (temp.file ("fresh").exists());
}

namespace
{
    // The user's home (and so their documents and music folders) moved into a test folder.
    class ScopedHome
    {
    public:
        // Points HOME at the test folder for the object's lifetime and puts the earlier value back
        // when it is destroyed.
        explicit ScopedHome (const juce::File& home) : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        {
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }
        ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    private:
        juce::String previous;
    };
} // namespace

// LOAD FILE and the exports each keep their own folder; the first save dialog opens in the export
// folder, which stays only when a file is written into it; the first LOAD FILE dialog opens in a
// folder that exists (a missing one would be taken for a file name to type).
TEST_F (EditorFixture, LoadingAndExportingKeepTheirOwnFolders)
{
    const auto home = temp.file ("home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ScopedHome scopedHome (home);
    const auto exports = home.getChildFile ("Documents").getChildFile ("Kavotone").getChildFile ("Chopwell Exports");

    // Without a Music folder the first LOAD FILE dialog starts in the home folder; once Music
    // exists it starts there.
    EXPECT_EQ (editor->loadDialogStart(), home) << "no Music folder: the home folder";
    ASSERT_TRUE (home.getChildFile ("Music").createDirectory().wasOk());
    EXPECT_EQ (editor->loadDialogStart(), home.getChildFile ("Music"));

    // A sound loaded from a folder: the next LOAD FILE opens there, the save dialog does not.
    const auto sounds = temp.file ("sounds");
    ASSERT_TRUE (sounds.createDirectory().wasOk());
    const auto take = sounds.getChildFile ("take.wav");
    ASSERT_TRUE (writeUserFile ("take.wav").moveFileTo (take));
    // Loading through the dialog remembers the file's folder for LOAD FILE but leaves the export
    // folder at its default.
    editor->loadChosenFile (take);
    EXPECT_EQ (processor.getKit()->sample->builtinIndex, -1);
    EXPECT_EQ (editor->loadDialogStart(), sounds);
    EXPECT_EQ (editor->exportFolder(), exports);

    // The save dialog opens in the export folder, made for it; cancelled, nothing of it stays.
    const auto proposed = editor->prepareSaveDialog (Editor::exportPatternWav);
    EXPECT_EQ (proposed.getParentDirectory(), exports);
    EXPECT_TRUE (exports.isDirectory());
    editor->exportChosenFile ({}, Editor::exportPatternWav);
    EXPECT_FALSE (home.getChildFile ("Documents").exists());

    // Saved elsewhere: still nothing left in Documents, and the next dialog opens where it went.
    editor->prepareSaveDialog (Editor::exportPatternWav);
    const auto elsewhere = temp.file ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // A file saved somewhere else moves the export folder there and leaves nothing in Documents.
    editor->exportChosenFile (elsewhere.getChildFile ("loop"), Editor::exportPatternWav);
    EXPECT_TRUE (elsewhere.getChildFile ("loop.wav").existsAsFile());
    EXPECT_FALSE (home.getChildFile ("Documents").exists());
    EXPECT_EQ (editor->exportFolder(), elsewhere);
    EXPECT_EQ (editor->loadDialogStart(), sounds) << "exporting does not move LOAD FILE's folder";

    // That folder gone: back to the export folder, which stays once a file is written into it.
    ASSERT_TRUE (elsewhere.deleteRecursively());
    // Once the remembered folder is deleted, the dialog falls back to the default export folder,
    // which stays after a file is written into it.
    editor->exportChosenFile (editor->prepareSaveDialog (Editor::exportPatternMidi), Editor::exportPatternMidi);
    EXPECT_TRUE (exports.getChildFile (editor->defaultExportName (Editor::exportPatternMidi)).existsAsFile());
    EXPECT_EQ (editor->exportFolder(), exports);

    // The window closed while a save dialog was open: the folder made for it goes with the window.
    ASSERT_TRUE (exports.deleteRecursively());
    editor->prepareSaveDialog (Editor::exportPatternWav);
    EXPECT_TRUE (exports.isDirectory());
    // Destroying the editor while a prepared export folder is still empty removes that folder.
    editor.reset();
    EXPECT_FALSE (exports.exists());
}

TEST_F (EditorFixture, DropLoadsExactlyOneFileAndSaysSoForSeveral)
{
    const auto a = writeUserFile ("a.wav");
    const auto b = writeUserFile ("b.wav");
    const auto kit = processor.getKit();

    // Several files: taken (so the drop can answer) but not highlighted, and nothing loads.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ a.getFullPathName(), b.getFullPathName() }));
    editor->fileDragEnter ({ a.getFullPathName(), b.getFullPathName() }, 10, 10);
    EXPECT_FALSE (editor->waveView.dropHighlight);
    editor->filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 10, 10);
    EXPECT_EQ (processor.getKit(), kit);
    EXPECT_FALSE (editor->waveView.dropHighlight);
    EXPECT_EQ (editor->getStatusText(), "One file at a time: drop a single sound file to load it.");

    EXPECT_TRUE (editor->isInterestedInFileDrag ({ a.getFullPathName() }));
    editor->fileDragEnter ({ a.getFullPathName() }, 10, 10);
    EXPECT_TRUE (editor->waveView.dropHighlight);
    editor->filesDropped ({ a.getFullPathName() }, 10, 10);
    EXPECT_FALSE (editor->waveView.dropHighlight);
    EXPECT_EQ (processor.getKit()->sample->builtinIndex, -1);
    EXPECT_TRUE (editor->getStatusText().startsWith ("a.wav loaded: "));
    // A drop loads the file without changing the folders either dialog remembers.
    EXPECT_EQ (editor->getLastLoadFolder(), juce::File()); // a drop does not move the dialogs' folders
    EXPECT_EQ (editor->getLastExportFolder(), juce::File());

    // Something that is not audio: the loader's message, and the kit stays.
    const auto bad = temp.file ("notes.wav");
    bad.replaceWithText ("not audio");
    const auto loaded = processor.getKit();
    // A file with a .wav name but no audio in it leaves the kit object unchanged and shows the
    // loader's message.
    editor->loadDroppedFile (bad);
    EXPECT_EQ (processor.getKit(), loaded);
    EXPECT_FALSE (editor->getStatusText().startsWith ("a.wav"));
    EXPECT_TRUE (editor->getStatusText().isNotEmpty());
}

TEST_F (EditorFixture, SelectingASliceSetsTheBrush)
{
    const auto kit = processor.getKit();
    ASSERT_GE (kit->slices.size(), 2u);
    // The first slice starts out selected; a selection from the wave view sets the step grid's
    // brush and the slice bank's selection.
    EXPECT_EQ (editor->getSelectedSlice(), kit->slices[0].id);
    editor->waveView.onSliceSelected (kit->slices[1].id);
    EXPECT_EQ (editor->stepGrid.brushSlice, kit->slices[1].id);
    EXPECT_EQ (editor->sliceBank.selectedSlice, kit->slices[1].id);

    editor->waveView.onSlicesEdited();
    EXPECT_EQ (editor->getStatusText(), "Slices edited. Undo with UNDO.");
}
} // namespace cwl

namespace cwl
{
using test::EditorFixture;

TEST_F (EditorFixture, BrowsingVoicesIsOneUndoStepAndSaysWhichStepsBecameRests)
{
    // Every voice made once beforehand, so that the clicks below follow each other closely; the
    // browse starts on the voice with the most slices.
    int richest = 0;
    size_t most = 0;
    for (int i = 0; i < numBuiltinVoices; ++i)
    {
        processor.loadBuiltinVoice (i);
        if (processor.getKit()->slices.size() > most)
        {
            most = processor.getKit()->slices.size();
            richest = i;
        }
    }
    processor.loadBuiltinVoice (richest);
    // Steps on every slice; voices with fewer slices must drop some of them.
    processor.editKit ([] (Kit& k) {
        for (auto& pattern : k.patterns)
            pattern.fill (defaultStep);
        for (size_t i = 0; i < k.slices.size(); ++i)
            k.patterns[0][i].slice = k.slices[i].id;
    },
                       true);
    const auto before = processor.getKit();

    // Through all voices and back to the first, within a second between clicks.
    bool someLost = false;
    for (int i = 0; i < numBuiltinVoices; ++i)
    {
        editor->nextVoice.onClick();
        const auto kit = processor.getKit();
        int lost = 0;
        for (size_t s = 0; s < before->slices.size(); ++s)
            lost += ! kit->patterns[0][s].isSet() && ! findSlice (kit->slices, before->slices[s].id).has_value();
        const auto& voice = builtinVoices()[(size_t) kit->sample->builtinIndex];
        SCOPED_TRACE (voice.name);
        EXPECT_TRUE (editor->getStatusText().startsWith (voice.description + " (synthesized)"));
        // Only counts above one are checked against the plural wording at the end of the status
        // line.
        if (lost > 1)
        {
            someLost = true;
            EXPECT_TRUE (editor->getStatusText().endsWith (
                " " + juce::String (lost) + " steps became rests; UNDO brings them back."))
                << editor->getStatusText();
        }
        // Every step whose slice this voice has is there: none stays lost from an earlier voice.
        for (size_t s = 0; s < before->slices.size(); ++s)
            if (findSlice (kit->slices, before->slices[s].id).has_value())
            {
                EXPECT_EQ (kit->patterns[0][s], before->patterns[0][s]) << s;
            }
    }
    // At least one voice had to drop several steps, so the counting above has been exercised.
    EXPECT_TRUE (someLost);
    // After exactly numBuiltinVoices clicks the browse is back on the starting voice, with the
    // same sound object and the same content.
    EXPECT_EQ (processor.getKit()->sample, before->sample);
    EXPECT_TRUE (sameKitContent (*processor.getKit(), *before));

    // Two more clicks and a single undo return the exact kit from before, so the closely following
    // clicks form one undo entry.
    editor->nextVoice.onClick();
    editor->nextVoice.onClick();
    editor->undoButton.onClick();
    EXPECT_EQ (processor.getKit(), before);
    // The browse back to the start left no entry of its own: the next undo is the step painting.
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (processor.getKit()->sample, before->sample);
    EXPECT_NE (processor.getKit()->patterns[0], before->patterns[0]);
}

TEST_F (EditorFixture, EveryKitChangeOfTheSlicingAndSlotControlsUpdatesTheStatus)
{
    editor->setStatusText ("take.wav loaded: 6 slices.");
    // Slicing mode 1 with grid 3 slices into 16 on the grid; timerCallback runs the re-slice, and
    // a tick then shows the new status.
    setParam (ParamIDs::sliceMode, 1.0f);
    setParam (ParamIDs::grid, 3.0f);
    processor.timerCallback();
    tick();
    EXPECT_TRUE (editor->getStatusText().startsWith ("Sliced on the grid: 16 slices.")) << editor->getStatusText();

    setParam (ParamIDs::sliceMode, 0.0f);
    setParam (ParamIDs::sensitivity, 80.0f);
    processor.timerCallback();
    tick();
    EXPECT_TRUE (editor->getStatusText().startsWith (
        "Sliced at transients: " + juce::String ((int) processor.getKit()->slices.size()) + " slices."))
        << editor->getStatusText();

    // Per the expected statuses, result 12 of slot A's menu copies A to C; run again, it reports
    // that C already matches.
    auto menu = editor->slotPads.createSlotMenu (0);
    menu.handleResult (12);
    EXPECT_EQ (editor->getStatusText(), "Copied A to C.");
    menu.handleResult (12);
    EXPECT_EQ (editor->getStatusText(), "C holds the same steps as A already.");
    editor->slotPads.createSlotMenu (3).handleResult (1);
    EXPECT_EQ (editor->getStatusText(), "Cleared D.");
    const auto kit = processor.getKit();
    // Clearing an empty slot only reports it, and leaves the kit object unchanged.
    editor->slotPads.createSlotMenu (3).handleResult (1);
    EXPECT_EQ (editor->getStatusText(), "D is empty already.");
    EXPECT_EQ (processor.getKit(), kit);
}

TEST_F (EditorFixture, RedoButtonPutsBackWhatUndoTookAndSaysWhat)
{
    // The redo button's enabled state is refreshed on a tick.
    tick();
    EXPECT_FALSE (editor->redoButton.isEnabled());
    setParam (ParamIDs::slot, 1.0f);
    tick();
    editor->generateButton.onClick();
    const auto generated = processor.getKit();
    editor->fillButton.onClick();
    const auto filled = processor.getKit();
    editor->undoButton.onClick();
    editor->undoButton.onClick();
    tick();
    EXPECT_TRUE (editor->redoButton.isEnabled());

    editor->redoButton.onClick();
    EXPECT_EQ (processor.getKit(), generated);
    // Each redo names the patterns it brought back: one for the generate, seven for the fill.
    EXPECT_EQ (editor->getStatusText(), "Redone: the change to pattern B.");
    editor->redoButton.onClick();
    EXPECT_EQ (processor.getKit(), filled);
    EXPECT_EQ (editor->getStatusText(), "Redone: the changes to patterns A, C, D, E, F, G and H.");
    tick();
    EXPECT_FALSE (editor->redoButton.isEnabled());

    editor->redoButton.onClick(); // nothing left: the status stays
    EXPECT_EQ (editor->getStatusText(), "Redone: the changes to patterns A, C, D, E, F, G and H.");
    // A new edit after an undo leaves nothing to redo.
    editor->undoButton.onClick();
    editor->varyButton.onClick();
    tick();
    EXPECT_FALSE (editor->redoButton.isEnabled());
}

TEST_F (EditorFixture, PressingTheLitRepeatButtonAddsNoUndoStep)
{
    Step set;
    set.slice = processor.getKit()->slices[0].id;
    // repeat 2 is the value repeat button 1 sets, so that button is already lit for this step.
    set.repeat = 2;
    setStep (0, 4, set);
    selectStep (4);
    const auto kit = processor.getKit();
    editor->repeatButtons[1].onClick();
    EXPECT_EQ (processor.getKit(), kit);
    EXPECT_FALSE (processor.canUndo());
}
} // namespace cwl

namespace cwl
{
using test::EditorFixture;

TEST_F (EditorFixture, StepButtonsSayWhatTheStepDoesNow)
{
    Step set;
    set.slice = processor.getKit()->slices[0].id;
    setStep (0, 4, set);
    selectStep (4);
    const struct
    {
        juce::TextButton* button;
        const char* status;
    } presses[] = {
        { &editor->repeatButtons[2], "Step 5 plays 3 times, forwards." },
        { &editor->reverseButton, "Step 5 plays 3 times, backwards." },
        { &editor->repeatButtons[0], "Step 5 plays once, backwards." },
        { &editor->restButton, "Step 5 is a rest." },
    };
    for (const auto& p : presses)
    {
        p.button->onClick();
        EXPECT_EQ (editor->getStatusText(), p.status);
    }
    // On a rest nothing changes, and the line keeps what it said.
    editor->repeatButtons[1].onClick();
    EXPECT_EQ (editor->getStatusText(), "Step 5 is a rest.");
    EXPECT_EQ (test::drainUndo (processor), 4);
}
} // namespace cwl

namespace cwl
{
using test::EditorFixture;

TEST_F (EditorFixture, DraggingSensitivityAwayAndBackLeavesTheKitAndNoUndoStep)
{
    auto& slider = editor->sensitivity.slider;
    // The slider is given a size so that the drag distances below can register.
    slider.setBounds (0, 0, 80, 80);
    const auto down = slider.getLocalBounds().getCentre().toFloat();
    const auto at = [&] (float y)
    { return test::mouseEvent (slider, down + juce::Point<float> (0.0f, y), juce::ModifierKeys::leftButtonModifier, 1, down); };
    const auto drag = [&] (std::initializer_list<float> ys)
    {
        slider.mouseDown (at (0.0f));
        for (const auto y : ys)
        {
            slider.mouseDrag (at (y));
            processor.timerCallback(); // the re-slice runs on the message thread
        }
        slider.mouseUp (at (*(ys.end() - 1)));
        processor.timerCallback();
    };
    const auto before = processor.getKit();

    // The drag ends where it began, and the sensitivity reads 50; the re-slices along the way
    // leave the kit's content as before and add no undo entry.
    drag ({ 60.0f, 120.0f, 180.0f, 60.0f, -60.0f, -120.0f, 0.0f });
    ASSERT_EQ (rawParam (ParamIDs::sensitivity), 50.0f);
    EXPECT_TRUE (sameKitContent (*processor.getKit(), *before));
    EXPECT_FALSE (processor.canUndo());

    // A drag that ends lower leaves the sensitivity below 50; a single undo restores the exact kit
    // object, so the whole drag, with all its re-slices, is one entry.
    drag ({ 60.0f, 120.0f, 180.0f });
    ASSERT_LT (rawParam (ParamIDs::sensitivity), 50.0f);
    tick();
    EXPECT_TRUE (editor->getStatusText().startsWith ("Sliced at transients: ")) << editor->getStatusText();
    editor->undoButton.onClick();
    EXPECT_EQ (processor.getKit(), before);
    EXPECT_FALSE (processor.canUndo());
}
} // namespace cwl
