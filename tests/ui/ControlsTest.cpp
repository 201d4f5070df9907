// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "support/ParameterHost.h"
#include "ui/ExportButton.h"
#include "ui/Knob.h"
#include "ui/LedMeter.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/Selector.h"
#include "ui/StepKnob.h"
#include "ui/Stepper.h"

namespace cwl
{
namespace
{
    // Reads the parameter's normalised value and converts it back to its own range, so tests
    // compare plain values such as 2.0f for the third rate choice. The id must exist: the pointer
    // is used without a check.
    float paramValue (test::ParameterHost& host, const juce::String& id)
    {
        auto* p = host.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Converts a plain value to 0..1 and sets it with host notification, the same path host
    // automation takes, so the controls listening to the parameter see the change just as they
    // would in a session.
    void setParam (test::ParameterHost& host, const juce::String& id, float value)
    {
        auto* p = host.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Builds a left-button event on c whose press happened at downAt. The last argument marks the
    // event as dragged whenever position differs from downAt. Event time and press time are both
    // now, with a click count of 1.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, 1, position != downAt };
    }
} // namespace

// The expected bounds show three cells of 31 pixels at a pitch of 33, starting one pixel in (1,
// 34, 67). That leaves 98 used pixels out of 100, and the leftover pixels stay empty rather than
// stretching a cell.
TEST (UiSelector, ColumnCellsLeaveTheRemainderEmpty)
{
    test::ParameterHost host;
    ui::Selector selector (host.parameters, ParamIDs::rate, { "1/8", "1/16", "1/32" });
    selector.setBounds (0, 0, 60, 100);
    ASSERT_EQ (selector.getNumButtons(), 3);
    EXPECT_EQ (selector.getButton (0).getBounds(), juce::Rectangle<int> (0, 1, 60, 31));
    EXPECT_EQ (selector.getButton (1).getBounds(), juce::Rectangle<int> (0, 34, 60, 31));
    EXPECT_EQ (selector.getButton (2).getBounds(), juce::Rectangle<int> (0, 67, 60, 31));

    selector.horizontal = true;
    selector.setBounds (0, 0, 100, 24);
    selector.resized();
    // Across a row the same pitch applies along x. Cell 2 starts at 1 + 2 * 33 = 67.
    EXPECT_EQ (selector.getButton (0).getBounds(), juce::Rectangle<int> (1, 0, 31, 24));
    EXPECT_EQ (selector.getButton (2).getBounds(), juce::Rectangle<int> (67, 0, 31, 24));
}

TEST (UiSelector, ButtonsSetTheParameterAndFollowIt)
{
    test::ParameterHost host;
    ui::Selector selector (host.parameters, ParamIDs::rate, { "1/8", "1/16", "1/32" });
    std::vector<int> changes;
    selector.onChange = [&] (int i) { changes.push_back (i); };

    // The initial update lit the default choice before onChange was connected.
    EXPECT_EQ (selector.getSelectedIndex(), 1);
    EXPECT_TRUE (selector.getButton (1).getToggleState());
    EXPECT_EQ (selector.getButton (2).getTitle(), "Step rate: 1/32");

    // Calling onClick directly runs the click handler without a mouse. It writes index 2 to the
    // parameter and moves the lit button from 1 to 2.
    selector.getButton (2).onClick();
    EXPECT_EQ (paramValue (host, ParamIDs::rate), 2.0f);
    EXPECT_FALSE (selector.getButton (1).getToggleState());
    EXPECT_TRUE (selector.getButton (2).getToggleState());

    // The host change reaches the selector through the parameter. The recorded changes, { 2, 0 },
    // show that onChange fires for both the button and the host, but not for the default that was
    // lit at construction.
    setParam (host, ParamIDs::rate, 0.0f); // automation from the host
    EXPECT_TRUE (selector.getButton (0).getToggleState());
    EXPECT_EQ (changes, (std::vector<int> { 2, 0 }));
}

TEST (UiStepper, ArrowsWrapBothWays)
{
    test::ParameterHost host;
    const juce::StringArray times { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2" };
    Stepper stepper (host.parameters, ParamIDs::delayTime, times);
    // The display starts at the parameter's default, index 2 of the list, "1/8D".
    EXPECT_EQ (stepper.getDisplayButton().getButtonText(), "1/8D");

    setParam (host, ParamIDs::delayTime, 0.0f);
    // Previous from index 0 wraps to the last index, 5.
    stepper.getPreviousButton().onClick();
    EXPECT_EQ (paramValue (host, ParamIDs::delayTime), 5.0f);
    EXPECT_EQ (stepper.getDisplayButton().getButtonText(), "1/2");

    // Next from the last index wraps back to 0.
    stepper.getNextButton().onClick();
    EXPECT_EQ (paramValue (host, ParamIDs::delayTime), 0.0f);
    EXPECT_EQ (stepper.getDisplayButton().getButtonText(), "1/16");

    stepper.setBounds (0, 0, 120, 24);
    // In 120 pixels the two 26-pixel arrows take the ends, and 3-pixel gaps separate them from the
    // display. The display gets 120 - 2 * 26 - 2 * 3 = 62 pixels, from x 29.
    EXPECT_EQ (stepper.getPreviousButton().getBounds(), juce::Rectangle<int> (0, 0, 26, 24));
    EXPECT_EQ (stepper.getDisplayButton().getBounds(), juce::Rectangle<int> (29, 0, 62, 24));
    EXPECT_EQ (stepper.getNextButton().getBounds(), juce::Rectangle<int> (94, 0, 26, 24));
}

TEST (UiStepper, ListPickSetsTheParameterUnlessTheStepperIsGone)
{
    test::ParameterHost host;
    auto stepper = std::make_unique<Stepper> (host.parameters, ParamIDs::delayTime,
                                              juce::StringArray { "1/16", "1/8", "1/8D", "1/4", "1/4D", "1/2" });

    // The list ticks the current item.
    const auto menu = stepper->createMenu(); // the iterator only refers to the menu
    // The iterator holds a reference to the menu, so the menu is kept in its own named variable
    // for as long as the loop runs.
    juce::PopupMenu::MenuItemIterator items (menu);
    std::vector<std::pair<int, bool>> seen;
    while (items.next())
        seen.emplace_back (items.getItem().itemID, items.getItem().isTicked);
    ASSERT_EQ (seen.size(), 6u);
    EXPECT_TRUE (seen[2].second);
    // Item ids are list index + 1, so the sixth item has id 6. This keeps 0 free to mean a
    // dismissed menu.
    EXPECT_EQ (seen[5].first, 6);

    // menuFinished is static and takes a SafePointer, so a result arriving after the stepper is
    // deleted finds a null pointer. The parameter is then left as it was.
    juce::Component::SafePointer<Stepper> safe (stepper.get());
    Stepper::menuFinished (safe, 0); // dismissed
    EXPECT_EQ (paramValue (host, ParamIDs::delayTime), 2.0f);
    // Result 4 is item id 4, which is index 3, "1/4".
    Stepper::menuFinished (safe, 4);
    EXPECT_EQ (paramValue (host, ParamIDs::delayTime), 3.0f);
    EXPECT_EQ (stepper->getDisplayButton().getButtonText(), "1/4");

    stepper.reset(); // the window closed while the list was open
    Stepper::menuFinished (safe, 6);
    EXPECT_EQ (paramValue (host, ParamIDs::delayTime), 3.0f);
}

TEST (UiParamSlider, KeysMoveAlongTheTravel)
{
    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case { const char* name; const juce::String& id; float start; K key; float expected; };
    // Each case gives a parameter, a start value, a key and the value expected afterwards. The
    // cases show Page keys moving 10 % of the travel and arrows 1 %. Home and End go to the range
    // ends. Backspace and Delete return to the default: 40 for amount, -3 for volume. A shifted
    // step that would be below the parameter's interval rises to one interval, as 40 to 39 on
    // whole percent shows.
    const Case cases[] = {
        { "Page Up: 10 %", ParamIDs::amount, 40.0f, K (K::pageUpKey), 50.0f },
        { "Page Down clamps", ParamIDs::amount, 5.0f, K (K::pageDownKey), 0.0f },
        { "Up: 1 %", ParamIDs::amount, 40.0f, K (K::upKey), 41.0f },
        { "Left: -1 %", ParamIDs::swing, 30.0f, K (K::leftKey), 29.0f },
        { "Home", ParamIDs::amount, 40.0f, K (K::homeKey), 0.0f },
        { "End", ParamIDs::volume, -3.0f, K (K::endKey), 6.0f },
        { "Backspace resets", ParamIDs::amount, 77.0f, K (K::backspaceKey), 40.0f },
        { "Delete resets", ParamIDs::volume, -20.0f, K (K::deleteKey), -3.0f },
        // Skewed: 0.1 % of the travel from 2 kHz is about 13 Hz, following the skew.
        { "Shift+Up on a skewed range", ParamIDs::tone, 2000.0f, K (K::upKey, shift, 0), 2013.0f },
        // Steps smaller than the parameter's interval would snap back and do nothing.
        { "Up on whole semitones", ParamIDs::pitch, 0.0f, K (K::upKey), 1.0f },
        { "Shift+Down on whole percent", ParamIDs::amount, 40.0f, K (K::downKey, shift, 0), 39.0f },
        { "Shift+Up on tenths of a dB", ParamIDs::volume, -3.0f, K (K::upKey, shift, 0), -2.9f },
        { "Down at the minimum stays", ParamIDs::pitch, -12.0f, K (K::downKey), -12.0f },
    };
    for (const auto& c : cases)
    {
        // A fresh host for each case keeps one case's value from carrying into the next.
        test::ParameterHost host;
        ui::ParamSlider slider (host.parameters, c.id);
        setParam (host, c.id, c.start);
        // keyPressed must return true so that the key is treated as handled and stops here.
        EXPECT_TRUE (slider.keyPressed (c.key)) << c.name;
        // The tone case gets a 1.5 Hz tolerance because its skewed step lands only near 2013 Hz.
        // Every other case lands within rounding.
        EXPECT_NEAR (paramValue (host, c.id), c.expected, c.id == ParamIDs::tone ? 1.5f : 1.0e-4f) << c.name;
    }
}

TEST (UiParamSlider, SetsUpFromItsParameter)
{
    test::ParameterHost host;
    ui::ParamSlider slider (host.parameters, ParamIDs::tone);
    // The double-click return value is the parameter's default, 20000 Hz for tone.
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 20000.0);
    EXPECT_EQ (slider.getTitle(), "Tone");
    EXPECT_TRUE (slider.getTooltip().startsWith (juce::String::fromUTF8 ("Tone  \xc2\xb7  drag")));
    EXPECT_EQ (slider.getTextFromValue (2500.0), "2.5 kHz");
    // A key the slider does not use returns false, so it can pass on to other handlers.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('x')));
}

TEST (UiKnob, DimKnobStaysUsableDimStepKnobDoesNot)
{
    test::ParameterHost host;
    ui::Knob knob (host.parameters, ParamIDs::swing, "Swing", theme::violet);
    // The colour passed to the knob is stored as the slider's accent tint.
    EXPECT_EQ (theme::tintOf (knob.slider, theme::accent), theme::violet);
    EXPECT_FALSE ((bool) knob.slider.getProperties()["bipolar"]);

    // Dimming a Knob marks the slider "dim" and fades its value text, but the slider stays enabled
    // and can still be edited.
    knob.setDim (true);
    EXPECT_TRUE ((bool) knob.slider.getProperties()["dim"]);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::textBoxTextColourId), theme::textFaint);
    EXPECT_TRUE (knob.slider.isEnabled());
    knob.setDim (false);
    EXPECT_EQ (knob.slider.findColour (juce::Slider::textBoxTextColourId), theme::text);

    StepKnob pitch ("Pitch", -12.0, 12.0, 1.0, 0.0, theme::coral,
                    [] (double v) { return juce::String (juce::roundToInt (v)) + " st"; });
    // This StepKnob has its slider marked bipolar; the swing Knob above does not.
    EXPECT_TRUE ((bool) pitch.slider.getProperties()["bipolar"]);
    EXPECT_EQ (pitch.slider.getTextFromValue (5.0), "5 st");
    // Unlike a Knob, a dimmed StepKnob disables its slider.
    pitch.setDim (true);
    EXPECT_FALSE (pitch.slider.isEnabled());
    pitch.setDim (false);
    EXPECT_TRUE (pitch.slider.isEnabled());

    knob.setBounds (0, 0, 90, 110);
    // At 90 x 110 the slider fills everything below the top 16 pixels.
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 16, 90, 94));
}

TEST (UiLedMeter, SegmentsSpanMinus48ToPlus3Decibels)
{
    struct Case { float level; int lit; };
    // The expected counts fit 14 segments spanning -48 to +3 dB, 51 dB in all. Each segment lights
    // once the level passes its midpoint, (2i + 1) / 28 of the span. For example, -44 dB is 4/51 ≈
    // 0.078, which is past 1/28 but short of 3/28, so one segment lights. Silence, levels below
    // -48 dB and NaN light none. Levels above +3 dB stay at all 14.
    const Case cases[] = {
        { 0.0f, 0 },
        { juce::Decibels::decibelsToGain (-48.0f), 0 },
        { juce::Decibels::decibelsToGain (-60.0f), 0 },
        { juce::Decibels::decibelsToGain (-44.0f), 1 },
        { 1.0f, 13 }, // 0 dB: segment 13 needs 27/28 of the span
        { juce::Decibels::decibelsToGain (3.0f), 14 },
        { 8.0f, 14 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
    {
        ui::LedMeter meter;
        // Starting each case from a lit meter makes sure that lower levels, zero and NaN actually
        // turn segments off, instead of only being compared with an empty meter.
        meter.setLevel (0.5f);
        meter.setLevel (c.level);
        int lit = 0;
        // The running count checks that lit segments form one block from segment 0 up, with no
        // holes.
        for (int i = 0; i < ui::LedMeter::numSegments; ++i)
            if (meter.isSegmentLit (i))
            {
                EXPECT_EQ (i, lit) << "segments light from the bottom up";
                ++lit;
            }
        EXPECT_EQ (lit, c.lit) << c.level;
    }
}

TEST (UiLedMeter, PaintedSegmentsMatchTheLevel)
{
    ui::LedMeter meter;
    // 146 - 140 leaves 3 pixels of border at the top and bottom.
    meter.setBounds (0, 0, 16, 146); // 140 inner pixels: 10 per segment
    meter.setLevel (1.0f);
    juce::Image image (juce::Image::ARGB, 16, 146, true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    // The inner area's bottom edge is at y 143. Segment i then covers 10 pixels upward from 143 -
    // 10i, and its centre sits 5 pixels in, at x 8, the middle of the 16-pixel width.
    auto segmentCentre = [&] (int i) { return image.getPixelAt (8, 143 - 10 * i - 5); };
    EXPECT_GT (segmentCentre (0).getBrightness(), 0.7f);
    EXPECT_GT (segmentCentre (12).getBrightness(), 0.7f);
    EXPECT_LT (segmentCentre (13).getBrightness(), 0.3f);
    // Segment 12, the highest lit at 0 dB, is drawn in amber.
    EXPECT_EQ (segmentCentre (12).getRed(), theme::amber.getRed());

    meter.setLevel (1.0001f); // too small a change to repaint or move
    // A gain of 1.0001 is under a thousandth of a dB above 0 dB, so the displayed fraction stays
    // at 0 dB's 48/51.
    EXPECT_FLOAT_EQ (meter.getDisplayedFraction(), 48.0f / 51.0f);
}

namespace
{
    // Makes the protected clicked() callable, so a test can end a press the way a release over the
    // button would.
    struct PressableExportButton : ExportButton
    {
        using ExportButton::clicked; // stands in for the release over the button
    };
} // namespace

TEST (UiExportButton, EightPixelsMakeADragNotAClick)
{
    PressableExportButton button;
    button.setBounds (0, 0, 100, 30);
    button.setVisible (true);
    int exports = 0, dragFiles = 0;
    button.onExport = [&] { ++exports; };
    // The returned path names a file the test never creates. Only the number of calls matters
    // here.
    button.makeDragFile = [&]
    {
        ++dragFiles;
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chopwell-no-such-export.wav");
    };

    const juce::Point<float> down { 20.0f, 15.0f };
    // Each press starts at down, sends drag events offset from it, then ends as a release would.
    // The offsets are absolute from the press point, not steps from the previous event.
    auto press = [&] (std::initializer_list<juce::Point<float>> path)
    {
        button.mouseDown (mouseAt (button, down, down));
        for (auto offset : path)
            button.mouseDrag (mouseAt (button, down + offset, down));
        button.clicked();
    };

    // Every offset stays under 8 pixels from the press point: 3, 7, and 7 upward. The press is
    // still a click and exports.
    press ({ { 3.0f, 0.0f }, { 7.0f, 0.0f }, { 0.0f, -7.0f } });
    EXPECT_EQ (exports, 1);
    EXPECT_EQ (dragFiles, 0);

    // The offset of 8 turns the press into a drag. Later moves, even back toward the start,
    // neither ask for the file again nor let the release export.
    press ({ { 0.0f, 8.0f }, { 0.0f, 12.0f }, { 2.0f, 2.0f } });
    EXPECT_EQ (exports, 1) << "a drag never also exports";
    EXPECT_EQ (dragFiles, 1) << "the file is made once per press";

    // A new mouseDown clears the drag state left by the previous press.
    button.mouseDown (mouseAt (button, down, down));
    button.clicked();
    EXPECT_EQ (exports, 2) << "the next press is a click again";

    // Without a drag-file maker a drag stays a click.
    button.makeDragFile = nullptr;
    // With makeDragFile unset, even a 30-pixel move still ends in an export.
    press ({ { 30.0f, 0.0f } });
    EXPECT_EQ (exports, 3);
}
} // namespace cwl
