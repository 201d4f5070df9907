// SPDX-License-Identifier: GPL-3.0-or-later
// Exports by click (save dialog) and by drag (a file in the temporary folder handed to the host).
#include "editor/Editor.h"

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
    return chosen.withFileExtension (exportExtension (kind));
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
    if (lastFolder.isDirectory())
        return lastFolder;
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Kavotone")
        .getChildFile ("Chopwell Exports");
}

juce::File Editor::proposedExportFile (int kind) const
{
    return exportFolder().getChildFile (defaultExportName (kind));
}

juce::File Editor::dragExportFile (int kind) const
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Kavo Chopwell")
        .getChildFile (defaultExportName (kind));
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

void Editor::saveExport (int kind)
{
    const auto proposed = proposedExportFile (kind);
    proposed.getParentDirectory().createDirectory();

    fileChooser = std::make_unique<juce::FileChooser> (exportDialogTitle (kind), proposed,
                                                       "*" + exportExtension (kind), true);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safe = juce::Component::SafePointer<Editor> (this), kind] (const juce::FileChooser& c)
                              {
                                  if (safe != nullptr)
                                      safe->exportChosen (c, kind);
                              });
}

void Editor::exportChosen (const juce::FileChooser& chooser, int kind)
{
    const auto chosen = chooser.getResult();
    if (chosen == juce::File())
        return;
    const auto written = exportToFile (withExportExtension (chosen, kind), kind);
    if (written.existsAsFile())
        lastFolder = written.getParentDirectory();
}
} // namespace cwl
