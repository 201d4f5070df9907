// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::ui
{
// A slider whose value box keeps its own tooltip. JUCE rebuilds the box whenever the look-and-feel
// or a colour changes and then gives it the slider's tooltip, which would hide the hint that the
// box can be typed into.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();
    KnobSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);

    void lookAndFeelChanged() override;
    // The focus ring is drawn by the look-and-feel; a slider does not repaint for it by itself,
    // which would leave a cached picture of the knob without it.
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    // The value box JUCE made for this slider, or null when it has none.
    juce::Label* getValueBox() const;

private:
    void restoreValueBoxTooltip();
};
} // namespace cwl::ui
