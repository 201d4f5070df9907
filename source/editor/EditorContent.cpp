// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the window paints behind its widgets: panels, titles, captions, separators and texts.
#include "editor/Editor.h"

#include "editor/EditorTexts.h"
#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    using R = juce::Rectangle<float>;

    // Thin wrapper so the many captions below read in one line each.
    void caption (juce::Graphics& g, const char* text, R area, juce::Justification j, float height)
    {
        theme::drawCaption (g, text, area, j, height);
    }

    void fittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j,
                     int maxLines)
    {
        // 0.9 lets a line shrink to 90 % of its width before it wraps or is cut.
        g.drawFittedText (text, area, j, maxLines, 0.9f);
    }
} // namespace

Editor::Content::Content (Editor& owner) : editor (owner)
{
    // Painted fully opaque, so the editor behind it never needs painting.
    setOpaque (true);
}

void Editor::Content::paint (juce::Graphics& g)
{
    // Everything that never changes is drawn once per device scale into a picture at that scale
    // (so it stays sharp at 150 % or 200 %) and blitted into whatever part is repainted.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rebuilt when there is no picture yet, the device scale changed, or the width no longer
    // matches at that scale.
    if (backdrop.isNull() || backdropScale != scale || backdrop.getWidth() != juce::roundToInt ((float) getWidth() * scale))
    {
        backdropScale = scale;
        // RGB without alpha fits an opaque component; jmax keeps the image at least 1 x 1 when the
        // component has no size yet. At 1160 wide and scale 1.5 it is 1740 pixels wide.
        backdrop = juce::Image (juce::Image::RGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * scale)),
                                juce::jmax (1, juce::roundToInt ((float) getHeight() * scale)), false,
                                juce::SoftwareImageType());
        juce::Graphics b (backdrop);
        // The backdrop code draws in layout coordinates, and this transform maps them onto the
        // larger picture.
        b.addTransform (juce::AffineTransform::scale (scale));
        paintBackdrop (b);
    }
    // Shrinking by 1 / scale puts each picture pixel on one physical pixel.
    g.drawImageTransformed (backdrop, juce::AffineTransform::scale (1.0f / scale));
    // Texts that change are drawn on top each time, so changing them never needs a backdrop
    // rebuild.
    paintLiveTexts (g);
}

void Editor::Content::paintBackdrop (juce::Graphics& g) const
{
    // Filling everything keeps the promise of setOpaque.
    g.fillAll (theme::background);
    theme::drawHeader (g, Editor::windowWidth, editor.logo.get(), "Chopwell",
                       juce::String::fromUTF8 ("Slice  \xc2\xb7  chop  \xc2\xb7  vary  \xc2\xb7  free"));

    // Three full-width panels, top to bottom, in fixed layout coordinates.
    theme::drawPanel (g, R (10, 78, 1140, 232), 8.0f);
    theme::drawPanel (g, R (10, 320, 1140, 232), 8.0f);
    theme::drawPanel (g, R (10, 562, 1140, 218), 8.0f);

    caption (g, "Sound", R (430, 20, 52, 16), juce::Justification::centredRight, 10.0f);
    theme::drawSectionTitle (g, "Slicing", R (884, 88, 252, 18));

    theme::drawSectionTitle (g, "Variations", R (24, 330, 190, 18));
    caption (g, "Slices  (paint with one, or play C3 and up)", R (232, 330, 400, 14),
             juce::Justification::centredLeft, 9.5f);
    theme::drawSectionTitle (g, "Generate", R (890, 330, 246, 18));

    g.setColour (theme::textDim);
    g.setFont (theme::bodyFont (11.0f));
    fittedText (g, EditorTexts::hint, { 24, 500, 196, 46 }, juce::Justification::topLeft, 3);

    theme::drawSectionTitle (g, "Play", R (346, 570, 294, 18));
    theme::drawSectionTitle (g, "Delay", R (656, 570, 144, 18));
    theme::drawSectionTitle (g, "Reverb", R (816, 570, 144, 18));
    theme::drawSectionTitle (g, "Output", R (976, 570, 160, 18));

    // Column separators between Play, Delay, Reverb and Output: a dark line with a faint light
    // line beside it.
    for (const auto x : { 338, 648, 808, 968 })
    {
        g.setColour (theme::outline);
        g.fillRect (x, 574, 1, 194);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (x + 1, 574, 1, 194);
    }

    caption (g, "Export", R (976, 702, 160, 14), juce::Justification::centredLeft, 9.5f);
}

void Editor::Content::paintLiveTexts (juce::Graphics& g) const
{
    // Most repaints are a play head or an LED somewhere else: laying out a text costs more than
    // the clip test that skips it.
    const auto& texts = editor.shownTexts;
    // Each text is laid out only when its own area is part of the repaint.
    if (g.clipRegionIntersects (statusArea))
    {
        g.setColour (theme::textDim);
        g.setFont (theme::bodyFont (11.5f));
        fittedText (g, texts.status, statusArea, juce::Justification::topLeft, 4);
    }

    if (g.clipRegionIntersects (editingLineArea))
    {
        g.setColour (theme::pinkLight);
        g.setFont (theme::readoutFont (12.0f));
        g.drawText (texts.editingLine, editingLineArea, juce::Justification::centredLeft, false);
    }

    if (g.clipRegionIntersects (styleDescriptionArea))
    {
        g.setColour (theme::textDim);
        g.setFont (theme::bodyFont (11.0f));
        fittedText (g, texts.styleDescription, styleDescriptionArea, juce::Justification::centredLeft, 2);
    }

    if (g.clipRegionIntersects (stepTitleArea))
        theme::drawSectionTitle (g, texts.stepTitle, stepTitleArea.toFloat());
}
} // namespace cwl
