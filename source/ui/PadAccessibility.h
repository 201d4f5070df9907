// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cwl::ui
{
// What a screen reader gets from a row of pads drawn by one component (the slice bank, the step
// grid, the slot pads): the component's title, a read-only value that describes the current pad,
// and the actions press and, when given, showMenu. The keyboard moves the current pad; the
// component reports each change with notifyValueChanged.
std::unique_ptr<juce::AccessibilityHandler> createPadAccessibility (juce::Component& component,
                                                                    std::function<juce::String()> value,
                                                                    std::function<void()> press,
                                                                    std::function<void()> showMenu = {});

// Tells a screen reader that the value of the component changed, when one is listening.
void notifyValueChanged (juce::Component& component);

// Sets up a pad component for the keyboard: Tab reaches it, a mouse click does not give it the
// focus (so its focus ring shows only for keyboard users), and title and description for screen
// readers.
void makePadsFocusable (juce::Component& component, const juce::String& title, const juce::String& description);
} // namespace cwl::ui
