// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

// What the window's file dialogs decide, apart from the dialogs themselves (which no test can
// click): where each opens, and which file a save will write.
namespace cwl::dialogs
{
// The file a save dialog's answer writes: the name as typed, with the export's extension. The
// question about replacing an existing file is asked about this file, not the name as typed.
juce::File fileToWrite (const juce::File& chosen, const juce::String& extension);

// documents / "Kavotone" / "Chopwell Exports".
juce::File defaultExportFolder (const juce::File& documents);

// Where the save dialog of an export opens: the folder the last export went to while it still
// exists, else the default export folder. Loading a sound never moves it.
juce::File exportDialogFolder (const juce::File& lastExportFolder, const juce::File& defaultFolder);

// Where LOAD FILE's dialog opens: the folder the last sound was loaded from, else the music
// folder, else the home folder, whichever exists first. A folder that does not exist would be
// taken for a file and its name typed into the dialog's name field. Exports never move it.
juce::File loadDialogFolder (const juce::File& lastLoadFolder, const juce::File& musicFolder,
                             const juce::File& homeFolder);

// The folders between `folder` and the nearest one that exists, outermost first: what creating
// `folder` would create.
juce::Array<juce::File> missingFolders (const juce::File& folder);
} // namespace cwl::dialogs
