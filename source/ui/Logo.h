// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::theme
{
// The maker's mark from the embedded SVG, ready for drawHeader; null if it cannot be parsed.
std::unique_ptr<juce::Drawable> createLogo();
} // namespace cwl::theme
