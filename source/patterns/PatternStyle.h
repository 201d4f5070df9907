// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

namespace cwl
{
// Style values as stored in the cwl_style parameter. Any other value plays as Chopped.
enum PatternStyle : int
{
    styleChopped = 0,
    styleRhythmic = 1,
    styleStutter = 2,
    styleSparse = 3,
    styleGlitch = 4
};

inline constexpr int numPatternStyles = 5;

// Folds an out-of-range style onto Chopped.
int normaliseStyle (int style) noexcept;

// "Chopped", "Rhythmic", ... for the editor's selector and status line.
const juce::String& patternStyleName (int style);

// The one-line description the editor shows for a style.
const juce::String& patternStyleDescription (int style);
} // namespace cwl
