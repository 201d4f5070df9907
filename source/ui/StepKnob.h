// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/KnobSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl
{
// A captioned knob for one field of the selected step. Not bound to a parameter: the owner sets
// its value and listens through slider.onValueChange / onDragStart.
class StepKnob : public juce::Component
{
public:
    StepKnob (const juce::String& caption, double minimum, double maximum, double interval, double defaultValue,
              juce::Colour tint, std::function<juce::String (double)> textFromValue);

    // Faint and disabled while there is no step to edit.
    void setDim (bool dim);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ui::KnobSlider slider;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepKnob)
};
} // namespace cwl
