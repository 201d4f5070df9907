// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::theme
{
// Shared painting helpers; every custom widget and the editor draw with these so the window keeps
// one look.

// A raised panel; corners below 10 are rounded up to 10.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
// A recessed area, darker at the bottom.
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
// Small upper-case caption text.
void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                  juce::Justification justification, float height);
// A rotary knob: track, value arc (from the start, or from the top when bipolar) and, when there is
// room for it, a body with a pointer. position runs 0..1 from startAngle to endAngle.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float position, float startAngle,
               float endAngle, juce::Colour tint, bool hover, bool dim, bool bipolar);
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on);
// An upper-case title sitting in a gap of a horizontal rule.
void drawSectionTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);
// A faint highlight over the top 40 % of a rounded area.
void drawSheen (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
// The keyboard-focus outline.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
// The editor's 56-pixel header strip with logo (may be null), title and subtitle.
void drawHeader (juce::Graphics& g, int width, const juce::Drawable* logo, const juce::String& title,
                 const juce::String& subtitle);

// Height of the header strip drawn by drawHeader.
inline constexpr int headerHeight = 56;
} // namespace cwl::theme
