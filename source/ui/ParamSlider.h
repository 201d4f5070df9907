// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cwl::ui
{
// Rotary slider bound to one parameter, with keyboard control: arrows nudge 1 % of the travel
// (0.1 % with Shift), Page Up/Down 10 %, Home/End jump to the ends, Backspace/Delete reset and
// Return opens the value box. A key that changes the value is one change gesture for the host, as
// a drag is.
class ParamSlider : public KnobSlider
{
public:
    ParamSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

    bool keyPressed (const juce::KeyPress& key) override;

    juce::RangedAudioParameter& getParameter() const noexcept { return *parameter; }

private:
    void nudge (double proportion);

    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};

// The rotary setup shared by every knob: 270 degrees with the gap at the bottom, value box below,
// 220 pixels of drag for the whole travel, wheel on, no right-click menu.
void configureKnobSlider (juce::Slider& slider);
} // namespace cwl::ui
