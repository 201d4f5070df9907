// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ParamSlider.h"

namespace cwl::ui
{
void configureKnobSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
    slider.setTextBoxIsEditable (true);
    slider.setMouseDragSensitivity (220);
    slider.setScrollWheelEnabled (true);
    slider.setPopupMenuEnabled (false);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                                true);
}

ParamSlider::ParamSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : juce::Slider (RotaryHorizontalVerticalDrag, TextBoxBelow), parameter (state.getParameter (parameterID))
{
    jassert (parameter != nullptr);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, *this);

    setTextBoxIsEditable (true);
    setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                               juce::ModifierKeys::altModifier);
    setWantsKeyboardFocus (true);
    setMouseDragSensitivity (220);
    setScrollWheelEnabled (true);
    setPopupMenuEnabled (false);
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setTitle (parameter->getName (64));
    setTooltip (parameter->getName (64) + juce::String::fromUTF8 ("  \xc2\xb7  drag, scroll or type a value  \xc2\xb7  double-click resets"));
}

bool ParamSlider::keyPressed (const juce::KeyPress& key)
{
    const auto step = key.getModifiers().isShiftDown() ? 0.001 : 0.01;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::returnKey)
        showTextBox();
    else if (code == juce::KeyPress::pageUpKey)
        nudge (0.1);
    else if (code == juce::KeyPress::pageDownKey)
        nudge (-0.1);
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        nudge (step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        nudge (-step);
    else if (code == juce::KeyPress::homeKey)
        setValue (getMinimum(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::endKey)
        setValue (getMaximum(), juce::sendNotificationSync);
    else
        return juce::Slider::keyPressed (key);

    return true;
}

void ParamSlider::nudge (double proportion)
{
    const auto current = getValue();
    const auto p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (current) + proportion);
    auto target = snapValue (proportionOfLengthToValue (p), notDragging);

    // On a coarse parameter (whole semitones, whole percent) a small nudge snaps back to where it
    // started, and the key would do nothing at all: move one whole step instead.
    const auto interval = getInterval();
    if (interval > 0.0)
    {
        const auto snapped = getMinimum() + interval * std::round ((target - getMinimum()) / interval);
        if (std::abs (snapped - current) < interval * 0.5)
            target = current + (proportion > 0.0 ? interval : -interval);
    }

    setValue (juce::jlimit (getMinimum(), getMaximum(), target), juce::sendNotificationSync);
}
} // namespace cwl::ui
