// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl
{
// A pad with nothing on it: a dark rounded well with a faint highlight just below its bottom edge.
// Shared by the slice bank and the step grid so empty slots look alike.
void drawEmptyPad (juce::Graphics& g, juce::Rectangle<float> r);
} // namespace cwl
