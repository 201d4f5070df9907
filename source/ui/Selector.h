// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cwl::ui
{
// One button per choice of a choice parameter; the button of the current choice is lit.
class Selector : public juce::Component
{
public:
    Selector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::StringArray choices);

    void resized() override;

    int getSelectedIndex() const noexcept { return selected; }
    int getNumButtons() const noexcept { return (int) buttons.size(); }
    juce::TextButton& getButton (int index) { return *buttons[(size_t) index]; }

    // Runs after the lit button follows a parameter change, with the new index.
    std::function<void (int)> onChange;
    // Buttons side by side instead of stacked in a column.
    bool horizontal = false;

private:
    void parameterChanged (float value);

    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    int selected = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};
} // namespace cwl::ui
