// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StepGrid.h"

#include "plugin/Processor.h"
#include "ui/Drawing.h"
#include "ui/EmptyPad.h"
#include "ui/PadAccessibility.h"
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
                // Both indices are clamped, so a stale slot or step number still lands on a valid
                // step.
                auto& pattern = k.patterns[(size_t) juce::jlimit (0, numSlots - 1, slot)];
                change (pattern, pattern[(size_t) juce::jlimit (0, stepsPerPattern - 1, step)]);
            },
            true);
    }

    // What a drag does to a step it crosses: painting never clears a step that already holds the
    // brush, clearing only takes the brush's own steps away.
    Step strokedStep (Step step, int32_t brush, bool erase)
    {
        // For example, with brush 4 and erasing, a step holding slice 4 becomes defaultStep while
        // one holding slice 2 stays as it is; when painting, the slice-4 step stays and the
        // slice-2 step goes through paintedStep.
        if (erase)
            return step.slice == brush ? defaultStep : step;
        return step.slice == brush ? step : StepGrid::paintedStep (step, brush);
    }
} // namespace

StepGrid::StepGrid (Processor& p) : processor (p)
{
    ui::makePadsFocusable (*this, "Steps",
                           "The pattern's sixteen steps. Left and Right choose a step, Return places the selected "
                           "slice, Delete makes the step a rest.");
}

void StepGrid::refresh()
{
    // The kit is fetched here and not lazily, so a changed kit shows right away;
    // notifyValueChanged lets a screen reader hear the new step description.
    kit = processor.getKit();
    ui::notifyValueChanged (*this);
    repaint();
}

juce::Rectangle<float> StepGrid::cellBounds (int step) const
{
    const auto b = getLocalBounds().toFloat();
    // Across the row there are 15 gaps of 5 pixels (75) and 3 extra 7-pixel gaps between the
    // groups (21), 96 in all. For example, at width 416 each cell is 20 wide, and step 5 starts at
    // 5 × 25 + 1 × 7 = 132. The top 14 pixels are kept for the number labels.
    const auto cw = (b.getWidth() - 96.0f) / 16.0f;
    const auto cx = b.getX() + (float) step * (cw + 5.0f) + (float) (step / 4) * 7.0f;
    return { cx, b.getY() + 14.0f, cw, b.getHeight() - 14.0f };
}

juce::Rectangle<float> StepGrid::labelBounds (int step) const
{
    const auto cell = cellBounds (step);
    // The label is a 12-pixel strip at the top of the component, above its cell and as wide as it.
    return { cell.getX(), 0.0f, cell.getWidth(), 12.0f };
}

int StepGrid::stepAt (juce::Point<float> position) const
{
    for (int i = 0; i < stepsPerPattern; ++i)
    {
        const auto c = cellBounds (i);
        // Widening by 3 on each side makes neighbours in a group overlap by 1 pixel, where the
        // lower step wins because the loop stops at the first hit. The 12-pixel gaps between
        // groups leave 6 pixels that return -1. The zone starts 20 pixels above the cell, over its
        // label.
        const auto left = c.getX() - 3.0f, top = c.getY() - 20.0f;
        // The std::max guards keep the zone from having a negative size when the component is too
        // small for its cells.
        if (left <= position.x && position.x < left + std::max (c.getWidth() + 6.0f, 0.0f) && top <= position.y
            && position.y < top + std::max (c.getHeight() + 40.0f, 0.0f))
            return i;
    }
    return -1;
}

juce::String StepGrid::describeStep (const Kit* kit, int slot, int step)
{
    step = juce::jlimit (0, stepsPerPattern - 1, step);
    auto text = "Step " + juce::String (step + 1) + ": ";
    // Without a kit, every step reads as a rest.
    if (kit == nullptr)
        return text + "rest";
    const auto& s = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, slot)][(size_t) step];
    // A negative slice, or one missing from the slice list, reads as a rest. Otherwise position is
    // the slice's place in the list, read 1-based.
    const auto position = s.slice >= 0 ? sliceIndexOf (kit->slices, s.slice) : -1;
    if (position < 0)
        return text + "rest";

    // For example, gate 0.9 and volume 0.5 give "slice 3, gate 90 %, volume 50 %". The volume is
    // left out when it rounds to 100.
    text << "slice " << (position + 1) << ", gate " << juce::roundToInt (s.gate * 100.0f) << " %";
    if (juce::roundToInt (s.volume * 100.0f) != 100)
        text << ", volume " << juce::roundToInt (s.volume * 100.0f) << " %";
    if (s.pitch != 0)
        text << ", " << (s.pitch > 0 ? "+" : "") << s.pitch << " st";
    if (s.repeat > 1)
        text << ", " << s.repeat << "x";
    if (s.reverse)
        text << ", reversed";
    return text;
}

Step StepGrid::paintedStep (Step step, int32_t brush)
{
    // Painting the slice a step already holds gives defaultStep. A step with a negative slice
    // starts from defaultStep's fields; any other step keeps its gate, volume, pitch, repeat and
    // reverse and changes only its slice.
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

    // Each cell is tested with its area extended to the top, so a repaint of a cell area also
    // redraws its label.
    for (int i = 0; i < stepsPerPattern; ++i)
        if (g.clipRegionIntersects (cellArea (i).withTop (0)))
            drawStep (g, i);

    // Only the keyboard gives the grid the focus; the ring marks the step the keys act on.
    if (hasKeyboardFocus (false))
        theme::drawFocusRing (g, cellBounds (juce::jlimit (0, stepsPerPattern - 1, selectedStep)).expanded (3.0f), 6.0f);
}

juce::Rectangle<int> StepGrid::cellArea (int step) const
{
    // The 3-pixel margin covers the playing outline, which reaches 1.5 pixels outside the cell
    // plus half its 2-pixel stroke.
    return cellBounds (step).expanded (3.0f).getSmallestIntegerContainer();
}

void StepGrid::tick()
{
    // A step is shown as playing only while the shown slot is the one that sounds; a step number
    // outside 0 to 15 also shows none.
    const auto heard = processor.sequencerAudible.load() && processor.currentVariation.load() == shownSlot;
    const auto step = heard ? (int) processor.currentStep.load() : -1;
    const auto playing = step >= 0 && step < stepsPerPattern ? step : -1;
    if (playing == shownPlayingStep)
        return;
    // Both the cell that loses the highlight and the one that gains it are repainted. Either may
    // be -1, which is skipped.
    for (const auto cell : { shownPlayingStep, playing })
        if (cell >= 0)
            repaint (cellArea (cell));
    shownPlayingStep = playing;
}

void StepGrid::drawStep (juce::Graphics& g, int i) const
{
    g.setFont (theme::capsFont (9.0f));
    g.setColour (i % 4 == 0 ? theme::textDim : theme::textFaint);
    g.drawText (juce::String (i + 1), labelBounds (i), juce::Justification::centred, false);

    const auto cell = cellBounds (i);
    drawEmptyPad (g, cell);
    if (kit == nullptr)
        return;

    const auto& step = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, shownSlot)][(size_t) i];
    // v is the slice's position in the list; it chooses the colour and the number drawn (v + 1).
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
        // Opacity follows volume: 0 gives 0.35 and 1 gives 0.95.
        const auto a = step.volume * 0.6f + 0.35f;
        g.setGradientFill (juce::ColourGradient (c.withAlpha (a), inner.getX(), inner.getY(),
                                                 c.darker (0.5f).withAlpha (a), inner.getX(), inner.getBottom(), false));
        g.fillRoundedRectangle (inner, 3.0f);

        g.setColour (theme::padText);
        g.setFont (theme::displayFont (17.0f, true));
        // The slice number sits in the top 55 % of the cell; pitch and the reverse mark are drawn
        // below the middle.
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

        // A repeat of 2 or more draws that many 4-pixel squares, 6 pixels apart, in padText; a
        // repeat of 1 draws none.
        if (step.repeat >= 2)
            for (int j = 0; j < step.repeat; ++j)
                g.fillRect (juce::Rectangle<float> (inner.getX() + 4.0f + 6.0f * (float) j, inner.getY() + 4.0f, 4.0f, 4.0f));

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // The gate bar grows with the gate. For example, gate 0.5 in a 20-pixel-wide inner area
        // gives an 8-pixel bar.
        g.fillRect (juce::Rectangle<float> (inner.getX() + 2.0f, inner.getBottom() - 5.0f,
                                            (inner.getWidth() - 4.0f) * step.gate, 3.0f));
    }

    if (i == shownPlayingStep)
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
    // The stroke is reset and the kit fetched again, so a press always decides from the current
    // kit, never a stale one.
    stroke = {};
    kit = processor.getKit();
    if (kit == nullptr)
        return;

    const auto i = stepAt (e.position);
    if (i < 0)
        return;

    // A context click also selects the step, so the menu and the focus ring agree.
    selectedStep = i;
    if (ui::isContextMenuClick (e.mods))
    {
        ui::showContextMenu (createStepMenu (i), *this, e.getScreenPosition());
    }
    else if (brushSlice >= 0 && findSlice (kit->slices, brushSlice).has_value())
    {
        const auto brush = brushSlice;
        // A press on a step that holds the brush clears it, and so does the drag that follows.
        stroke = { true, kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, shownSlot)][(size_t) i].slice == brush,
                   shownSlot, i, brush };
        // This edit is the one undo point of the whole drag; continueStroke adds to it without
        // opening another.
        editStep (processor, shownSlot, i, [brush] (Pattern&, Step& s) { s = paintedStep (s, brush); });
    }

    if (onStepSelected)
        onStepSelected (i);
    ui::notifyValueChanged (*this);
    repaint();
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (! stroke.active)
        return;
    // Only the column counts, so a stroke that wanders above or below the cells goes on painting.
    const auto i = stepAt ({ e.position.x, cellBounds (0).getCentreY() });
    // Moving within the column already reached does nothing, so each step is stroked at most once
    // per crossing.
    if (i < 0 || i == stroke.lastStep)
        return;
    continueStroke (i);
}

void StepGrid::mouseUp (const juce::MouseEvent&) { stroke = {}; }

void StepGrid::continueStroke (int step)
{
    const auto from = stroke.lastStep;
    const auto direction = step > from ? 1 : -1;
    const auto slot = (size_t) juce::jlimit (0, numSlots - 1, stroke.slot);
    const auto brush = stroke.brush;
    const auto erase = stroke.erase;
    // lastStep advances before the kit check, so a drag over a removed brush does not retry the
    // same span.
    stroke.lastStep = step;

    // A fast drag skips cells between two mouse events; the stroke still covers each of them.
    const auto current = processor.getKit();
    if (current == nullptr || ! findSlice (current->slices, brush).has_value())
        return;
    auto changes = false;
    // The walk runs from the step after from up to step, both ways. For example, from 3 to 7
    // covers 4, 5, 6 and 7, and from 7 to 5 covers 6 and 5.
    for (auto j = from + direction; j != step + direction; j += direction)
        changes = changes || ! (strokedStep (current->patterns[slot][(size_t) j], brush, erase) == current->patterns[slot][(size_t) j]);

    // Without a change, editKit is not called at all, so a drag over steps that already match
    // edits nothing.
    if (changes)
        processor.editKit (
            [=] (Kit& k)
            {
                for (auto j = from + direction; j != step + direction; j += direction)
                    k.patterns[slot][(size_t) j] = strokedStep (k.patterns[slot][(size_t) j], brush, erase);
            },
            false);

    selectStep (step);
}

void StepGrid::selectStep (int step)
{
    selectedStep = juce::jlimit (0, stepsPerPattern - 1, step);
    if (onStepSelected)
        onStepSelected (selectedStep);
    ui::notifyValueChanged (*this);
    repaint();
}

void StepGrid::paintSelectedStep()
{
    kit = processor.getKit();
    // Return and the screen reader's press do nothing without a kit or with a brush that is
    // missing from the slice list.
    if (kit == nullptr || brushSlice < 0 || ! findSlice (kit->slices, brushSlice).has_value())
        return;
    const auto brush = brushSlice;
    editStep (processor, shownSlot, selectedStep, [brush] (Pattern&, Step& s) { s = paintedStep (s, brush); });
    selectStep (selectedStep);
}

void StepGrid::restSelectedStep()
{
    kit = processor.getKit();
    // A step that is already a rest is left alone. A step whose slice was removed still has a
    // slice of 0 or more, so it is reset.
    if (kit == nullptr
        || kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, shownSlot)][(size_t) juce::jlimit (0, stepsPerPattern - 1, selectedStep)].slice < 0)
        return;
    editStep (processor, shownSlot, selectedStep, [] (Pattern&, Step& s) { s = defaultStep; });
    selectStep (selectedStep);
}

void StepGrid::showMenuForSelectedStep()
{
    const auto cell = cellBounds (juce::jlimit (0, stepsPerPattern - 1, selectedStep));
    ui::showContextMenu (createStepMenu (selectedStep), *this,
                         localPointToGlobal (juce::Point<float> (cell.getCentreX(), cell.getBottom())).roundToInt());
}

bool StepGrid::keyPressed (const juce::KeyPress& key)
{
    // Shift is let through for Shift+F10, so Shift with the arrows, Home, End, Return or Delete
    // acts as the plain key.
    if (key.getModifiers().isAnyModifierKeyDown() && ! key.getModifiers().isShiftDown())
        return false;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
        selectStep (selectedStep + (code == juce::KeyPress::leftKey ? -1 : 1));
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
        selectStep (code == juce::KeyPress::homeKey ? 0 : stepsPerPattern - 1);
    else if (code == juce::KeyPress::returnKey)
        paintSelectedStep();
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        restSelectedStep();
    else if (code == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
        showMenuForSelectedStep();
    else
        return false;
    return true;
}

void StepGrid::focusGained (FocusChangeType) { repaint(); }
void StepGrid::focusLost (FocusChangeType) { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> StepGrid::createAccessibilityHandler()
{
    return ui::createPadAccessibility (
        *this, [this] { return describeStep (processor.getKit().get(), shownSlot, selectedStep); },
        [this] { paintSelectedStep(); }, [this] { showMenuForSelectedStep(); });
}

ui::ContextMenu StepGrid::createStepMenu (int step)
{
    if (kit == nullptr)
        kit = processor.getKit();

    const auto slot = juce::jlimit (0, numSlots - 1, shownSlot);
    step = juce::jlimit (0, stepsPerPattern - 1, step);
    // Without a kit, the menu is built for defaultStep.
    const auto shown = kit != nullptr ? kit->patterns[(size_t) slot][(size_t) step] : defaultStep;
    const auto set = shown.slice >= 0;

    ui::ContextMenu result;
    // Rest, Reverse, Repeat and Pitch are enabled only on a step that holds a slice, and each
    // shows that step's current value as ticked. Copy is disabled on the last step.
    result.menu.addItem (1, "Rest (clear this step)", set);
    result.menu.addItem (2, "Reverse", set, shown.reverse);
    juce::PopupMenu repeat;
    for (int n = 1; n <= 4; ++n)
        repeat.addItem (10 + n, juce::String (n) + "x", set, shown.repeat == n);
    result.menu.addSubMenu ("Repeat", repeat, set);
    result.menu.addItem (3, "Pitch to 0", set && shown.pitch != 0);
    result.menu.addItem (4, "Copy to the next step", step < stepsPerPattern - 1);

    // The slot and step are captured when the menu opens. The chosen edit goes through editStep,
    // so it applies to the kit current at that moment, and Reverse toggles that step's value as it
    // is then.
    result.handleResult = [safe = juce::Component::SafePointer<StepGrid> (this), slot, step] (int chosen)
    {
        if (safe == nullptr || chosen == 0)
            return;
        editStep (safe->processor, slot, step,
                  [chosen, step] (Pattern& pattern, Step& s)
                  {
                      // Ids are 1 for rest, 2 for reverse, 3 for pitch to 0, 4 for copying to the
                      // next step, and 11 to 14 for repeats 1 to 4; any other id changes nothing.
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
