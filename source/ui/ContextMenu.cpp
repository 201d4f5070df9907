// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ContextMenu.h"

namespace cwl::ui
{
bool isContextMenuClick (const juce::ModifierKeys& mods)
{
    return mods.isPopupMenu() || (mods.isCtrlDown() && mods.isLeftButtonDown());
}

juce::PopupMenu::Options contextMenuOptions (juce::Component& owner, juce::Point<int> screenPosition)
{
    // The target component sets the area to its own bounds, so the point comes after it.
    return juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea (
        { screenPosition.x, screenPosition.y, 1, 1 });
}

void showContextMenu (ContextMenu contextMenu, juce::Component& owner, juce::Point<int> screenPosition)
{
    contextMenu.menu.setLookAndFeel (&owner.getLookAndFeel());
    contextMenu.menu.showMenuAsync (contextMenuOptions (owner, screenPosition), std::move (contextMenu.handleResult));
}
} // namespace cwl::ui
