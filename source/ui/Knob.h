// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/ParamSlider.h"

namespace cwl::ui
{
// A parameter knob with its caption above it.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption,
          juce::Colour tint, bool bipolar = false);

    // Draws the knob faint to show it has no effect at the moment; it stays usable.
    void setDim (bool dim);

    void paint (juce::Graphics& g) override;
    void resized() override;

    ParamSlider slider;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

// Shared by Knob and StepKnob: the caption band above the slider, and the dim styling.
namespace knobparts
{
    inline constexpr int captionBand = 16;
    void paintCaption (juce::Graphics& g, const juce::Component& owner, const juce::String& caption);
    bool applyDim (juce::Slider& slider, bool dim);
} // namespace knobparts
} // namespace cwl::ui
