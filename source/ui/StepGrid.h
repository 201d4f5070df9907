// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "ui/ContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cwl
{
class Processor;

// The sixteen steps of the shown slot's pattern in four groups of four. A click paints the brush
// slice into a step (a second click with the same slice clears it); a right-click opens the step
// menu. The step being played is highlighted.
class StepGrid : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit StepGrid (Processor& processor);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    // Fetches the current kit and repaints.
    void refresh();

    juce::Rectangle<float> cellBounds (int step) const;
    juce::Rectangle<float> labelBounds (int step) const;
    // The step under the point, with each cell widened by 3 pixels on both sides and lengthened by
    // 20 pixels above and below; -1 when none.
    int stepAt (juce::Point<float> position) const;

    // The right-click menu of a step of the shown slot and what its result does.
    ui::ContextMenu createStepMenu (int step);

    // What a click with the brush slice does to a step: the same slice clears it, another slice
    // replaces only the slice, a rest starts from the default fields.
    static Step paintedStep (Step step, int32_t brush);

    int shownSlot = 0;
    int selectedStep = 0;
    int32_t brushSlice = -1;
    std::function<void (int)> onStepSelected;
    std::shared_ptr<Kit> kit;

private:
    void drawStep (juce::Graphics& g, int index, bool highlight, int playingStep) const;

    Processor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};
} // namespace cwl
