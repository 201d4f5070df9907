// SPDX-License-Identifier: GPL-3.0-or-later
// The window's layout, painted texts and its 30 Hz refresh, against a real processor.
#include "editor/EditorFixture.h"
#include "editor/EditorTexts.h"
#include "ui/Palette.h"
#include "ui/WidgetTestSupport.h"

namespace cwl
{
using test::EditorFixture;

namespace
{
    // The separator that the editing line and the step title put between their parts, padded with
    // two spaces on each side; the expected texts below are built from it.
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

} // namespace

// The processor reports an editor and builds an Editor of 1160 by 790 whose content component
// fills the whole window.
TEST_F (EditorFixture, CreateEditorGivesTheWindowAtTheLayoutsSize)
{
    EXPECT_TRUE (processor.hasEditor());
    // The unique_ptr deletes this second window when the test ends; the fixture's own editor stays
    // as it was.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    // ASSERT rather than EXPECT, because the checks that follow read the window and would be
    // meaningless on the wrong type.
    ASSERT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 1160);
    EXPECT_EQ (created->getHeight(), 790);
    EXPECT_TRUE (created->isResizable()) << "by hosts, at a fixed aspect ratio";
    // The content sits at the window's origin and spans it, so the child rectangles in the next
    // test are window coordinates as well.
    EXPECT_EQ (editor->content.getBounds(), editor->getLocalBounds());
}

// Checks every child of the content against a fixed rectangle in Auto and in Grid slicing. It then
// checks that the visible children stay inside the window and that no two of them overlap.
TEST_F (EditorFixture, EveryWidgetSitsAtItsRectangleInBothSlicingModes)
{
    // The component table; the grid slices sit right under the slicing method, clear of SLICE AGAIN.
    const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
        { &editor->previousVoice, { 490, 12, 30, 32 } },   { &editor->nextVoice, { 778, 12, 30, 32 } },
        { &editor->soundName, { 524, 12, 250, 32 } },      { &editor->loadFile, { 818, 12, 120, 32 } },
        { &editor->sizeButton, { 946, 12, 56, 32 } },      { &editor->play, { 1010, 12, 136, 32 } },
        { &editor->waveView, { 22, 90, 850, 208 } },
        { &editor->sliceMode, { 886, 114, 248, 28 } },     { &editor->gridSlices, { 886, 148, 248, 28 } },
        { &editor->sensitivity, { 886, 148, 110, 96 } },   { &editor->sliceAgainButton, { 1006, 180, 128, 30 } },
        { &editor->slotPads, { 24, 352, 190, 122 } },      { &editor->sliceBank, { 232, 346, 640, 30 } },
        { &editor->stepGrid, { 232, 382, 640, 126 } },     { &editor->style, { 890, 354, 116, 124 } },
        { &editor->amount, { 1016, 354, 120, 112 } },      { &editor->generateButton, { 890, 484, 120, 28 } },
        { &editor->varyButton, { 1016, 484, 120, 28 } },   { &editor->fillButton, { 890, 516, 120, 28 } },
        { &editor->undoButton, { 1016, 516, 58, 28 } },    { &editor->redoButton, { 1078, 516, 58, 28 } },
        { &editor->stepGate, { 24, 592, 100, 104 } },
        { &editor->stepVolume, { 126, 592, 100, 104 } },   { &editor->stepPitch, { 228, 592, 100, 104 } },
        { &editor->repeatButtons[0], { 24, 706, 40, 26 } }, { &editor->repeatButtons[1], { 67, 706, 40, 26 } },
        { &editor->repeatButtons[2], { 110, 706, 40, 26 } }, { &editor->repeatButtons[3], { 153, 706, 40, 26 } },
        { &editor->reverseButton, { 198, 706, 72, 26 } },  { &editor->restButton, { 274, 706, 56, 26 } },
        { &editor->stepRate, { 346, 592, 160, 26 } },      { &editor->keysMode, { 534, 736, 106, 26 } },
        { &editor->patternSwitch, { 520, 592, 120, 26 } }, { &editor->monoSwitch, { 346, 736, 66, 26 } },
        { &editor->keepLengthSwitch, { 416, 736, 114, 26 } },
        { &editor->swing, { 346, 624, 72, 104 } },         { &editor->pitch, { 420, 624, 72, 104 } },
        { &editor->tone, { 494, 624, 72, 104 } },          { &editor->tempo, { 568, 624, 72, 104 } },
        { &editor->delaySwitch, { 656, 590, 110, 26 } },   { &editor->pingPongSwitch, { 656, 754, 144, 22 } },
        { &editor->reverbSwitch, { 816, 590, 110, 26 } },  { &editor->delayTime, { 656, 620, 144, 26 } },
        { &editor->feedback, { 656, 652, 72, 100 } },      { &editor->delayMix, { 728, 652, 72, 100 } },
        { &editor->reverbSize, { 816, 652, 72, 100 } },    { &editor->reverbMix, { 888, 652, 72, 100 } },
        { &editor->volume, { 976, 592, 90, 104 } },        { &editor->levelMeter, { 1086, 600, 14, 92 } },
        { &editor->wavExport, { 976, 718, 50, 28 } },      { &editor->midiExport, { 1030, 718, 50, 28 } },
        { &editor->sliceExport, { 1084, 718, 52, 28 } },
    };
    // The table must have as many rows as the content has children. A widget added to the window
    // without a row here fails at this line, before any rectangle is compared.
    ASSERT_EQ (std::size (table), (size_t) editor->content.getNumChildComponents());

    const auto window = editor->getLocalBounds();
    // Mode 0 is Auto slicing and mode 1 is Grid slicing; the trace names which pass failed.
    for (const auto mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode == 0.0f ? "Auto" : "Grid");
        setParam (ParamIDs::sliceMode, mode);
        // The window takes parameter changes on its timer tick, so visibility only follows
        // sliceMode after this call.
        tick();

        std::vector<juce::Component*> shown;
        for (const auto& [c, r] : table)
        {
            EXPECT_EQ (c->getParentComponent(), &editor->content);
            // Rectangles do not move between modes. Sensitivity (886, 148, 110, 96) and the grid
            // slices (886, 148, 248, 28) share a corner, which is why the overlap check below
            // looks only at shown widgets.
            EXPECT_EQ (c->getBounds(), r) << r.toString();
            if (c->isVisible())
                shown.push_back (c);
        }
        // Exactly one row is hidden in each mode: Sensitivity in Grid, the grid slices in Auto.
        EXPECT_EQ (shown.size(), std::size (table) - 1); // one of Sensitivity and the grid slices

        // Each pair is compared once, because j starts after i: with n shown widgets that is
        // n(n-1)/2 intersection tests.
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE (window.contains (shown[i]->getBounds())) << shown[i]->getBounds().toString();
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE (shown[i]->getBounds().intersects (shown[j]->getBounds()))
                    << shown[i]->getBounds().toString() << " and " << shown[j]->getBounds().toString();
        }
    }
}

// Walks the keyboard focus order and maps each stop to the content child that holds it. The result
// must match a fixed reading order in both slicing modes.
TEST_F (EditorFixture, TabWalksEveryControlInReadingOrder)
{
    // Panel by panel; the bottom panel section by section (step, play, delay, reverb, output),
    // each from top to bottom and left to right. The level meter only shows.
    auto& e = *editor;
    // The grid slices are absent from this list; the Grid pass further down puts them where
    // Sensitivity stands.
    const std::vector<juce::Component*> expected = {
        &e.previousVoice, &e.soundName, &e.nextVoice, &e.loadFile, &e.sizeButton, &e.play,
        &e.sliceMode, &e.sensitivity, &e.sliceAgainButton,
        &e.slotPads, &e.sliceBank, &e.stepGrid, &e.style, &e.amount, &e.generateButton, &e.varyButton,
        &e.fillButton, &e.undoButton, &e.redoButton,
        &e.stepGate, &e.stepVolume, &e.stepPitch, &e.repeatButtons[0], &e.repeatButtons[1], &e.repeatButtons[2],
        &e.repeatButtons[3], &e.reverseButton, &e.restButton,
        &e.stepRate, &e.patternSwitch, &e.swing, &e.pitch, &e.tone, &e.tempo, &e.monoSwitch, &e.keepLengthSwitch,
        &e.keysMode,
        &e.delaySwitch, &e.delayTime, &e.feedback, &e.delayMix, &e.pingPongSwitch,
        &e.reverbSwitch, &e.reverbSize, &e.reverbMix,
        &e.volume, &e.wavExport, &e.midiExport, &e.sliceExport,
    };

    // Tab skips disabled controls: give the selected step a slice (a rest disables the step
    // controls) and the histories an entry each (an empty one disables UNDO or REDO).
    Step set;
    // Step 0 of slot 0 gets the kit's first slice, so it is not a rest and the step controls stay
    // enabled for Tab.
    set.slice = processor.getKit()->slices[0].id;
    setStep (0, 0, set);
    selectStep (0);
    // Two changes and one UNDO: both UNDO and REDO have something to do.
    for (const auto gate : { 0.31f, 0.29f })
        processor.editKit ([set, gate] (Kit& k) { k.patterns[7][15] = set; k.patterns[7][15].gate = gate; }, true);
    // The second of the two edits is taken back. That leaves the first edit in UNDO's history and
    // the second in REDO's, so both buttons are enabled.
    processor.undo();
    // The buttons' enabled states come from the processor's histories and are read on the tick.
    tick();

    const auto walk = [&]
    {
        // The controls Tab stops at, each named by the window's widget that holds it.
        std::vector<juce::Component*> owners;
        // The traverser returns every focusable component under the editor in the order Tab visits
        // them.
        for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (editor.get()))
        {
            if (! editor->content.isParentOf (c))
                continue;
            // A focusable part inside a composite widget, such as a choice of a selector, is
            // traced up to the widget that sits directly in the content.
            while (c->getParentComponent() != &editor->content)
                c = c->getParentComponent();
            // Consecutive stops inside one widget collapse into a single entry; for example, the
            // five choices of style give one style entry. A widget whose stops were split by
            // another widget would appear twice and fail the comparison.
            if (owners.empty() || owners.back() != c)
                owners.push_back (c);
        }
        // The waveform takes part when it takes the focus at all.
        owners.erase (std::remove (owners.begin(), owners.end(), &editor->waveView), owners.end());
        return owners;
    };
    EXPECT_EQ (walk(), expected);

    // Every choice of a selector and all three buttons of the delay time are stops of their own.
    auto all = juce::KeyboardFocusTraverser().getAllComponents (editor.get());
    // The style selector owns five focusable choices and the delay time owns three buttons; these
    // are counted on the raw list, not the collapsed one.
    EXPECT_EQ (std::count_if (all.begin(), all.end(), [&] (auto* c) { return editor->style.isParentOf (c); }), 5);
    EXPECT_EQ (std::count_if (all.begin(), all.end(), [&] (auto* c) { return editor->delayTime.isParentOf (c); }), 3);

    // In Grid mode the 4/8/12/16 selector takes the Sensitivity knob's place.
    setParam (ParamIDs::sliceMode, 1.0f);
    // The swap to the grid selector only happens on the tick, so the second walk is taken after
    // it.
    tick();
    auto grid = expected;
    *std::find (grid.begin(), grid.end(), &e.sensitivity) = &e.gridSlices;
    EXPECT_EQ (walk(), grid);
}

TEST_F (EditorFixture, NoControlTakesTheFocusOnAClick)
{
    // A click never leaves a focus ring behind: the focus moves only with the keyboard, and a
    // click gives it to the window itself (for Space and the other keys).
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    // The editor is both a focus target and a focus container, so Tab cycles among its own
    // controls and a click can park the focus on the window.
    EXPECT_TRUE (editor->isKeyboardFocusContainer());
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (editor.get()))
    {
        // The waveform is the one control allowed to take the focus on a click, and it is also
        // left out of the Tab order above.
        if (c == &editor->waveView)
            continue;
        // On failure the message names the control's type, its parent's type and its title, so the
        // offending widget can be found.
        EXPECT_FALSE (c->getMouseClickGrabsKeyboardFocus())
            << typeid (*c).name() << " in " << typeid (*c->getParentComponent()).name() << " " << c->getTitle();
    }
}

TEST_F (EditorFixture, GridModeSwapsTheSensitivityKnobForTheGridSelectorWithinOneTick)
{
    // Auto slicing is the state at start, so Sensitivity is the one shown.
    EXPECT_TRUE (editor->sensitivity.isVisible());
    EXPECT_FALSE (editor->gridSlices.isVisible());

    setParam (ParamIDs::sliceMode, 1.0f);
    tick();
    EXPECT_FALSE (editor->sensitivity.isVisible());
    EXPECT_TRUE (editor->gridSlices.isVisible());

    setParam (ParamIDs::sliceMode, 0.0f);
    tick();
    EXPECT_TRUE (editor->sensitivity.isVisible());
    EXPECT_FALSE (editor->gridSlices.isVisible());
}

TEST_F (EditorFixture, EffectSwitchesDimTheirControls)
{
    // Reads the "dim" property set on a knob's slider, defaulting to false, so a slider that was
    // never marked counts as not dimmed.
    const auto dim = [] (ui::Knob& k) { return (bool) k.slider.getProperties().getWithDefault ("dim", false); };

    setParam (ParamIDs::delayOn, 0.0f);
    setParam (ParamIDs::reverbOn, 1.0f);
    tick();
    EXPECT_TRUE (dim (editor->feedback));
    EXPECT_TRUE (dim (editor->delayMix));
    // Alpha is kept as an 8-bit value: 0.45 × 255 = 114.75 is stored as 115, which reads back as
    // about 0.451, hence the tolerance of 0.01.
    EXPECT_NEAR (editor->delayTime.getAlpha(), 0.45f, 0.01f); // stored in 8 bits
    EXPECT_NEAR (editor->pingPongSwitch.getAlpha(), 0.45f, 0.01f);
    EXPECT_FALSE (dim (editor->reverbSize));
    EXPECT_FALSE (dim (editor->reverbMix));

    setParam (ParamIDs::delayOn, 1.0f);
    setParam (ParamIDs::reverbOn, 0.0f);
    tick();
    EXPECT_FALSE (dim (editor->feedback));
    // 1.0 survives the 8-bit storage exactly, so an exact compare is used here.
    EXPECT_FLOAT_EQ (editor->delayTime.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (editor->pingPongSwitch.getAlpha(), 1.0f);
    EXPECT_TRUE (dim (editor->reverbMix));
}

TEST_F (EditorFixture, PlayButtonFollowsTheTransport)
{
    struct Case
    {
        bool hostPlaying, keysHeld, playRequested;
        double hostTempo;
        const char* text;
        bool enabled, tempoDim;
    };
    // With the host stopped, the button toggles between PLAY and STOP on playRequested. With the
    // host playing it is disabled, showing a note hint until keys are held and IN SYNC once they
    // are. In both host-playing cases the tempo knob is dimmed.
    const Case cases[] = {
        { false, false, false, 0.0, "PLAY", true, false },
        { false, false, true, 0.0, "STOP", true, false },
        { true, false, false, 120.0, "NOTE C1-G1", false, true },
        { true, true, false, 120.0, "IN SYNC", false, true },
    };
    // Each case sets all four transport fields, so no case depends on the one run before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        processor.hostPlaying = c.hostPlaying;
        processor.keysHeld = c.keysHeld;
        processor.playRequested = c.playRequested;
        processor.hostTempo = c.hostTempo;
        tick();
        EXPECT_EQ (editor->play.getButtonText(), c.text);
        EXPECT_EQ (editor->play.isEnabled(), c.enabled);
        EXPECT_EQ ((bool) editor->tempo.slider.getProperties().getWithDefault ("dim", false), c.tempoDim);
    }
}

TEST (EditorTexts, EditingLineNamesTheSlotThatPlays)
{
    struct Case
    {
        int editSlot;
        bool audible;
        int playing;
        juce::String expected;
    };
    // Slots 0 to 7 read as A to H. When the sequencer is silent, only the edit slot is named, and
    // an edit slot of -1 also reads as A. When it plays, the text says "playing" if the playing
    // slot is the edit slot; otherwise it names the playing slot and the edit slot as next.
    const Case cases[] = {
        { 0, false, 0, "Editing A" },
        { -1, false, 3, "Editing A" },
        { 2, true, 2, "Editing C" + dot + "playing" },
        { 0, true, 2, "Editing A" + dot + "playing C, A next" },
        { 7, true, 0, "Editing H" + dot + "playing A, H next" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditorTexts::editingLine (c.editSlot, c.audible, c.playing), c.expected);
}

TEST_F (EditorFixture, SlotParameterMovesTheEditSlotAndTheStepGridWithinOneTick)
{
    EXPECT_EQ (editor->getEditSlot(), 0);
    setParam (ParamIDs::slot, 5.0f);
    // One tick moves both the editor's edit slot and the slot that the step grid shows.
    tick();
    EXPECT_EQ (editor->getEditSlot(), 5);
    EXPECT_EQ (editor->stepGrid.shownSlot, 5);

    processor.sequencerAudible = true;
    processor.currentVariation = 2;
    // Slot 5 is F and variation 2 is C. The text is expected with no further tick, so it is read
    // from the processor's fields when called.
    EXPECT_EQ (editor->editingLineText(), "Editing F" + dot + "playing C, F next");
}

TEST_F (EditorFixture, StepTitleAndStepEditorFollowTheSelectedStep)
{
    const auto kit = processor.getKit();
    // At least three slices are needed, because index 2 is used.
    ASSERT_GE (kit->slices.size(), 3u);
    Step set;
    set.slice = kit->slices[2].id;
    set.gate = 0.5f;
    set.volume = 0.7f;
    set.pitch = -3;
    set.repeat = 3;
    set.reverse = true;
    setStep (0, 4, set);
    setStep (0, 5, defaultStep);

    selectStep (4);
    // Step index 4 and slice index 2 are both shown one-based, as Step 5 and slice 3.
    EXPECT_EQ (editor->stepTitleText(), "Step 5" + dot + "slice 3");
    // The knobs show gate and volume as percentages: a gate of 0.5 reads 50 and a volume of 0.7
    // reads 70.
    EXPECT_DOUBLE_EQ (editor->stepGate.slider.getValue(), 50.0);
    EXPECT_DOUBLE_EQ (editor->stepVolume.slider.getValue(), 70.0);
    EXPECT_DOUBLE_EQ (editor->stepPitch.slider.getValue(), -3.0);
    EXPECT_EQ (editor->stepVolume.slider.getTextFromValue (70.0), "70 %");
    EXPECT_EQ (editor->stepPitch.slider.getTextFromValue (5.0), "+5 st");
    for (int i = 0; i < 4; ++i)
    {
        // A repeat of 3 lights button index 2, so button i stands for a repeat of i + 1. Only one
        // button is lit at a time.
        EXPECT_EQ (editor->repeatButtons[(size_t) i].getToggleState(), i == 2);
        EXPECT_TRUE (editor->repeatButtons[(size_t) i].isEnabled());
    }
    EXPECT_TRUE (editor->reverseButton.getToggleState());
    EXPECT_FALSE (editor->restButton.getToggleState());
    EXPECT_TRUE (editor->stepGate.slider.isEnabled());

    selectStep (5);
    EXPECT_EQ (editor->stepTitleText(), "Step 6" + dot + "rest");
    for (auto* knob : { &editor->stepGate, &editor->stepVolume, &editor->stepPitch })
    {
        EXPECT_TRUE ((bool) knob->slider.getProperties().getWithDefault ("dim", false));
        EXPECT_FALSE (knob->slider.isEnabled());
    }
    for (auto& b : editor->repeatButtons)
    {
        EXPECT_FALSE (b.getToggleState());
        EXPECT_FALSE (b.isEnabled());
    }
    // On a rest, every step control is disabled and dimmed except REST itself.
    EXPECT_FALSE (editor->reverseButton.isEnabled());
    // REST shows the rest (lit), where the others have nothing to show.
    EXPECT_TRUE (editor->restButton.getToggleState());
    EXPECT_TRUE (editor->restButton.isEnabled());

    // A step whose slice has gone from the list reads as a rest as well.
    Step orphan;
    // An id that no slice of the test kit is expected to carry.
    orphan.slice = 9999;
    setStep (0, 5, orphan);
    // Step 5 is still selected, so the title is read again without another selectStep.
    EXPECT_EQ (editor->stepTitleText(), "Step 6" + dot + "rest");
}

TEST_F (EditorFixture, StepPitchReadsKeepLengthWhereTheModeChangesTheStep)
{
    const auto kit = processor.getKit();
    Step pitched;
    pitched.slice = kit->slices[0].id;
    pitched.pitch = -12; // the widest value there is
    setStep (0, 4, pitched);
    selectStep (4);
    auto& knob = editor->stepPitch;
    // The value box is dereferenced below, so a missing one stops the test here.
    const auto* box = knob.slider.getValueBox();
    ASSERT_NE (box, nullptr);

    struct Case
    {
        float mode;
        const char* text;
        const char* zero;
        bool namesTheMode;
    };
    // Off, on, off: the KL suffix and the tooltip's mention must appear with the mode and also go
    // away again.
    const Case cases[] = { { 0.0f, "-12 st", "0 st", false }, { 1.0f, "-12 st KL", "0 st", true }, { 0.0f, "-12 st", "0 st", false } };
    // Pictures of the knob in "Keep length" at 1x and 2x, kept beside the window's screenshots.
    const auto shots = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getParentDirectory()
                           .getSiblingFile ("window-screenshots");
    // Creating the directory does nothing if it already exists.
    shots.createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setParam (ParamIDs::pitchMode, c.mode);
        tick(); // the window follows the mode within one tick, whoever changed it
        EXPECT_EQ (box->getText(), c.text);
        // Zero carries no KL suffix in either mode.
        EXPECT_EQ (knob.slider.getTextFromValue (0.0), c.zero);
        EXPECT_EQ (knob.slider.getTooltip().contains ("KEEP LENGTH"), c.namesTheMode);
        // Typing into the box still reads the number.
        EXPECT_DOUBLE_EQ (knob.slider.getValueFromText (c.text), -12.0);
        // It fits its box at full width: not squeezed nor cut with an ellipsis.
        EXPECT_LE (box->getFont().getStringWidthFloat (c.text), (float) box->getWidth() - 4.0f);

        // Pictures are only written for the keep-length case, once at 1x and once at 2x.
        if (c.namesTheMode)
            for (const auto scale : { 1.0f, 2.0f })
            {
                // With the panel behind it and the KEEP LENGTH switch in view.
                auto* panel = knob.getParentComponent();
                // The knob and the KEEP LENGTH switch together, with an 8-pixel margin on every
                // side.
                const auto area = knob.getBoundsInParent().getUnion (editor->keepLengthSwitch.getBoundsInParent()).expanded (8);
                const auto image = panel->createComponentSnapshot (area, true, scale);
                juce::FileOutputStream out (shots.getChildFile ("step-pitch-keep-length-" + juce::String (scale) + "x.png"));
                // A file that cannot be opened is skipped; the test does not fail on it.
                if (out.openedOk())
                {
                    // FileOutputStream writes after the existing contents of a file, so rewinding
                    // and truncating makes the new PNG replace the old picture instead of being
                    // appended to it.
                    out.setPosition (0);
                    out.truncate();
                    juce::PNGImageFormat().writeImageToStream (image, out);
                }
            }
    }
}

TEST_F (EditorFixture, UndoIsEnabledOnlyWithAHistory)
{
    EXPECT_FALSE (processor.canUndo());
    EXPECT_FALSE (editor->undoButton.isEnabled());
    // The click handler updates UNDO itself, with no tick needed. An undo made directly on the
    // processor is only shown after the next tick.
    editor->generateButton.onClick();
    EXPECT_TRUE (editor->undoButton.isEnabled());
    processor.undo();
    tick();
    EXPECT_FALSE (editor->undoButton.isEnabled());
}

TEST_F (EditorFixture, SoundNameMarksTheUsersOwnFile)
{
    EXPECT_EQ (editor->soundName.getButtonText(), processor.getKit()->sample->name);
    EXPECT_FALSE (editor->soundName.getButtonText().endsWith ("(your file)"));

    // A file loaded by the user gets its name followed by the "(your file)" mark, while the
    // built-in sample shows its plain name.
    editor->loadDroppedFile (writeUserFile ("my take.wav"));
    EXPECT_TRUE (editor->soundName.getButtonText().startsWith ("my take"));
    EXPECT_TRUE (editor->soundName.getButtonText().endsWith ("  (your file)"));
}

TEST_F (EditorFixture, LevelMeterTakesAndResetsThePeak)
{
    processor.peakLevel = 1.0f;
    // The tick copies the processor's peak to the meter and resets it to 0, so each tick shows the
    // peak reached since the one before.
    tick();
    EXPECT_FLOAT_EQ (editor->levelMeter.getLevel(), 1.0f);
    EXPECT_FLOAT_EQ (processor.peakLevel.load(), 0.0f);
}

TEST_F (EditorFixture, StatusTextStartsWithTheProcessorsMessageOrTheWelcome)
{
    // The fixture's window may open while the processor already holds a message; the welcome text
    // is shown only when that message is empty.
    EXPECT_EQ (editor->getStatusText(), processor.getStatusMessage().isNotEmpty() ? processor.getStatusMessage()
                                                                                 : EditorTexts::welcome);
    processor.setStatusMessage ({});
    // A second window on the same processor, opened after the message was cleared, starts with the
    // welcome text.
    Editor second (processor);
    EXPECT_EQ (second.getStatusText(), EditorTexts::welcome);
}

TEST_F (EditorFixture, PaintsPanelsAndHeaderInTheThemeColours)
{
    const auto image = test::snapshot (editor->content);
    ASSERT_EQ (image.getWidth(), 1160);
    EXPECT_EQ (image.getPixelAt (600, 3), theme::headerBar);
    EXPECT_EQ (image.getPixelAt (5, 400), theme::background);
    // y = 306 lies below the waveform's bottom edge at 90 + 208 = 298 and above the slot pads at
    // 352.
    EXPECT_EQ (image.getPixelAt (20, 310 - 4), theme::panel); // inside the top panel, below every widget
    // The vertical separators of the bottom panel.
    EXPECT_EQ (image.getPixelAt (338, 700), theme::outline);
    EXPECT_EQ (image.getPixelAt (968, 700), theme::outline);
}

TEST_F (EditorFixture, GrowsAndDrawsAtTheHostsScale)
{
    // A host's content scale reaches the editor as its scale factor: a transform, so the window
    // grows in physical pixels and is drawn at that resolution. The pictures are kept in
    // <build>/window-screenshots for a look at their sharpness.
    const auto shots = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                           .getParentDirectory()
                           .getSiblingFile ("window-screenshots");
    shots.createDirectory();
    // The 1x picture, taken before any scaling, for comparison inside the loop.
    const auto plain = test::snapshot (editor->content);

    for (const auto scale : { 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        editor->setScaleFactor (scale);
        // The scale factor grows the window's bounds in its parent: 1160 × 1.5 = 1740 and 790 ×
        // 1.5 = 1185; at 2x the size is 2320 by 1580.
        EXPECT_EQ (editor->getBoundsInParent().getWidth(), juce::roundToInt (1160 * scale));
        EXPECT_EQ (editor->getBoundsInParent().getHeight(), juce::roundToInt (790 * scale));

        // The snapshot is taken at the scale, so its size is in physical pixels and not in the
        // window's 1160 by 790.
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1160 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (790 * scale));

        // Placement holds at the scale: a separator still lands on its device pixels.
        const auto x = juce::roundToInt (338 * scale);
        // At 1.5x the separator at (338, 700) maps to (507, 1050).
        EXPECT_EQ (image.getPixelAt (x, juce::roundToInt (700 * scale)), theme::outline);
        EXPECT_EQ (plain.getPixelAt (338, 700), theme::outline);

        juce::PNGImageFormat png;
        juce::FileOutputStream out (shots.getChildFile ("editor-" + juce::String (scale) + "x.png"));
        if (out.openedOk())
        {
            out.setPosition (0);
            out.truncate();
            png.writeImageToStream (image, out);
        }
    }
    // Puts the scale back to 1.
    editor->setScaleFactor (1.0f);
}

TEST_F (EditorFixture, ClosingTheWindowUnhooksItAndRestoresTheDefaultLook)
{
    // While a window is open, the default LookAndFeel is the theme's.
    EXPECT_NE (dynamic_cast<theme::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_TRUE ((bool) processor.onKitChanged);
    // Destroying the window must clear the processor's kit callback and hand the default look
    // back.
    editor.reset();
    EXPECT_FALSE ((bool) processor.onKitChanged);
    EXPECT_EQ (dynamic_cast<theme::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // A kit change after closing runs with onKitChanged empty, so it does not reach the deleted
    // window.
    processor.generateSlot (0, 5); // nobody listens any more
}

TEST (EditorDefaultLook, TwoWindowsHandTheDefaultOver)
{
    // Two processors, each with its own window.
    Processor a, b;
    auto first = std::make_unique<Editor> (a);
    auto second = std::make_unique<Editor> (b);
    auto& secondLook = second->getLookAndFeel();
    // The newest window's look is the one installed as default.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &secondLook);
    auto& firstLook = first->getLookAndFeel();
    second.reset();
    // Closing the newer window gives the default back to the one still open.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &firstLook);
    first.reset();
    // Once the last window closes, the default is no longer a theme look.
    EXPECT_EQ (dynamic_cast<theme::LookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
} // namespace cwl
