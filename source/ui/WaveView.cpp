// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveView.h"

#include "plugin/Processor.h"
#include "sound/SliceEdits.h"
#include "sound/SoundLoading.h"
#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    // A pointer within 6 px of a slice edge grabs it. edgeAt starts its search with this as the
    // best distance, so nothing farther can be found.
    constexpr float edgeGrabDistance = 6.0f;

    // The corner radius is shared by the well and the sheen, and it also sets the height of the
    // corner bands that updateLayers cuts out.
    constexpr float wellCorner = 6.0f;

    // A vertical line. Filling the rectangle a stroked line would cover is far cheaper than
    // stroking a path; the plain drawing strokes it.
    void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness, bool plain)
    {
        // The plain path strokes a real line; the cached path fills a rectangle thickness wide,
        // centred on x.
        if (plain)
            g.drawLine (x, top, x, bottom, thickness);
        else
            g.fillRect (juce::Rectangle<float> (x - 0.5f * thickness, top, thickness, bottom - top));
    }

    // A sound needs both a kit and a sample in it.
    bool hasSound (const Kit* kit) { return kit != nullptr && kit->sample != nullptr; }

    // The edits below are made from what the user saw (a slice, a position in a sound) and act on
    // the kit they are handed only while it still holds that: the kit may have changed since the
    // press, and the processor may run an edit again on a kit restored meanwhile.
    bool sameSound (const Kit& k, const std::weak_ptr<const SampleData>& sound)
    {
        // The weak pointer is locked and compared with the kit's live sample; a sound that has
        // since been freed locks to null, which never equals a non-null sample.
        return k.sample != nullptr && k.sample == sound.lock();
    }

    std::function<void (Kit&)> removeSliceEdit (const Slice& slice, std::weak_ptr<const SampleData> sound)
    {
        // The slice is captured whole. If the kit now lacks that id, or the slice with that id has
        // other bounds, the edit does nothing.
        return [slice, sound = std::move (sound)] (Kit& k)
        {
            if (! sameSound (k, sound) || findSlice (k.slices, slice.id) != slice)
                return;
            removeSlice (k.slices, slice.id);
            // Each pattern then drops its references to slices that no longer exist.
            for (auto& pattern : k.patterns)
                clearMissingSlices (pattern, k.slices);
        };
    }

    std::function<void (Kit&)> splitEdit (int64_t position, std::weak_ptr<const SampleData> sound)
    {
        return [position, sound = std::move (sound)] (Kit& k)
        {
            // The split uses the kit's own sample rate and position from the time of the press,
            // and only while the kit still holds the same sound.
            if (sameSound (k, sound))
                splitSlice (k.slices, position, k.sample->sampleRate);
        };
    }

    // Gaps in the header strip narrower than this hold no facts at all: an ellipsis alone says nothing.
    constexpr float minFactsRoom = 40.0f;
    // The facts keep this far from a tag.
    constexpr float factsTagPadding = 6.0f;

    // The same two weak pointers name the same sound; cheaper than locking.
    bool sameSound (const std::weak_ptr<const SampleData>& a, const std::shared_ptr<const SampleData>& b)
    {
        // Two pointers that neither order before the other share one control block, which means
        // they name the same sound, without creating a shared_ptr.
        return b != nullptr && ! a.owner_before (b) && ! b.owner_before (a);
    }

    // Two decimals, so 1.234 s reads "1.23".
    juce::String seconds (double s) { return juce::String (s, 2); }

    // The waveform as a screen reader sees it: a slider over the slices whose value is the selected
    // one; pressing it plays that slice and the menu action opens the slice menu.
    class WaveValue : public juce::AccessibilityValueInterface
    {
    public:
        explicit WaveValue (WaveView& v) : view (v) {}

        // With no kit or no slices the screen reader cannot change the value.
        bool isReadOnly() const override { return view.kit == nullptr || view.kit->slices.empty(); }
        // The value is 1-based; with no slice selected the index is -1, so the value is 0.
        double getCurrentValue() const override { return (double) (selectedPosition() + 1); }
        juce::String getCurrentValueAsString() const override { return view.selectionText(); }
        // The value is rounded and made 0-based again; selectSliceAtPosition clamps it to the
        // slices there are.
        void setValue (double v) override { view.selectSliceAtPosition (juce::roundToInt (v) - 1); }
        void setValueAsString (const juce::String& text) override { setValue (text.getDoubleValue()); }

        AccessibleValueRange getRange() const override
        {
            const auto n = view.kit != nullptr ? (int) view.kit->slices.size() : 0;
            // Fewer than two slices leave no range; with 5 slices the range is 1 to 5 in steps of
            // 1.
            if (n < 2)
                return {};
            return { { 1.0, (double) n }, 1.0 };
        }

    private:
        int selectedPosition() const
        {
            // Without a kit nothing is selected (-1).
            return view.kit != nullptr ? sliceIndexOf (view.kit->slices, view.selectedSlice) : -1;
        }

        WaveView& view;
    };

    class WaveAccessibility : public juce::AccessibilityHandler
    {
    public:
        explicit WaveAccessibility (WaveView& v)
            : juce::AccessibilityHandler (
                v, juce::AccessibilityRole::slider,
                juce::AccessibilityActions()
                    .addAction (juce::AccessibilityActionType::press, [&v] { v.playSelectedSlice(); })
                    .addAction (juce::AccessibilityActionType::showMenu, [&v] { v.showMenuForSelectedSlice(); }),
                Interfaces (std::make_unique<WaveValue> (v))),
              view (v)
        {
        }

        // The screen reader's description is the sound summary and its help is the view's own
        // tooltip.
        juce::String getDescription() const override { return view.soundDescription(); }
        juce::String getHelp() const override { return view.getTooltip(); }

    private:
        WaveView& view;
    };
} // namespace

WaveView::WaveView (Processor& p) : processor (p)
{
    setTooltip ("Click a slice to hear it and paint with it. Drag an edge to move it, double-click to split, "
                "right-click for more. Drop a "
                + loadableFormatNames() + " file here to load it.");
    setTitle ("Waveform");

    fitButton.setTooltip ("Show the whole sound (or double-click the strip above the waveform). "
                          "Ctrl + wheel zooms, Shift + wheel scrolls.");
    // A click on the button does not take the keyboard focus.
    fitButton.setMouseClickGrabsKeyboardFocus (false);
    fitButton.onClick = [this] { fitWholeSound(); };
    // The button is added hidden; viewChanged shows it only while the view is zoomed.
    addChildComponent (fitButton);
}

std::unique_ptr<juce::AccessibilityHandler> WaveView::createAccessibilityHandler()
{
    return std::make_unique<WaveAccessibility> (*this);
}

//==============================================================================
juce::Rectangle<float> WaveView::waveArea() const
{
    // The plot is inset 8 px on the left and right and 24 px from the top, which leaves the tag
    // strip. It also gives up 12 + 18 px at the bottom. A 400 × 120 view gives a plot at (8, 24)
    // that is 384 × 90.
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + 8.0f, b.getY() + 24.0f, juce::jmax (b.getWidth() - 16.0f, 0.0f),
             juce::jmax (juce::jmax (b.getHeight() - 12.0f, 0.0f) - 18.0f, 0.0f) };
}

int64_t WaveView::numSamplesShown() const
{
    // With no sound this gives 1, so the divisions that use the length of the view never divide by
    // zero.
    return hasSound (kit.get()) ? (int64_t) kit->sample->numSamples() : 1;
}

bool WaveView::isZoomed() const
{
    // A zoom counts only for the sound it was set on and only while it is shorter than that sound.
    // When a kit with another sound arrives, the view shows the whole sound again without the
    // stored zoom being cleared.
    return zoomLength > 0 && hasSound (kit.get()) && sameSound (zoomSound, kit->sample)
           && zoomLength < (int64_t) kit->sample->numSamples();
}

int64_t WaveView::viewLength() const
{
    return isZoomed() ? zoomLength : juce::jmax<int64_t> (numSamplesShown(), 1);
}

int64_t WaveView::viewStart() const
{
    // The stored start is clamped so the view stays inside the sound: with 1000 samples, a length
    // of 200 and a start of 900, the start becomes 800.
    return isZoomed() ? juce::jlimit<int64_t> (0, numSamplesShown() - zoomLength, zoomStart) : 0;
}

float WaveView::sampleToX (int64_t sample) const
{
    const auto area = waveArea();
    // This maps linearly from the start of the view to the plot's left edge and from start +
    // length to its right edge. With a plot at x 8 that is 384 wide and a view of 0–1000, sample
    // 500 lands at 8 + 192 = 200.
    return (float) ((double) area.getX()
                    + (double) (sample - viewStart()) * (double) area.getWidth() / (double) viewLength());
}

int64_t WaveView::xToSample (float x) const
{
    const auto area = waveArea();
    const auto s = (double) viewStart()
                   + std::round ((double) (x - area.getX()) / (double) juce::jmax (area.getWidth(), 1.0f) * (double) viewLength());
    return (int64_t) juce::jlimit (0.0, (double) numSamplesShown(), s);
}

int64_t WaveView::minViewLength() const
{
    // One sample a pixel at most: closer than that there is nothing more to place an edge on.
    return juce::jmin (numSamplesShown(), juce::jmax<int64_t> (16, (int64_t) std::ceil (waveArea().getWidth())));
}

void WaveView::setView (int64_t start, int64_t length)
{
    // The kit may not have been fetched yet when zoom is the first thing done.
    if (kit == nullptr)
        kit = processor.getKit();
    if (! hasSound (kit.get()))
        return;

    const auto n = (int64_t) kit->sample->numSamples();
    // A length that reaches the whole sound ends the zoom instead of being stored.
    length = juce::jlimit (minViewLength(), juce::jmax<int64_t> (n, 1), length);
    if (length >= n)
    {
        zoomSound.reset();
        zoomStart = zoomLength = 0;
    }
    else
    {
        zoomSound = kit->sample;
        zoomLength = length;
        // The start is clamped so the zoomed part lies inside the sound.
        zoomStart = juce::jlimit<int64_t> (0, n - length, start);
    }
    viewChanged();
}

void WaveView::zoomAround (float x, double factor)
{
    if (kit == nullptr)
        kit = processor.getKit();
    // !(factor > 0) also rejects NaN.
    if (! hasSound (kit.get()) || ! (factor > 0.0))
        return;

    const auto area = waveArea();
    // The sample under the pointer stays under it. For a view of 0–1000 with the pointer at
    // fraction 0.25, the anchor is 250. A factor of 2 gives a length of 500 and a start of 250 −
    // 125 = 125, so in the view 125–625 sample 250 still sits at a quarter of the width.
    const auto fraction = juce::jlimit (0.0, 1.0, (double) (x - area.getX()) / (double) juce::jmax (area.getWidth(), 1.0f));
    const auto length = (double) viewLength();
    const auto anchor = (double) viewStart() + fraction * length;
    const auto newLength = juce::jlimit ((double) minViewLength(), (double) numSamplesShown(), length / factor);
    setView ((int64_t) std::llround (anchor - fraction * newLength), (int64_t) std::llround (newLength));
}

void WaveView::scrollBy (int64_t samples)
{
    if (isZoomed())
        setView (viewStart() + samples, zoomLength);
}

void WaveView::fitWholeSound()
{
    // Unlike setView, this needs no kit: it clears the zoom outright.
    zoomSound.reset();
    zoomStart = zoomLength = 0;
    viewChanged();
}

void WaveView::viewChanged()
{
    fitButton.setVisible (isZoomed());
    // The play heads move with the view; the whole view is repainted anyway.
    for (size_t k = 0; k < shownHeads.size(); ++k)
        shownHeads[k] = headOf (k);
    repaint();
}

WaveView::Edge WaveView::edgeAt (float x) const
{
    // found stays the default when no edge is within reach; callers test index >= 0.
    Edge found;
    if (kit == nullptr)
        return found;

    const auto area = waveArea();
    auto best = edgeGrabDistance;
    for (int i = 0; i < (int) kit->slices.size(); ++i)
    {
        const auto& s = kit->slices[(size_t) i];
        for (const bool isStart : { true, false })
        {
            // Each slice offers two edges, its start and its end.
            const auto edgeX = sampleToX (isStart ? s.start : s.end);
            // An edge scrolled out of the plot cannot be seen, so it cannot be taken.
            if (edgeX < area.getX() - 1.0f || edgeX > area.getRight() + 1.0f)
                continue;
            const auto distance = std::abs (edgeX - x);
            // Strictly nearer only: on a shared edge the earlier slice's end keeps the pointer.
            if (distance < best)
            {
                best = distance;
                found = { i, isStart };
            }
        }
    }
    return found;
}

//==============================================================================
void drawWaveformPicture (juce::Image& image, const Kit& kit)
{
    // The whole sound is drawn, and a peak of 0 lets the columns find the peak themselves.
    if (kit.sample != nullptr)
        drawWaveformPicture (image, kit, 0, (int64_t) kit.sample->mono.size(), 0.0f);
}

void drawWaveformPicture (juce::Image& image, const Kit& kit, int64_t start, int64_t length, float peakOfSound)
{
    if (kit.sample == nullptr || ! image.isValid())
        return;

    const auto& mono = kit.sample->mono;
    const auto m = (int64_t) mono.size();
    // The start and length are clamped into the mono buffer, so a range past its end draws only
    // what exists.
    start = juce::jlimit<int64_t> (0, m, start);
    length = juce::jlimit<int64_t> (0, m - start, length);
    const auto wi = image.getWidth();
    const auto hi = image.getHeight();

    // One pass over the samples, grouped by column; the peak falls out of the column extents
    // because the columns together cover every sample shown.
    std::vector<float> top ((size_t) wi), bottom ((size_t) wi);
    std::vector<int> slice ((size_t) wi);
    float peak = 0.0001f;
    for (int c = 0; c < wi; ++c)
    {
        // Column c covers samples [a, b) by integer division. b is at least a + 1, so a range with
        // fewer samples than columns still gives each column one sample, and e stops at the end of
        // the buffer. With 1000 samples over 384 columns, column 0 covers samples 0 and 1.
        const auto a = start + length * c / wi;
        const auto b = std::max (a + 1, start + length * (c + 1) / wi);
        const auto e = std::min (m, b);
        // high and low start at zero, so each column reaches the centre line even when its samples
        // are all on one side.
        float high = 0.0f, low = 0.0f;
        if (e > a)
        {
            // JUCE's vectorised search; the extremes are exact, so the picture is the same as
            // with a plain loop.
            const auto range = juce::FloatVectorOperations::findMinAndMax (mono.data() + a, (int) (e - a));
            high = std::max (high, range.getEnd());
            low = std::min (low, range.getStart());
        }
        top[(size_t) c] = high;
        bottom[(size_t) c] = low;
        // A column takes the colour of the slice under its middle sample; a negative index draws
        // the gap colour.
        slice[(size_t) c] = sliceIndexAt (kit.slices, (a + b) / 2);
        peak = std::max (peak, std::max (high, -low));
    }
    // A zoomed view passes the peak of the whole sound, so the height of the waveform does not
    // jump as the view scrolls or zooms.
    if (peakOfSound > 0.0f)
        peak = std::max (peakOfSound, 0.0001f);

    const auto middle = (float) hi * 0.5f;
    // The peak reaches 46 % of the height above and below the middle. With a height of 90 and a
    // peak of 0.5 the scale is 82.8, so a sample of 0.5 draws 41.4 px from the middle.
    const auto scale = (float) hi * 0.46f / peak;
    const auto gapColour = theme::textFaint.withAlpha (0.45f);

    juce::Graphics g (image);
    // -2 is neither a slice index nor the gap's negative index, so the first column always sets a
    // colour; after that the colour changes only where the slice changes.
    int colourOf = -2;
    for (int c = 0; c < wi; ++c)
    {
        const auto index = slice[(size_t) c];
        if (index != colourOf)
        {
            colourOf = index;
            g.setColour (index >= 0 ? theme::sliceColour (index).withAlpha (0.9f) : gapColour);
        }
        const auto high = top[(size_t) c], low = bottom[(size_t) c];
        // Each column is at least 1 px tall, so silence still draws a line.
        g.fillRect (juce::Rectangle<float> ((float) c, middle - high * scale, 1.0f,
                                            std::max ((high - low) * scale, 1.0f)));
    }

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (0, (int) middle, wi, 1);
}

void WaveView::renderWaveform()
{
    renderWaveform (pictureScale);
}

void WaveView::renderWaveform (float displayScale)
{
    // Each render fetches the processor's current kit, and this is also where kit is refreshed for
    // the rest of paint.
    kit = processor.getKit();
    const auto scale = displayScale > 0.0f ? displayScale : 1.0f;
    const auto start = viewStart(), length = viewLength();
    // The key holds the kit's address, the size, the scale and the part of the sound on show. A
    // picture is drawn again only when one of these differs.
    const auto key = juce::String::toHexString ((juce::pointer_sized_int) kit.get()) + ":"
                     + juce::String (getWidth()) + "x" + juce::String (getHeight()) + "@" + juce::String (scale)
                     + ":" + juce::String (start) + "+" + juce::String (length);
    if (key == cacheKey)
        return;

    cacheKey = key;
    pictureScale = scale;
    const auto area = waveArea();
    // One column per physical pixel, so the picture is as sharp at 200 % as at 100 %.
    picture = juce::Image (juce::Image::ARGB, juce::jmax (juce::roundToInt (std::floor (area.getWidth()) * scale), 1),
                           juce::jmax (juce::roundToInt (std::floor (area.getHeight()) * scale), 1), true);
    // The counter goes up once for each picture actually rebuilt, and not for cache hits.
    ++waveformRenders;
    // Without a sound the picture stays the cleared, transparent image.
    if (! hasSound (kit.get()))
        return;

    if (! isZoomed())
    {
        drawWaveformPicture (picture, *kit);
        return;
    }
    // The peak of the whole sound is measured once per sound and kept with peakSound, not on every
    // render of a zoomed view.
    if (! sameSound (peakSound, kit->sample))
    {
        const auto& mono = kit->sample->mono;
        const auto range = juce::FloatVectorOperations::findMinAndMax (mono.data(), (int) mono.size());
        // The floor of 0.0001 keeps the scale finite for a silent sound.
        soundPeak = std::max ({ 0.0001f, range.getEnd(), -range.getStart() });
        peakSound = kit->sample;
    }
    drawWaveformPicture (picture, *kit, start, length, soundPeak);
}

//==============================================================================
void WaveView::updateLayers (float scale)
{
    const auto w = juce::jmax (getWidth(), 1), h = juce::jmax (getHeight(), 1);
    // The layers are rebuilt only when the size or the display scale changes.
    if (sheen.isValid() && layersWidth == w && layersHeight == h && layersScale == scale)
        return;

    // The well and the sheen depend only on the size and the display scale. Drawn once at the
    // display's scale (so they stay sharp at 150 % or 200 %), they are blitted on every paint.
    // The well's rows between its rounded corners are opaque and kept without alpha, so blitting
    // them is a plain copy rather than a blend.
    layersWidth = w;
    layersHeight = h;
    layersScale = scale;
    // This is the size in physical pixels: 400 × 120 at scale 2 gives 800 × 240.
    const auto pw = juce::jmax (1, juce::roundToInt ((float) w * scale)), ph = juce::jmax (1, juce::roundToInt ((float) h * scale));
    const auto bounds = getLocalBounds().toFloat();
    juce::Image well (juce::Image::ARGB, pw, ph, true);
    {
        juce::Graphics g (well);
        // The drawing uses logical coordinates scaled up to the physical image.
        g.addTransform (juce::AffineTransform::scale (scale));
        theme::drawWell (g, bounds, wellCorner);
    }
    // The corner bands are the corner radius in physical pixels, at most half the height: 6 at
    // scale 2 gives 12 rows.
    const auto band = juce::jmin ((int) std::ceil (wellCorner * scale), ph / 2);
    wellTop = well.getClippedImage ({ 0, 0, pw, band }).createCopy();
    wellBottom = well.getClippedImage ({ 0, ph - band, pw, band }).createCopy();
    // The middle exists only when there are rows between the two bands.
    wellMiddle = ph - 2 * band > 0 ? well.getClippedImage ({ 0, band, pw, ph - 2 * band }).convertedToFormat (juce::Image::RGB)
                                   : juce::Image();

    // The sheen covers only the top 40 %, so its picture stops there.
    sheen = juce::Image (juce::Image::ARGB, pw, juce::jlimit (1, ph, (int) std::ceil (0.4f * bounds.getHeight() * scale) + 1), true);
    juce::Graphics g (sheen);
    g.addTransform (juce::AffineTransform::scale (scale));
    theme::drawSheen (g, bounds, wellCorner);
}

void WaveView::paint (juce::Graphics& g)
{
    paintFrame (g, false);
}

void WaveView::paintWithoutLayers (juce::Graphics& g)
{
    paintFrame (g, true);
}

void WaveView::paintFrame (juce::Graphics& g, bool plain)
{
    // The scale is at least 0.01, so 1/scale stays finite.
    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 0.01f);
    // Rendering comes first because it also refreshes kit, which the rest of the frame reads.
    renderWaveform (scale);
    const auto bounds = getLocalBounds().toFloat();

    // The cached pictures are drawn pixel for pixel: where the window's scale puts this view between
    // physical pixels (at 125 %, say) they are placed on the nearest one rather than blurred.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto toLogical = juce::AffineTransform::scale (1.0f / scale);
    // The plain path draws the well directly instead of from the cached images.
    if (plain)
    {
        theme::drawWell (g, bounds, wellCorner);
    }
    else
    {
        updateLayers (scale);
        g.setOpacity (1.0f);
        g.drawImageTransformed (wellTop, toLogical);
        if (wellMiddle.isValid())
            g.drawImageTransformed (wellMiddle, juce::AffineTransform::translation (0.0f, (float) wellTop.getHeight())
                                                    .scaled (1.0f / scale));
        // The bottom band is placed against the physical bottom edge, worked out the same way as
        // in updateLayers, so the bands meet without a gap.
        const auto physicalHeight = juce::jmax (1, juce::roundToInt ((float) juce::jmax (getHeight(), 1) * scale));
        g.drawImageTransformed (wellBottom, juce::AffineTransform::translation (
                                                0.0f, (float) (physicalHeight - wellBottom.getHeight()))
                                                .scaled (1.0f / scale));
    }
    // Without a sound only the empty well is shown, without the sheen.
    if (! hasSound (kit.get()))
        return;

    const auto area = waveArea();
    // The layers are painted in order: slice regions and waveform, play heads, ruler when zoomed,
    // facts, drop overlay, and the sheen last, over everything.
    drawSlices (g, area, plain);
    drawPlayHeads (g, area, plain);
    if (isZoomed())
        drawRuler (g, area);
    drawFacts (g);
    if (dropHighlight)
        drawDropOverlay (g);

    if (plain)
    {
        theme::drawSheen (g, bounds, wellCorner);
    }
    else
    {
        g.setOpacity (1.0f);
        g.drawImageTransformed (sheen, toLogical);
    }
}

juce::Rectangle<float> WaveView::tagArea (int index) const
{
    // An index out of range, or a slice scrolled wholly out of the plot, has no tag.
    if (kit == nullptr || index < 0 || index >= (int) kit->slices.size())
        return {};
    const auto area = waveArea();
    const auto& s = kit->slices[(size_t) index];
    const auto sx = sampleToX (s.start), ex = sampleToX (s.end);
    if (ex <= area.getX() || sx >= area.getRight())
        return {};
    // Narrow slices still get a readable tag, even when it overlaps the next one.
    const auto left = std::max (sx, area.getX());
    // The tag is the visible slice width minus 2, kept between 14 and 26 px: a slice 10 px wide
    // still gets 14, and one 100 px wide gets 26.
    const auto tw = juce::jlimit (14.0f, 26.0f, ex - left - 2.0f);
    // The tag sits 5 px below the top and is 15 px tall, inside the 24 px strip above the plot.
    return { left + 1.0f, getLocalBounds().toFloat().getY() + 5.0f, tw, 15.0f };
}

int WaveView::tagAt (juce::Point<float> p) const
{
    if (! hasSound (kit.get()))
        return -1;
    // Later tags are drawn over earlier ones.
    for (int i = (int) kit->slices.size(); --i >= 0;)
        if (tagArea (i).contains (p))
            return i;
    return -1;
}

void WaveView::drawSlices (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const
{
    const auto t = area.getY(), h = area.getHeight();
    const auto& slices = kit->slices;
    const auto left = area.getX(), right = area.getRight();

    for (size_t i = 0; i < slices.size(); ++i)
    {
        // Each region is clipped to the plot and is at least 1 px wide.
        const auto l = std::max (sampleToX (slices[i].start), left), r = std::min (sampleToX (slices[i].end), right);
        if (r < left || l > right)
            continue;
        // The flash level from tick, 0–255, is added as alpha on top of the base.
        const auto f = i < shownFlash.size() ? (float) shownFlash[i] / 255.0f : 0.0f;
        // The selected slice has a brighter base, 0.16 against 0.06.
        const auto base = slices[i].id == selectedSlice ? 0.16f : 0.06f;
        g.setColour (theme::sliceColour ((int) i).withAlpha (f + base));
        g.fillRect (juce::Rectangle<float> (l, t, std::max (r - l, 1.0f), h));
    }

    // Images are drawn at the opacity of the current colour, which the regions just lowered.
    g.setOpacity (1.0f);
    // The picture is scaled back to logical size and placed at whole-pixel coordinates, the same
    // snapping the layers get.
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pictureScale)
                                         .translated ((float) (int) area.getX(), (float) (int) t));

    // A 1 px allowance keeps edges that sit exactly on the border of the plot visible.
    const auto onPlot = [left, right] (float x) { return x >= left - 1.0f && x <= right + 1.0f; };
    const auto y = getLocalBounds().toFloat().getY();
    g.setFont (theme::readoutFont (11.0f));
    for (size_t i = 0; i < slices.size(); ++i)
    {
        const auto sx = sampleToX (slices[i].start), ex = sampleToX (slices[i].end);
        const auto selected = slices[i].id == selectedSlice;
        const auto colour = theme::sliceColour ((int) i);

        if (onPlot (sx))
        {
            g.setColour (juce::Colours::white.withAlpha (selected ? 0.75f : 0.35f));
            // Start lines begin 2 px above the plot and are brighter; the selected slice's start
            // is thicker and brighter again.
            verticalLine (g, sx, t - 2.0f, t + h, selected ? 1.4f : 1.0f, plain);
        }
        if (onPlot (ex))
        {
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            // End lines start 4 px lower and are fainter, so a shared edge reads as the next
            // slice's start.
            verticalLine (g, ex, t + 4.0f, t + h, 1.0f, plain);
        }

        const auto tag = tagArea ((int) i);
        if (tag.isEmpty())
            continue;
        g.setColour (colour.withAlpha (selected ? 1.0f : 0.8f));
        g.fillRoundedRectangle (tag, 3.0f);
        if (selected)
        {
            g.setColour (juce::Colours::white);
            // The outline is 1 px larger than the tag on each side.
            g.drawRoundedRectangle ({ tag.getX() - 1.0f, y + 4.0f, std::max (tag.getWidth() + 2.0f, 0.0f), 17.0f }, 3.5f, 1.2f);
        }
        g.setColour (theme::padText);
        // Tags show 1-based slice numbers.
        g.drawText (juce::String ((int) i + 1), tag, juce::Justification::centred, false);
    }
}

void WaveView::drawPlayHeads (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const
{
    const auto t = area.getY(), h = area.getHeight();
    for (const auto& head : shownHeads)
    {
        if (! head.on)
            continue;
        g.setColour (theme::pink.withAlpha (head.fillAlpha));
        // A 6 px glow is drawn behind the line.
        g.fillRect (juce::Rectangle<float> (head.x - 3.0f, t, 6.0f, h));
        g.setColour (theme::pinkLight.withAlpha (head.lineAlpha));
        verticalLine (g, head.x, t, t + h, 1.6f, plain);
    }
}

WaveView::ShownHead WaveView::headOf (size_t k) const
{
    // Each head reads its level, slice and position from the processor's atomics.
    const auto v = processor.playheadLevel[k].load();
    // A head is off with no sound, no slice playing, or a level of 0.01 or less (NaN included).
    if (! hasSound (kit.get()) || processor.playheadSlice[k].load() < 0 || ! (v > 0.01f))
        return {};
    const auto area = waveArea();
    const auto px = sampleToX ((int64_t) processor.playheadPosition[k].load());
    // A 3 px allowance lets a head at the very edge still show.
    if (px < area.getX() - 3.0f || px > area.getRight() + 3.0f)
        return {};
    ShownHead head;
    head.on = true;
    // x is rounded to 1/16 px, so movement smaller than that compares equal in tick and causes no
    // repaint: 100.03 becomes 100.0.
    head.x = std::round (px * 16.0f) / 16.0f;
    // For the fill, level 0.5 gives 0.75 × 0.25 × 255 ≈ 48. For the line, it gives (0.5 + 0.4) ×
    // 255 ≈ 230.
    head.fillAlpha = (uint8_t) juce::roundToInt (255.0f * std::min (1.5f * v, 1.0f) * 0.25f);
    head.lineAlpha = (uint8_t) juce::roundToInt (255.0f * std::min (v + 0.4f, 1.0f));
    return head;
}

juce::Rectangle<int> WaveView::headArea (const ShownHead& head) const
{
    const auto area = waveArea();
    // One pixel more on each side for the antialiased edges.
    return juce::Rectangle<float> (head.x - 4.0f, area.getY(), 8.0f, area.getHeight()).getSmallestIntegerContainer();
}

juce::Rectangle<int> WaveView::sliceColumn (size_t index) const
{
    if (! hasSound (kit.get()) || index >= kit->slices.size())
        return {};
    const auto area = waveArea();
    const auto l = std::max (sampleToX (kit->slices[index].start), area.getX());
    const auto r = std::min (sampleToX (kit->slices[index].end), area.getRight());
    if (r < area.getX() || l > area.getRight())
        return {};
    // The column is one pixel wider on each side so the region's antialiased edges repaint too.
    return juce::Rectangle<float> (l - 1.0f, area.getY(), std::max (r - l, 1.0f) + 2.0f, area.getHeight())
        .getSmallestIntegerContainer();
}

void WaveView::drawRuler (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto& sample = *kit->sample;
    const auto n = (double) juce::jmax (sample.numSamples(), 1);
    // A missing rate falls back to 48000 Hz, here and in the texts below.
    const auto rate = sample.sampleRate > 0.0 ? sample.sampleRate : 48000.0;

    // Time ticks under the tags, at the finest round step that keeps them 40 pixels apart.
    const auto pixelsPerSecond = (double) area.getWidth() * rate / (double) viewLength();
    double step = 10.0;
    for (const auto candidate : { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0 })
        if (candidate * pixelsPerSecond >= 40.0)
        {
            step = candidate;
            break;
        }
    // The ticks run from the first multiple of the step at or after the view's start up to its
    // end.
    const auto first = std::ceil ((double) viewStart() / rate / step);
    const auto last = (double) (viewStart() + viewLength()) / rate / step;
    g.setColour (theme::textFaint.withAlpha (0.7f));
    for (auto k = first; k <= last; k += 1.0)
        g.fillRect (juce::Rectangle<float> (sampleToX ((int64_t) std::llround (k * step * rate)) - 0.5f, area.getY() - 4.0f, 1.0f, 3.0f));

    // Under the wave: where the part on show lies in the whole sound.
    const auto trackY = area.getBottom() + 1.5f;
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRoundedRectangle ({ area.getX(), trackY, area.getWidth(), 2.5f }, 1.0f);
    // The thumb marks where the view lies in the whole sound. It is at least 6 px wide and kept
    // inside the track.
    const auto from = area.getX() + (float) ((double) viewStart() / n) * area.getWidth();
    const auto width = std::max ((float) ((double) viewLength() / n) * area.getWidth(), 6.0f);
    g.setColour (theme::pinkLight.withAlpha (0.75f));
    g.fillRoundedRectangle ({ std::min (from, area.getRight() - width), trackY, width, 2.5f }, 1.0f);
}

juce::String WaveView::factsText() const
{
    if (! hasSound (kit.get()))
        return {};
    const auto& sample = *kit->sample;
    // A missing sample rate gives a length of 0 s.
    const auto length = sample.sampleRate > 0.0 ? (double) sample.numSamples() / sample.sampleRate : 0.0;
    return sample.name.toUpperCase() + "   " + juce::String (length, 1) + " S   "
           + juce::String ((int) kit->slices.size()) + " SLICES";
}

juce::Rectangle<float> WaveView::factsArea() const
{
    if (! hasSound (kit.get()))
        return {};
    const auto b = getLocalBounds().toFloat();
    const auto w = b.getWidth();
    // The box is the right 55 % of the view minus a 10 px margin, 24 px tall at the top.
    const juce::Rectangle<float> box (b.getX() + 0.45f * w, b.getY() + 2.0f,
                                      std::max (std::max (w - 0.45f * w, 0.0f) - 10.0f, 0.0f), 24.0f);

    // Tags win: the text goes only where no tag is.
    std::vector<juce::Range<float>> free { { box.getX(), box.getRight() } };
    for (int i = 0; i < (int) kit->slices.size(); ++i)
    {
        const auto tag = tagArea (i);
        if (tag.isEmpty())
            continue;
        // Each tag, padded on both sides, is cut out of the free ranges; a range cut in its middle
        // splits in two.
        const juce::Range<float> taken (tag.getX() - factsTagPadding, tag.getRight() + factsTagPadding);
        std::vector<juce::Range<float>> rest;
        for (const auto& r : free)
        {
            if (! r.intersects (taken))
            {
                rest.push_back (r);
                continue;
            }
            if (r.getStart() < taken.getStart())
                rest.push_back ({ r.getStart(), taken.getStart() });
            if (r.getEnd() > taken.getEnd())
                rest.push_back ({ taken.getEnd(), r.getEnd() });
        }
        free = std::move (rest);
    }

    const auto textWidth = theme::readoutFont (11.0f).getStringWidthFloat (factsText());
    const juce::Range<float>* chosen = nullptr;
    // The rightmost range that fits the whole text wins. With free ranges 200–260 and 300–500 and
    // a 150 px text, the second is chosen.
    for (const auto& r : free)
        if (r.getLength() >= textWidth && (chosen == nullptr || r.getEnd() > chosen->getEnd()))
            chosen = &r;
    // If no range fits the text, the widest range is used and the text is cut with an ellipsis.
    if (chosen == nullptr)
        for (const auto& r : free)
            if (chosen == nullptr || r.getLength() > chosen->getLength())
                chosen = &r;
    // Any room under 40 px shows nothing.
    if (chosen == nullptr || chosen->getLength() < minFactsRoom)
        return {};
    return { chosen->getStart(), box.getY(), chosen->getLength(), box.getHeight() };
}

void WaveView::drawFacts (juce::Graphics& g)
{
    // The text and its room change only with the kit, the part on show or the size; measuring the
    // text again on every frame would be most of a frame's cost.
    const FactsKey key { viewStart(), viewLength(), getWidth(), getHeight() };
    // The kits are compared by owner, so a different kit with the same view and size still
    // measures again.
    if (! (key == factsKey) || factsKit.owner_before (kit) || kit.owner_before (factsKit))
    {
        factsKey = key;
        factsKit = kit;
        factsShown = factsText();
        factsRoom = factsArea();
    }
    if (factsRoom.isEmpty())
        return;
    g.setFont (theme::readoutFont (11.0f));
    g.setColour (theme::textDim);
    // The text is right-aligned and ends in an ellipsis when it is longer than its room.
    g.drawText (factsShown, factsRoom, juce::Justification::centredRight, true);
}

void WaveView::drawDropOverlay (juce::Graphics& g) const
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The overlay darkens the whole view, inset 3 px, under a pink outline 4 px in.
    g.fillRoundedRectangle ({ b.getX() + 3.0f, b.getY() + 3.0f, std::max (b.getWidth() - 6.0f, 0.0f),
                              std::max (b.getHeight() - 6.0f, 0.0f) },
                            6.0f);
    g.setColour (theme::pink);
    g.drawRoundedRectangle ({ b.getX() + 4.0f, b.getY() + 4.0f, std::max (b.getWidth() - 8.0f, 0.0f),
                              std::max (b.getHeight() - 8.0f, 0.0f) },
                            6.0f, 2.0f);
    g.setFont (theme::displayFont (20.0f, true));
    g.drawText ("DROP TO LOAD AND SLICE", b, juce::Justification::centred, false);
}

void WaveView::resized()
{
    // Clearing the key forces the next paint to draw the waveform again.
    cacheKey = {};
    // A new size repaints the whole view; the play heads are drawn where the new size puts them.
    for (size_t k = 0; k < shownHeads.size(); ++k)
        shownHeads[k] = headOf (k);
    const auto area = waveArea();
    // The fit button sits in the plot's bottom-right corner, 4 px in from both edges.
    fitButton.setBounds (juce::roundToInt (area.getRight()) - 50, juce::roundToInt (area.getBottom()) - 24, 46, 20);
}

//==============================================================================
void WaveView::mouseMove (const juce::MouseEvent& e)
{
    // The cursor follows the order mouseDown uses: an edge first, then the empty ruler, and
    // anything else selects a slice.
    if (edgeAt (e.position.x).index >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (e.position.y < waveArea().getY() && tagAt (e.position) < 0)
        setMouseCursor (isZoomed() ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void WaveView::mouseDown (const juce::MouseEvent& e)
{
    // Each press fetches the kit again and clears the state of any earlier drag or pan.
    kit = processor.getKit();
    dragEdge = {};
    dragMoved = false;
    panning = false;
    if (kit == nullptr)
        return;

    const auto x = e.position.x;
    // A context-menu click opens the menu before edges or slices are looked at.
    if (ui::isContextMenuClick (e.mods))
    {
        ui::showContextMenu (createContextMenu (x), *this, e.getScreenPosition());
        return;
    }

    if (const auto edge = edgeAt (x); edge.index >= 0)
    {
        // The drag that may follow is one undo step, stored with its first move.
        dragEdge = edge;
        // The drag follows the slice by id, since edits during the drag can change which index it
        // has.
        dragSliceId = kit->slices[(size_t) edge.index].id;
        return;
    }

    // The strip above the wave holds the tags; between them it is the ruler, which a drag scrolls.
    if (e.position.y < waveArea().getY())
    {
        if (const auto tag = tagAt (e.position); tag >= 0)
            pressSlice (tag, e.mods);
        else
        {
            panning = true;
            // The pan is measured from the view's start at the press and the total offset of the
            // pointer, not added up move by move.
            panFrom = viewStart();
        }
        return;
    }

    // A press in the plot selects the slice under the pointer; a press on a gap does nothing.
    if (const auto index = sliceIndexAt (kit->slices, xToSample (x)); index >= 0)
        pressSlice (index, e.mods);
}

void WaveView::pressSlice (int index, const juce::ModifierKeys& mods)
{
    // Alt-click removes the slice, unless it is the only one left.
    if (mods.isAltDown() && kit->slices.size() > 1)
    {
        // The listener is told only when editKit reports the edit as made.
        if (processor.editKit (removeSliceEdit (kit->slices[(size_t) index], kit->sample), true))
            slicesEdited();
        return;
    }
    selectSliceAt (index, true);
}

void WaveView::selectSliceAt (int index, bool audition)
{
    if (kit == nullptr || index < 0 || index >= (int) kit->slices.size())
        return;
    const auto id = kit->slices[(size_t) index].id;
    selectedSlice = id;
    if (audition)
        processor.auditionRequest.exchange (id);
    if (onSliceSelected)
        onSliceSelected (id);
    repaint();
}

void WaveView::mouseDrag (const juce::MouseEvent& e)
{
    if (panning)
    {
        if (isZoomed())
        {
            // Dragging right shows earlier samples: at 1000 samples over 400 px, a drag of 40 px
            // moves the start back by 100.
            const auto samplesPerPixel = (double) viewLength() / (double) juce::jmax (waveArea().getWidth(), 1.0f);
            setView (panFrom - (int64_t) std::llround ((e.position.x - e.mouseDownPosition.x) * samplesPerPixel), viewLength());
        }
        return;
    }

    if (dragEdge.index < 0 || ! hasSound (kit.get()))
        return;

    // The edge is followed by its slice's id on the kit the edit is handed, which already holds
    // the earlier moves of this drag; a kit with another sound is left alone.
    const auto pos = xToSample (e.position.x);
    const auto id = dragSliceId;
    const auto isStart = dragEdge.isStart;
    // A weak pointer lets the edit recognise the sound without keeping it alive.
    const std::weak_ptr<const SampleData> sound = kit->sample;
    const auto moved = processor.editKit (
        [pos, id, isStart, &sound] (Kit& k)
        {
            if (sameSound (k, sound))
                moveSliceEdge (k.slices, sliceIndexOf (k.slices, id), isStart, pos, k.sample->sampleRate,
                               (int64_t) k.sample->numSamples());
        },
        ! dragMoved);
    // dragMoved stays true once any move has been applied.
    dragMoved = dragMoved || moved;
}

void WaveView::mouseUp (const juce::MouseEvent&)
{
    // The listener hears once, when the drag ends, and only if the edge really moved.
    if (dragEdge.index >= 0 && dragMoved)
        slicesEdited();
    dragEdge = {};
    panning = false;
}

void WaveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    kit = processor.getKit();
    const auto x = e.position.x;
    // A double-click on an edge does nothing, so grabbing an edge never splits a slice.
    if (! hasSound (kit.get()) || edgeAt (x).index >= 0)
        return;

    // On the ruler: back to the whole sound. A tag only selects (its first press did that).
    if (e.position.y < waveArea().getY())
    {
        if (tagAt (e.position) < 0)
            fitWholeSound();
        return;
    }

    // The slice under the pointer is split at the sample there.
    if (processor.editKit (splitEdit (xToSample (x), kit->sample), true))
        slicesEdited();
}

void WaveView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    kit = processor.getKit();
    if (! hasSound (kit.get()))
    {
        // With no sound the wheel goes to the base class, so an enclosing component can use it.
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (e.mods.isCommandDown() || e.mods.isCtrlDown())
    {
        // A notch of a mouse wheel (about 0.2) zooms by 1.5.
        zoomAround (e.position.x, std::exp2 ((double) wheel.deltaY * 3.0));
        return;
    }
    // Shift turns the wheel sideways; trackpads scroll sideways on their own.
    const auto sideways = wheel.deltaX != 0.0f ? wheel.deltaX : (e.mods.isShiftDown() ? wheel.deltaY : 0.0f);
    if (sideways != 0.0f && isZoomed())
    {
        // One unit of delta scrolls half the view: a delta of 0.2 moves the view by 10 % of its
        // length, toward earlier samples for a positive delta.
        scrollBy (-(int64_t) std::llround ((double) sideways * 0.5 * (double) viewLength()));
        return;
    }
    // A vertical wheel without modifiers, or any wheel on an unzoomed view, goes to the base
    // class.
    juce::Component::mouseWheelMove (e, wheel);
}

//==============================================================================
ui::ContextMenu WaveView::createContextMenu (float x)
{
    kit = processor.getKit();
    ui::ContextMenu result;
    // The id -1 stands for no slice under the pointer; only item 4 is offered then.
    Slice slice { -1, 0, 0 };
    std::weak_ptr<const SampleData> sound;
    const auto pos = xToSample (x);

    if (kit != nullptr)
    {
        sound = kit->sample;
        const auto numSlices = (int) kit->slices.size();
        if (const auto index = sliceIndexAt (kit->slices, pos); index >= 0)
        {
            slice = kit->slices[(size_t) index];
            const auto number = juce::String (index + 1);
            result.menu.addItem (1, "Play slice " + number);
            // Split is greyed out at maxSlices, and remove when only one slice is left.
            result.menu.addItem (2, "Split here", numSlices < maxSlices);
            result.menu.addItem (3, "Remove slice " + number, numSlices > 1);
            result.menu.addSeparator();
        }
    }
    result.menu.addItem (4, "Slice again (Auto / Grid settings)");

    // The slice, position and sound are captured when the menu opens, so a choice acts on what the
    // user saw then.
    result.handleResult = [safe = juce::Component::SafePointer<WaveView> (this), slice, pos, sound] (int chosen)
    {
        if (safe != nullptr)
            safe->contextMenuChosen (chosen, slice, pos, sound);
    };
    return result;
}

void WaveView::contextMenuChosen (int result, const Slice& slice, int64_t pos, const std::weak_ptr<const SampleData>& sound)
{
    // Split and remove act on the sound and the slice the menu was opened on, and do nothing
    // (and leave no undo entry) when those changed while it was open.
    switch (result)
    {
        case 1:
            // Play sends the captured id even if the kit has changed since.
            processor.auditionRequest.exchange (slice.id);
            break;
        case 2:
            if (processor.editKit (splitEdit (pos, sound), true))
                slicesEdited();
            break;
        case 3:
            if (processor.editKit (removeSliceEdit (slice, sound), true))
                slicesEdited();
            break;
        case 4:
            // A reslice always notifies the listener, since it does not report whether anything
            // changed.
            processor.resliceKit();
            slicesEdited();
            break;
        default:
            break;
    }
}

void WaveView::slicesEdited()
{
    if (onSlicesEdited)
        onSlicesEdited();
}

//==============================================================================
void WaveView::tick()
{
    // A new trigger count means at least one trigger since the last tick; only the most recently
    // triggered slice flashes.
    if (const auto count = processor.triggerCount.load(); count != lastTriggerCount)
    {
        lastTriggerCount = count;
        if (kit != nullptr)
        {
            const auto index = sliceIndexOf (kit->slices, processor.lastTriggeredSlice.load());
            // Slices beyond the flash array do not flash.
            if (index >= 0 && index < (int) flash.size())
                flash[(size_t) index] = 1.0f;
        }
    }
    for (size_t i = 0; i < flash.size(); ++i)
    {
        // Each tick keeps 86 % of the flash: 1.0 falls to about 0.22 after ten ticks.
        flash[i] *= 0.86f;
        // The flash is quantised to an alpha of 0–255 at a quarter strength, so 1.0 gives 64.
        const auto level = (uint8_t) juce::roundToInt (flash[i] * 0.25f * 255.0f);
        if (level != shownFlash[i])
        {
            shownFlash[i] = level;
            // Only the slice's column is repainted, and only when the quantised level changes; a
            // flash that has faded to 0 costs nothing.
            repaint (sliceColumn (i));
        }
    }

    for (size_t k = 0; k < shownHeads.size(); ++k)
    {
        const auto head = headOf (k);
        // An unchanged head is not repainted; a moved head repaints both its old and its new area.
        if (head == shownHeads[k])
            continue;
        if (shownHeads[k].on)
            repaint (headArea (shownHeads[k]));
        if (head.on)
            repaint (headArea (head));
        shownHeads[k] = head;
    }

    // Screen readers hear of a new selection once per tick, however it was made.
    if (selectedSlice != announcedSelection)
    {
        announcedSelection = selectedSlice;
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

//==============================================================================
void WaveView::playSelectedSlice()
{
    if (kit == nullptr)
        kit = processor.getKit();
    // The slice plays only if the selected id still exists in the current kit.
    if (kit != nullptr && findSlice (kit->slices, selectedSlice).has_value())
        processor.auditionRequest.exchange (selectedSlice);
}

void WaveView::selectSliceAtPosition (int index)
{
    kit = processor.getKit();
    if (kit == nullptr || kit->slices.empty())
        return;
    // The position is clamped: position 10 with 4 slices selects the last one.
    selectSliceAt (juce::jlimit (0, (int) kit->slices.size() - 1, index), true);
}

void WaveView::showMenuForSelectedSlice()
{
    kit = processor.getKit();
    if (kit == nullptr)
        return;
    const auto area = waveArea();
    auto x = area.getCentreX();
    if (const auto slice = findSlice (kit->slices, selectedSlice))
        x = juce::jlimit (area.getX(), area.getRight(), 0.5f * (sampleToX (slice->start) + sampleToX (slice->end)));
    const auto at = localPointToGlobal (juce::Point<float> (x, area.getCentreY())).roundToInt();
    ui::showContextMenu (createContextMenu (x), *this, at);
}

juce::String WaveView::selectionText() const
{
    if (! hasSound (kit.get()))
        return "No sound";
    const auto index = sliceIndexOf (kit->slices, selectedSlice);
    if (index < 0)
        return "No slice selected";
    const auto& s = kit->slices[(size_t) index];
    const auto rate = kit->sample->sampleRate > 0.0 ? kit->sample->sampleRate : 48000.0;
    // A slice from 24000 to 48000 at 48 kHz, the 2nd of 8, reads "Slice 2 of 8, 0.50 to 1.00
    // seconds".
    return "Slice " + juce::String (index + 1) + " of " + juce::String ((int) kit->slices.size()) + ", "
           + seconds ((double) s.start / rate) + " to " + seconds ((double) s.end / rate) + " seconds";
}

juce::String WaveView::soundDescription() const
{
    if (! hasSound (kit.get()))
        return "No sound loaded";
    const auto& sample = *kit->sample;
    const auto rate = sample.sampleRate > 0.0 ? sample.sampleRate : 48000.0;
    auto text = sample.name + ", " + juce::String ((double) sample.numSamples() / rate, 1) + " seconds, "
                + juce::String ((int) kit->slices.size()) + " slices";
    // A zoomed view adds the span on show, in seconds.
    if (isZoomed())
        text << ", showing " << seconds ((double) viewStart() / rate) << " to "
             << seconds ((double) (viewStart() + viewLength()) / rate) << " seconds";
    return text;
}
} // namespace cwl
