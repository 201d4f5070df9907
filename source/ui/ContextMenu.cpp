// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ContextMenu.h"

namespace cwl::ui
{
void showContextMenu (ContextMenu contextMenu, juce::Component& owner, juce::Point<int> screenPosition)
{
    contextMenu.menu.setLookAndFeel (&owner.getLookAndFeel());
    contextMenu.menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        std::move (contextMenu.handleResult));
}
} // namespace cwl::ui
