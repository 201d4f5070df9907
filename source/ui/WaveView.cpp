// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveView.h"

#include "core/Processor.h"

namespace cwl
{
WaveView::WaveView (Processor& p) : processor (p) {}

void WaveView::paint (juce::Graphics&) {}
void WaveView::resized() { cacheKey = {}; }
void WaveView::mouseMove (const juce::MouseEvent&) {}
void WaveView::mouseDown (const juce::MouseEvent&) {}
void WaveView::mouseDrag (const juce::MouseEvent&) {}
void WaveView::mouseUp (const juce::MouseEvent&) {}
void WaveView::mouseDoubleClick (const juce::MouseEvent&) {}
void WaveView::tick() {}
float WaveView::sampleToX (int64_t) const { return 0.0f; }
int64_t WaveView::xToSample (float) const { return 0; }
WaveView::Edge WaveView::edgeAt (float) const { return {}; }
void WaveView::renderWaveform() {}
ui::ContextMenu WaveView::createContextMenu (float) { return {}; }
void drawWaveformPicture (juce::Image&, const Kit&) {}
} // namespace cwl
