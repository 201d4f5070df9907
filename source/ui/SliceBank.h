// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cwl
{
class Processor;

// Sixteen pads, one per slice in list order. A click selects the slice (the step grid's brush) and
// plays it; a pad lights up while its slice sounds.
class SliceBank : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SliceBank (Processor& processor);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliceBank)
};
} // namespace cwl
