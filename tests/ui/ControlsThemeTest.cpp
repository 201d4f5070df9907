// SPDX-License-Identifier: GPL-3.0-or-later
// The theme reaching parts of the stock controls that JUCE rebuilds or resolves on its own.
#include <gtest/gtest.h>

#include "support/ParameterHost.h"
#include "ui/Knob.h"
#include "ui/LookAndFeel.h"
#include "ui/StepKnob.h"

namespace cwl
{
namespace
{
    // Counts the processor-level callbacks that a host would receive, so a test can check gesture
    // begin and end pairing. Processor changes other than parameter ones are ignored.
    struct GestureCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int changes = 0, begins = 0, ends = 0;
    };
} // namespace

TEST (UiValueBox, KeepsItsTooltipWhenJuceRebuildsIt)
{
    test::ParameterHost host;
    theme::LookAndFeel lnf;
    ui::Knob knob (host.parameters, ParamIDs::swing, "Swing", juce::Colours::green);
    StepKnob stepKnob ("Gate", 5.0, 100.0, 1.0, 100.0, juce::Colours::pink, [] (double v) { return juce::String (v); });

    // Both slider types are reached through the KnobSlider base, so one loop checks the Knob and
    // the StepKnob alike.
    for (auto* slider : { static_cast<ui::KnobSlider*> (&knob.slider), &stepKnob.slider })
    {
        ASSERT_NE (slider->getValueBox(), nullptr);
        EXPECT_EQ (slider->getValueBox()->getTooltip(), theme::valueBoxTooltip);
        slider->setLookAndFeel (&lnf); // rebuilds the box
        EXPECT_EQ (slider->getValueBox()->getTooltip(), theme::valueBoxTooltip);
        // Restoring the default look before the next loop pass means each slider's check starts
        // from the same state.
        slider->setLookAndFeel (nullptr);
    }
    knob.setDim (true); // a colour change rebuilds the box too
    EXPECT_EQ (knob.slider.getValueBox()->getTooltip(), theme::valueBoxTooltip);
    stepKnob.setDim (true);
    EXPECT_EQ (stepKnob.slider.getValueBox()->getTooltip(), theme::valueBoxTooltip);
    // Only the value box gets the shared tooltip; the slider keeps its own.
    EXPECT_NE (knob.slider.getTooltip(), theme::valueBoxTooltip); // the knob keeps its own
}

TEST (UiParamSlider, KeyEditsAreOneHostGestureEach)
{
    test::ParameterHost host;
    GestureCounter counter;
    host.addListener (&counter);
    ui::Knob knob (host.parameters, ParamIDs::swing, "Swing", juce::Colours::green);

    for (const auto key : { juce::KeyPress::upKey, juce::KeyPress::pageUpKey, juce::KeyPress::endKey,
                            juce::KeyPress::homeKey, juce::KeyPress::deleteKey })
        EXPECT_TRUE (knob.slider.keyPressed (juce::KeyPress (key)));
    // Each of the five keys opens and closes exactly one gesture around its edit.
    EXPECT_EQ (counter.begins, 5);
    EXPECT_EQ (counter.ends, 5);
    // At least four changes, not five, because a key may leave the value where it already was and
    // send no change.
    EXPECT_GE (counter.changes, 4);

    // Opening the value box is no edit.
    EXPECT_TRUE (knob.slider.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (counter.begins, 5);
    host.removeListener (&counter);
}

TEST (UiLookAndFeel, AlertWindowsUseTheEmbeddedFaces)
{
    theme::LookAndFeel lnf;
    // All three alert-window fonts must use the bundled Inter faces.
    for (const auto& font : { lnf.getAlertWindowTitleFont(), lnf.getAlertWindowMessageFont(), lnf.getAlertWindowFont() })
        EXPECT_TRUE (font.getTypefaceName().startsWith ("Inter")) << font.getTypefaceName();
}
} // namespace cwl
