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

// Whether a press asks for a context menu: the right button, or Ctrl with the main button (the
// menu gesture of a one-button mouse, which JUCE counts as one only on macOS).
bool isContextMenuClick (const juce::ModifierKeys& mods);

// How a context menu of owner opens: on a 1 x 1 area at the screen position, with owner as its
// target, so the menu takes the host's scale of the window it belongs to.
juce::PopupMenu::Options contextMenuOptions (juce::Component& owner, juce::Point<int> screenPosition);

// Opens the menu asynchronously with those options. JUCE 7 menus take their look only from
// PopupMenu::setLookAndFeel or the default look-and-feel, never from the component they belong
// to, so the owner's look-and-feel is handed over here.
void showContextMenu (ContextMenu contextMenu, juce::Component& owner, juce::Point<int> screenPosition);
} // namespace cwl::ui
