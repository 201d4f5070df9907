// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::ui
{
// A 14-segment output meter spanning -48 dB to +3 dB. It has no ballistics of its own: it shows
// the peaks it is given.
class LedMeter : public juce::Component
{
public:
    static constexpr int numSegments = 14;

    // Linear peak since the previous call; repaints only the segments that go on or off.
    void setLevel (float linearPeak);

    float getLevel() const noexcept { return level; }
    float getDisplayedFraction() const noexcept { return displayed; }
    // Whether segment i (0 = bottom) is lit at the displayed level.
    bool isSegmentLit (int segment) const noexcept;

    void paint (juce::Graphics& g) override;

private:
    int litSegments() const noexcept;
    juce::Rectangle<float> segmentBounds (int segment) const;
    juce::Rectangle<int> segmentSpan (int from, int to) const;

    float level = 0.0f;
    float displayed = 0.0f;
};
} // namespace cwl::ui
