// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/KnobSlider.h"

#include "ui/LookAndFeel.h"

namespace cwl::ui
{
// The base constructor builds the first value box before this class exists, so its tooltip is
// put back here once.
KnobSlider::KnobSlider() { restoreValueBoxTooltip(); }

KnobSlider::KnobSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    restoreValueBoxTooltip();
}

void KnobSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    restoreValueBoxTooltip();
}

void KnobSlider::focusGained (FocusChangeType cause)
{
    juce::Slider::focusGained (cause);
    repaint();
}

void KnobSlider::focusLost (FocusChangeType cause)
{
    juce::Slider::focusLost (cause);
    repaint();
}

juce::Label* KnobSlider::getValueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

void KnobSlider::restoreValueBoxTooltip()
{
    if (auto* box = getValueBox())
        box->setTooltip (theme::valueBoxTooltip);
}
} // namespace cwl::ui
