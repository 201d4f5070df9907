// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StepKnob.h"

#include "ui/Knob.h"
#include "ui/Palette.h"
#include "ui/ParamSlider.h"

namespace cwl
{
StepKnob::StepKnob (const juce::String& captionText, double minimum, double maximum, double interval,
                    double defaultValue, juce::Colour tint, std::function<juce::String (double)> textFromValue)
    : caption (captionText)
{
    ui::configureKnobSlider (slider);
    slider.setRange (minimum, maximum, interval);
    // The default is set without a notification, so the owner's onValueChange is not called while
    // the knob is being built.
    slider.setValue (defaultValue, juce::dontSendNotification);
    // A double-click, or a click with Alt held, puts the knob back to defaultValue.
    slider.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    slider.textFromValueFunction = std::move (textFromValue);
    // The text is refreshed after the formatter is installed, so the first value shown already
    // uses textFromValue.
    slider.updateText();
    theme::setTint (slider, tint);
    // The slider is marked bipolar when its range goes below zero, as in -12 to 12 but not 0 to 1.
    slider.getProperties().set ("bipolar", minimum < 0.0);
    slider.setTitle (caption);
    slider.setTooltip (caption + juce::String::fromUTF8 (" of the selected step  \xc2\xb7  drag or scroll  \xc2\xb7  double-click resets"));
    addAndMakeVisible (slider);
}

void StepKnob::setDim (bool dim)
{
    // The enabled state follows dim only when applyDim reports true.
    if (ui::knobparts::applyDim (slider, dim))
        slider.setEnabled (! dim);
}

void StepKnob::paint (juce::Graphics& g) { ui::knobparts::paintCaption (g, *this, caption); }

void StepKnob::resized()
{
    // The slider takes everything under the caption band; jmin keeps the trim no taller than the
    // component, so a very short knob gets a slider of zero height rather than a negative one.
    slider.setBounds (getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), ui::knobparts::captionBand)));
}
} // namespace cwl
