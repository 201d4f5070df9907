// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Stepper.h"

namespace cwl
{
Stepper::Stepper (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::StringArray items)
    : parameter (state.getParameter (parameterID)), itemTexts (std::move (items))
{
    // The assertion stops only debug builds; step and parameterChanged also cope with an empty
    // list.
    jassert (parameter != nullptr && ! itemTexts.isEmpty());
    // The attachment sends each parameter change to parameterChanged, and with the state's undo
    // manager each pick becomes one undoable change.
    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float v) { parameterChanged (v); }, state.undoManager);

    display.setTooltip (parameter->getName (64) + ": click for the list, or use the arrows");
    previous.onClick = [this] { step (-1); };
    next.onClick = [this] { step (1); };
    display.onClick = [this] { showMenu(); };

    // Tab reaches the three buttons; a click does not leave a focus ring on one.
    for (auto* b : { &previous, &display, &next })
    {
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
    previous.setTitle (parameter->getName (64) + ": previous");
    next.setTitle (parameter->getName (64) + ": next");
    display.setTitle (parameter->getName (64));

    // This sets current and the display text from the parameter's present value, so the stepper
    // shows the right item before any change arrives.
    attachment->sendInitialUpdate();
}

void Stepper::step (int delta)
{
    const auto n = itemTexts.size();
    if (n == 0)
        return;
    // The double modulo wraps both ways: with 4 items, current 0 and delta -1 give (-1 % 4) = -1,
    // then (-1 + 4) % 4 = 3, the last item. The index itself is written as the parameter's value.
    attachment->setValueAsCompleteGesture ((float) ((((current + delta) % n) + n) % n));
}

juce::PopupMenu Stepper::createMenu() const
{
    juce::PopupMenu menu;
    for (int i = 0; i < itemTexts.size(); ++i)
        menu.addItem (i + 1, itemTexts[i], true, i == current);
    return menu;
}

void Stepper::showMenu()
{
    // A JUCE 7 menu never looks at the component it belongs to for its look.
    auto menu = createMenu();
    // The menu takes its look from the stepper's current look and feel.
    menu.setLookAndFeel (&getLookAndFeel());
    // The callback runs after the menu closes, so it holds a safe pointer instead of this.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&display),
                        [safe = juce::Component::SafePointer<Stepper> (this)] (int result)
                        { menuFinished (safe, result); });
}

void Stepper::menuFinished (juce::Component::SafePointer<Stepper> stepper, int result)
{
    // A dismissed menu (0), a missing stepper or an id beyond the list changes nothing.
    if (stepper == nullptr || result <= 0 || result > stepper->itemTexts.size())
        return;
    // Ids are index + 1, so the pick is turned back into an index before it is written.
    stepper->attachment->setValueAsCompleteGesture ((float) (result - 1));
}

void Stepper::parameterChanged (float value)
{
    // The value is rounded and clamped to a valid index: 2.6 becomes 3, and with 3 items anything
    // above 2 becomes 2. With an empty list, jmax keeps the upper bound at 0.
    current = juce::jlimit (0, juce::jmax (itemTexts.size() - 1, 0), juce::roundToInt (value));
    display.setButtonText (itemTexts[current]);
}

void Stepper::resized()
{
    auto area = getLocalBounds();
    // Each arrow is 26 px wide, or narrower when the stepper is; the display gets what is left,
    // inset by 3 px on each side.
    previous.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 26)));
    next.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 26)));
    display.setBounds (area.getX() + 3, area.getY(), juce::jmax (area.getWidth() - 6, 0), area.getHeight());
}
} // namespace cwl
