// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SlotPads.h"

#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    juce::String slotLetter (int slot) { return juce::String::charToString ((juce::juce_wchar) ('A' + slot)); }
} // namespace

SlotPads::SlotPads (Processor& p) : processor (p) {}

juce::Rectangle<float> SlotPads::padBounds (int pad) const
{
    const auto b = getLocalBounds().toFloat();
    const auto pw = (b.getWidth() - 24.0f) / 4.0f, ph = (b.getHeight() - 8.0f) / 2.0f;
    return { b.getX() + (float) (pad % 4) * (pw + 8.0f), b.getY() + (float) (pad / 4) * (ph + 8.0f), pw, ph };
}

int SlotPads::padAt (juce::Point<float> position) const
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto r = padBounds (i);
        if (r.getX() <= position.x && position.x < r.getRight() && r.getY() <= position.y && position.y < r.getBottom())
            return i;
    }
    return -1;
}

void SlotPads::paint (juce::Graphics& g)
{
    if (kit == nullptr)
        kit = processor.getKit();

    const auto selected = (int) processor.parameters.getRawParameterValue (ParamIDs::slot)->load();
    const auto playing = (int) processor.currentVariation.load();
    const auto running = processor.sequencerAudible.load();

    g.setFont (theme::displayFont (22.0f, true));
    for (int i = 0; i < numSlots; ++i)
    {
        const auto pad = padBounds (i);
        const auto isSelected = i == selected;
        if (isSelected)
            g.setGradientFill (juce::ColourGradient (theme::pinkLight, pad.getX(), pad.getY(), theme::pink.darker (0.3f),
                                                     pad.getX(), pad.getBottom(), false));
        else
            g.setGradientFill (juce::ColourGradient (theme::surface, pad.getX(), pad.getY(), theme::slotShade,
                                                     pad.getX(), pad.getBottom(), false));
        g.fillRoundedRectangle (pad, 6.0f);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (pad.reduced (0.5f), 6.0f, 1.0f);

        const auto hasSteps = kit != nullptr && patternHasSteps (kit->patterns[(size_t) i]);
        g.setColour (isSelected ? theme::selectedSlotText : (hasSteps ? theme::text : theme::textFaint));
        g.drawText (slotLetter (i), pad, juce::Justification::centred, false);

        if (running && (i == playing || (isSelected && i != playing)))
            theme::drawLed (g, { pad.getRight() - 9.0f, pad.getY() + 9.0f }, 4.0f,
                            i == playing ? theme::pink : theme::amber, true);
    }
}

void SlotPads::mouseDown (const juce::MouseEvent& e)
{
    const auto i = padAt (e.position);
    if (i < 0)
        return;

    if (e.mods.isRightButtonDown())
    {
        ui::showContextMenu (createSlotMenu (i), *this, e.getScreenPosition());
        return;
    }

    // One complete gesture, so the host records the slot change.
    processor.setParameterValue (ParamIDs::slot, (float) i);
    repaint();
}

ui::ContextMenu SlotPads::createSlotMenu (int pad)
{
    pad = juce::jlimit (0, numSlots - 1, pad);
    const auto letter = slotLetter (pad);

    ui::ContextMenu result;
    juce::PopupMenu copyTo;
    for (int j = 0; j < numSlots; ++j)
        if (j != pad)
            copyTo.addItem (10 + j, slotLetter (j));
    result.menu.addSubMenu ("Copy " + letter + " to", copyTo);
    result.menu.addItem (1, "Clear " + letter);

    result.handleResult = [safe = juce::Component::SafePointer<SlotPads> (this), pad] (int chosen)
    {
        if (safe == nullptr || chosen == 0)
            return;
        const bool clear = chosen == 1;
        const auto target = chosen - 10;
        if (! clear && (target < 0 || target >= numSlots))
            return;
        const bool changed = safe->processor.editKit (
            [pad, clear, target] (Kit& k)
            {
                if (clear)
                    k.patterns[(size_t) pad].fill (defaultStep);
                else
                    k.patterns[(size_t) target] = k.patterns[(size_t) pad];
            },
            true);
        if (safe->onSlotsEdited)
        {
            const auto from = slotLetter (pad), to = slotLetter (juce::jlimit (0, numSlots - 1, target));
            safe->onSlotsEdited (clear ? (changed ? "Cleared " + from + "." : from + " is empty already.")
                                       : (changed ? "Copied " + from + " to " + to + "."
                                                  : to + " holds the same steps as " + from + " already."));
        }
    };
    return result;
}
} // namespace cwl
