// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace cwl::EditorSettings
{
// The user's own choices for new windows, kept in a small settings file in the application-data
// folder (on Linux ~/.config/Kavotone/Chopwell.settings), shared by every instance and format.

// The settings file in use.
juce::File file();
// Makes the settings live in another file (an empty file restores the user's own); tests keep
// away from the user's real settings with it.
void useFile (const juce::File& other);

// The window size for a new instance: a scale of the 1160 x 790 layout, 1 until one is chosen.
float defaultWindowScale();
void setDefaultWindowScale (float scale);
} // namespace cwl::EditorSettings
