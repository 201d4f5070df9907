// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace cwl
{
class Processor;

// Sixteen pads, one per slice in list order. A click selects the slice (the step grid's brush) and
// plays it; a pad lights up while its slice sounds. With the keyboard focus, Left and Right select
// and play the slice before or after, Return plays the selected one again.
class SliceBank : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SliceBank (Processor& processor);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Selects the slice at list position index (clamped to the list) and plays it, as a click on
    // its pad does; nothing without slices.
    void selectSliceAt (int index);
    // Called on every editor timer tick: takes which slices sound now and repaints the pads whose
    // light changed (only those: an idle bank repaints nothing).
    void tick();

    // "Slice 3 of 9", or "No slices".
    juce::String describeSelection() const;

    juce::Rectangle<float> padBounds (int pad) const;
    // The pad whose pitch (the pad and the 4-pixel gap right of it) holds x; may be outside 0..15.
    int padAt (float x) const;

    int32_t selectedSlice = -1;
    std::function<void (int)> onSliceSelected;
    // The kit shown; the editor hands in each new kit, a paint fetches one only while it is null.
    std::shared_ptr<Kit> kit;

private:
    bool isSounding (int32_t id) const;

    Processor& processor;
    // What the pads show lit, as of the last tick; painting draws this, never the live state, so
    // a paint between two ticks cannot show a light that the next tick does not know about.
    std::array<bool, 16> shownSounding {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceBank)
};
} // namespace cwl
