// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl
{
// Makes a look-and-feel the default one while it lives. In JUCE 7 popup menus without a look of
// their own, alert windows, the framework's file dialogs and every font that names no face (labels,
// menu items) consult only the default look-and-feel, never the window they belong to. With several
// windows open the newest one's look is the default; the look that was the default before the first
// one opened comes back when the last one closes. Message thread only.
class ScopedDefaultLookAndFeel
{
public:
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel);
    ~ScopedDefaultLookAndFeel();

private:
    juce::LookAndFeel& installed;

    JUCE_DECLARE_NON_COPYABLE (ScopedDefaultLookAndFeel)
};
} // namespace cwl
