// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SlotPads.h"

#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/PadAccessibility.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    juce::String slotLetter (int slot) { return juce::String::charToString ((juce::juce_wchar) ('A' + slot)); }
} // namespace

// The closing tick() copies the processor's current state into shownLooks, so the first paint
// shows the real selection and LEDs rather than all-default looks.
SlotPads::SlotPads (Processor& p) : processor (p)
{
    ui::makePadsFocusable (*this, "Variation slots",
                           "Slots A to H. The arrows select a slot, Shift+F10 opens its menu to copy or clear it.");
    tick();
}

// The slot parameter and currentVariation are read as floats and truncated to ints. For example,
// with the parameter at 2, variation 5 and the sequencer audible, pad 5 gets the pink LED, pad 2
// is selected with amber, and the rest get none; when both are the same pad, playing wins. While
// stopped, no pad has an LED, but the selection still shows.
SlotPads::PadLook SlotPads::lookOf (int pad) const
{
    const auto selected = pad == (int) processor.parameters.getRawParameterValue (ParamIDs::slot)->load();
    const auto playing = pad == (int) processor.currentVariation.load();
    // While the pattern runs the playing slot shows pink and the selected one, waiting to take
    // over at the next pattern start, amber.
    auto led = Led::none;
    if (processor.sequencerAudible.load())
        led = playing ? Led::playing : (selected ? Led::waiting : Led::none);
    return { selected, led };
}

juce::Rectangle<int> SlotPads::ledArea (int pad) const
{
    // The box is 18 by 18 pixels around the same centre that paint passes to drawLed. It is
    // rounded outward to whole pixels so a repaint covers all of the glow.
    const auto r = padBounds (pad);
    // The LED's glow reaches 7.2 pixels from its centre.
    return juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ r.getRight() - 9.0f, r.getY() + 9.0f }).getSmallestIntegerContainer();
}

// Each changed look is stored into shownLooks right after its repaint is requested, so the next
// paint draws it and an unchanged pad costs nothing.
void SlotPads::tick()
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto look = lookOf (i);
        auto& was = shownLooks[(size_t) i];
        if (look == was)
            continue;
        // A selection repaints the whole pad and its focus ring, an LED only itself.
        repaint (look.selected != was.selected ? padBounds (i).expanded (3.0f).getSmallestIntegerContainer() : ledArea (i));
        was = look;
    }
}

int SlotPads::selectedSlot() const
{
    // The clamp keeps the result a valid index into kit->patterns, whatever value the parameter
    // holds.
    return juce::jlimit (0, numSlots - 1, (int) processor.parameters.getRawParameterValue (ParamIDs::slot)->load());
}

juce::Rectangle<float> SlotPads::padBounds (int pad) const
{
    // The pads form four columns and two rows with 8-pixel gaps: three gaps (24) across and one
    // (8) down. For example, at 424 by 108 each pad is 100 by 50, and pad 5 (column 1, row 1)
    // starts at (108, 58).
    const auto b = getLocalBounds().toFloat();
    const auto pw = (b.getWidth() - 24.0f) / 4.0f, ph = (b.getHeight() - 8.0f) / 2.0f;
    return { b.getX() + (float) (pad % 4) * (pw + 8.0f), b.getY() + (float) (pad / 4) * (ph + 8.0f), pw, ph };
}

int SlotPads::padAt (juce::Point<float> position) const
{
    for (int i = 0; i < numSlots; ++i)
    {
        const auto r = padBounds (i);
        // The test is half-open, so a point on a shared edge belongs to one pad only. A point in a
        // gap returns -1.
        if (r.getX() <= position.x && position.x < r.getRight() && r.getY() <= position.y && position.y < r.getBottom())
            return i;
    }
    return -1;
}

void SlotPads::paint (juce::Graphics& g)
{
    // The kit is fetched lazily and kept, so later paints reuse it until the editor hands in
    // another.
    if (kit == nullptr)
        kit = processor.getKit();

    g.setFont (theme::displayFont (22.0f, true));
    for (int i = 0; i < numSlots; ++i)
    {
        const auto pad = padBounds (i);
        // The 3-pixel margin covers the focus ring drawn at 2 pixels outside the pad, so a repaint
        // of the ring alone still redraws its pad.
        if (! g.clipRegionIntersects (pad.expanded (3.0f).getSmallestIntegerContainer()))
            continue;
        // The look comes from shownLooks, not lookOf, so what is drawn always matches what tick
        // last compared against.
        const auto look = shownLooks[(size_t) i];
        const auto isSelected = look.selected;
        if (isSelected)
            g.setGradientFill (juce::ColourGradient (theme::pinkLight, pad.getX(), pad.getY(), theme::pink.darker (0.3f),
                                                     pad.getX(), pad.getBottom(), false));
        else
            g.setGradientFill (juce::ColourGradient (theme::surface, pad.getX(), pad.getY(), theme::slotShade,
                                                     pad.getX(), pad.getBottom(), false));
        g.fillRoundedRectangle (pad, 6.0f);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawRoundedRectangle (pad.reduced (0.5f), 6.0f, 1.0f);

        // When no kit is available, hasSteps is false and every unselected letter is drawn faint.
        const auto hasSteps = kit != nullptr && patternHasSteps (kit->patterns[(size_t) i]);
        g.setColour (isSelected ? theme::selectedSlotText : (hasSteps ? theme::text : theme::textFaint));
        g.drawText (slotLetter (i), pad, juce::Justification::centred, false);

        if (look.led != Led::none)
            theme::drawLed (g, { pad.getRight() - 9.0f, pad.getY() + 9.0f }, 4.0f,
                            look.led == Led::playing ? theme::pink : theme::amber, true);

        if (isSelected && hasKeyboardFocus (false))
            theme::drawFocusRing (g, pad.expanded (2.0f), 7.0f);
    }
}

void SlotPads::mouseDown (const juce::MouseEvent& e)
{
    const auto i = padAt (e.position);
    if (i < 0)
        return;

    // A context click opens the menu of the pad under the mouse without changing the selected
    // slot.
    if (ui::isContextMenuClick (e.mods))
    {
        ui::showContextMenu (createSlotMenu (i), *this, e.getScreenPosition());
        return;
    }

    selectSlot (i);
}

void SlotPads::selectSlot (int slot)
{
    // One complete gesture, so the host records the slot change.
    processor.setParameterValue (ParamIDs::slot, (float) juce::jlimit (0, numSlots - 1, slot));
    // notifyValueChanged lets a screen reader hear the new description, and tick repaints the pads
    // now instead of waiting for the next timer tick.
    ui::notifyValueChanged (*this);
    tick();
}

juce::String SlotPads::describeSelection() const
{
    const auto slot = selectedSlot();
    auto text = "Slot " + slotLetter (slot);
    // A const method cannot store a kit, so when none has been handed in yet it reads a fetched
    // one without keeping it.
    const auto shown = kit != nullptr ? kit : processor.getKit();
    auto steps = 0;
    if (shown != nullptr)
        for (const auto& step : shown->patterns[(size_t) slot])
            steps += step.slice >= 0 && sliceIndexOf (shown->slices, step.slice) >= 0 ? 1 : 0;
    text << ", " << (steps == 0 ? juce::String ("empty") : juce::String (steps) + (steps == 1 ? " step" : " steps"));
    // The playing or plays-next part is added only while the sequencer is audible.
    if (processor.sequencerAudible.load())
        text << (processor.currentVariation.load() == slot ? ", playing" : ", plays next");
    return text;
}

void SlotPads::showMenuForSelectedSlot()
{
    const auto pad = padBounds (selectedSlot());
    ui::showContextMenu (createSlotMenu (selectedSlot()), *this,
                         localPointToGlobal (juce::Point<float> (pad.getCentreX(), pad.getBottom())).roundToInt());
}

bool SlotPads::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    // Only Shift alone opens the menu; Shift with any other modifier falls through to the modifier
    // check and is refused.
    if (code == juce::KeyPress::F10Key && mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        showMenuForSelectedSlot();
        return true;
    }
    if (mods.isAnyModifierKeyDown())
        return false;

    const auto slot = selectedSlot();
    // The arrows do not wrap. Left on slot 0 asks for -1 and Right on slot 7 asks for 8, and
    // selectSlot clamps both back to the same slot.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        selectSlot (slot + (code == juce::KeyPress::leftKey ? -1 : 1));
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
        selectSlot ((slot + 4) % 8); // two rows: up and down switch between them
    else
        return false;
    return true;
}

// The focus ring is drawn only while the component has keyboard focus, so each change of focus
// needs a repaint.
void SlotPads::focusGained (FocusChangeType) { repaint(); }
void SlotPads::focusLost (FocusChangeType) { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> SlotPads::createAccessibilityHandler()
{
    return ui::createPadAccessibility (
        *this, [this] { return describeSelection(); }, [this] { selectSlot (selectedSlot()); },
        [this] { showMenuForSelectedSlot(); });
}

ui::ContextMenu SlotPads::createSlotMenu (int pad)
{
    // Menu ids are 1 for clear and 10 + j for copying to slot j; a dismissed menu gives 0.
    pad = juce::jlimit (0, numSlots - 1, pad);
    const auto letter = slotLetter (pad);

    ui::ContextMenu result;
    juce::PopupMenu copyTo;
    for (int j = 0; j < numSlots; ++j)
        if (j != pad)
            copyTo.addItem (10 + j, slotLetter (j));
    result.menu.addSubMenu ("Copy " + letter + " to", copyTo);
    result.menu.addItem (1, "Clear " + letter);

    // The SafePointer lets a result that arrives after the component is deleted do nothing. The
    // pad is captured by value, so the menu still acts on the pad it was opened for.
    result.handleResult = [safe = juce::Component::SafePointer<SlotPads> (this), pad] (int chosen)
    {
        if (safe == nullptr || chosen == 0)
            return;
        const bool clear = chosen == 1;
        const auto target = chosen - 10;
        // An id outside 10 to 17 that is not 1 changes nothing.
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
            // On a clear, target is -9; the clamp only keeps slotLetter in range, and that letter
            // is never shown.
            const auto from = slotLetter (pad), to = slotLetter (juce::jlimit (0, numSlots - 1, target));
            // The messages use editKit's result, treating false as an edit that found nothing to
            // change.
            safe->onSlotsEdited (clear ? (changed ? "Cleared " + from + "." : from + " is empty already.")
                                       : (changed ? "Copied " + from + " to " + to + "."
                                                  : to + " holds the same steps as " + from + " already."));
        }
    };
    return result;
}
} // namespace cwl
