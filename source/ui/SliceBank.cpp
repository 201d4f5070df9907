// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SliceBank.h"

#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/EmptyPad.h"
#include "ui/PadAccessibility.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    // Sixteen pads are always drawn. Positions beyond the kit's slice count are drawn as empty
    // pads.
    constexpr int numPads = 16;
    constexpr float padGap = 4.0f;
} // namespace

SliceBank::SliceBank (Processor& p) : processor (p)
{
    ui::makePadsFocusable (*this, "Slices",
                           "Choose the slice the steps are painted with. Left and Right select and play a slice, "
                           "Return plays it again.");
}

juce::Rectangle<float> SliceBank::padBounds (int pad) const
{
    const auto b = getLocalBounds().toFloat();
    // The 60 pixels are the 15 gaps of 4 between the 16 pads. With a width of 700, pw = 40, and
    // pad 15 starts at 15 × 44 = 660 and ends at 700.
    const auto pw = (b.getWidth() - 60.0f) / 16.0f;
    return { b.getX() + (float) pad * (pw + padGap), b.getY() + 2.0f, pw, b.getHeight() - 4.0f };
}

// Dividing by the pitch (pad width plus gap) gives the index. With a width of 700, x = 50 gives 50
// / 44 = 1. Results past the kit's slices are rejected by the caller.
int SliceBank::padAt (float x) const
{
    // The pad pitch, so the gap right of a pad belongs to that pad.
    return (int) (x / (((float) getWidth() - 60.0f) / 16.0f + padGap));
}

// A slice counts as sounding when any playhead entry reports its id with a level above 0.05. The
// atomics are read fresh on each call.
bool SliceBank::isSounding (int32_t id) const
{
    for (size_t k = 0; k < processor.playheadSlice.size(); ++k)
        if (processor.playheadSlice[k].load() == id && processor.playheadLevel[k].load() > 0.05f)
            return true;
    return false;
}

void SliceBank::paint (juce::Graphics& g)
{
    // The kit is fetched lazily here and in tick. Mouse, key and selection handlers refresh it
    // every time.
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
        // paint uses the state tick last recorded, so what is drawn matches the repaint that tick
        // asked for.
        const auto sounding = shownSounding[(size_t) i];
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

        // The ring marks the selected pad only while this component itself holds keyboard focus.
        // Children do not count, because of the false argument.
        if (id == selectedSlice && hasKeyboardFocus (false))
            theme::drawFocusRing (g, pad.expanded (2.0f), 5.0f);
    }
}

// Each call recomputes which pads are sounding and repaints only those whose state changed since
// the last call.
void SliceBank::tick()
{
    if (kit == nullptr)
        kit = processor.getKit();
    for (int i = 0; i < numPads; ++i)
    {
        const auto sounding = kit != nullptr && i < (int) kit->slices.size() && isSounding (kit->slices[(size_t) i].id);
        if (sounding != shownSounding[(size_t) i])
        {
            shownSounding[(size_t) i] = sounding;
            repaint (padBounds (i).getSmallestIntegerContainer());
        }
    }
}

void SliceBank::mouseDown (const juce::MouseEvent& e)
{
    // The kit is re-read so that a click on a freshly loaded kit maps onto its current slices.
    kit = processor.getKit();
    if (kit == nullptr)
        return;

    const auto i = padAt ((float) e.x);
    if (i < 0 || i >= (int) kit->slices.size())
        return;

    selectSliceAt (i);
}

void SliceBank::selectSliceAt (int index)
{
    kit = processor.getKit();
    if (kit == nullptr || kit->slices.empty())
        return;

    // Clamping makes presses past the ends replay the end slice. Left on the first slice asks for
    // -1 and gets 0; Right on the last asks for the slice count and gets the last one.
    const auto id = kit->slices[(size_t) juce::jlimit (0, (int) kit->slices.size() - 1, index)].id;
    selectedSlice = id;
    // Writing the id asks the processor to audition the slice; the previous request returned by
    // exchange is discarded.
    processor.auditionRequest.exchange (id);
    if (onSliceSelected)
        onSliceSelected (id);
    // Sends valueChanged so a screen reader reads the new describeSelection text.
    ui::notifyValueChanged (*this);
    repaint();
}

juce::String SliceBank::describeSelection() const
{
    const auto shown = kit != nullptr ? kit : processor.getKit();
    if (shown == nullptr || shown->slices.empty())
        return "No slices";
    // A negative position means the selected id is not among the kit's slices, for instance before
    // any selection.
    const auto position = sliceIndexOf (shown->slices, selectedSlice);
    const auto count = juce::String ((int) shown->slices.size());
    return position < 0 ? "No slice selected, " + count + " slices"
                        : "Slice " + juce::String (position + 1) + " of " + count;
}

bool SliceBank::keyPressed (const juce::KeyPress& key)
{
    // Keys with modifiers are returned unhandled so shortcuts can reach other components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;
    kit = processor.getKit();
    if (kit == nullptr)
        return false;
    const auto position = sliceIndexOf (kit->slices, selectedSlice);
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        selectSliceAt (position < 0 ? 0 : position + (code == juce::KeyPress::leftKey ? -1 : 1));
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        selectSliceAt (code == juce::KeyPress::homeKey ? 0 : (int) kit->slices.size() - 1);
    else if (code == juce::KeyPress::returnKey)
        selectSliceAt (juce::jmax (position, 0));
    else
        return false;
    return true;
}

// Both repaint so the focus ring on the selected pad appears or disappears.
void SliceBank::focusGained (FocusChangeType) { repaint(); }
void SliceBank::focusLost (FocusChangeType) { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> SliceBank::createAccessibilityHandler()
{
    // The press action replays the selected slice, or the first slice when none is selected. It
    // reads the kit fresh from the processor.
    return ui::createPadAccessibility (
        *this, [this] { return describeSelection(); },
        [this]
        {
            const auto current = processor.getKit();
            if (current != nullptr)
                selectSliceAt (juce::jmax (sliceIndexOf (current->slices, selectedSlice), 0));
        });
}
} // namespace cwl
