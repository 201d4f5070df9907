// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's buttons, menus and file drops do.
#include "editor/Editor.h"

#include "plugin/Parameters.h"
#include "editor/DialogChoices.h"
#include "editor/EditorTexts.h"
#include "patterns/SanitizeStep.h"
#include "sound/SoundLoading.h"
#include "sound/VoiceCatalogue.h"

namespace cwl
{
namespace
{
    // Item ID for loading a file; built-in voices use their index plus one, so this stays clear of
    // them while there are fewer than 1000 voices.
    constexpr int loadFileItem = 1000;
    // Steps through the voices closer together than this are one browse, undone in one step.
    constexpr double voiceBrowseMs = 1000.0;
} // namespace

// nextInt (1073741824) gives 0 to 2^30 - 1, so the seed runs from 1 to 2^30 and is never zero.
uint32_t Editor::nextSeed() { return (uint32_t) random.nextInt (1073741824) + 1u; }

//==============================================================================
void Editor::stepBuiltinVoice (int direction)
{
    // Browsing starts from voice 0 when there is no kit, no sound, or the sound is the user's own
    // file (builtinIndex below zero).
    const auto kit = processor.getKit();
    const auto n = numBuiltinVoices;
    auto index = 0;
    // The inner % can be negative in C++, and adding n first makes it wrap: with n = 8, index 0
    // and direction -1, (0 - 1) % 8 is -1, and (8 - 1) % 8 gives 7, the last voice.
    if (kit != nullptr && kit->sample != nullptr && kit->sample->builtinIndex >= 0)
        index = (n + (kit->sample->builtinIndex + direction) % n) % n;

    // Each voice of a browse replaces the sound of the kit from before the browse, so a voice with
    // fewer slices takes steps away only until the next one has them again.
    // The pause is measured from the end of the previous load, which may have taken a while.
    if (juce::Time::getMillisecondCounterHiRes() - lastVoiceStepMs >= voiceBrowseMs)
        voiceBrowse.reset();
    // The browse state is handed in so the processor can tie this load to the earlier steps of the
    // same browse.
    processor.loadBuiltinVoice (index, &voiceBrowse);
    lastVoiceStepMs = juce::Time::getMillisecondCounterHiRes();
    // The processor's own message is shown, since it knows whether the load worked.
    setStatusText (processor.getStatusMessage());
}

// Menu IDs are each voice's index plus one, because JUCE uses 0 for a menu closed without a
// choice; the current voice is ticked, and -1 ticks none.
juce::PopupMenu Editor::createSoundMenu() const
{
    const auto kit = processor.getKit();
    const auto current = (kit != nullptr && kit->sample != nullptr) ? kit->sample->builtinIndex : -1;

    juce::PopupMenu menu;
    // The popup uses the editor's look and feel so that it matches the window.
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Built-in voices (synthesized)");
    const auto& voices = builtinVoices();
    for (int i = 0; i < (int) voices.size(); ++i)
        menu.addItem (i + 1, voices[(size_t) i].name, true, i == current);
    menu.addSeparator();
    menu.addItem (loadFileItem, "Load your own file...");
    return menu;
}

void Editor::showSoundMenu()
{
    // The menu shows asynchronously, and the SafePointer makes the callback do nothing if the
    // editor was deleted while the menu was open.
    createSoundMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&soundName),
                                     [safe = juce::Component::SafePointer<Editor> (this)] (int result)
                                     {
                                         if (safe != nullptr)
                                             safe->soundMenuFinished (result);
                                     });
}

void Editor::soundMenuFinished (int result)
{
    // 0 is a dismissed menu; nothing changes.
    if (result <= 0)
        return;
    if (result == loadFileItem)
    {
        chooseAudioFile();
        return;
    }
    // Undoes the plus one from createSoundMenu to get the voice index back.
    processor.loadBuiltinVoice (result - 1);
    setStatusText (processor.getStatusMessage());
}

//==============================================================================
void Editor::chooseAudioFile()
{
    // The dialog starts in the last load folder, or in a fallback when there is none.
    const auto start = loadDialogStart();
    // Replacing the member closes a dialog that is still open: one dialog at a time.
    fileChooser = std::make_unique<juce::FileChooser> ("Load a sound to slice", start, loadableFileWildcard(), true);
    // Asynchronous like the menu, with the same SafePointer guard around the callback.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<Editor> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (safe != nullptr)
                                      safe->fileChosen (chooser);
                              });
}

juce::File Editor::loadDialogStart() const
{
    // The folder is chosen from the last load folder, with the user's music and home folders as
    // the other candidates.
    return dialogs::loadDialogFolder (lastLoadFolder, juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                      juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

void Editor::fileChosen (const juce::FileChooser& chooser) { loadChosenFile (chooser.getResult()); }

void Editor::loadChosenFile (const juce::File& file)
{
    // A cancelled dialog yields an empty File, which fails this test, so nothing loads and the
    // remembered folder stays.
    if (! file.existsAsFile())
        return;
    // Only files picked in the dialog update the remembered folder; dropped files go straight to
    // loadDroppedFile.
    lastLoadFolder = file.getParentDirectory();
    loadDroppedFile (file);
}

void Editor::loadDroppedFile (const juce::File& file)
{
    // A non-empty returned message takes precedence; otherwise the processor's status is shown.
    const auto message = processor.loadAudioFile (file);
    setStatusText (message.isNotEmpty() ? message : processor.getStatusMessage());
}

//==============================================================================
void Editor::sliceAgain()
{
    // Kits from before and after the reslice are compared so the status can say what the patterns
    // lost; if either is null, only "Sliced again." is shown.
    const auto before = processor.getKit();
    processor.resliceKit();
    const auto after = processor.getKit();
    setStatusText ("Sliced again."
                   + (before != nullptr && after != nullptr ? patternLossNote (patternLoss (*before, *after))
                                                            : juce::String()));
}

void Editor::generate()
{
    // An edit slot of -1 (before the first tick) acts on slot 0, and slotLetter shows -1 as A as
    // well, so the status matches.
    processor.generateSlot (juce::jmax (editSlot, 0), nextSeed());
    setStatusText (EditorTexts::generated ((int) processor.parameters.getRawParameterValue (ParamIDs::style)->load(),
                                           editSlot));
}

void Editor::vary()
{
    processor.varySlot (juce::jmax (editSlot, 0), nextSeed());
    setStatusText (EditorTexts::varied (editSlot));
}

void Editor::fill()
{
    processor.fillFromSlot (juce::jmax (editSlot, 0), nextSeed());
    setStatusText (EditorTexts::filled (editSlot));
}

void Editor::undo()
{
    // Status changes only when something was actually undone.
    if (processor.undo())
        setStatusText ("Undone.");
}

void Editor::redo()
{
    // Comparing the kits before and after lets the status name what came back.
    const auto before = processor.getKit();
    if (! processor.redo())
        return;
    const auto after = processor.getKit();
    setStatusText (before != nullptr && after != nullptr ? EditorTexts::redone (*before, *after)
                                                         : juce::String ("Redone."));
}

void Editor::showNewProcessorStatus()
{
    // Polled; the text is replaced only when the processor has posted a new message, so an old
    // message never overwrites the editor's own status text.
    if (const auto count = processor.statusMessageCount(); count != shownStatusCount)
    {
        shownStatusCount = count;
        setStatusText (processor.getStatusMessage());
    }
}

void Editor::stepButtonPressed (const std::function<void (Step&)>& change)
{
    // False when there is no kit, the slot is out of range or the step is a rest; no status is
    // shown then.
    if (! applyStepEdit (change, true))
        return;
    const auto kit = processor.getKit();
    // Clamped the same way applyStepEdit clamps, so the status describes the step that was edited.
    const auto& step = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, editSlot)]
                                    [(size_t) juce::jlimit (0, stepsPerPattern - 1, stepGrid.selectedStep)];
    setStatusText (EditorTexts::stepEdited (stepGrid.selectedStep, step));
}

void Editor::togglePlay()
{
    const auto patternOn = processor.parameters.getRawParameterValue (ParamIDs::pattern)->load() > 0.5f;
    // Playing with PATTERN on stops; any other case starts, and starting with PATTERN off also
    // switches PATTERN on.
    const auto start = ! (processor.playRequested.load() && patternOn);
    // PLAY plays the pattern, which needs PATTERN: the press switches it on rather than start a
    // clock nobody hears.
    if (start && ! patternOn)
    {
        processor.setParameterValue (ParamIDs::pattern, 1.0f);
        setStatusText ("PATTERN was off; PLAY switched it on.");
    }
    processor.playRequested.store (start);
    refreshPlayState();
}

//==============================================================================
bool Editor::applyStepEdit (const std::function<void (Step&)>& change, bool pushUndo)
{
    // Refused when editSlot is -1 before the first tick, or is past the last slot.
    const auto kit = processor.getKit();
    if (kit == nullptr || editSlot < 0 || editSlot >= numSlots)
        return false;
    const auto slot = (size_t) editSlot;
    const auto index = (size_t) juce::jlimit (0, stepsPerPattern - 1, stepGrid.selectedStep);
    // A rest (slice below zero) has nothing to edit; editing it could not make a playable step.
    if (kit->patterns[slot][index].slice < 0)
        return false;

    return processor.editKit (
        [&change, slot, index] (Kit& k)
        {
            // Judged again on the kit the edit is handed, which a restore may have replaced.
            auto& step = k.patterns[slot][index];
            if (step.slice < 0)
                return;
            change (step);
            // Whatever the change did, sanitizeStep runs on the step before it is kept.
            sanitizeStep (step);
        },
        pushUndo);
}
} // namespace cwl
