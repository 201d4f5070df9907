// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ScopedDefaultLookAndFeel.h"

#include <algorithm>
#include <vector>

namespace cwl
{
namespace
{
    struct Installed
    {
        std::vector<juce::LookAndFeel*> open;
        // Weak, because whoever owned the earlier default may have deleted it in the meantime.
        juce::WeakReference<juce::LookAndFeel> before;
    };

    Installed& installedLooks()
    {
        static Installed looks;
        return looks;
    }

    void makeDefault (juce::LookAndFeel* lookAndFeel)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
        // Fonts that name no face were resolved through the earlier default and cached that way.
        juce::Typeface::clearTypefaceCache();
    }
} // namespace

ScopedDefaultLookAndFeel::ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel) : installed (lookAndFeel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& looks = installedLooks();
    if (looks.open.empty())
        looks.before = &juce::LookAndFeel::getDefaultLookAndFeel();
    looks.open.push_back (&installed);
    makeDefault (&installed);
}

ScopedDefaultLookAndFeel::~ScopedDefaultLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& looks = installedLooks();
    looks.open.erase (std::remove (looks.open.begin(), looks.open.end(), &installed), looks.open.end());
    makeDefault (looks.open.empty() ? looks.before.get() : looks.open.back());
}
} // namespace cwl
