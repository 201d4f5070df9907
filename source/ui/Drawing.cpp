// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Drawing.h"

#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl::theme
{
namespace
{
    // Shrinks the rectangle by amount on every side. Width and height stop at zero, so a small
    // area collapses instead of turning inside out. For example, a 10 x 4 area inset by 0.5
    // becomes 9 x 3, moved 0.5 right and 0.5 down.
    juce::Rectangle<float> inset (juce::Rectangle<float> r, float amount)
    {
        return { r.getX() + amount, r.getY() + amount, juce::jmax (r.getWidth() - 2.0f * amount, 0.0f),
                 juce::jmax (r.getHeight() - 2.0f * amount, 0.0f) };
    }

    // The angle is in radians, measured clockwise from straight up, the same convention the arcs
    // use. Angle 0 gives (cx, cy - distance) and pi/2 gives (cx + distance, cy).
    juce::Point<float> polar (float cx, float cy, float distance, float angle)
    {
        return { cx + distance * std::sin (angle), cy - distance * std::cos (angle) };
    }

    // Curved joints and rounded caps, so the ends of the knob's track and value arc come out round
    // rather than square.
    const juce::PathStrokeType roundStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
} // namespace

// The corner radius never drops below 10. The outline is stroked on an area inset by half a pixel,
// so the 1-pixel line falls on whole pixels inside the fill.
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    const auto k = juce::jmax (10.0f, cornerSize);
    g.setColour (panel);
    g.fillRoundedRectangle (area, k);
    g.setColour (outline);
    g.drawRoundedRectangle (inset (area, 0.5f), k, 1.0f);
}

// A vertical gradient from the top edge to the bottom edge fills the well, which is then outlined
// like a panel. The cornerSize passed in is used as given.
void drawWell (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setGradientFill (juce::ColourGradient (wellEdge.darker (0.35f), area.getX(), area.getY(), well,
                                             area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (outline);
    g.drawRoundedRectangle (inset (area, 0.5f), cornerSize, 1.0f);
}

// The font height is capped at 10.5 whatever height asks for. Text that does not fit is cut off,
// not ended with an ellipsis.
void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<float> area,
                  juce::Justification justification, float height)
{
    g.setFont (capsFont (juce::jmin (10.5f, height)));
    g.setColour (textFaint.brighter (0.25f));
    g.drawText (caption.toUpperCase(), area, justification, false);
}

// The knob is centred in a square of the area's shorter side, with a 2-pixel margin. For a 60 x 80
// area: s = 60, r = 28, and the centre sits 30 right and 40 down from the area's corner.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> area, float position, float startAngle,
               float endAngle, juce::Colour tint, bool hover, bool dim, bool bipolar)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto r = juce::jmax (s - 4.0f, 0.0f) / 2.0f;
    const auto cx = area.getX() + (area.getWidth() - s) / 2.0f + 2.0f + r;
    const auto cy = area.getY() + (area.getHeight() - s) / 2.0f + 2.0f + r;

    // Knobs over 60 pixels in radius get a fixed 6-pixel track, a heavier shadow and a dot
    // pointer. Smaller knobs use a track of 0.09 r, kept within 2.5..3.4 (2.52 for r = 28).
    const auto big = r > 60.0f;
    const auto t = big ? 6.0f : juce::jlimit (2.5f, 3.4f, r * 0.09f);
    // Radius of the track's centre line, chosen so the stroke stays 1 pixel inside r. For r = 28
    // and t = 2.52 this is 25.74.
    const auto rho = r - t / 2.0f - 1.0f;
    // Angle of the current value. Position 0 gives startAngle and 1 gives endAngle, so 0.5 on a
    // -2.4..2.4 range gives 0, straight up.
    const auto v = startAngle + position * (endAngle - startAngle);
    const auto alpha = dim ? 0.35f : 1.0f;

    // A knob too small to hold its own track would draw a stray ring of negative radius.
    if (rho <= 0.0f)
        return;

    juce::Path track;
    track.addCentredArc (cx, cy, rho, rho, 0.0f, startAngle, endAngle, true);
    g.setColour (outline);
    g.strokePath (track, roundStroke (t));

    // A bipolar knob fills from the middle of its range, anything else from the start. The arc
    // always runs from the smaller angle to the larger, so values on either side of the middle
    // draw the same way. Nothing is filled while the value sits within 0.001 rad of the origin.
    const auto origin = bipolar ? startAngle + (endAngle - startAngle) / 2.0f : startAngle;
    if (std::abs (v - origin) > 0.001f)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, rho, rho, 0.0f, juce::jmin (v, origin), juce::jmax (v, origin), true);
        const auto c = dim ? textFaint : tint;

        // A wide, faint stroke under the value arc gives it a glow. It is 2.4 times the track
        // width at 22 % alpha, scaled further when dimmed.
        g.setColour (c.withAlpha (0.22f * alpha));
        g.strokePath (arc, roundStroke (2.4f * t));

        // The gradient runs diagonally across the knob's square, from the bottom-left corner to
        // the brighter top-right.
        g.setGradientFill (juce::ColourGradient (c.withAlpha (alpha), cx - r, cy + r,
                                                 c.brighter (0.35f).withAlpha (alpha), cx + r, cy - r, false));
        g.strokePath (arc, roundStroke (t));
    }

    // The body radius leaves a gap of 0.1 r (at least 3 pixels) inside the track's inner edge. For
    // r = 28 that is 25.74 - 1.26 - 3 = 21.48. Below 5 only the track and arc are drawn.
    const auto b = rho - t / 2.0f - juce::jmax (0.1f * r, 3.0f);
    if (b < 5.0f)
        return;

    const auto d = 2.0f * b;
    const juce::Rectangle<float> body { cx - b, cy - b, d, d };
    // The drop shadow is the body grown by m on each side and pushed down by k, so it shows mostly
    // below the body.
    const auto m = big ? 3.0f : 1.0f;
    const auto k = big ? 4.0f : 2.0f;

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (body.getX() - m, body.getY() + k - m, juce::jmax (d + 2.0f * m, 0.0f),
                   juce::jmax (d + 2.0f * m, 0.0f));

    // The body is shaded from top to bottom, slightly brighter while hovered.
    g.setGradientFill (juce::ColourGradient (surface.brighter (hover ? 0.12f : 0.06f), body.getX(),
                                             body.getY(), panel, body.getX(), body.getY() + d, false));
    g.fillEllipse (body);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (body, 1.0f);

    // A faint inner ring 1.5 pixels inside the dark edge gives the body a bevelled rim.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawEllipse (body.getX() + 1.5f, body.getY() + 1.5f, juce::jmax (d - 3.0f, 0.0f),
                   juce::jmax (d - 3.0f, 0.0f), 1.0f);

    // Big knobs point with an 8-pixel dot placed 12 pixels in from the body's edge. Small ones use
    // a line from 35 % to 85 % of the body radius; its width is 0.09 b kept within 1.6..2.4, so
    // 1.93 for b = 21.48.
    if (big)
    {
        g.setColour ((dim ? textFaint : tint).withAlpha (alpha));
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (polar (cx, cy, b - 12.0f, v)));
    }
    else
    {
        g.setColour ((dim ? textFaint : text).withAlpha (alpha));
        g.drawLine ({ polar (cx, cy, 0.35f * b, v), polar (cx, cy, 0.85f * b, v) },
                    juce::jlimit (1.6f, 2.4f, 0.09f * b));
    }
}

// When on, a halo 3.6 radii across (1.8 times the LED's diameter) is drawn at 30 % alpha before
// the full-colour core. When off, only a faint core is drawn.
void drawLed (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, bool on)
{
    if (on)
    {
        g.setColour (colour.withAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (3.6f * radius, 3.6f * radius).withCentre (centre));
        g.setColour (colour);
    }
    else
    {
        g.setColour (textFaint.withAlpha (0.45f));
    }
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

// The title box is the text width plus 8 pixels on each side and 16 pixels tall, centred in the
// area.
void drawSectionTitle (juce::Graphics& g, const juce::String& titleText, juce::Rectangle<float> area)
{
    const auto font = capsFont (10.0f);
    const auto title = titleText.toUpperCase();
    const auto boxW = font.getStringWidthFloat (title) + 16.0f;
    const auto tx = area.getX() + (area.getWidth() - boxW) / 2.0f;
    const auto ty = area.getY() + (area.getHeight() - 16.0f) / 2.0f;

    g.setFont (font);
    g.setColour (textDim);
    g.drawText (title, juce::Rectangle<float> (tx, ty, boxW, 16.0f), juce::Justification::centred, false);

    // The rule goes through the middle of the box, rounded to a whole pixel so the 1-pixel line
    // stays sharp. Each half stops 6 pixels short of the box, and a half's width is clamped at
    // zero when the title is wider than the area.
    const auto ruleY = (float) juce::roundToInt (ty + 8.0f);
    g.setColour (outline);
    g.fillRect (area.getX(), ruleY, juce::jmax (tx - 6.0f - area.getX(), 0.0f), 1.0f);
    g.fillRect (tx + boxW + 6.0f, ruleY, juce::jmax (area.getRight() - (tx + boxW) - 6.0f, 0.0f), 1.0f);
}

// The saved state restores the clip and fill on return, so later painting is not limited to this
// area. The rounded clip keeps the highlight out of the corners. The gradient fades from 3.5 %
// white at the top to transparent at 40 % of the height.
void drawSheen (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addRoundedRectangle (area, cornerSize);
    g.reduceClipRegion (clip);
    const auto h = juce::jmax (0.4f * area.getHeight(), 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.035f), area.getX(), area.getY(),
                                             juce::Colours::transparentWhite, area.getX(), area.getY() + h,
                                             false));
    g.fillRect (area.getX(), area.getY(), area.getWidth(), h);
}

// A 1.5-pixel ring stroked half a pixel inside the area, with the same corner radius as the shape
// it surrounds.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    g.setColour (blue.withAlpha (0.9f));
    g.drawRoundedRectangle (inset (area, 0.5f), cornerSize, 1.5f);
}

// The layout is fixed in pixels. The logo fits a 76 x 30 box at (18, 13), left-aligned and centred
// vertically. Title and subtitle sit in 360-pixel boxes starting at x = 102, and only the full
// width of the bar and its bottom rule follow width.
void drawHeader (juce::Graphics& g, int width, const juce::Drawable* logo, const juce::String& title,
                 const juce::String& subtitle)
{
    const auto w = (float) width;
    g.setColour (headerBar);
    g.fillRect (0.0f, 0.0f, w, (float) headerHeight);
    g.setColour (outline);
    // The separating rule takes the header's last pixel row.
    g.fillRect (0.0f, (float) headerHeight - 1.0f, w, 1.0f);

    if (logo != nullptr)
        logo->drawWithin (g, { 18.0f, 13.0f, 76.0f, 30.0f },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setColour (text);
    g.setFont (displayFont (24.0f, true));
    g.drawText (title.toUpperCase(), juce::Rectangle<float> (102.0f, 10.0f, 360.0f, 26.0f),
                juce::Justification::centredLeft, false);

    g.setColour (textFaint);
    g.setFont (capsFont (9.5f));
    g.drawText (subtitle.toUpperCase(), juce::Rectangle<float> (102.0f, 34.0f, 360.0f, 12.0f),
                juce::Justification::centredLeft, false);
}
} // namespace cwl::theme
