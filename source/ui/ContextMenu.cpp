// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ContextMenu.h"

namespace cwl::ui
{
void showContextMenu (ContextMenu contextMenu, juce::Component& owner, juce::Point<int> screenPosition)
{
    contextMenu.menu.setLookAndFeel (&owner.getLookAndFeel());
    contextMenu.menu.showMenuAsync (
        // The owner as target lets the menu take the window's scale (at 200 % it is drawn twice as large).
        juce::PopupMenu::Options().withTargetComponent (&owner).withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        std::move (contextMenu.handleResult));
}
} // namespace cwl::ui
