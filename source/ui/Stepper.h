// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cwl
{
// "<" [current item] ">" for a choice parameter; the arrows wrap around and the middle button
// opens the whole list.
class Stepper : public juce::Component
{
public:
    // items must not be empty.
    Stepper (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::StringArray items);

    void resized() override;

    int getCurrentIndex() const noexcept { return current; }
    juce::TextButton& getPreviousButton() noexcept { return previous; }
    juce::TextButton& getDisplayButton() noexcept { return display; }
    juce::TextButton& getNextButton() noexcept { return next; }

    // The list the display button opens: one item per text (id = index + 1), the current one ticked.
    juce::PopupMenu createMenu() const;

    // What a pick from the list does; result 0 is a dismissed menu. The stepper may be gone by the
    // time an asynchronous menu returns, hence the safe pointer.
    static void menuFinished (juce::Component::SafePointer<Stepper> stepper, int result);

private:
    void step (int delta);
    void showMenu();
    void parameterChanged (float value);

    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    juce::StringArray itemTexts;
    juce::TextButton previous { "<" }, next { ">" }, display;
    int current = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Stepper)
};
} // namespace cwl
