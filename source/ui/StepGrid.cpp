// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StepGrid.h"

#include "core/Processor.h"

namespace cwl
{
StepGrid::StepGrid (Processor& p) : processor (p) {}
void StepGrid::paint (juce::Graphics&) {}
void StepGrid::mouseDown (const juce::MouseEvent&) {}
void StepGrid::refresh() { kit = processor.getKit(); repaint(); }
juce::Rectangle<float> StepGrid::cellBounds (int) const { return {}; }
juce::Rectangle<float> StepGrid::labelBounds (int) const { return {}; }
int StepGrid::stepAt (juce::Point<float>) const { return -1; }
ui::ContextMenu StepGrid::createStepMenu (int) { return {}; }
Step StepGrid::paintedStep (Step step, int32_t) { return step; }
void StepGrid::drawStep (juce::Graphics&, int, bool, int) const {}
} // namespace cwl
