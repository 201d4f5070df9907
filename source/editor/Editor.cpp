// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/Editor.h"

#include "plugin/Parameters.h"
#include "editor/EditorSettings.h"
#include "editor/EditorTexts.h"
#include "patterns/PatternStyle.h"
#include "ui/ContextMenu.h"
#include "sound/SoundLoading.h"
#include "ui/Logo.h"
#include "ui/Palette.h"

#include <algorithm>

namespace cwl
{
namespace
{
    juce::String percentText (double v) { return juce::String (juce::roundToInt (v)) + " %"; }

    int rawInt (Processor& p, const juce::String& id)
    {
        return (int) p.parameters.getRawParameterValue (id)->load();
    }

    bool rawOn (Processor& p, const juce::String& id)
    {
        return p.parameters.getRawParameterValue (id)->load() > 0.5f;
    }
} // namespace

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      content (*this),
      waveView (p),
      sliceMode (p.parameters, ParamIDs::sliceMode, { "AUTO", "GRID" }),
      gridSlices (p.parameters, ParamIDs::grid, { "4", "8", "12", "16" }),
      sensitivity (p.parameters, ParamIDs::sensitivity, "Sensitivity", theme::pink),
      slotPads (p),
      sliceBank (p),
      stepGrid (p),
      style (p.parameters, ParamIDs::style, { "CHOPPED", "RHYTHMIC", "STUTTER", "SPARSE", "GLITCH" }),
      amount (p.parameters, ParamIDs::amount, "Subtle / Wild", theme::pink),
      stepGate ("Gate", 5.0, 100.0, 1.0, 100.0, theme::pinkLight, percentText),
      stepVolume ("Volume", 0.0, 100.0, 1.0, 100.0, theme::pinkLight, percentText),
      stepPitch ("Pitch", -12.0, 12.0, 1.0, 0.0, theme::pinkLight, [] (double v) { return EditorTexts::stepPitch (v, false); }),
      stepRate (p.parameters, ParamIDs::rate, { "1/8", "1/16", "1/32" }),
      keysMode (p.parameters, ParamIDs::keys, { "TRIGGER", "GATE" }),
      swing (p.parameters, ParamIDs::swing, "Swing", theme::green),
      pitch (p.parameters, ParamIDs::pitch, "Pitch", theme::green, true),
      tone (p.parameters, ParamIDs::tone, "Tone", theme::green),
      tempo (p.parameters, ParamIDs::bpm, "Tempo", theme::amber),
      delayTime (p.parameters, ParamIDs::delayTime, { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2" }),
      feedback (p.parameters, ParamIDs::delayFeedback, "Feedback", theme::coral),
      delayMix (p.parameters, ParamIDs::delayMix, "Mix", theme::coral),
      reverbSize (p.parameters, ParamIDs::reverbSize, "Size", theme::violet),
      reverbMix (p.parameters, ParamIDs::reverbMix, "Mix", theme::violet),
      volume (p.parameters, ParamIDs::volume, "Volume", theme::accent)
{
    configureWidgets();

    const std::pair<juce::ToggleButton*, const juce::String*> switches[] = {
        { &patternSwitch, &ParamIDs::pattern }, { &monoSwitch, &ParamIDs::mono },
        { &keepLengthSwitch, &ParamIDs::pitchMode },
        { &delaySwitch, &ParamIDs::delayOn },   { &pingPongSwitch, &ParamIDs::pingpong },
        { &reverbSwitch, &ParamIDs::reverbOn },
    };
    for (const auto& [button, id] : switches)
        attachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (p.parameters, *id, *button));

    setLookAndFeel (&lookAndFeel);
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    logo = theme::createLogo();

    addAndMakeVisible (content);
    addWidgets();

    processor.onKitChanged = [this] { refreshSound(); };

    shownStatusCount = processor.statusMessageCount();
    const auto message = processor.getStatusMessage();
    statusText = message.isNotEmpty() ? message : EditorTexts::welcome;

    // A project brings its own size; a new instance opens at the size chosen last. Read before the
    // size limits below first size the window (and tell the processor that size).
    const auto saved = processor.editorScale.load();
    const auto initialScale = saved > 0.0f ? saved : EditorSettings::defaultWindowScale();

    // Hosts that resize the window keep the layout's aspect ratio, between the smallest and the
    // largest size of the menu.
    setResizable (true, false);
    setResizeLimits (juce::roundToInt (windowWidth * windowScales.front()), juce::roundToInt (windowHeight * windowScales.front()),
                     juce::roundToInt (windowWidth * windowScales.back()), juce::roundToInt (windowHeight * windowScales.back()));
    getConstrainer()->setFixedAspectRatio ((double) windowWidth / (double) windowHeight);
    applyWindowScale (initialScale);
    sendLookAndFeelChange();
    refreshSound();
    refreshPlayState();
    // One refresh before the first frame, so the window never shows both slicing controls at once
    // or the step editor of no slot.
    timerCallback();
    startTimerHz (30);
}

Editor::~Editor()
{
    stopTimer();
    releaseProvisionalFolders(); // a save dialog still open when the window closes wrote nothing
    processor.onKitChanged = nullptr;
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void Editor::configureWidgets()
{
    previousVoice.setTooltip ("Previous built-in voice");
    nextVoice.setTooltip ("Next built-in voice");
    soundName.setTooltip ("The sound you slice: a built-in voice (synthesized) or your own file");
    loadFile.setTooltip ("Load your own " + loadableFormatNames()
                         + " file (up to 30 seconds). You can also drop a file on the waveform.");
    play.setTooltip ("Plays the pattern here while your DAW is stopped (Space does too); PLAY switches PATTERN on "
                     "if it is off, and switching PATTERN off stops it. With the DAW playing, the pattern plays "
                     "while a MIDI note C1-G1 is held (variation A-H), e.g. a long note in a MIDI clip.");
    play.getProperties().set ("primary", true);
    previousVoice.onClick = [this] { stepBuiltinVoice (-1); };
    nextVoice.onClick = [this] { stepBuiltinVoice (1); };
    // Held down, the arrows keep stepping, quickly enough to stay one browse (one UNDO).
    for (auto* b : { &previousVoice, &nextVoice })
        b->setRepeatSpeed (450, 250);
    soundName.onClick = [this] { showSoundMenu(); };
    loadFile.onClick = [this] { chooseAudioFile(); };
    play.onClick = [this] { togglePlay(); };
    sizeButton.setTooltip ("Window size");
    sizeButton.setTitle ("Window size");
    sizeButton.onClick = [this] { showSizeMenu(); };

    waveView.onSliceSelected = [this] (int id) { selectSlice (id); };
    waveView.onSlicesEdited = [this] { setStatusText ("Slices edited. Undo with UNDO."); };
    sliceMode.horizontal = true;
    gridSlices.horizontal = true;
    sliceAgainButton.setTooltip ("Slice the sound again with these settings (your edits to the slice edges are "
                                 "replaced; UNDO brings them back)");
    sliceAgainButton.onClick = [this] { sliceAgain(); };

    slotPads.onSlotsEdited = [this] (const juce::String& text) { setStatusText (text); };
    slotPads.setTooltip ("Variation slots A-H. Click to switch; while playing it switches at the next pattern start. "
                         "Right-click to copy or clear. MIDI C1-G1 switch them too.");
    sliceBank.setTooltip ("Your slices. Click one to hear it and to paint it into the steps. MIDI keys from C3 play "
                          "them too.");
    sliceBank.onSliceSelected = [this] (int id) { selectSlice (id); };
    stepGrid.setTooltip ("Click a step to place the selected slice; click it again to clear it. Right-click for more.");
    stepGrid.onStepSelected = [this] (int) { refreshStepEditor(); };

    generateButton.getProperties().set ("primary", true);
    generateButton.setTooltip ("A new pattern in this slot, in the chosen style");
    varyButton.setTooltip ("A variation of the pattern in this slot: Subtle changes a few steps, Wild rewrites much of it");
    fillButton.setTooltip ("Fill the other seven slots with variations of this one, from subtle to wild");
    undoButton.setTooltip ("Undo the last change to the slices or patterns");
    redoButton.setTooltip ("Redo the change that UNDO took back");
    generateButton.onClick = [this] { generate(); };
    varyButton.onClick = [this] { vary(); };
    fillButton.onClick = [this] { fill(); };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };

    stepKnobChanged (stepGate, [] (Step& s, double v) { s.gate = (float) (v * 0.01); });
    stepKnobChanged (stepVolume, [] (Step& s, double v) { s.volume = (float) (v * 0.01); });
    stepKnobChanged (stepPitch, [] (Step& s, double v) { s.pitch = juce::roundToInt (v); });
    refreshStepPitchMode();

    for (int i = 0; i < (int) repeatButtons.size(); ++i)
    {
        const auto n = i + 1;
        auto& b = repeatButtons[(size_t) i];
        b.setButtonText (juce::String (n) + "x");
        b.setTooltip (n == 1 ? juce::String ("Play the step once")
                             : "Retrigger the slice " + juce::String (n) + " times inside the step");
        b.onClick = [this, n] { stepButtonPressed ([n] (Step& s) { s.repeat = n; }); };
    }
    reverseButton.setTooltip ("Play the slice of this step backwards");
    reverseButton.onClick = [this] { stepButtonPressed ([] (Step& s) { s.reverse = ! s.reverse; }); };
    restButton.setTooltip ("Make this step a rest (lit while it is one). UNDO brings back a step you cleared.");
    restButton.onClick = [this] { stepButtonPressed ([] (Step& s) { s = defaultStep; }); };

    stepRate.horizontal = true;
    keysMode.horizontal = true;
    patternSwitch.setTooltip ("Play the pattern with your DAW or with PLAY. Off = only the MIDI keys play slices, "
                              "and PLAY stops.");
    monoSwitch.setTooltip ("Mono: a new hit cuts the one before and Gate is part of the space until the next hit "
                           "(classic chops). Off: slices ring out over each other and Gate is part of the slice.");
    keepLengthSwitch.setTooltip ("Pitch mode. Off (Resample): a pitched slice plays faster or slower, shorter and "
                                 "brighter as it goes up, like tape. On (Keep length): it keeps its length and the "
                                 "singer's voice, made in the background; until ready it plays resampled.");
    delaySwitch.setTooltip ("Tempo-synced delay (from Kavo Hallmere)");
    pingPongSwitch.setTooltip ("Repeats bounce between left and right");
    reverbSwitch.setTooltip ("Hall reverb (from Kavo Hallmere)");

    const std::tuple<ExportButton*, int, bool, const char*> exports[] = {
        { &wavExport, exportPatternWav, true,
          "Click: save this pattern as a loop-ready WAV. Drag: drop it straight into your DAW." },
        { &midiExport, exportPatternMidi, true,
          "Click: save this pattern as MIDI (slice 1 = C3). Drag: drop it straight into your DAW." },
        { &sliceExport, exportSliceWav, false, "Click: save the selected slice as WAV. Drag: drop it into your DAW." },
    };
    for (const auto& [button, kind, primary, tip] : exports)
    {
        button->getProperties().set ("primary", primary);
        button->setTooltip (tip);
        button->onExport = [this, kind = kind] { saveExport (kind); };
        button->makeDragFile = [this, kind = kind] { return dragExport (kind); };
    }
}

void Editor::stepKnobChanged (StepKnob& knob, std::function<void (Step&, double)> apply)
{
    // A gesture (drag, wheel notch, double-click, typed value) is bracketed by the slider's drag
    // notifications; its first change stores the undo point, so the whole gesture undoes in one step
    // and a click that changes nothing leaves no empty undo entry behind.
    auto gesture = std::make_shared<std::pair<bool, bool>> (false, false); // open, undo stored
    knob.slider.onDragStart = [gesture] { *gesture = { true, false }; };
    knob.slider.onDragEnd = [gesture] { *gesture = { false, false }; };
    knob.slider.onValueChange = [this, &knob, gesture, apply = std::move (apply)]
    {
        const auto v = knob.slider.getValue();
        const auto withUndo = ! (gesture->first && gesture->second);
        // Only a change that took place stores the gesture's undo point.
        if (applyStepEdit ([&apply, v] (Step& s) { apply (s, v); }, withUndo) && gesture->first)
            gesture->second = true;
    };
}

void Editor::addWidgets()
{
    juce::Component* const groups[] = {
        // header row
        &previousVoice, &nextVoice, &soundName, &loadFile, &sizeButton, &play,
        // the sound and its slicing
        &waveView, &sliceMode, &gridSlices, &sensitivity, &sliceAgainButton,
        // variations, slices, steps and generator
        &slotPads, &sliceBank, &stepGrid, &style, &amount, &generateButton, &varyButton, &fillButton, &undoButton,
        &redoButton,
        // step editor
        &stepGate, &stepVolume, &stepPitch, &repeatButtons[0], &repeatButtons[1], &repeatButtons[2],
        &repeatButtons[3], &reverseButton, &restButton,
        // play controls
        &stepRate, &keysMode, &patternSwitch, &monoSwitch, &keepLengthSwitch, &swing, &pitch, &tone, &tempo,
        // effects and output
        &delaySwitch, &pingPongSwitch, &reverbSwitch, &delayTime, &feedback, &delayMix, &reverbSize, &reverbMix,
        &volume, &levelMeter,
        // export
        &wavExport, &midiExport, &sliceExport,
    };
    for (auto* c : groups)
        content.addAndMakeVisible (c);

    // The focus ring is for keyboard users: a mouse click on a button does not take the focus.
    for (auto* c : content.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (c))
            button->setMouseClickGrabsKeyboardFocus (false);

    // Tab walks the controls as the window reads: panel by panel, and in the bottom panel section
    // by section, each from top to bottom and left to right. The window is the container Tab
    // wraps around in, and takes the focus itself for its own keys.
    juce::Component* const readingOrder[] = {
        &previousVoice, &soundName, &nextVoice, &loadFile, &sizeButton, &play,
        &waveView, &sliceMode, &gridSlices, &sensitivity, &sliceAgainButton,
        &slotPads, &sliceBank, &stepGrid, &style, &amount, &generateButton, &varyButton, &fillButton, &undoButton,
        &redoButton, &stepGate, &stepVolume, &stepPitch, &repeatButtons[0], &repeatButtons[1], &repeatButtons[2],
        &repeatButtons[3], &reverseButton, &restButton,
        &stepRate, &patternSwitch, &swing, &pitch, &tone, &tempo, &monoSwitch, &keepLengthSwitch, &keysMode,
        &delaySwitch, &delayTime, &feedback, &delayMix, &pingPongSwitch,
        &reverbSwitch, &reverbSize, &reverbMix,
        &volume, &wavExport, &midiExport, &sliceExport,
    };
    for (int i = 0; i < (int) std::size (readingOrder); ++i)
        readingOrder[i]->setExplicitFocusOrder (i + 1);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    addMouseListener (this, true);

    // The controls change only when they repaint themselves (value, hover, focus, dim), which
    // also renews their cached picture; when something near them repaints they are blitted
    // instead of drawn again. The picture follows the device scale, so it stays sharp. The four
    // pattern widgets animate while the pattern plays, each repainting only the pads, cells and
    // strips that change, and draw directly.
    const juce::Component* const animated[] = { &waveView, &sliceBank, &stepGrid, &slotPads };
    for (auto* c : content.getChildren())
        if (std::find (std::begin (animated), std::end (animated), c) == std::end (animated))
            c->setBufferedToImage (true);
}

void Editor::resized()
{
    // The layout keeps its own coordinates; a transform shows it at the window's scale, drawn at
    // that resolution (never a blown-up picture).
    // The width decides; the height only when a host made the window too low for it (a height of
    // 592.5 pixels is rounded either way).
    auto scale = (float) getWidth() / (float) windowWidth;
    if ((float) getHeight() < (float) windowHeight * scale - 1.0f)
        scale = (float) getHeight() / (float) windowHeight;
    windowScale = juce::jlimit (processor.minEditorScale, processor.maxEditorScale, scale);
    content.setTransform (std::abs (windowScale - 1.0f) < 0.0001f ? juce::AffineTransform()
                                                                  : juce::AffineTransform::scale (windowScale));
    content.setBounds (0, 0, windowWidth, windowHeight);
    processor.editorScale = windowScale;
    sizeButton.setButtonText (scaleText (windowScale));

    previousVoice.setBounds (490, 12, 30, 32);
    nextVoice.setBounds (778, 12, 30, 32);
    soundName.setBounds (524, 12, 250, 32);
    loadFile.setBounds (818, 12, 120, 32);
    sizeButton.setBounds (946, 12, 56, 32);
    play.setBounds (1010, 12, 136, 32);

    waveView.setBounds (22, 90, 850, 208);
    sliceMode.setBounds (886, 114, 248, 28);
    // Right under the slicing method, clear of SLICE AGAIN (which starts at y 180).
    gridSlices.setBounds (886, 148, 248, 28);
    sensitivity.setBounds (886, 148, 110, 96);
    sliceAgainButton.setBounds (1006, 180, 128, 30);

    slotPads.setBounds (24, 352, 190, 122);
    sliceBank.setBounds (232, 346, 640, 30);
    stepGrid.setBounds (232, 382, 640, 126);
    style.setBounds (890, 354, 116, 124);
    amount.setBounds (1016, 354, 120, 112);
    generateButton.setBounds (890, 484, 120, 28);
    varyButton.setBounds (1016, 484, 120, 28);
    fillButton.setBounds (890, 516, 120, 28);
    undoButton.setBounds (1016, 516, 58, 28);
    redoButton.setBounds (1078, 516, 58, 28);

    stepGate.setBounds (24, 592, 100, 104);
    stepVolume.setBounds (126, 592, 100, 104);
    stepPitch.setBounds (228, 592, 100, 104);
    for (int i = 0; i < (int) repeatButtons.size(); ++i)
        repeatButtons[(size_t) i].setBounds (24 + 43 * i, 706, 40, 26);
    reverseButton.setBounds (198, 706, 72, 26);
    restButton.setBounds (274, 706, 56, 26);

    stepRate.setBounds (346, 592, 160, 26);
    keysMode.setBounds (534, 736, 106, 26);
    patternSwitch.setBounds (520, 592, 120, 26);
    monoSwitch.setBounds (346, 736, 66, 26);
    keepLengthSwitch.setBounds (416, 736, 114, 26); // under the global Pitch
    ui::Knob* const playKnobs[] = { &swing, &pitch, &tone, &tempo };
    for (int i = 0; i < 4; ++i)
        playKnobs[i]->setBounds (346 + 74 * i, 624, 72, 104);

    delaySwitch.setBounds (656, 590, 110, 26);
    pingPongSwitch.setBounds (656, 754, 144, 22);
    reverbSwitch.setBounds (816, 590, 110, 26);
    delayTime.setBounds (656, 620, 144, 26);
    feedback.setBounds (656, 652, 72, 100);
    delayMix.setBounds (728, 652, 72, 100);
    reverbSize.setBounds (816, 652, 72, 100);
    reverbMix.setBounds (888, 652, 72, 100);
    volume.setBounds (976, 592, 90, 104);
    levelMeter.setBounds (1086, 600, 14, 92);
    wavExport.setBounds (976, 718, 50, 28);
    midiExport.setBounds (1030, 718, 50, 28);
    sliceExport.setBounds (1084, 718, 52, 28);
}

//==============================================================================
void Editor::timerCallback()
{
    // A project restored while the window is open brings its own size.
    if (const auto wanted = processor.editorScale.load(); wanted > 0.0f && std::abs (wanted - windowScale) > 0.005f)
        applyWindowScale (wanted);

    const auto slot = rawInt (processor, ParamIDs::slot);
    if (slot != editSlot)
    {
        editSlot = slot;
        stepGrid.shownSlot = slot;
        stepGrid.refresh();
        refreshStepEditor();
    }

    const auto autoMode = rawInt (processor, ParamIDs::sliceMode) == 0;
    sensitivity.setVisible (autoMode);
    gridSlices.setVisible (! autoMode);

    const auto delayOn = rawOn (processor, ParamIDs::delayOn);
    const auto reverbOn = rawOn (processor, ParamIDs::reverbOn);
    feedback.setDim (! delayOn);
    delayMix.setDim (! delayOn);
    reverbSize.setDim (! reverbOn);
    reverbMix.setDim (! reverbOn);
    delayTime.setAlpha (delayOn ? 1.0f : 0.45f);
    pingPongSwitch.setAlpha (delayOn ? 1.0f : 0.45f);
    refreshStepPitchMode();

    // Each of these repaints only what it shows differently from the last tick, so that an idle
    // window repaints nothing and a playing one only the play heads, the flashes, the playing
    // step, the slot LEDs and the meter. Whatever else changes (an edit, a new kit, a host's
    // parameter, hover and focus) repaints itself where it changes.
    waveView.tick();
    sliceBank.tick();
    stepGrid.tick();
    slotPads.tick();

    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
    showNewProcessorStatus();
    refreshPlayState();
    refreshLiveTexts();
    levelMeter.setLevel (processor.peakLevel.exchange (0.0f));
}

void Editor::refreshSound()
{
    const auto kit = processor.getKit();
    if (kit == nullptr)
        return;

    if (! findSlice (kit->slices, selectedSlice).has_value())
        selectedSlice = kit->slices.empty() ? -1 : kit->slices.front().id;
    waveView.selectedSlice = selectedSlice;
    sliceBank.selectedSlice = selectedSlice;
    stepGrid.brushSlice = selectedSlice;
    waveView.repaint();
    sliceBank.repaint();

    soundName.setButtonText (EditorTexts::soundName (kit->sample.get()));

    waveView.cacheKey = {};
    waveView.repaint();
    sliceBank.kit = kit;
    sliceBank.repaint();
    stepGrid.refresh();
    slotPads.kit = kit;
    slotPads.repaint();

    refreshStepEditor();
    undoButton.setEnabled (processor.canUndo());
    redoButton.setEnabled (processor.canRedo());
}

void Editor::refreshStepPitchMode()
{
    const auto keepLength = rawOn (processor, ParamIDs::pitchMode);
    if (stepPitchShowsKeepLength.has_value() && *stepPitchShowsKeepLength == keepLength)
        return;
    stepPitchShowsKeepLength = keepLength;
    stepPitch.slider.textFromValueFunction = [keepLength] (double v) { return EditorTexts::stepPitch (v, keepLength); };
    stepPitch.slider.updateText();
    stepPitch.slider.setTooltip (EditorTexts::stepPitchTooltip (keepLength));
}

void Editor::refreshStepEditor()
{
    const auto kit = processor.getKit();
    if (kit == nullptr || editSlot < 0)
        return;

    const auto& step = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, editSlot)]
                                    [(size_t) juce::jlimit (0, stepsPerPattern - 1, stepGrid.selectedStep)];
    const auto rest = step.slice < 0;

    stepGate.slider.setValue (step.gate * 100.0, juce::dontSendNotification);
    stepVolume.slider.setValue (step.volume * 100.0, juce::dontSendNotification);
    stepPitch.slider.setValue (step.pitch, juce::dontSendNotification);
    for (auto* knob : { &stepGate, &stepVolume, &stepPitch })
        knob->setDim (rest);

    for (int i = 0; i < (int) repeatButtons.size(); ++i)
    {
        auto& b = repeatButtons[(size_t) i];
        b.setToggleState (! rest && step.repeat == i + 1, juce::dontSendNotification);
        b.setEnabled (! rest);
    }
    reverseButton.setToggleState (! rest && step.reverse, juce::dontSendNotification);
    reverseButton.setEnabled (! rest);
    // REST shows what the step is, as REVERSE does; pressed on a rest it has nothing to do.
    restButton.setToggleState (rest, juce::dontSendNotification);

    refreshLiveTexts();
}

void Editor::refreshLiveTexts()
{
    const LiveTexts now { statusText, editingLineText(), styleDescriptionText(), stepTitleText() };
    const std::pair<const juce::String LiveTexts::*, juce::Rectangle<int>> texts[] = {
        { &LiveTexts::status, Content::statusArea },
        { &LiveTexts::editingLine, Content::editingLineArea },
        { &LiveTexts::styleDescription, Content::styleDescriptionArea },
        { &LiveTexts::stepTitle, Content::stepTitleArea },
    };
    for (const auto& [text, area] : texts)
        if (now.*text != shownTexts.*text)
            content.repaint (area.expanded (1));
    shownTexts = now;
}

void Editor::refreshPlayState()
{
    // Without PATTERN nothing the button could start would sound, so it never reads as playing.
    const auto patternOn = rawOn (processor, ParamIDs::pattern);
    if (processor.hostPlaying.load())
    {
        play.setButtonText (! patternOn ? "PATTERN OFF" : processor.keysHeld.load() ? "IN SYNC" : "NOTE C1-G1");
        play.setEnabled (false);
    }
    else
    {
        play.setEnabled (true);
        play.setButtonText (processor.playRequested.load() && patternOn ? "STOP" : "PLAY");
    }
    tempo.setDim (processor.hostTempo.load() > 0.0);
}

void Editor::applyWindowScale (float scale)
{
    scale = juce::jlimit (processor.minEditorScale, processor.maxEditorScale, scale);
    setSize (juce::roundToInt ((float) windowWidth * scale), juce::roundToInt ((float) windowHeight * scale));
    // resized() runs only when the size changed; the scale must reach the processor either way.
    resized();
}

void Editor::chooseWindowScale (float scale)
{
    applyWindowScale (scale);
    EditorSettings::setDefaultWindowScale (windowScale);
}

juce::String Editor::scaleText (float scale) { return juce::String (juce::roundToInt (scale * 100.0f)) + " %"; }

juce::PopupMenu Editor::createSizeMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    for (size_t i = 0; i < windowScales.size(); ++i)
        menu.addItem ((int) i + 1, scaleText (windowScales[i]), true, std::abs (windowScales[i] - windowScale) < 0.005f);
    return menu;
}

void Editor::showSizeMenu()
{
    ui::showContextMenu ({ createSizeMenu(),
                           [safe = juce::Component::SafePointer<Editor> (this)] (int result)
                           {
                               if (safe != nullptr)
                                   safe->sizeMenuFinished (result);
                           } },
                         sizeButton, sizeButton.localPointToGlobal (juce::Point<int> (0, sizeButton.getHeight())));
}

void Editor::sizeMenuFinished (int result)
{
    if (result >= 1 && result <= (int) windowScales.size())
        chooseWindowScale (windowScales[(size_t) result - 1]);
}

void Editor::setStatusText (const juce::String& text)
{
    statusText = text;
    refreshLiveTexts();
}

void Editor::selectSlice (int sliceId)
{
    selectedSlice = sliceId;
    waveView.selectedSlice = sliceId;
    sliceBank.selectedSlice = sliceId;
    stepGrid.brushSlice = sliceId;
    waveView.repaint();
    sliceBank.repaint();
}

//==============================================================================
Editor::KeyCommand Editor::keyCommandFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto letter = code < 128 ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) : 0;
    const auto command = mods.isCommandDown() && ! mods.isAltDown();

    if (command && letter == 'Z')
        return mods.isShiftDown() ? KeyCommand::redo : KeyCommand::undo;
    if (command && ! mods.isShiftDown() && letter == 'Y')
        return KeyCommand::redo;
    if (mods.isAnyModifierKeyDown())
        return KeyCommand::none;

    if (code == juce::KeyPress::spaceKey)
        return KeyCommand::playStop;
    if (code == juce::KeyPress::leftKey)
        return KeyCommand::previousStep;
    if (code == juce::KeyPress::rightKey)
        return KeyCommand::nextStep;
    if (code == juce::KeyPress::homeKey)
        return KeyCommand::firstStep;
    if (code == juce::KeyPress::endKey)
        return KeyCommand::lastStep;
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        return KeyCommand::restStep;
    return KeyCommand::none;
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    // Tab from the window itself enters its controls; between them JUCE walks the focus order.
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::tabKey && hasKeyboardFocus (false)
        && ! (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (this);
        if (controls.empty())
            return false;
        (mods.isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
        return true;
    }

    switch (keyCommandFor (key))
    {
        case KeyCommand::playStop:
            // While the DAW plays PLAY is its business: Space goes back to the host.
            if (processor.hostPlaying.load())
                return false;
            togglePlay();
            return true;
        case KeyCommand::undo: undo(); return true;
        case KeyCommand::redo: redo(); return true;
        case KeyCommand::previousStep: stepGrid.selectStep (stepGrid.selectedStep - 1); return true;
        case KeyCommand::nextStep: stepGrid.selectStep (stepGrid.selectedStep + 1); return true;
        case KeyCommand::firstStep: stepGrid.selectStep (0); return true;
        case KeyCommand::lastStep: stepGrid.selectStep (stepsPerPattern - 1); return true;
        case KeyCommand::restStep: stepGrid.restSelectedStep(); return true;
        case KeyCommand::none: break;
    }
    return false;
}

void Editor::mouseDown (const juce::MouseEvent& e)
{
    // A press inside the component that has the focus (a value being typed) leaves it there.
    auto* clicked = e.originalComponent;
    auto* focused = getCurrentlyFocusedComponent();
    const auto typing = focused != nullptr && isParentOf (focused) && clicked != nullptr
                        && (focused == clicked || focused->isParentOf (clicked));
    if (! typing)
        grabKeyboardFocus();
}

//==============================================================================
// A drag of several files is taken too, only so that dropping it can say why nothing loads.
bool Editor::isInterestedInFileDrag (const juce::StringArray& files) { return ! files.isEmpty(); }

void Editor::fileDragEnter (const juce::StringArray& files, int, int)
{
    if (files.size() != 1)
        return;
    waveView.dropHighlight = true;
    waveView.repaint();
}

void Editor::fileDragExit (const juce::StringArray&)
{
    waveView.dropHighlight = false;
    waveView.repaint();
}

void Editor::filesDropped (const juce::StringArray& files, int, int)
{
    waveView.dropHighlight = false;
    waveView.repaint();
    if (files.size() == 1)
        loadDroppedFile (juce::File (files[0]));
    else if (files.size() > 1)
        setStatusText (EditorTexts::oneFileAtATime);
}

//==============================================================================
juce::String Editor::slotLetter() const { return EditorTexts::slotLetter (editSlot); }

juce::String Editor::editingLineText() const
{
    return EditorTexts::editingLine (editSlot, processor.sequencerAudible.load(), processor.currentVariation.load());
}

juce::String Editor::stepTitleText() const
{
    return EditorTexts::stepTitle (processor.getKit().get(), editSlot, stepGrid.selectedStep);
}

juce::String Editor::styleDescriptionText() const
{
    return patternStyleDescription (rawInt (processor, ParamIDs::style));
}
} // namespace cwl
