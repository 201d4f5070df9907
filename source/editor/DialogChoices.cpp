// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/DialogChoices.h"

namespace cwl::dialogs
{
juce::File fileToWrite (const juce::File& chosen, const juce::String& extension)
{
    // An empty answer stays empty rather than being turned into a bare extension.
    return chosen == juce::File() ? juce::File() : chosen.withFileExtension (extension);
}

juce::File defaultExportFolder (const juce::File& documents)
{
    return documents.getChildFile ("Kavotone").getChildFile ("Chopwell Exports");
}

juce::File exportDialogFolder (const juce::File& lastExportFolder, const juce::File& defaultFolder)
{
    return lastExportFolder.isDirectory() ? lastExportFolder : defaultFolder;
}

juce::File loadDialogFolder (const juce::File& lastLoadFolder, const juce::File& musicFolder,
                             const juce::File& homeFolder)
{
    // The first candidate that is an existing directory wins; a missing path, or one that names a
    // file, is passed over.
    for (const auto& folder : { lastLoadFolder, musicFolder })
        if (folder.isDirectory())
            return folder;
    return homeFolder;
}

juce::Array<juce::File> missingFolders (const juce::File& folder)
{
    juce::Array<juce::File> missing;
    // Walks up the parents until it finds one that exists; inserting at the front puts the
    // outermost folder first. With only /a existing, /a/b/c gives /a/b, then /a/b/c.
    for (auto f = folder; f != juce::File() && ! f.exists(); f = f.getParentDirectory())
    {
        missing.insert (0, f);
        // At the root a folder is its own parent, so the walk stops there even if the root does
        // not exist.
        if (f.getParentDirectory() == f)
            break;
    }
    return missing;
}
} // namespace cwl::dialogs
