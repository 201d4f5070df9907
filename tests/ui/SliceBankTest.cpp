// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/Palette.h"
#include "ui/SliceBank.h"
#include "ui/WidgetTestSupport.h"

namespace cwl
{
namespace
{
    // 700 pixels wide: pads of 40 pixels at a pitch of 44. Five slices with ids 11 to 15. JUCE
    // rounds a mouse event's x to whole pixels.
    struct SliceBankTest : ::testing::Test
    {
        // Five slices of 9000 samples each at 48 kHz, with ids 11 to 15, fill the first five of
        // the bank's pads.
        SliceBankTest()
        {
            std::vector<Slice> slices;
            for (int i = 0; i < 5; ++i)
                slices.push_back ({ 11 + i, i * 9000, (i + 1) * 9000 });
            test::installTestKit (processor, 48000, slices);
            bank.setBounds (0, 0, 700, 30);
            bank.onSliceSelected = [this] (int id) { selected.push_back (id); };
        }

        void click (float x, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            // The click is given at mid-height, y 15, of the 30-pixel bank.
            bank.mouseDown (test::mouseEvent (bank, { x, 15.0f }, mods));
        }

        Processor processor;
        SliceBank bank { processor };
        std::vector<int> selected;
    };
} // namespace

TEST_F (SliceBankTest, ClickSelectsAndAuditionsThePadWhosePitchHoldsThePointer)
{
    const struct
    {
        float x;
        int id;
    } cases[] = {
        { 10.0f, 11 },
        { 130.0f, 13 }, // the gap right of pad 3 belongs to pad 3
        { 131.0f, 13 },
        { 132.0f, 14 },
        { 190.0f, 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // Resetting the request first proves that each click itself asked for the audition.
        processor.auditionRequest = -1;
        click (c.x);
        EXPECT_EQ (bank.selectedSlice, c.id);
        EXPECT_EQ (processor.auditionRequest.load(), c.id);
        EXPECT_EQ (selected.back(), c.id);
    }

    // A right-button click at x 40 selects pad 0 just as a left click does.
    click (40.0f, test::rightButton); // any button
    EXPECT_EQ (bank.selectedSlice, 11);

    // Pads without a slice, and beyond the last pad, do nothing.
    selected.clear();
    processor.auditionRequest = -1;
    // 6 * 44 + 10 = 274 falls in pad index 6, which has no slice.
    for (const float x : { 6.0f * 44.0f + 10.0f, 699.0f })
        click (x);
    EXPECT_TRUE (selected.empty());
    EXPECT_EQ (bank.selectedSlice, 11);
    EXPECT_EQ (processor.auditionRequest.load(), -1);
    // Selecting and auditioning never edit the kit, so no undo step appears.
    EXPECT_FALSE (processor.canUndo());
}

TEST_F (SliceBankTest, DrawsOnePadPerSliceThenEmptyPads)
{
    const auto image = test::snapshot (bank);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (i);
        const auto pad = bank.padBounds (i);
        const auto px = image.getPixelAt ((int) pad.getX() + 5, 15);
        if (i < 5)
            EXPECT_GT (px.getBrightness(), 0.5f);
        else
            EXPECT_EQ (px, theme::well);
    }
    // Sixteen pads at a pitch of 44 end exactly at the edge: 15 * 44 + 40 = 700.
    EXPECT_FLOAT_EQ (bank.padBounds (15).getRight(), 700.0f);
}

TEST_F (SliceBankTest, SelectedAndSoundingPadsStandOut)
{
    const auto plain = test::snapshot (bank);
    // The border point is the left edge of pad index 1, which holds slice 12. The face point is
    // inside that same pad.
    const juce::Point<int> border (44, 15), face (50, 8);

    bank.selectedSlice = 12;
    EXPECT_GT (test::snapshot (bank).getPixelAt (border.x, border.y).getPerceivedBrightness(), 0.9f);
    EXPECT_LT (plain.getPixelAt (border.x, border.y).getPerceivedBrightness(), 0.9f);
    bank.selectedSlice = -1;

    const auto shown = [&]
    {
        // tick() pulls the processor's playhead state into the bank before each snapshot; without
        // it the drawing would not change.
        bank.tick();
        return test::snapshot (bank);
    };
    processor.playheadSlice[3] = 12;
    processor.playheadLevel[3] = 0.05f; // not above the threshold
    EXPECT_EQ (shown().getPixelAt (face.x, face.y), plain.getPixelAt (face.x, face.y));
    processor.playheadLevel[3] = 0.3f;
    EXPECT_GT (shown().getPixelAt (face.x, face.y).getPerceivedBrightness(),
               plain.getPixelAt (face.x, face.y).getPerceivedBrightness() + 0.05f);
}

TEST_F (SliceBankTest, KeysAndScreenReadersSelectAndPlaySlices)
{
    const auto handler = bank.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Slices");
    ASSERT_NE (handler->getValueInterface(), nullptr);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "No slice selected, 5 slices");

    const struct
    {
        int keyCode;
        int id;
    } presses[] = {
        { juce::KeyPress::rightKey, 11 }, // from no selection: the first
        { juce::KeyPress::rightKey, 12 },  { juce::KeyPress::endKey, 15 },  { juce::KeyPress::rightKey, 15 },
        { juce::KeyPress::leftKey, 14 },   { juce::KeyPress::homeKey, 11 }, { juce::KeyPress::leftKey, 11 },
        { juce::KeyPress::returnKey, 11 },
    };
    for (const auto& p : presses)
    {
        processor.auditionRequest = -1;
        EXPECT_TRUE (bank.keyPressed (juce::KeyPress (p.keyCode)));
        EXPECT_EQ (bank.selectedSlice, p.id);
        EXPECT_EQ (selected.back(), p.id);
        EXPECT_EQ (processor.auditionRequest.load(), p.id); // each one plays
    }
    bank.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slice 5 of 5");
    processor.auditionRequest = -1;
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (processor.auditionRequest.load(), 15);

    // Space and Cmd+Z return false, leaving them to other handlers, such as the window's own.
    EXPECT_FALSE (bank.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (bank.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (bank.getWantsKeyboardFocus());
    // The bank takes focus by Tab, but a click does not focus it.
    EXPECT_FALSE (bank.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (processor.canUndo());
}
} // namespace cwl
