// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "plugin/Parameters.h"
#include "ui/Palette.h"
#include "ui/SlotPads.h"
#include "ui/WidgetTestSupport.h"

namespace cwl
{
namespace
{
    // Listens on the one parameter and counts gesture starts and ends separately, so a test can
    // check that a click opens and closes exactly one gesture.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    };

    // 190 x 122: pads of 41.5 x 57 with 8-pixel gaps, A to D on top.
    struct SlotPadsTest : ::testing::Test
    {
        // Four pads of 41.5 plus three 8-pixel gaps make 190 across. Two rows of 57 plus one gap
        // make 122 down.
        SlotPadsTest() { pads.setBounds (0, 0, 190, 122); }

        // Reads the raw slot value, the plain slot index, straight from the parameter state.
        int slotParameter() const { return (int) processor.parameters.getRawParameterValue (ParamIDs::slot)->load(); }
        juce::Colour ledPixel (const juce::Image& image, int pad) const
        {
            const auto r = pads.padBounds (pad);
            // The LED is sampled 9 pixels in from the pad's top-right corner.
            return image.getPixelAt ((int) (r.getRight() - 9.0f), (int) (r.getY() + 9.0f));
        }

        Processor processor;
        SlotPads pads { processor };
    };
} // namespace

TEST_F (SlotPadsTest, ClickSelectsTheSlotAsOneGesture)
{
    GestureCounter gestures;
    auto* parameter = processor.parameters.getParameter (ParamIDs::slot);
    parameter->addListener (&gestures);

    // Pad 6 is the third pad of the bottom row.
    pads.mouseDown (test::mouseEvent (pads, pads.padBounds (6).getCentre()));
    EXPECT_EQ (slotParameter(), 6);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // The gaps between pads select nothing.
    pads.mouseDown (test::mouseEvent (pads, { 45.0f, 30.0f }));
    pads.mouseDown (test::mouseEvent (pads, { 20.0f, 61.0f }));
    EXPECT_EQ (slotParameter(), 6);
    EXPECT_EQ (pads.padAt ({ 41.4f, 56.9f }), 0);
    // Points just inside the top-left pad's far corner and the bottom-right pad's far corner still
    // hit pads 0 and 7.
    EXPECT_EQ (pads.padAt ({ 189.9f, 121.9f }), 7);
    parameter->removeListener (&gestures);
}

TEST_F (SlotPadsTest, MenuCopiesToTheOtherSevenOrClears)
{
    const auto menu = pads.createSlotMenu (2);
    const auto entries = test::entriesOf (menu.menu);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].text, "Copy C to");
    EXPECT_EQ (entries[1].text, "Clear C");
    EXPECT_EQ (entries[1].id, 1);
    ASSERT_NE (entries[0].subMenu, nullptr);

    juce::StringArray letters;
    for (const auto& e : test::entriesOf (*entries[0].subMenu))
    {
        letters.add (e.text);
        // Copy targets have ids of 10 plus the target's index. Slot C itself is left out of the
        // submenu.
        EXPECT_EQ (e.id, 10 + (e.text[0] - 'A'));
        EXPECT_TRUE (e.enabled);
        EXPECT_FALSE (e.ticked);
    }
    EXPECT_EQ (letters.joinIntoString (""), "ABDEFGH");

    const auto original = processor.getKit()->patterns;
    ASSERT_TRUE (patternHasSteps (original[2]));
    // Result 0, a dismissed menu, edits nothing.
    menu.handleResult (0);
    EXPECT_FALSE (processor.canUndo());
    // 17 is 10 + 7: copy C to H.
    menu.handleResult (17);
    EXPECT_EQ (processor.getKit()->patterns[7], original[2]);
    menu.handleResult (1);
    EXPECT_FALSE (patternHasSteps (processor.getKit()->patterns[2]));
    EXPECT_EQ (processor.getKit()->patterns[7], original[2]);
    EXPECT_EQ (processor.getKit()->patterns[0], original[0]);
    // The copy and the clear each leave one undo step.
    EXPECT_EQ (test::drainUndo (processor), 2);
}

TEST_F (SlotPadsTest, MenuResultAfterThePadsAreGoneDoesNothing)
{
    auto doomed = std::make_unique<SlotPads> (processor);
    const auto menu = doomed->createSlotMenu (0);
    // The menu outlives the pads it was made from. Its results must then leave the kit untouched.
    doomed.reset();
    const auto before = processor.getKit();
    menu.handleResult (1);
    menu.handleResult (13);
    EXPECT_EQ (processor.getKit(), before);
}

TEST_F (SlotPadsTest, LedsShowThePlayingAndTheWaitingSlotOnlyWhileRunning)
{
    // Slot 3 is the selected one, waiting to play next, while variation 1 is playing.
    processor.setParameterValue (ParamIDs::slot, 3.0f);
    processor.currentVariation = 1;
    const auto shown = [&]
    {
        pads.tick();
        return test::snapshot (pads);
    };
    const auto stopped = shown();
    processor.sequencerAudible = true;
    // The LEDs light only once the sequencer is audible.
    const auto running = shown();

    for (int i = 0; i < numSlots; ++i)
    {
        SCOPED_TRACE (i);
        const auto led = ledPixel (running, i);
        if (i == 1)
            EXPECT_EQ (led, theme::pink);
        else if (i == 3)
            EXPECT_EQ (led, theme::amber);
        else
            EXPECT_EQ (led, ledPixel (stopped, i));
    }
    EXPECT_NE (ledPixel (stopped, 1), theme::pink);
    EXPECT_NE (ledPixel (stopped, 3), theme::amber);

    // The selected slot that is also playing shows only the pink LED.
    processor.currentVariation = 3;
    EXPECT_EQ (ledPixel (shown(), 3), theme::pink);
}

TEST_F (SlotPadsTest, KeysAndScreenReadersSelectSlots)
{
    const auto handler = pads.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Variation slots");
    EXPECT_TRUE (handler->getActions().contains (juce::AccessibilityActionType::showMenu));
    ASSERT_NE (handler->getValueInterface(), nullptr);

    const struct
    {
        int keyCode, slot;
    } presses[] = {
        { juce::KeyPress::rightKey, 1 }, { juce::KeyPress::downKey, 5 }, { juce::KeyPress::rightKey, 6 },
        { juce::KeyPress::rightKey, 7 }, { juce::KeyPress::rightKey, 7 }, { juce::KeyPress::upKey, 3 },
        { juce::KeyPress::leftKey, 2 },
    };
    for (const auto& p : presses)
    {
        EXPECT_TRUE (pads.keyPressed (juce::KeyPress (p.keyCode)));
        EXPECT_EQ (slotParameter(), p.slot);
    }

    // Slot C of the first kit holds a generated pattern; a cleared slot reads as empty.
    const auto steps = [&] (int slot)
    {
        auto n = 0;
        for (const auto& s : processor.getKit()->patterns[(size_t) slot])
            n += s.slice >= 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slot C, " + juce::String (steps (2)) + " steps");
    pads.createSlotMenu (2).handleResult (1);
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slot C, empty");
    processor.sequencerAudible = true;
    processor.currentVariation = 2;
    // The suffix depends on whether the selected slot is the one now playing or the one waiting to
    // play next.
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slot C, empty, playing");
    processor.currentVariation = 0;
    EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "Slot C, empty, plays next");

    EXPECT_FALSE (pads.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (pads.getWantsKeyboardFocus());
    EXPECT_FALSE (pads.getMouseClickGrabsKeyboardFocus());
}
} // namespace cwl
