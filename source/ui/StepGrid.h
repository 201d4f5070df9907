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
// slice into a step (a second click with the same slice clears it), and a drag goes on painting
// (or clearing) the steps it crosses as one undo step; a right-click or Ctrl-click opens the step
// menu. The step being played is highlighted. With the keyboard focus, Left and Right (Home, End)
// choose the step, Return paints it, Delete makes it a rest.
class StepGrid : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit StepGrid (Processor& processor);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Fetches the current kit and repaints.
    void refresh();
    // Called on every editor timer tick: follows the step being played, repainting only the cell it
    // leaves and the one it lights (nothing while it stays).
    void tick();
    // The step shown as playing, -1 for none (stopped, or another slot plays).
    int getShownPlayingStep() const noexcept { return shownPlayingStep; }

    juce::Rectangle<float> cellBounds (int step) const;
    juce::Rectangle<float> labelBounds (int step) const;
    // The step under the point, with each cell widened by 3 pixels on both sides and lengthened by
    // 20 pixels above and below; -1 when none.
    int stepAt (juce::Point<float> position) const;

    // Selects a step (clamped to 0..15) as a press on it would, without changing it.
    void selectStep (int step);
    // What the keyboard and a screen reader do to the selected step: paint the brush into it as a
    // click does, or make it a rest; each one undo step.
    void paintSelectedStep();
    void restSelectedStep();
    // Opens the menu of the selected step below its cell.
    void showMenuForSelectedStep();

    // The right-click menu of a step of the shown slot and what its result does.
    ui::ContextMenu createStepMenu (int step);

    // What a click with the brush slice does to a step: the same slice clears it, another slice
    // replaces only the slice, a rest starts from the default fields.
    static Step paintedStep (Step step, int32_t brush);

    // How a screen reader reads a step: "Step 5: slice 3, gate 90 %, +7 st" or "Step 6: rest".
    static juce::String describeStep (const Kit* kit, int slot, int step);

    int shownSlot = 0;
    int selectedStep = 0;
    int32_t brushSlice = -1;
    std::function<void (int)> onStepSelected;
    std::shared_ptr<Kit> kit;

private:
    void drawStep (juce::Graphics& g, int index) const;
    // The area a cell's drawing covers, its highlight outline included.
    juce::Rectangle<int> cellArea (int step) const;
    // Paints or clears the steps a drag crossed from the last step it reached to step, without an
    // undo point of its own: the press stored the one for the whole drag.
    void continueStroke (int step);

    struct Stroke
    {
        bool active = false, erase = false;
        int slot = 0, lastStep = -1;
        int32_t brush = -1;
    };

    Processor& processor;
    Stroke stroke;
    // As of the last tick; painting draws this rather than the live step, so every change of it
    // comes with a repaint of the two cells.
    int shownPlayingStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepGrid)
};
} // namespace cwl
