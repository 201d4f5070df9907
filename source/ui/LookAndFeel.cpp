// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LookAndFeel.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

namespace cwl::theme
{
namespace
{
    // Pulls each edge in by half a pixel, so a 1-pixel stroke centred on the edge lands on whole
    // pixels inside the bounds. For example, 100 x 24 becomes (0.5, 0.5, 99, 23).
    juce::Rectangle<float> halfPixelInside (juce::Rectangle<int> bounds)
    {
        const auto r = bounds.toFloat();
        return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                 juce::jmax (r.getHeight() - 1.0f, 0.0f) };
    }

    // Reads a boolean component property such as "primary", "dim", "bipolar" or "lcd". A missing
    // property counts as false.
    bool flag (const juce::Component& c, const char* key)
    {
        return (bool) c.getProperties().getWithDefault (key, false);
    }

    // Used both for measuring in getTooltipBounds and for drawing in drawTooltip, so the box size
    // matches the text.
    juce::Font tooltipFont() { return bodyFont (12.5f); }
} // namespace

// Each colour id in the table becomes the default for every component using this look-and-feel. A
// component's own setColour still overrides it.
LookAndFeel::LookAndFeel()
{
    const std::pair<int, juce::Colour> scheme[] = {
        { juce::ResizableWindow::backgroundColourId, background },
        { juce::Label::textColourId, text },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxHighlightColourId, blue.withAlpha (0.4f) },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::backgroundColourId, surface },
        { juce::TextEditor::highlightColourId, accent.withAlpha (0.4f) },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::CaretComponent::caretColourId, accent },
        { juce::ComboBox::backgroundColourId, surface },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::outlineColourId, outline },
        { juce::ComboBox::arrowColourId, textDim },
        { juce::PopupMenu::backgroundColourId, panel },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, textFaint },
        { juce::PopupMenu::highlightedBackgroundColourId, surface.brighter (0.15f) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TooltipWindow::backgroundColourId, surface },
        { juce::TooltipWindow::textColourId, text },
        { juce::TooltipWindow::outlineColourId, outline },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ScrollBar::thumbColourId, surface },
        { juce::AlertWindow::backgroundColourId, panel },
        { juce::AlertWindow::textColourId, text },
        { juce::AlertWindow::outlineColourId, outline },
    };
    for (const auto& [id, colour] : scheme)
        setColour (id, colour);

    // Fonts that name no face (stock widgets, alert windows) come out in Inter as well.
    setDefaultSansSerifTypeface (typefaces().interRegular);
}

// Only the thumb is drawn, with no track behind it. The thumb is inset 2 pixels across the bar's
// thickness, and the pressed state is ignored.
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                 bool isMouseOver, bool)
{
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);
    g.setColour (isMouseOver ? textFaint : surface.brighter (0.1f));
    g.fillRoundedRectangle (thumb.toFloat(), 2.5f);
}

// The corner radius is 30 % of the height, at most 6; a 20-pixel button gets 5.7. The colour
// argument is ignored: the fill comes from the button's tint, which falls back to accent.
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    const auto r = halfPixelInside (button.getLocalBounds());
    const auto k = juce::jmin (0.3f * r.getHeight(), 6.0f);
    const auto on = button.getToggleState();
    const auto tint = tintOf (button, accent);

    // Primary buttons get a gradient face with a faint 1-pixel highlight across the top, stopping
    // at the corners. The gradient is brighter on hover and darker when pressed.
    if (flag (button, "primary"))
    {
        g.setGradientFill (juce::ColourGradient (tint.brighter (highlighted ? 0.2f : 0.08f), r.getX(), r.getY(),
                                                 tint.darker (down ? 0.45f : 0.3f), r.getX(), r.getBottom(),
                                                 false));
        g.fillRoundedRectangle (r, k);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.drawLine (r.getX() + k, r.getY() + 0.8f, r.getRight() - k, r.getY() + 0.8f, 1.0f);
    }
    else
    {
        auto face = surface;
        if (highlighted)
            face = face.brighter (0.08f);
        if (down)
            face = face.darker (0.1f);
        g.setColour (face);
        g.fillRoundedRectangle (r, k);

        auto border = outline;
        // A toggled-on plain button gets a tinted wash over its face and a tinted border.
        if (on)
        {
            g.setColour (tint.withAlpha (0.2f));
            g.fillRoundedRectangle (r, k);
            border = tint.withAlpha (0.75f);
        }
        g.setColour (border);
        g.drawRoundedRectangle (r, k, 1.0f);
    }

    // Also shown when a child holds the keyboard focus.
    if (button.hasKeyboardFocus (true))
        drawFocusRing (g, r, k);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 46 % of the button's height, capped at 12.5; a 24-pixel button gets 11.04.
    return strongFont (juce::jmin (0.46f * (float) buttonHeight, 12.5f));
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto primary = flag (button, "primary");
    juce::Colour colour;
    // Text is white on primary or toggled-on buttons and dimmer otherwise. A disabled primary
    // button keeps white at 75 % alpha.
    if (button.isEnabled())
        colour = (button.getToggleState() || primary) ? juce::Colours::white : textDim;
    else
        colour = primary ? juce::Colours::white.withAlpha (0.75f) : textFaint;

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);
    const auto area = button.getLocalBounds();
    // The text is inset 6 pixels on each side and kept to one line. It may be squeezed to 85 %
    // width before being cut.
    g.drawFittedText (button.getButtonText(), area.getX() + 6, area.getY(), juce::jmax (area.getWidth() - 12, 0),
                      area.getHeight(), juce::Justification::centred, 1, 0.85f);
}

// A pill-shaped toggle, its corner half the height, with an LED 13 pixels from the left edge. The
// LED's 12.6-pixel halo and 7-pixel core match drawLed at radius 3.5.
void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto r = halfPixelInside (button.getLocalBounds());
    const auto corner = r.getHeight() / 2.0f;
    const auto on = button.getToggleState();
    const auto tint = tintOf (button, accent);

    g.setColour (highlighted ? surface.brighter (0.05f) : surface);
    g.fillRoundedRectangle (r, corner);
    auto border = outline;
    if (on)
    {
        g.setColour (tint.withAlpha (0.16f));
        g.fillRoundedRectangle (r, corner);
        border = tint.withAlpha (0.7f);
    }
    g.setColour (border);
    g.drawRoundedRectangle (r, corner, 1.0f);

    const juce::Point<float> led { r.getX() + 13.0f, r.getY() + r.getHeight() / 2.0f };
    if (on)
    {
        g.setColour (tint.withAlpha (0.3f));
        g.fillEllipse (juce::Rectangle<float> (12.6f, 12.6f).withCentre (led));
        g.setColour (tint);
    }
    else
    {
        g.setColour (textFaint.withAlpha (0.45f));
    }
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (led));

    g.setFont (capsFont (juce::jmin (0.42f * r.getHeight(), 10.5f)));
    g.setColour (on ? text : textDim);
    // The label starts 24 pixels in and keeps 6 pixels clear of the right edge. Both widths clamp
    // at zero on narrow buttons.
    const auto textW = juce::jmax (juce::jmax (r.getWidth() - 24.0f, 0.0f) - 6.0f, 0.0f);
    g.drawFittedText (button.getButtonText().toUpperCase(), juce::roundToInt (r.getX() + 24.0f),
                      juce::roundToInt (r.getY()), juce::roundToInt (textW), juce::roundToInt (r.getHeight()),
                      juce::Justification::centredLeft, 1, 0.8f);

    if (button.hasKeyboardFocus (true))
        drawFocusRing (g, r, corner);
}

void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (surface);
    g.fillRoundedRectangle (halfPixelInside ({ width, height }), 4.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline shows the accent colour while the editor or any of its children has keyboard
    // focus.
    g.setColour (editor.hasKeyboardFocus (true) ? accent : outline);
    g.drawRoundedRectangle (halfPixelInside ({ width, height }), 4.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The fill is read through the colour id, so a menu that sets its own background colour keeps
    // it.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (surface.brighter (0.1f));
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return bodyFont (13.5f, false); }

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              const juce::String& sectionName)
{
    // Bold text at the menu font's height, 12 pixels in from the left. It sits at the bottom of
    // the row's top 80 %.
    g.setFont (strongFont (getPopupMenuFont().getHeight()));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                juce::ComboBox& box)
{
    // Only the box, the arrow and the focus ring are drawn here; the button-down state and the
    // button bounds are ignored.
    const auto r = halfPixelInside ({ width, height });
    g.setColour (surface);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    // The arrow is centred 14.5 pixels from the right edge and half a pixel below the middle.
    const auto ax = r.getWidth() + 0.5f - 14.0f;
    const auto ay = r.getHeight() / 2.0f + 0.5f;
    juce::Path arrow;
    arrow.addTriangle (ax - 4.0f, ay - 2.0f, ax + 4.0f, ay - 2.0f, ax, ay + 3.0f);
    g.setColour (textDim);
    g.fillPath (arrow);

    if (box.hasKeyboardFocus (true))
    {
        // The focus ring is drawn on a 1-pixel inset of the full bounds, not on the half-pixel
        // rectangle.
        g.setColour (blue.withAlpha (0.9f));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0),
                                6.0f, 1.5f);
    }
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return bodyFont (13.5f, true); }

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Labels not flagged "lcd", and any label being edited, take the stock drawing. This way the
    // text editor shown while typing is left alone.
    if (! flag (label, "lcd") || label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.setFont (getLabelFont (label));
    g.setColour (label.findColour (juce::Label::textColourId));
    const auto area = label.getLocalBounds();
    // The flagged text is centred on one line inside 2-pixel side margins. It may be squeezed to
    // 90 % width before being cut.
    g.drawFittedText (label.getText(), area.getX() + 2, area.getY(), juce::jmax (area.getWidth() - 4, 0),
                      area.getHeight(), juce::Justification::centred, 1, 0.9f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    // Hover, the "dim" flag and the "bipolar" flag set on the slider all go to the shared knob
    // painter.
    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), position, startAngle, endAngle,
              tintOf (slider, accent), slider.isMouseOverOrDragging(), flag (slider, "dim"),
              flag (slider, "bipolar"));

    if (slider.hasKeyboardFocus (true))
    {
        // The ring sits on the centred square of the shorter side. A corner radius of half that
        // side makes it a circle.
        const auto s = juce::jmin (width, height);
        drawFocusRing (g, juce::Rectangle<int> (x + (width - s) / 2, y + (height - s) / 2, s, s).toFloat(),
                       (float) s / 2.0f);
    }
}

// Fonts for alert windows: a strong title and body-weight message and button text.
juce::Font LookAndFeel::getAlertWindowTitleFont() { return strongFont (17.0f); }
juce::Font LookAndFeel::getAlertWindowMessageFont() { return bodyFont (15.0f); }
juce::Font LookAndFeel::getAlertWindowFont() { return bodyFont (12.0f); }

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The stock box is restyled. Its text colour is copied from the slider at creation time, and
    // the "lcd" flag routes its painting through drawLabel above.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (typefaces().groteskMedium, 13.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::backgroundColourId, surface);
    label->setColour (juce::TextEditor::outlineColourId, accent);
    label->setColour (juce::TextEditor::focusedOutlineColourId, accent);
    label->getProperties().set ("lcd", true);
    // KnobSlider puts this tooltip back whenever JUCE rebuilds the box.
    label->setTooltip (valueBoxTooltip);
    // Tab stops at the box to type a value; a click leaves no focus ring on it (a double-click
    // still opens it for typing).
    label->setMouseClickGrabsKeyboardFocus (false);
    return label;
}

// The value box is 20 pixels tall at the bottom and up to 90 wide, centred; the knob fills the
// rest with a 2-pixel gap. For an 80 x 100 slider the box is (0, 80, 80, 20) and the knob (0, 0,
// 80, 78).
juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto b = slider.getLocalBounds();
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const auto boxH = juce::jmin (h, 20);
    const auto boxW = juce::jmin (w, 90);

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { x + (w - boxW) / 2, y + h - boxH + (boxH - 20) / 2, boxW, 20 };
    // The gap shrinks when there is less than 2 pixels left, so the knob's height never goes
    // negative. A height of 21 gives a gap of 1 and a knob 0 pixels tall.
    layout.sliderBounds = { x, y, w, h - boxH - juce::jmin (2, h - boxH) };
    return layout;
}

void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    g.setColour (isMouseOver ? accent : textFaint);
    // Three diagonal strokes, 3 pixels apart, in the bottom-right corner. The first runs from (w -
    // 4, h - 1) to (w - 1, h - 4).
    for (int i = 1; i <= 3; ++i)
        g.drawLine ((float) (w - 3 * i - 1), (float) (h - 1), (float) (w - 1), (float) (h - 3 * i - 1), 1.0f);
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Width is the text width plus 24, capped at 320. Lines are estimated by dividing the text
    // width by 296, the capped width less its padding. Text 500 pixels wide gives a 320 x 46 box
    // over 2 lines.
    const auto textWidth = tooltipFont().getStringWidthFloat (tipText);
    const auto w = juce::jmin (320, (int) textWidth + 24);
    const auto lines = juce::jmax (1, (int) std::ceil (textWidth / 296.0f));
    const auto h = 17 * lines + 12;

    // The tip opens to the left of the pointer in the right half of the parent area and to the
    // right in the left half. It is then pushed back inside the area, and its size is capped to
    // the area.
    auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 18;
    auto y = screenPos.y + 18;

    if (x >= parentArea.getX())
        x = juce::jmin (x, parentArea.getX() + juce::jmax (parentArea.getWidth() - w, 0));
    else
        x = parentArea.getX();
    if (y >= parentArea.getY())
        y = juce::jmin (y, parentArea.getY() + juce::jmax (parentArea.getHeight() - h, 0));
    else
        y = parentArea.getY();

    return { x, y, juce::jmin (w, parentArea.getWidth()), juce::jmin (h, parentArea.getHeight()) };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& tipText, int width, int height)
{
    g.setColour (surface);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
    g.setColour (outline.brighter (0.2f));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 6.0f, 1.0f);
    g.setFont (tooltipFont());
    g.setColour (text);
    // Text sits inset 10 pixels at the sides and 5 at the top and bottom, left-aligned, using at
    // most 4 lines.
    g.drawFittedText (tipText, 10, 5, juce::jmax (width - 20, 0), juce::jmax (height - 10, 0),
                      juce::Justification::centredLeft, 4);
}
} // namespace cwl::theme
