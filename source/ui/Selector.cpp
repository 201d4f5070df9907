// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Selector.h"

namespace cwl::ui
{
// Each choice becomes one button, and the button's position is its choice index.
Selector::Selector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                    juce::StringArray choices)
    : parameter (state.getParameter (parameterID))
{
    jassert (parameter != nullptr);
    // The attachment calls parameterChanged whenever the parameter moves, from the host, undo or a
    // click. Passing the state's undo manager lets clicks be undone.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float v) { parameterChanged (v); }, state.undoManager);

    for (int i = 0; i < choices.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton> (choices[i]);
        // A click must not light the button by itself: the lit state only follows the parameter,
        // through parameterChanged.
        button->setClickingTogglesState (false);
        button->setWantsKeyboardFocus (true);
        // Only the keyboard moves the focus here: a ring left behind by a click would read as a
        // second selection.
        button->setMouseClickGrabsKeyboardFocus (false);
        button->setTitle (parameter->getName (64) + ": " + choices[i]);
        // The choice index is sent as the parameter's value, with begin, set and end in one step.
        // The host sees each click as a single gesture.
        button->onClick = [this, i] { attachment->setValueAsCompleteGesture ((float) i); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }

    // This runs after the loop so that the buttons exist when parameterChanged lights the current
    // choice. Before the loop the vector is still empty.
    attachment->sendInitialUpdate();
}

void Selector::parameterChanged (float value)
{
    // Rounding turns the float into an index, e.g. 2.0f gives 2. A value outside the button range
    // lights no button.
    selected = juce::roundToInt (value);
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState ((int) i == selected, juce::dontSendNotification);
    if (onChange)
        onChange (selected);
}

void Selector::resized()
{
    // jmax keeps the division below from dividing by zero when there are no choices.
    const auto n = juce::jmax ((int) buttons.size(), 1);
    auto area = getLocalBounds();

    if (horizontal)
    {
        // Integer division leaves the remainder unused at the far end: a width of 100 with 3
        // buttons gives three 33-pixel cells and 1 spare pixel. The 1-pixel inset on each side
        // leaves a 2-pixel gap between neighbours.
        const auto cellW = area.getWidth() / n;
        for (auto& button : buttons)
        {
            const auto cell = area.removeFromLeft (juce::jmin (area.getWidth(), cellW));
            button->setBounds (cell.getX() + 1, cell.getY(), juce::jmax (cell.getWidth() - 2, 0), cell.getHeight());
        }
    }
    else
    {
        const auto cellH = area.getHeight() / n;
        for (auto& button : buttons)
        {
            const auto cell = area.removeFromTop (juce::jmin (area.getHeight(), cellH));
            button->setBounds (cell.getX(), cell.getY() + 1, cell.getWidth(), juce::jmax (cell.getHeight() - 2, 0));
        }
    }
}
} // namespace cwl::ui
