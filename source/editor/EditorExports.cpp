// SPDX-License-Identifier: GPL-3.0-or-later
// Exports by click (save dialog) and by drag (a file in the temporary folder handed to the host).
#include "editor/Editor.h"

#include "editor/DialogChoices.h"

#include "export/ExportFiles.h"
#include "export/ExportNames.h"
#include "export/PatternMidi.h"
#include "export/PatternRender.h"
#include "export/SliceRender.h"

namespace cwl
{
juce::String Editor::exportDialogTitle (int kind)
{
    switch (kind)
    {
        case exportPatternMidi: return "Save the pattern as MIDI";
        case exportSliceWav: return "Save the slice as WAV";
        default: return "Save the pattern as WAV";
    }
}

juce::String Editor::exportExtension (int kind) { return kind == exportPatternMidi ? ".mid" : ".wav"; }

juce::File Editor::withExportExtension (const juce::File& chosen, int kind)
{
    return dialogs::fileToWrite (chosen, exportExtension (kind));
}

juce::String Editor::defaultExportName (int kind) const
{
    const auto kit = processor.getKit();
    if (kit == nullptr)
        return "Kavo-Chopwell";

    const auto slot = juce::jmax (editSlot, 0);
    const auto base = exportBaseName (*kit, slot, processor.currentTempo());
    if (kind == exportSliceWav)
        return sliceExportFileName (base, slot, sliceIndexOf (kit->slices, selectedSlice) + 1);
    return base + exportExtension (kind);
}

juce::File Editor::exportFolder() const
{
    return dialogs::exportDialogFolder (
        lastExportFolder,
        dialogs::defaultExportFolder (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)));
}

juce::File Editor::proposedExportFile (int kind) const
{
    return exportFolder().getChildFile (defaultExportName (kind));
}

juce::File Editor::dragFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kavo Chopwell");
}

juce::File Editor::dragExport (int kind)
{
    // A host may read (or keep referring to) a dragged file long after the drop, so no drag ever
    // reuses a file; what is left from a day ago and more is no longer being read.
    removeStaleDragFiles (dragFolder(), juce::RelativeTime::days (1));
    const auto target = freshDragFile (dragFolder(), defaultExportName (kind));
    const auto written = exportToFile (target, kind);
    if (! written.existsAsFile())
        target.getParentDirectory().deleteFile(); // the drag's own folder, empty
    return written;
}

juce::File Editor::exportToFile (const juce::File& file, int kind)
{
    const auto kit = processor.getKit();
    if (kit == nullptr)
        return {};

    const auto slot = juce::jmax (editSlot, 0);
    auto written = false;
    if (kind == exportPatternMidi)
    {
        written = writeMidiFile (
            file, buildPatternMidi (*kit, slot, processor.makeEngineSettings(), processor.currentTempo()));
    }
    else if (kind == exportSliceWav)
    {
        if (kit->sample != nullptr)
            written = writeWavFile (file, renderSliceAudio (*kit, selectedSlice), kit->sample->sampleRate);
    }
    else
    {
        const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        written = writeWavFile (
            file, renderPatternAudio (*kit, slot, processor.makeEngineSettings(), processor.currentTempo(), rate,
                                      &processor.pitchRenders().cache()),
            rate);
    }

    setStatusText ((written ? "Saved " : "Could not write ") + file.getFileName());
    return written ? file : juce::File();
}

juce::File Editor::prepareSaveDialog (int kind)
{
    const auto proposed = proposedExportFile (kind);

    // A native dialog cannot open in a folder that does not exist (it falls back to another one),
    // so the export folder is made for it, and removed again unless the export is written there.
    releaseProvisionalFolders();
    provisionalFolders = dialogs::missingFolders (proposed.getParentDirectory());
    proposed.getParentDirectory().createDirectory();
    return proposed;
}

void Editor::saveExport (int kind)
{
    const auto proposed = prepareSaveDialog (kind);

    // No overwrite warning from the dialog: it would ask about the name as typed, before the
    // extension is added. exportChosenFile asks about the file that will really be written.
    fileChooser = std::make_unique<juce::FileChooser> (exportDialogTitle (kind), proposed,
                                                       "*" + exportExtension (kind), true);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<Editor> (this), kind] (const juce::FileChooser& c)
                              {
                                  if (safe != nullptr)
                                      safe->exportChosen (c, kind);
                              });
}

void Editor::exportChosen (const juce::FileChooser& chooser, int kind)
{
    exportChosenFile (chooser.getResult(), kind);
}

void Editor::exportChosenFile (const juce::File& chosen, int kind)
{
    const auto target = dialogs::fileToWrite (chosen, exportExtension (kind));
    if (target == juce::File())
    {
        releaseProvisionalFolders();
        return;
    }
    if (! target.exists())
    {
        writeChosenExport (target, kind);
        return;
    }

    auto answer = [safe = juce::Component::SafePointer<Editor> (this), target, kind] (bool replace)
    {
        if (safe == nullptr)
            return;
        if (replace)
            safe->writeChosenExport (target, kind);
        else
            safe->releaseProvisionalFolders();
    };
    if (askToReplace)
        askToReplace (target, std::move (answer));
    else
        showReplaceQuestion (target, std::move (answer));
}

void Editor::writeChosenExport (const juce::File& target, int kind)
{
    const auto written = exportToFile (target, kind);
    if (written.existsAsFile())
        lastExportFolder = written.getParentDirectory();
    releaseProvisionalFolders();
}

void Editor::releaseProvisionalFolders()
{
    // Innermost first; deleteFile removes a folder only while it is empty, so a folder that
    // received the export (or anything else meanwhile) stays.
    for (int i = provisionalFolders.size(); --i >= 0;)
        if (provisionalFolders[i].isDirectory())
            provisionalFolders[i].deleteFile();
    provisionalFolders.clear();
}

void Editor::showReplaceQuestion (const juce::File& existing, std::function<void (bool)> answer)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Replace the file?")
                       .withMessage ("\"" + existing.getFileName() + "\" already exists in \""
                                     + existing.getParentDirectory().getFileName() + "\". Replace it?")
                       .withButton ("Replace")
                       .withButton ("Cancel")
                       .withAssociatedComponent (this);
    // With two buttons the first answers 1 and the second 0.
    juce::AlertWindow::showAsync (options, [answer = std::move (answer)] (int result) { answer (result == 1); });
}
} // namespace cwl
