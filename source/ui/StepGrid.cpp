// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StepGrid.h"

#include "plugin/Processor.h"
#include "ui/EmptyPad.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl
{
namespace
{
    // Applies change to one step of one slot's pattern of the processor's current kit, as one undo
    // step. The slot is the one of the press, even if the shown slot changed since.
    void editStep (Processor& processor, int slot, int step, std::function<void (Pattern&, Step&)> change)
    {
        processor.editKit (
            [slot, step, &change] (Kit& k)
            {
                auto& pattern = k.patterns[(size_t) juce::jlimit (0, numSlots - 1, slot)];
                change (pattern, pattern[(size_t) juce::jlimit (0, stepsPerPattern - 1, step)]);
            },
            true);
    }
} // namespace

StepGrid::StepGrid (Processor& p) : processor (p) {}

void StepGrid::refresh()
{
    kit = processor.getKit();
    repaint();
}

juce::Rectangle<float> StepGrid::cellBounds (int step) const
{
    const auto b = getLocalBounds().toFloat();
    const auto cw = (b.getWidth() - 96.0f) / 16.0f;
    const auto cx = b.getX() + (float) step * (cw + 5.0f) + (float) (step / 4) * 7.0f;
    return { cx, b.getY() + 14.0f, cw, b.getHeight() - 14.0f };
}

juce::Rectangle<float> StepGrid::labelBounds (int step) const
{
    const auto cell = cellBounds (step);
    return { cell.getX(), 0.0f, cell.getWidth(), 12.0f };
}

int StepGrid::stepAt (juce::Point<float> position) const
{
    for (int i = 0; i < stepsPerPattern; ++i)
    {
        const auto c = cellBounds (i);
        const auto left = c.getX() - 3.0f, top = c.getY() - 20.0f;
        if (left <= position.x && position.x < left + std::max (c.getWidth() + 6.0f, 0.0f) && top <= position.y
            && position.y < top + std::max (c.getHeight() + 40.0f, 0.0f))
            return i;
    }
    return -1;
}

Step StepGrid::paintedStep (Step step, int32_t brush)
{
    if (step.slice == brush)
        return defaultStep;
    if (step.slice < 0)
        step = defaultStep;
    step.slice = brush;
    return step;
}

//==============================================================================
void StepGrid::paint (juce::Graphics& g)
{
    if (kit == nullptr)
        kit = processor.getKit();

    const auto highlight = processor.sequencerAudible.load() && processor.currentVariation.load() == shownSlot;
    const auto playingStep = (int) processor.currentStep.load();

    for (int i = 0; i < stepsPerPattern; ++i)
        drawStep (g, i, highlight, playingStep);
}

void StepGrid::drawStep (juce::Graphics& g, int i, bool highlight, int playingStep) const
{
    g.setFont (theme::capsFont (9.0f));
    g.setColour (i % 4 == 0 ? theme::textDim : theme::textFaint);
    g.drawText (juce::String (i + 1), labelBounds (i), juce::Justification::centred, false);

    const auto cell = cellBounds (i);
    drawEmptyPad (g, cell);
    if (kit == nullptr)
        return;

    const auto& step = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, shownSlot)][(size_t) i];
    const auto v = sliceIndexOf (kit->slices, step.slice);
    if (step.slice < 0 || v < 0)
    {
        // A step whose slice is gone reads as a rest.
        g.setColour (theme::textFaint.withAlpha (0.4f));
        g.fillRect (juce::Rectangle<float> (4.0f, 4.0f).withCentre (cell.getCentre()));
    }
    else
    {
        const juce::Rectangle<float> inner (cell.getX() + 2.0f, cell.getY() + 2.0f,
                                            std::max (cell.getWidth() - 4.0f, 0.0f),
                                            std::max (cell.getHeight() - 4.0f, 0.0f));
        const auto c = theme::sliceColour (v);
        const auto a = step.volume * 0.6f + 0.35f;
        g.setGradientFill (juce::ColourGradient (c.withAlpha (a), inner.getX(), inner.getY(),
                                                 c.darker (0.5f).withAlpha (a), inner.getX(), inner.getBottom(), false));
        g.fillRoundedRectangle (inner, 3.0f);

        g.setColour (theme::padText);
        g.setFont (theme::displayFont (17.0f, true));
        g.drawText (juce::String (v + 1), inner.withHeight (std::max (0.0f, 0.55f * inner.getHeight())),
                    juce::Justification::centred, false);

        g.setFont (theme::readoutFont (10.5f));
        const auto middle = inner.getY() + 0.5f * inner.getHeight();
        if (step.pitch != 0)
            g.drawText ((step.pitch > 0 ? "+" : "") + juce::String (step.pitch),
                        juce::Rectangle<float> (inner.getX(), middle, inner.getWidth(), 14.0f),
                        juce::Justification::centred, false);
        if (step.reverse)
        {
            // Space Grotesk has no glyph for the triangle and JUCE 7 does not fall back to another
            // face for fonts loaded from memory, so the mark takes Inter at the same height.
            g.setFont (theme::bodyFont (10.5f));
            g.drawText (juce::String::charToString ((juce::juce_wchar) 0x25c0),
                        juce::Rectangle<float> (inner.getX(), middle + 13.0f, inner.getWidth(), 13.0f),
                        juce::Justification::centred, false);
        }

        if (step.repeat >= 2)
            for (int j = 0; j < step.repeat; ++j)
                g.fillRect (juce::Rectangle<float> (inner.getX() + 4.0f + 6.0f * (float) j, inner.getY() + 4.0f, 4.0f, 4.0f));

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillRect (juce::Rectangle<float> (inner.getX() + 2.0f, inner.getBottom() - 5.0f,
                                            (inner.getWidth() - 4.0f) * step.gate, 3.0f));
    }

    if (highlight && i == playingStep)
    {
        g.setColour (theme::pink.withAlpha (0.35f));
        g.fillRoundedRectangle (cell, 4.0f);
        g.setColour (theme::pinkLight);
        g.drawRoundedRectangle ({ cell.getX() - 1.5f, cell.getY() - 1.5f, std::max (cell.getWidth() + 3.0f, 0.0f),
                                  std::max (cell.getHeight() + 3.0f, 0.0f) },
                                5.0f, 2.0f);
    }

    if (i == selectedStep)
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle ({ cell.getX() - 0.5f, cell.getY() - 0.5f, std::max (cell.getWidth() + 1.0f, 0.0f),
                                  std::max (cell.getHeight() + 1.0f, 0.0f) },
                                4.5f, 1.4f);
    }
}

//==============================================================================
void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    kit = processor.getKit();
    if (kit == nullptr)
        return;

    const auto i = stepAt (e.position);
    if (i < 0)
        return;

    selectedStep = i;
    if (e.mods.isRightButtonDown())
    {
        ui::showContextMenu (createStepMenu (i), *this, e.getScreenPosition());
    }
    else if (brushSlice >= 0 && findSlice (kit->slices, brushSlice).has_value())
    {
        const auto brush = brushSlice;
        editStep (processor, shownSlot, i, [brush] (Pattern&, Step& s) { s = paintedStep (s, brush); });
    }

    if (onStepSelected)
        onStepSelected (i);
    repaint();
}

ui::ContextMenu StepGrid::createStepMenu (int step)
{
    if (kit == nullptr)
        kit = processor.getKit();

    const auto slot = juce::jlimit (0, numSlots - 1, shownSlot);
    step = juce::jlimit (0, stepsPerPattern - 1, step);
    const auto shown = kit != nullptr ? kit->patterns[(size_t) slot][(size_t) step] : defaultStep;
    const auto set = shown.slice >= 0;

    ui::ContextMenu result;
    result.menu.addItem (1, "Rest (clear this step)", set);
    result.menu.addItem (2, "Reverse", set, shown.reverse);
    juce::PopupMenu repeat;
    for (int n = 1; n <= 4; ++n)
        repeat.addItem (10 + n, juce::String (n) + "x", set, shown.repeat == n);
    result.menu.addSubMenu ("Repeat", repeat, set);
    result.menu.addItem (3, "Pitch to 0", set && shown.pitch != 0);
    result.menu.addItem (4, "Copy to the next step", step < stepsPerPattern - 1);

    result.handleResult = [safe = juce::Component::SafePointer<StepGrid> (this), slot, step] (int chosen)
    {
        if (safe == nullptr || chosen == 0)
            return;
        editStep (safe->processor, slot, step,
                  [chosen, step] (Pattern& pattern, Step& s)
                  {
                      if (chosen == 1)
                          s = defaultStep;
                      else if (chosen == 2)
                          s.reverse = ! s.reverse;
                      else if (chosen == 3)
                          s.pitch = 0;
                      else if (chosen == 4 && step < stepsPerPattern - 1)
                          pattern[(size_t) step + 1] = s;
                      else if (chosen >= 11 && chosen <= 14)
                          s.repeat = chosen - 10;
                  });
    };
    return result;
}
} // namespace cwl
