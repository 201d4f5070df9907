// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SliceBank.h"

#include "core/Processor.h"

namespace cwl
{
SliceBank::SliceBank (Processor& p) : processor (p) {}
void SliceBank::paint (juce::Graphics&) {}
void SliceBank::mouseDown (const juce::MouseEvent&) {}
juce::Rectangle<float> SliceBank::padBounds (int) const { return {}; }
int SliceBank::padAt (float) const { return -1; }
bool SliceBank::isSounding (int32_t) const { return false; }
} // namespace cwl
