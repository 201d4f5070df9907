// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LedMeter.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

namespace cwl::ui
{
void LedMeter::setLevel (float linearPeak)
{
    level = linearPeak;
    const auto db = linearPeak > 0.0f ? juce::jmax (20.0f * std::log10 (linearPeak), -60.0f) : -60.0f;
    const auto f = juce::jlimit (0.0f, 1.0f, (db + 48.0f) / 51.0f);
    if (std::abs (f - displayed) > 0.004f)
    {
        const auto litBefore = litSegments();
        displayed = f;
        // Only the segments that went on or off are drawn again.
        if (const auto litNow = litSegments(); litNow != litBefore)
            repaint (segmentSpan (std::min (litBefore, litNow), std::max (litBefore, litNow)));
    }
}

// Counts upward from the bottom and stops at the first unlit segment. Thresholds rise with the
// index, so this equals the number of lit segments.
int LedMeter::litSegments() const noexcept
{
    int n = 0;
    while (n < numSegments && isSegmentLit (n))
        ++n;
    return n;
}

// A 3-pixel margin surrounds the column, which is split into numSegments equal steps with segment
// 0 at the bottom. Each segment is 2 pixels shorter than its step. For a height of 146, each step
// is 10 and segment 0 spans y = 134..142.
juce::Rectangle<float> LedMeter::segmentBounds (int segment) const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto c = juce::jmax (bounds.getHeight() - 6.0f, 0.0f);
    const auto p = c / (float) numSegments;
    const auto y0 = bounds.getY() + 3.0f + c;
    return { bounds.getX() + 3.0f, y0 - p * (float) (segment + 1) + 1.0f, juce::jmax (bounds.getWidth() - 6.0f, 0.0f),
             juce::jmax (p - 2.0f, 0.0f) };
}

juce::Rectangle<int> LedMeter::segmentSpan (int from, int to) const
{
    // Segments from (inclusive) to to (exclusive), counted from the bottom; a pixel more around
    // them for the antialiased edges.
    const auto top = segmentBounds (to - 1), bottom = segmentBounds (from);
    // Union of the two end segments, grown by one pixel and rounded outward to whole pixels.
    return top.getUnion (bottom).expanded (1.0f).getSmallestIntegerContainer();
}

// A segment lights once the displayed fraction passes the middle of its step. That is (i + 0.5) /
// 14: 0.036 for segment 0 and 0.964 for segment 13.
bool LedMeter::isSegmentLit (int segment) const noexcept
{
    return displayed >= (float) (segment + 1) / (float) numSegments - 1.0f / (2.0f * numSegments);
}

void LedMeter::paint (juce::Graphics& g)
{
    theme::drawWell (g, getLocalBounds().toFloat(), 3.0f);

    for (int i = 0; i < numSegments; ++i)
    {
        // Segments 0-9 use green, 10-12 amber and 13 red. Unlit segments keep their colour at 12 %
        // alpha.
        const auto colour = i < 10 ? theme::green : (i < 13 ? theme::amber : theme::red);
        g.setColour (isSegmentLit (i) ? colour : colour.withAlpha (0.12f));
        g.fillRoundedRectangle (segmentBounds (i), 1.0f);
    }
}
} // namespace cwl::ui
