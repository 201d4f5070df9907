// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Knob.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

namespace cwl::ui
{
namespace knobparts
{
    // The caption fills the full width of the band, at most 15 pixels high, with the font capped
    // at 10.5.
    void paintCaption (juce::Graphics& g, const juce::Component& owner, const juce::String& caption)
    {
        theme::drawCaption (g, caption,
                            juce::Rectangle<int> (0, 0, owner.getWidth(), juce::jmin (owner.getHeight(), 15)).toFloat(),
                            juce::Justification::centred, 10.5f);
    }

    // The flag is kept as the slider's "dim" property, which the look-and-feel reads when drawing
    // the knob. The text box colour switches as well. An unchanged value returns false without
    // repainting, so calling it on every update costs nothing.
    bool applyDim (juce::Slider& slider, bool dim)
    {
        auto& props = slider.getProperties();
        if ((bool) props.getWithDefault ("dim", false) == dim)
            return false;
        props.set ("dim", dim);
        slider.setColour (juce::Slider::textBoxTextColourId, dim ? theme::textFaint : theme::text);
        slider.repaint();
        return true;
    }
} // namespace knobparts

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& captionText,
            juce::Colour tint, bool bipolar)
    : slider (state, parameterID), caption (captionText)
{
    // The "bipolar" property is read by the look-and-feel to fill the arc from the middle of the
    // range.
    theme::setTint (slider, tint);
    slider.getProperties().set ("bipolar", bipolar);
    addAndMakeVisible (slider);
}

void Knob::setDim (bool dim) { knobparts::applyDim (slider, dim); }

void Knob::paint (juce::Graphics& g) { knobparts::paintCaption (g, *this, caption); }

// The slider takes everything below the 16-pixel caption band. A knob shorter than the band leaves
// the slider zero pixels tall.
void Knob::resized()
{
    slider.setBounds (getLocalBounds().withTrimmedTop (juce::jmin (getHeight(), knobparts::captionBand)));
}
} // namespace cwl::ui
