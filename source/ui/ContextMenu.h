// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cwl::ui
{
// A popup menu together with what its result does. The two are built apart from showing the menu,
// so a test can read the items and feed a result without opening a window. The handler holds a
// safe pointer to its component and does nothing once the component is gone.
struct ContextMenu
{
    juce::PopupMenu menu;
    std::function<void (int)> handleResult;
};

// Opens the menu asynchronously on a 1 x 1 area at the screen position. JUCE 7 menus take their
// look only from PopupMenu::setLookAndFeel or the default look-and-feel, never from the component
// they belong to, so the owner's look-and-feel is handed over here.
void showContextMenu (ContextMenu contextMenu, juce::Component& owner, juce::Point<int> screenPosition);
} // namespace cwl::ui
