// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/Processor.h"
#include "editor/ScopedDefaultLookAndFeel.h"
#include "ui/ExportButton.h"
#include "ui/Knob.h"
#include "ui/LedMeter.h"
#include "ui/LookAndFeel.h"
#include "ui/Selector.h"
#include "ui/SliceBank.h"
#include "ui/SlotPads.h"
#include "ui/StepGrid.h"
#include "ui/StepKnob.h"
#include "ui/Stepper.h"
#include "ui/WaveView.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <optional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl
{
// The plug-in window: one fixed panel with the sound and its slicing on top, the variations, slices,
// steps and generator in the middle, and the step editor, playback, effects and export below. It
// reads the kit only through the processor's getKit, changes it only through the processor's kit
// operations, and follows the processor's published values 30 times a second.
class Editor : public juce::AudioProcessorEditor,
               public juce::FileDragAndDropTarget,
               private juce::Timer
{
public:
    explicit Editor (Processor& processor);
    ~Editor() override;

    // The layout's own size; the window shows it at one of windowScales (or, when a host resizes
    // the window, at any scale between the first and the last, with the same aspect ratio).
    static constexpr int windowWidth = 1160;
    static constexpr int windowHeight = 790;
    static constexpr std::array<float, 5> windowScales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

    void resized() override;

    // The window's keys, while it (or one of its controls) has the keyboard focus; any other key,
    // and Space while the DAW plays, goes on to the host.
    enum class KeyCommand
    {
        none,
        playStop,     // Space
        undo,         // Ctrl/Cmd+Z
        redo,         // Ctrl/Cmd+Shift+Z, Ctrl/Cmd+Y
        previousStep, // Left
        nextStep,     // Right
        firstStep,    // Home
        lastStep,     // End
        restStep      // Delete, Backspace
    };
    static KeyCommand keyCommandFor (const juce::KeyPress& key);
    bool keyPressed (const juce::KeyPress& key) override;
    // Every press in the window passes here (the editor listens to all its children): one that
    // lands on a control which does not take the focus gives it to the window, so the window's
    // keys work after any click and no focus ring stays behind on a control clicked earlier.
    void mouseDown (const juce::MouseEvent& e) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The 30 Hz refresh; public so that a test can run one tick without waiting for the timer.
    void timerCallback() override;
    void refreshSound();
    void refreshStepEditor();
    // The step Pitch knob's text and tooltip follow the pitch mode.
    void refreshStepPitchMode();
    void refreshPlayState();
    // Repaints those of the content's painted texts that changed since they were last shown.
    void refreshLiveTexts();

    // Actions.
    enum ExportKind
    {
        exportPatternWav = 0,
        exportPatternMidi = 1,
        exportSliceWav = 2
    };
    // True when the step changed.
    bool applyStepEdit (const std::function<void (Step&)>& change, bool pushUndo);
    // A step button (repeat, REVERSE, REST): the edit as one undo step, and the status says what
    // the step does now.
    void stepButtonPressed (const std::function<void (Step&)>& change);
    void chooseAudioFile();
    // Where LOAD FILE's dialog opens (an existing folder).
    juce::File loadDialogStart() const;
    // The answer of LOAD FILE's dialog: loads the file and remembers its folder for the next one.
    void loadChosenFile (const juce::File& file);
    void showSoundMenu();
    juce::PopupMenu createSoundMenu() const;
    void soundMenuFinished (int result);
    void stepBuiltinVoice (int direction);
    void loadDroppedFile (const juce::File& file);
    juce::File exportToFile (const juce::File& file, int kind);
    juce::String defaultExportName (int kind) const;
    // The folder a save dialog starts in: the folder last exported into, or documents / Kavotone /
    // Chopwell Exports.
    juce::File exportFolder() const;
    // What a save dialog proposes: the export folder and the default name.
    juce::File proposedExportFile (int kind) const;
    // The folder in the temporary folder that drags write into.
    static juce::File dragFolder();
    // What a drag of an export button does: writes the export to a file of its own in dragFolder
    // (after clearing out what drags left there more than a day ago) and returns it.
    juce::File dragExport (int kind);
    void saveExport (int kind);
    // What a save dialog proposes, with its folder made (provisionally) so that it can open there.
    juce::File prepareSaveDialog (int kind);
    // The answer of a save dialog: asks before replacing the file that will be written (the name
    // with its extension), then writes it.
    void exportChosenFile (const juce::File& chosen, int kind);
    // Asks whether an existing file may be replaced and calls back with the answer, true to
    // replace. An asynchronous alert; a test puts its own answer here.
    std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> askToReplace;
    void generate();
    void vary();
    void fill();
    void undo();
    void redo();
    void sliceAgain();
    void togglePlay();

    // Window size. The menu's choice scales the whole layout, is kept with the project (the
    // processor's editorScale) and becomes the size new instances open at.
    float getWindowScale() const noexcept { return windowScale; }
    void chooseWindowScale (float scale);
    juce::PopupMenu createSizeMenu() const;
    void showSizeMenu();
    void sizeMenuFinished (int result);
    static juce::String scaleText (float scale);

    // The file chosen in a save dialog, completed with the export's extension.
    static juce::File withExportExtension (const juce::File& chosen, int kind);
    static juce::String exportDialogTitle (int kind);
    static juce::String exportExtension (int kind);

    const juce::String& getStatusText() const noexcept { return statusText; }
    void setStatusText (const juce::String& text);
    int getEditSlot() const noexcept { return editSlot; }
    int getSelectedSlice() const noexcept { return selectedSlice; }
    const juce::File& getLastLoadFolder() const noexcept { return lastLoadFolder; }
    const juce::File& getLastExportFolder() const noexcept { return lastExportFolder; }
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    // The painted texts, as the content draws them.
    juce::String editingLineText() const;
    juce::String stepTitleText() const;
    juce::String styleDescriptionText() const;

    //==============================================================================
    // The one child of the editor: paints the background, panels and texts behind the widgets.
    class Content : public juce::Component
    {
    public:
        explicit Content (Editor& owner);
        void paint (juce::Graphics& g) override;

        // Where the texts that change are painted.
        static inline const juce::Rectangle<int> statusArea { 886, 246, 248, 52 };
        static inline const juce::Rectangle<int> editingLineArea { 24, 482, 200, 18 };
        static inline const juce::Rectangle<int> styleDescriptionArea { 232, 514, 640, 30 };
        static inline const juce::Rectangle<int> stepTitleArea { 24, 570, 306, 18 };

    private:
        void paintBackdrop (juce::Graphics& g) const;
        void paintLiveTexts (juce::Graphics& g) const;

        Editor& editor;
        juce::Image backdrop;
        float backdropScale = 0.0f;

        JUCE_DECLARE_NON_COPYABLE (Content)
    };

private:
    Processor& processor;
    theme::LookAndFeel lookAndFeel;
    ScopedDefaultLookAndFeel defaultLook { lookAndFeel };

public:
    // The widgets, in the order they are built; public so that tests can press them.
    Content content;

private:
    std::unique_ptr<juce::Drawable> logo;

public:
    juce::TextButton previousVoice { "<" }, nextVoice { ">" }, soundName, loadFile { "LOAD FILE" },
        play { "PLAY" };
    juce::TextButton sizeButton { "100 %" };
    WaveView waveView;
    ui::Selector sliceMode, gridSlices;
    ui::Knob sensitivity;
    juce::TextButton sliceAgainButton { "SLICE AGAIN" };
    SlotPads slotPads;
    SliceBank sliceBank;
    StepGrid stepGrid;
    ui::Selector style;
    ui::Knob amount;
    juce::TextButton generateButton { "GENERATE" }, varyButton { "VARY" }, fillButton { "FILL A-H" },
        undoButton { "UNDO" }, redoButton { "REDO" };
    StepKnob stepGate, stepVolume, stepPitch;
    std::array<juce::TextButton, 4> repeatButtons;
    juce::TextButton reverseButton { "REVERSE" }, restButton { "REST" };
    ui::Selector stepRate, keysMode;
    juce::ToggleButton patternSwitch { "PATTERN" }, monoSwitch { "MONO" };
    juce::ToggleButton keepLengthSwitch { "KEEP LENGTH" }; // cwl_pitch_mode: on = "Keep length"
    ui::Knob swing, pitch, tone, tempo;
    juce::ToggleButton delaySwitch { "DELAY" }, pingPongSwitch { "PING-PONG" }, reverbSwitch { "REVERB" };
    Stepper delayTime;
    ui::Knob feedback, delayMix, reverbSize, reverbMix, volume;
    ui::LedMeter levelMeter;
    ExportButton wavExport { "WAV" }, midiExport { "MIDI" }, sliceExport { "SLICE" };

private:
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> attachments;
    juce::String statusText;
    juce::File lastLoadFolder, lastExportFolder;
    // Folders made only so that an open save dialog can start in them; removed again unless a
    // file was written into them.
    juce::Array<juce::File> provisionalFolders;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Random random;
    int editSlot = -1;
    int selectedSlice = -1;
    // The pitch mode the step Pitch knob's text was last made for (none before the first).
    std::optional<bool> stepPitchShowsKeepLength;
    float windowScale = 1.0f;
    // Clicks on "<" and ">" less than a second apart browse as one gesture (one undo step).
    KitGesture voiceBrowse;
    double lastVoiceStepMs = -1.0e9;
    // The content's texts as last painted; paint draws these, and refreshLiveTexts repaints each
    // one that the state behind it changed.
    struct LiveTexts
    {
        juce::String status, editingLine, styleDescription, stepTitle;
    };
    LiveTexts shownTexts;
    // The processor's status messages already shown, so that a new one (from a re-slice after a
    // slicing parameter changed, say) replaces the line.
    int shownStatusCount = 0;
    juce::TooltipWindow tooltipWindow { this, 600 };

    void applyWindowScale (float scale);

    void configureWidgets();
    void addWidgets();
    void selectSlice (int sliceId);
    void stepKnobChanged (StepKnob& knob, std::function<void (Step&, double)> apply);
    void fileChosen (const juce::FileChooser& chooser);
    void exportChosen (const juce::FileChooser& chooser, int kind);
    void writeChosenExport (const juce::File& target, int kind);
    void releaseProvisionalFolders();
    void showReplaceQuestion (const juce::File& existing, std::function<void (bool)> answer);
    uint32_t nextSeed();
    void showNewProcessorStatus();
    juce::String slotLetter() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace cwl
