// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/StepGrid.h"
#include "ui/WidgetTestSupport.h"

namespace cwl
{
namespace
{
    // 640 x 126: cells 34 pixels wide starting at 39 i + 7 (i div 4), from y = 14 to the bottom.
    // Slices have ids 1 to 4.
    struct StepGridTest : ::testing::Test
    {
        StepGridTest()
        {
            // Four slices of 12000 samples each fill one second at 48 kHz.
            test::installTestKit (processor, 48000, { { 1, 0, 12000 }, { 2, 12000, 24000 }, { 3, 24000, 36000 }, { 4, 36000, 48000 } });
            grid.setBounds (0, 0, 640, 126);
            grid.onStepSelected = [this] (int i) { stepsSelected.push_back (i); };
        }

        const Step& step (int slot, int i) const { return processor.getKit()->patterns[(size_t) slot][(size_t) i]; }
        void setStep (int slot, int i, Step s)
        {
            // The false leaves no undo entry. The undo counts in these tests rely on this: in the
            // drag test, after both strokes are undone, nothing remains.
            processor.editKit ([=] (Kit& k) { k.patterns[(size_t) slot][(size_t) i] = s; }, false);
        }
        void click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            grid.mouseDown (test::mouseEvent (grid, at, mods));
        }
        juce::Point<float> centreOf (int i) const { return grid.cellBounds (i).getCentre(); }

        // A press at the first point, drag events through the others, and the release at the last.
        void drag (std::vector<juce::Point<float>> path)
        {
            const auto down = path.front();
            grid.mouseDown (test::mouseEvent (grid, down));
            for (size_t i = 1; i < path.size(); ++i)
                grid.mouseDrag (test::mouseEvent (grid, path[i], juce::ModifierKeys::leftButtonModifier, 1, down));
            // The release carries no buttons.
            grid.mouseUp (test::mouseEvent (grid, path.back(), {}, 1, down));
        }
        std::vector<int32_t> slicesOf (int slot) const
        {
            std::vector<int32_t> slices;
            for (const auto& s : processor.getKit()->patterns[(size_t) slot])
                slices.push_back (s.slice);
            return slices;
        }

        Processor processor;
        StepGrid grid { processor };
        std::vector<int> stepsSelected;
    };

    // Holds slice 2, gate 0.5, volume 0.7, pitch -3, 3 repeats, reversed. Every field differs from
    // a plain step, so tests can see which fields survive an edit.
    const Step shaped { 2, 0.5f, 0.7f, -3, 3, true };
} // namespace

TEST_F (StepGridTest, ClickingWithTheBrushSetsClearsAndRestoresAStep)
{
    grid.shownSlot = 2;
    grid.brushSlice = 2;
    click (centreOf (3));
    // An empty step takes the brush slice with plain fields.
    EXPECT_EQ (step (2, 3), (Step { 2 }));
    click (centreOf (3));
    // Clicking a step that already holds the brush slice rests it.
    EXPECT_EQ (step (2, 3), defaultStep);
    click (centreOf (3));
    // A third click paints again; the full field list shows it equals Step { 2 }.
    EXPECT_EQ (step (2, 3), (Step { 2, 1.0f, 1.0f, 0, 1, false }));

    // Another slice keeps every other field.
    setStep (2, 3, shaped);
    grid.brushSlice = 4;
    click (centreOf (3));
    auto expected = shaped;
    expected.slice = 4;
    EXPECT_EQ (step (2, 3), expected);

    EXPECT_EQ (stepsSelected, (std::vector<int> { 3, 3, 3, 3 }));
    EXPECT_EQ (grid.selectedStep, 3);
    for (int s = 0; s < numSlots; ++s)
    {
        if (s != 2)
        {
            EXPECT_EQ (processor.getKit()->patterns[(size_t) s][3].slice, -1) << s;
        }
    }
    // Every click that changed the step left one undo step, four in all.
    EXPECT_EQ (test::drainUndo (processor), 4);
}

TEST_F (StepGridTest, WithoutAUsableBrushAClickOnlySelects)
{
    const auto before = processor.getKit();
    // -1 means no brush. 9 names no slice in the kit.
    for (const int brush : { -1, 9 })
    {
        grid.brushSlice = brush;
        click (centreOf (7));
    }
    EXPECT_EQ (processor.getKit(), before);
    EXPECT_EQ (stepsSelected, (std::vector<int> { 7, 7 }));
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (StepGridTest, HitTestWidensCellsAndLeavesTheGroupGapEmpty)
{
    // Step 4 (index 3) spans x 117 to 151; step 5 starts at 163.
    const struct
    {
        float x, y;
        int step;
    } cases[] = {
        { 134.0f, 6.0f, 3 },    // on the number label
        { 134.0f, -6.0f, 3 },   // 20 pixels above the cell
        { 134.0f, 145.5f, 3 },  // 20 pixels below it
        { 134.0f, 146.0f, -1 },
        { 153.9f, 70.0f, 3 },   // 3 pixels right of it
        { 154.0f, 70.0f, -1 },  // the gap between the groups
        { 159.9f, 70.0f, -1 },
        { 160.0f, 70.0f, 4 },
        { -3.0f, 70.0f, 0 },
        { 642.9f, 70.0f, 15 },
        { 643.0f, 70.0f, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        EXPECT_EQ (grid.stepAt ({ c.x, c.y }), c.step);
    }

    grid.selectedStep = 9;
    grid.brushSlice = 1;
    // x 157 lies in the group gap, so the click selects nothing and paints nothing.
    click ({ 157.0f, 70.0f });
    EXPECT_EQ (grid.selectedStep, 9);
    EXPECT_TRUE (stepsSelected.empty());
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (StepGridTest, StepMenuEnablesWhatFitsTheStep)
{
    setStep (0, 5, shaped);
    // refresh() lets the grid see the kit change before the menu is built from it.
    grid.refresh();
    const auto set = grid.createStepMenu (5);
    const auto entries = test::entriesOf (set.menu);
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_EQ (entries[0].text, "Rest (clear this step)");
    EXPECT_EQ (entries[1].text, "Reverse");
    EXPECT_TRUE (entries[1].ticked);
    EXPECT_EQ (entries[2].text, "Repeat");
    ASSERT_NE (entries[2].subMenu, nullptr);
    EXPECT_EQ (entries[3].text, "Pitch to 0");
    EXPECT_EQ (entries[4].text, "Copy to the next step");
    for (const auto& e : entries)
        EXPECT_TRUE (e.enabled) << e.text;

    const auto repeats = test::entriesOf (*entries[2].subMenu);
    ASSERT_EQ (repeats.size(), 4u);
    for (int n = 1; n <= 4; ++n)
    {
        // Repeat counts have ids of 10 + n, and the tick marks the step's current count, 3 in
        // shaped.
        EXPECT_EQ (repeats[(size_t) n - 1].id, 10 + n);
        EXPECT_EQ (repeats[(size_t) n - 1].text, juce::String (n) + "x");
        EXPECT_EQ (repeats[(size_t) n - 1].ticked, n == 3);
    }

    // A rest: only the copy stays enabled; on the last step the copy is off.
    const auto rest = grid.createStepMenu (6);
    for (const auto& e : test::entriesOf (rest.menu))
        EXPECT_EQ (e.enabled, e.text == "Copy to the next step") << e.text;
    for (const auto& e : test::entriesOf (*test::entryNamed (rest.menu, "Repeat").subMenu))
        EXPECT_FALSE (e.enabled);
    EXPECT_FALSE (test::entryNamed (grid.createStepMenu (15).menu, "Copy to the next step").enabled);

    setStep (0, 5, Step { 2 });
    grid.refresh();
    // Pitch to 0 is off when the pitch is already 0.
    EXPECT_FALSE (test::entryNamed (grid.createStepMenu (5).menu, "Pitch to 0").enabled);
}

TEST_F (StepGridTest, StepMenuResultsEditTheStepOfThePress)
{
    setStep (1, 5, shaped);
    grid.shownSlot = 1;
    grid.refresh();
    const auto menu = grid.createStepMenu (5);
    // The menu was built for slot 1, and its results still edit slot 1.
    grid.shownSlot = 4; // the slot changed while the menu was open

    auto expected = shaped;
    // The ids used: 0 is dismissed, 1 rest, 2 toggles reverse, 3 pitch to 0, 4 copy to next, 11 to
    // 14 set the repeat count to 1 to 4.
    menu.handleResult (0);
    EXPECT_FALSE (processor.canUndo());
    menu.handleResult (2);
    expected.reverse = false;
    EXPECT_EQ (step (1, 5), expected);
    menu.handleResult (3);
    expected.pitch = 0;
    EXPECT_EQ (step (1, 5), expected);
    menu.handleResult (11);
    expected.repeat = 1;
    EXPECT_EQ (step (1, 5), expected);
    menu.handleResult (14);
    expected.repeat = 4;
    EXPECT_EQ (step (1, 5), expected);
    menu.handleResult (4);
    EXPECT_EQ (step (1, 6), expected);
    menu.handleResult (1);
    EXPECT_EQ (step (1, 5), defaultStep);
    EXPECT_EQ (step (1, 6), expected);
    // The slot shown at the time of the result is left alone.
    EXPECT_FALSE (patternHasSteps (processor.getKit()->patterns[4]));
    // Every result except 0 left one undo step.
    EXPECT_EQ (test::drainUndo (processor), 6);

    // Copying a rest copies the rest.
    setStep (1, 10, shaped);
    grid.shownSlot = 1;
    grid.createStepMenu (9).handleResult (4);
    // Copying step 9, a rest, into step 10 turns the shaped step into a rest.
    EXPECT_EQ (step (1, 10), defaultStep);
}

TEST_F (StepGridTest, StepMenuResultAfterTheGridIsGoneDoesNothing)
{
    setStep (0, 2, shaped);
    auto doomed = std::make_unique<StepGrid> (processor);
    const auto menu = doomed->createStepMenu (2);
    doomed.reset();
    const auto before = processor.getKit();
    for (const int result : { 1, 2, 3, 4, 12 })
        menu.handleResult (result);
    EXPECT_EQ (processor.getKit(), before);
}

TEST_F (StepGridTest, AStepOfAMissingSliceIsDrawnAsARest)
{
    auto rest = std::make_shared<Kit> (*processor.getKit());
    auto missing = std::make_shared<Kit> (*rest);
    missing->patterns[0][6].slice = 99;
    // The grid draws from its own kit pointer, so assigning it directly changes the drawing
    // without touching the processor.
    grid.kit = rest;
    const auto restImage = test::snapshot (grid);
    grid.kit = missing;
    const auto missingImage = test::snapshot (grid);
    auto drawn = std::make_shared<Kit> (*rest);
    drawn->patterns[0][6].slice = 3;
    grid.kit = drawn;
    const auto drawnImage = test::snapshot (grid);

    const auto centre = grid.cellBounds (6).getCentre().toInt();
    // The sampled pixel shows the difference: a step of slice 3 is drawn, while the slice 99 step
    // matches the rest. The whole-image loop then checks that a missing slice looks exactly like a
    // rest everywhere.
    EXPECT_EQ (missingImage.getPixelAt (centre.x - 8, centre.y + 20), restImage.getPixelAt (centre.x - 8, centre.y + 20));
    EXPECT_NE (drawnImage.getPixelAt (centre.x - 8, centre.y + 20), restImage.getPixelAt (centre.x - 8, centre.y + 20));
    for (int y = 0; y < 126; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ (missingImage.getPixelAt (x, y), restImage.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (StepGridTest, PlayingStepIsHighlightedOnlyWhileItsSlotIsHeard)
{
    grid.shownSlot = 2;
    const auto centre = grid.cellBounds (9).getCentre().toInt();
    const auto pixel = [&]
    {
        // tick() copies the processor's playhead into the grid before drawing.
        grid.tick();
        return test::snapshot (grid).getPixelAt (centre.x - 12, centre.y + 30);
    };
    const auto idle = pixel();

    processor.currentStep = 9;
    processor.currentVariation = 2;
    EXPECT_EQ (pixel(), idle) << "stopped";
    processor.sequencerAudible = true;
    const auto lit = pixel();
    // The highlight needs all three: the sequencer audible, the playing variation equal to the
    // shown slot, and the current step.
    EXPECT_GT (lit.getRed(), idle.getRed() + 40);
    processor.currentVariation = 3;
    EXPECT_EQ (pixel(), idle) << "another slot plays";
}

TEST_F (StepGridTest, DraggingPaintsEveryStepItCrossesAsOneUndoStep)
{
    grid.shownSlot = 1;
    grid.brushSlice = 3;
    setStep (1, 4, shaped); // slice 2: takes the brush, keeps its fields
    setStep (1, 6, Step { 3 }); // already the brush: a stroke never clears it

    // From step 2 to step 8 in three events: the steps between events are painted too, and the
    // stroke may wander off the row, even into the group gap.
    drag ({ centreOf (2), { 157.0f, 70.0f }, { centreOf (6).x, -30.0f }, { centreOf (8).x, 200.0f } });
    const auto painted = slicesOf (1);
    EXPECT_EQ (painted, (std::vector<int32_t> { -1, -1, 3, 3, 3, 3, 3, 3, 3, -1, -1, -1, -1, -1, -1, -1 }));
    auto reshaped = shaped;
    reshaped.slice = 3;
    EXPECT_EQ (step (1, 4), reshaped);
    // The empty step 5 was filled by the stroke even though no event landed on it.
    EXPECT_EQ (step (1, 5), Step { 3 });
    EXPECT_EQ (grid.selectedStep, 8);
    EXPECT_EQ (stepsSelected.back(), 8);
    EXPECT_EQ (slicesOf (0), std::vector<int32_t> (16, -1));

    // A stroke backwards is its own undo step; each UNDO takes one whole stroke.
    drag ({ centreOf (12), centreOf (9) });
    EXPECT_EQ (slicesOf (1), (std::vector<int32_t> { -1, -1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, -1, -1, -1 }));
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (slicesOf (1), painted);
    ASSERT_TRUE (processor.undo());
    EXPECT_EQ (step (1, 4), shaped);
    // One undo took back all of each stroke, including the brush given to step 4 with its fields
    // kept.
    EXPECT_EQ (slicesOf (1), (std::vector<int32_t> { -1, -1, -1, -1, 2, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (StepGridTest, AStrokeThatStartsOnTheBrushClearsTheBrushesSteps)
{
    grid.brushSlice = 2;
    for (const int i : { 0, 1, 3 })
        setStep (0, i, Step { 2 });
    setStep (0, 2, Step { 4 }); // another slice stays
    // Step 0 already holds the brush slice, so this stroke erases brush steps from 0 to 5. The
    // slice 4 step stays.
    drag ({ centreOf (0), centreOf (5) });
    EXPECT_EQ (slicesOf (0), (std::vector<int32_t> { -1, -1, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 }));
    EXPECT_EQ (test::drainUndo (processor), 1);

    // Without a usable brush a drag only selects where it was pressed; a new press starts anew.
    grid.brushSlice = -1;
    drag ({ centreOf (7), centreOf (11) });
    EXPECT_EQ (grid.selectedStep, 7);
    // A drag event with no press behind it paints nothing.
    grid.mouseDrag (test::mouseEvent (grid, centreOf (13)));
    EXPECT_EQ (slicesOf (0)[13], -1);
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (StepGridTest, KeysChooseThePaintAndRestTheSelectedStep)
{
    grid.brushSlice = 2;
    grid.selectStep (14);
    ASSERT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    // Right stops at the last step, 15.
    ASSERT_TRUE (grid.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (grid.selectedStep, 15);
    grid.keyPressed (juce::KeyPress (juce::KeyPress::homeKey));
    // Home goes to step 0, and Right then moves to 1.
    grid.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (grid.selectedStep, 1);

    // Return paints the brush slice into the selected step.
    grid.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (step (0, 1), Step { 2 });
    grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (step (0, 1), defaultStep);
    grid.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); // a rest already: no undo step
    EXPECT_EQ (test::drainUndo (processor), 2);

    // Space, the undo keys and the rest are the window's.
    EXPECT_FALSE (grid.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (grid.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    // selectStep reports through onStepSelected, so the first entry is 14.
    EXPECT_EQ (stepsSelected.front(), 14);
}

TEST_F (StepGridTest, ScreenReadersReadTheSelectedStepAndCanPaintIt)
{
    const auto kit = processor.getKit();
    const struct
    {
        Step step;
        const char* text;
    } cases[] = {
        { defaultStep, "Step 5: rest" },
        { Step { 99 }, "Step 5: rest" }, // a slice that is gone
        { Step { 3, 0.9f, 1.0f, 7 }, "Step 5: slice 3, gate 90 %, +7 st" },
        { Step { 1, 1.0f, 0.5f, -12, 4, true }, "Step 5: slice 1, gate 100 %, volume 50 %, -12 st, 4x, reversed" },
    };
    for (const auto& c : cases)
    {
        setStep (3, 4, c.step);
        EXPECT_EQ (StepGrid::describeStep (processor.getKit().get(), 3, 4), c.text);
    }
    // With no kit, every step reads as a rest. Index 20 reads as step 16, the last.
    EXPECT_EQ (StepGrid::describeStep (nullptr, 0, 20), "Step 16: rest");

    grid.shownSlot = 3;
    grid.selectedStep = 4;
    grid.brushSlice = 2;
    const auto handler = grid.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::list);
    EXPECT_EQ (handler->getTitle(), "Steps");
    EXPECT_TRUE (handler->getDescription().contains ("Delete"));
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_TRUE (handler->getValueInterface()->isReadOnly());
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(),
               "Step 5: slice 1, gate 100 %, volume 50 %, -12 st, 4x, reversed");
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));
    // The press action paints the brush slice, 2, into the selected step and keeps its other
    // fields.
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Step 5: slice 2, gate 100 %, volume 50 %, -12 st, 4x, reversed");

    // Tab reaches the grid, a click does not focus it (its ring is for the keyboard).
    EXPECT_TRUE (grid.getWantsKeyboardFocus());
    EXPECT_FALSE (grid.getMouseClickGrabsKeyboardFocus());
}

TEST (ContextMenus, OpenOnTheirComponentAtThePointerForRightOrCtrlClicks)
{
    juce::Component owner;
    // The menu opens at a 1 x 1 area at the given point.
    const auto options = ui::contextMenuOptions (owner, { 300, 200 });
    EXPECT_EQ (options.getTargetComponent(), &owner); // so the menu takes the window's scale
    EXPECT_EQ (options.getTargetScreenArea(), juce::Rectangle<int> (300, 200, 1, 1));

    using M = juce::ModifierKeys;
    // A right button, or Ctrl with the left button, counts as a context-menu click. Alt and Shift
    // do not.
    EXPECT_TRUE (ui::isContextMenuClick (M (M::rightButtonModifier)));
    EXPECT_TRUE (ui::isContextMenuClick (M (M::leftButtonModifier | M::ctrlModifier)));
    EXPECT_FALSE (ui::isContextMenuClick (M (M::leftButtonModifier)));
    EXPECT_FALSE (ui::isContextMenuClick (M (M::leftButtonModifier | M::altModifier)));
    EXPECT_FALSE (ui::isContextMenuClick (M (M::leftButtonModifier | M::shiftModifier)));
}
} // namespace cwl
