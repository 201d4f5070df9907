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

    static constexpr int windowWidth = 1160;
    static constexpr int windowHeight = 790;

    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The 30 Hz refresh; public so that a test can run one tick without waiting for the timer.
    void timerCallback() override;
    void refreshSound();
    void refreshStepEditor();
    void refreshPlayState();

    // Actions.
    enum ExportKind
    {
        exportPatternWav = 0,
        exportPatternMidi = 1,
        exportSliceWav = 2
    };
    void applyStepEdit (const std::function<void (Step&)>& change, bool pushUndo);
    void chooseAudioFile();
    void showSoundMenu();
    juce::PopupMenu createSoundMenu() const;
    void soundMenuFinished (int result);
    void stepBuiltinVoice (int direction);
    void loadDroppedFile (const juce::File& file);
    juce::File exportToFile (const juce::File& file, int kind);
    juce::String defaultExportName (int kind) const;
    // The folder a save dialog starts in: the last folder used, or documents / Kavotone / Chopwell Exports.
    juce::File exportFolder() const;
    // What a save dialog proposes: the export folder and the default name.
    juce::File proposedExportFile (int kind) const;
    // The file a drag of this export writes into the temporary folder.
    juce::File dragExportFile (int kind) const;
    void saveExport (int kind);
    void generate();
    void vary();
    void fill();
    void undo();
    void sliceAgain();
    void togglePlay();

    // The file chosen in a save dialog, completed with the export's extension.
    static juce::File withExportExtension (const juce::File& chosen, int kind);
    static juce::String exportDialogTitle (int kind);
    static juce::String exportExtension (int kind);

    const juce::String& getStatusText() const noexcept { return statusText; }
    void setStatusText (const juce::String& text);
    int getEditSlot() const noexcept { return editSlot; }
    int getSelectedSlice() const noexcept { return selectedSlice; }
    const juce::File& getLastFolder() const noexcept { return lastFolder; }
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
        undoButton { "UNDO" };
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
    juce::File lastFolder;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Random random;
    int editSlot = -1;
    int selectedSlice = -1;
    juce::TooltipWindow tooltipWindow { this, 600 };

    void configureWidgets();
    void addWidgets();
    void selectSlice (int sliceId);
    void stepKnobChanged (StepKnob& knob, std::function<void (Step&, double)> apply);
    void fileChosen (const juce::FileChooser& chooser);
    void exportChosen (const juce::FileChooser& chooser, int kind);
    uint32_t nextSeed();
    juce::String slotLetter() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace cwl
