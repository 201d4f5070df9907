// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SliceBank.h"

#include "plugin/Processor.h"
#include "ui/EmptyPad.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    constexpr int numPads = 16;
    constexpr float padGap = 4.0f;
} // namespace

SliceBank::SliceBank (Processor& p) : processor (p) {}

juce::Rectangle<float> SliceBank::padBounds (int pad) const
{
    const auto b = getLocalBounds().toFloat();
    const auto pw = (b.getWidth() - 60.0f) / 16.0f;
    return { b.getX() + (float) pad * (pw + padGap), b.getY() + 2.0f, pw, b.getHeight() - 4.0f };
}

int SliceBank::padAt (float x) const
{
    // The pad pitch, so the gap right of a pad belongs to that pad.
    return (int) (x / (((float) getWidth() - 60.0f) / 16.0f + padGap));
}

bool SliceBank::isSounding (int32_t id) const
{
    for (size_t k = 0; k < processor.playheadSlice.size(); ++k)
        if (processor.playheadSlice[k].load() == id && processor.playheadLevel[k].load() > 0.05f)
            return true;
    return false;
}

void SliceBank::paint (juce::Graphics& g)
{
    if (kit == nullptr)
        kit = processor.getKit();

    g.setFont (theme::readoutFont (12.0f));
    for (int i = 0; i < numPads; ++i)
    {
        const auto pad = padBounds (i);
        if (kit == nullptr || i >= (int) kit->slices.size())
        {
            drawEmptyPad (g, pad);
            continue;
        }

        const auto id = kit->slices[(size_t) i].id;
        const auto sounding = isSounding (id);
        const auto colour = theme::sliceColour (i);
        g.setGradientFill (juce::ColourGradient (colour.brighter (sounding ? 0.5f : 0.15f), pad.getX(), pad.getY(),
                                                 colour.darker (0.35f), pad.getX(), pad.getBottom(), false));
        g.fillRoundedRectangle (pad, 4.0f);
        if (sounding)
        {
            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillRoundedRectangle (pad, 4.0f);
        }

        const auto edge = pad.reduced (0.5f);
        if (id == selectedSlice)
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle (edge, 4.0f, 2.0f);
        }
        else
        {
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.drawRoundedRectangle (edge, 4.0f, 1.0f);
        }

        g.setColour (theme::padText);
        g.drawText (juce::String (i + 1), pad, juce::Justification::centred, false);
    }
}

void SliceBank::mouseDown (const juce::MouseEvent& e)
{
    kit = processor.getKit();
    if (kit == nullptr)
        return;

    const auto i = padAt ((float) e.x);
    if (i < 0 || i >= (int) kit->slices.size())
        return;

    const auto id = kit->slices[(size_t) i].id;
    selectedSlice = id;
    processor.auditionRequest.exchange (id);
    if (onSliceSelected)
        onSliceSelected (id);
    repaint();
}
} // namespace cwl
