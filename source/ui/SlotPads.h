// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "ui/ContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace cwl
{
class Processor;

// Eight pads A to H for the pattern slots. A click selects the slot through the slot parameter;
// while the pattern runs, LEDs show the playing slot and the one waiting to take over; a
// right-click (or Ctrl-click) copies or clears a slot. With the keyboard focus, the arrows select a
// slot and Shift+F10 opens its menu.
class SlotPads : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SlotPads (Processor& processor);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Called on every editor timer tick: follows the slot parameter (the host may change it) and the
    // slot that plays, repainting only the pads whose look changed.
    void tick();

    // Selects a slot (clamped to 0..7) as a click on its pad does.
    void selectSlot (int slot);
    // "Slot B, 5 steps, playing" (or "empty", "plays next").
    juce::String describeSelection() const;

    juce::Rectangle<float> padBounds (int pad) const;
    // The pad under the point, -1 when none.
    int padAt (juce::Point<float> position) const;

    // The right-click menu of a pad and what its result does.
    ui::ContextMenu createSlotMenu (int pad);

    // The kit shown; the editor hands in each new kit, a paint fetches one only while it is null.
    std::shared_ptr<Kit> kit;

    // Told what a menu command did ("Copied A to C."), or that it found nothing to change.
    std::function<void (const juce::String&)> onSlotsEdited;

private:
    int selectedSlot() const;
    void showMenuForSelectedSlot();

    // What a pad shows that the processor decides: selected, and which LED it lights.
    enum class Led : uint8_t { none, playing, waiting };
    struct PadLook
    {
        bool selected = false;
        Led led = Led::none;
        bool operator== (const PadLook& o) const { return selected == o.selected && led == o.led; }
        bool operator!= (const PadLook& o) const { return ! (*this == o); }
    };
    PadLook lookOf (int pad) const;
    juce::Rectangle<int> ledArea (int pad) const;

    Processor& processor;
    // As of the last tick; painting draws this, so every change of it comes with a repaint.
    std::array<PadLook, numSlots> shownLooks {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotPads)
};
} // namespace cwl
