// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ParamSlider.h"

namespace cwl::ui
{
void configureKnobSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
    slider.setTextBoxIsEditable (true);
    // Tab reaches the knob and the arrows turn it; a mouse click leaves the focus (and its ring)
    // where it is, so the ring only ever marks where the keyboard is.
    slider.setWantsKeyboardFocus (true);
    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.setMouseDragSensitivity (220);
    slider.setScrollWheelEnabled (true);
    slider.setPopupMenuEnabled (false);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                                true);
}

ParamSlider::ParamSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : KnobSlider (RotaryHorizontalVerticalDrag, TextBoxBelow), parameter (state.getParameter (parameterID))
{
    jassert (parameter != nullptr);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, *this);

    setTextBoxIsEditable (true);
    setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                               juce::ModifierKeys::altModifier);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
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

    if (code == juce::KeyPress::returnKey)
    {
        showTextBox();
        return true;
    }

    // The drag notification is what the parameter attachment turns into a host change gesture.
    const auto changeWithinGesture = [this] (auto&& change)
    {
        const ScopedDragNotification gesture (*this);
        change();
        return true;
    };

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        return changeWithinGesture ([this] { setValue (getDoubleClickReturnValue(), juce::sendNotificationSync); });
    if (code == juce::KeyPress::pageUpKey)
        return changeWithinGesture ([this] { nudge (0.1); });
    if (code == juce::KeyPress::pageDownKey)
        return changeWithinGesture ([this] { nudge (-0.1); });
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        return changeWithinGesture ([this, step] { nudge (step); });
    if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        return changeWithinGesture ([this, step] { nudge (-step); });
    if (code == juce::KeyPress::homeKey)
        return changeWithinGesture ([this] { setValue (getMinimum(), juce::sendNotificationSync); });
    if (code == juce::KeyPress::endKey)
        return changeWithinGesture ([this] { setValue (getMaximum(), juce::sendNotificationSync); });

    return juce::Slider::keyPressed (key);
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
