// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SlotPads.h"

#include "core/Processor.h"

namespace cwl
{
SlotPads::SlotPads (Processor& p) : processor (p) {}
void SlotPads::paint (juce::Graphics&) {}
void SlotPads::mouseDown (const juce::MouseEvent&) {}
juce::Rectangle<float> SlotPads::padBounds (int) const { return {}; }
int SlotPads::padAt (juce::Point<float>) const { return -1; }
ui::ContextMenu SlotPads::createSlotMenu (int) { return {}; }
} // namespace cwl
