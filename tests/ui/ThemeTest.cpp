// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/Drawing.h"
#include "ui/Logo.h"
#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl::theme
{
namespace
{
    constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;
    const juce::Colour probeTint { 0xff00ff00 }; // pure green: nothing else in the theme is

    juce::Image knobImage (int size, float position, bool bipolar, bool dim = false)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        drawKnob (g, { 0.0f, 0.0f, (float) size, (float) size }, position, startAngle, endAngle, probeTint, false,
                  dim, bipolar);
        return image;
    }

    bool isTint (juce::Colour c)
    {
        return c.getAlpha() > 0 && c.getGreen() > c.getRed() + 100 && c.getGreen() > c.getBlue() + 100;
    }

    // Counts tint-coloured pixels left and right of the vertical centre line.
    std::pair<int, int> tintPixels (const juce::Image& image)
    {
        int left = 0, right = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (isTint (image.getPixelAt (x, y)))
                    (x < image.getWidth() / 2 ? left : right)++;
        return { left, right };
    }

    bool imagesEqual (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
} // namespace

TEST (ThemePalette, SliceColourWrapsAnyIndexIntoTheTable)
{
    EXPECT_EQ (sliceColour (0).getARGB(), 0xffff6fb5u);
    EXPECT_EQ (sliceColour (15).getARGB(), 0xffff7bd0u);
    EXPECT_EQ (sliceColour (-1).getARGB(), 0xffff7bd0u);
    EXPECT_EQ (sliceColour (16).getARGB(), 0xffff6fb5u);
    EXPECT_EQ (sliceColour (-17).getARGB(), 0xffff7bd0u);
    EXPECT_EQ (sliceColour (std::numeric_limits<int>::min()).getARGB(), sliceColours[0]);
}

TEST (ThemePalette, TintPropertyRoundTripsAndFallsBack)
{
    juce::Component c;
    EXPECT_EQ (tintOf (c, accent), accent);
    setTint (c, sliceColour (3));
    EXPECT_EQ (tintOf (c, accent), sliceColour (3));
}

TEST (ThemeFonts, FontsAreBuiltFromTheEmbeddedFaces)
{
    const auto& set = typefaces();
    const juce::Typeface::Ptr faces[] = { set.interRegular, set.interMedium, set.interSemiBold, set.groteskMedium,
                                          set.groteskBold };
    for (const auto& face : faces)
        ASSERT_NE (face, nullptr);
    EXPECT_TRUE (set.interRegular->getName().containsIgnoreCase ("Inter"));
    EXPECT_TRUE (set.groteskBold->getName().containsIgnoreCase ("Grotesk"));
    EXPECT_EQ (&typefaces(), &set);

    // The font must keep the face it was made from: a face loaded from memory cannot be found by name.
    const auto caps = capsFont (10.0f);
    EXPECT_EQ (caps.getTypefacePtr(), set.interSemiBold);
    EXPECT_FLOAT_EQ (caps.getHeight(), 10.0f);
    EXPECT_FLOAT_EQ (caps.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (displayFont (24.0f, true).getTypefacePtr(), set.groteskBold);
    EXPECT_EQ (bodyFont (13.5f, true).getTypefacePtr(), set.interMedium);

    // Medium and bold faces really differ in their metrics, so nothing fell back to one face.
    EXPECT_NE (displayFont (24.0f, true).getStringWidthFloat ("CHOPWELL"),
               displayFont (24.0f, false).getStringWidthFloat ("CHOPWELL"));
}

TEST (ThemeFonts, LogoResourceParses)
{
    auto logo = createLogo();
    ASSERT_NE (logo, nullptr);
    EXPECT_FALSE (logo->getDrawableBounds().isEmpty());
}

TEST (ThemeKnob, BodyOnlyWhenItsRadiusReachesFive)
{
    // 24 px: body radius 3.5, no face; 30 px: 6.5, face drawn. The centre pixel tells.
    struct Case { int size; bool body; };
    for (auto c : { Case { 24, false }, Case { 30, true }, Case { 80, true } })
    {
        const auto image = knobImage (c.size, 0.0f, false);
        const auto centre = image.getPixelAt (c.size / 2, c.size / 2);
        EXPECT_EQ (centre.getAlpha() > 0, c.body) << "size " << c.size;
    }

    // Under 4 pixels square there is nothing to draw at all.
    const auto tiny = knobImage (3, 0.6f, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ (tiny.getPixelAt (x, y).getAlpha(), 0);
}

TEST (ThemeKnob, ValueArcFollowsItsOrigin)
{
    struct Case { float position; bool bipolar; bool leftArc; bool rightArc; };
    const Case cases[] = {
        { 0.0f, false, false, false }, // unipolar at the minimum: no arc, no glow
        { 0.5f, true, false, false },  // bipolar at the centre: none either
        { 0.25f, true, true, false },  // bipolar turned left: from the value up to the top only
        { 0.75f, true, false, true },
        { 1.0f, false, true, true },   // unipolar at the maximum: the whole sweep
    };
    for (const auto& c : cases)
    {
        const auto [left, right] = tintPixels (knobImage (60, c.position, c.bipolar));
        // A few pixels of the rounded cap may cross the centre line.
        EXPECT_EQ (left > 20, c.leftArc) << c.position << " bipolar " << c.bipolar;
        EXPECT_EQ (right > 20, c.rightArc) << c.position << " bipolar " << c.bipolar;
    }
}

TEST (ThemeKnob, DimKnobDrawsNoTint)
{
    const auto [left, right] = tintPixels (knobImage (60, 1.0f, false, true));
    EXPECT_EQ (left + right, 0);
}

TEST (ThemeKnob, BigKnobPointsWithATintedDotSmallKnobWithALightLine)
{
    // Position 0.5 points straight up. For 140 px: r = 68, track 6, body b = 54.2; the dot sits at
    // b - 12 above the centre. For 80 px the line runs from 0.35 b to 0.85 b in the text colour.
    {
        const auto image = knobImage (140, 0.5f, false);
        const auto cx = 70, cy = 70;
        EXPECT_TRUE (isTint (image.getPixelAt (cx, cy - 42))) << "dot pointer";
        EXPECT_FALSE (isTint (image.getPixelAt (cx, cy - 20))) << "no line below the dot";
    }
    {
        const auto image = knobImage (80, 0.5f, false);
        const auto r = 38.0f, t = 3.4f, rho = r - t / 2 - 1;
        const auto b = rho - t / 2 - 3.8f;
        const auto pointer = image.getPixelAt (40, 40 - juce::roundToInt (0.6f * b));
        EXPECT_GT (pointer.getBrightness(), 0.8f);
        EXPECT_FALSE (isTint (pointer));
    }
}

TEST (ThemeDrawing, PanelCornersNeverBelowTen)
{
    auto panelImage = [] (float corner)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        drawPanel (g, { 0.0f, 0.0f, 60.0f, 40.0f }, corner);
        return image;
    };
    const auto ten = panelImage (10.0f);
    EXPECT_TRUE (imagesEqual (panelImage (8.0f), ten));
    EXPECT_TRUE (imagesEqual (panelImage (0.0f), ten));
    EXPECT_FALSE (imagesEqual (panelImage (16.0f), ten));
}

TEST (ThemeLookAndFeel, SliderLayoutPutsAReadoutUnderTheKnob)
{
    LookAndFeel lnf;
    struct Case { int w, h; juce::Rectangle<int> box, knob; };
    const Case cases[] = {
        { 100, 90, { 5, 70, 90, 20 }, { 0, 0, 100, 68 } },
        { 60, 80, { 0, 60, 60, 20 }, { 0, 0, 60, 58 } },
        { 120, 21, { 15, 1, 90, 20 }, { 0, 0, 120, 0 } }, // one pixel left above the box: no gap either
        { 40, 15, { 0, -2, 40, 20 }, { 0, 0, 40, 0 } },   // lower than the box: it is centred on the slider
    };
    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setBounds (0, 0, c.w, c.h);
        const auto layout = lnf.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.w << "x" << c.h;
        EXPECT_EQ (layout.sliderBounds, c.knob) << c.w << "x" << c.h;
    }
}

TEST (ThemeLookAndFeel, TooltipWrapsLongTextAndStaysOnScreen)
{
    LookAndFeel lnf;
    const auto font = bodyFont (12.5f);
    juce::String longTip;
    while (font.getStringWidthFloat (longTip) < 600.0f)
        longTip << "slice ";
    longTip = longTip.trimEnd();
    ASSERT_GT (font.getStringWidthFloat (longTip), 592.0f);
    ASSERT_LE (font.getStringWidthFloat (longTip), 640.0f);

    const juce::Rectangle<int> screen { 0, 0, 1920, 1080 };
    struct Case { const char* name; juce::String tip; juce::Point<int> at; juce::Rectangle<int> expected; };
    const auto shortW = (int) font.getStringWidthFloat ("Swing") + 24;
    const Case cases[] = {
        { "long, left half", longTip, { 100, 200 }, { 118, 218, 320, 63 } },
        { "long, near the right edge: opens left", longTip, { 1900, 200 }, { 1900 - 320 - 12, 218, 320, 63 } },
        { "short: one line", "Swing", { 100, 200 }, { 118, 218, shortW, 29 } },
        { "at the bottom: pushed up", longTip, { 100, 1075 }, { 118, 1080 - 63, 320, 63 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lnf.getTooltipBounds (c.tip, c.at, screen), c.expected) << c.name;

    // A parent smaller than the box: the box is cut to it and pinned at its origin.
    EXPECT_EQ (lnf.getTooltipBounds (longTip, { 150, 10 }, { 0, 0, 200, 40 }), juce::Rectangle<int> (0, 0, 200, 40));
}
} // namespace cwl::theme

namespace cwl::theme
{
TEST (ThemeLookAndFeel, ToggleLedSitsThirteenPixelsInAndLightsInTheTint)
{
    LookAndFeel lnf;
    juce::ToggleButton toggle ("Delay");
    toggle.setBounds (0, 0, 100, 20);
    setTint (toggle, probeTint);
    auto led = [&] (bool on)
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        lnf.drawToggleButton (g, toggle, false, false);
        return std::pair { image.getPixelAt (13, 10), image.getPixelAt (22, 10) };
    };
    const auto [onCentre, onOutside] = led (true);
    EXPECT_TRUE (isTint (onCentre));
    EXPECT_FALSE (isTint (onOutside)) << "the glow is 12.6 pixels wide";
    EXPECT_FALSE (isTint (led (false).first));
}
} // namespace cwl::theme
