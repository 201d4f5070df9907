// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::theme
{
// The five embedded faces. A face loaded from memory cannot be found again by name, so fonts are
// always built from these pointers.
struct Typefaces
{
    juce::Typeface::Ptr interRegular;
    juce::Typeface::Ptr interMedium;
    juce::Typeface::Ptr interSemiBold;
    juce::Typeface::Ptr groteskMedium;
    juce::Typeface::Ptr groteskBold;
};

// Created on the first call from whichever thread asks first; the same set afterwards.
const Typefaces& typefaces();

// A font of that face at that JUCE height (not a point size).
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);

juce::Font bodyFont (float height, bool medium = false);
juce::Font strongFont (float height);
juce::Font displayFont (float height, bool bold = false);
juce::Font capsFont (float height);
juce::Font readoutFont (float height);
} // namespace cwl::theme
