// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/EmptyPad.h"

#include "ui/Palette.h"

namespace cwl
{
void drawEmptyPad (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (theme::well);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // The one-pixel line as the rectangle it would cover: much cheaper than stroking it.
    g.fillRect (juce::Rectangle<float> (r.getX() + 3.0f, r.getBottom(), juce::jmax (r.getWidth() - 6.0f, 0.0f), 1.0f));
}
} // namespace cwl
