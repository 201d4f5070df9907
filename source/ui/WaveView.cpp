// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveView.h"

#include "plugin/Processor.h"
#include "sound/SliceEdits.h"
#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/Typefaces.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    constexpr float edgeGrabDistance = 6.0f;

    constexpr float wellCorner = 6.0f;

    // A vertical line. Filling the rectangle a stroked line would cover is far cheaper than
    // stroking a path; the plain drawing strokes it.
    void verticalLine (juce::Graphics& g, float x, float top, float bottom, float thickness, bool plain)
    {
        if (plain)
            g.drawLine (x, top, x, bottom, thickness);
        else
            g.fillRect (juce::Rectangle<float> (x - 0.5f * thickness, top, thickness, bottom - top));
    }

    bool hasSound (const Kit* kit) { return kit != nullptr && kit->sample != nullptr; }

    // The edits below are made from what the user saw (a slice, a position in a sound) and act on
    // the kit they are handed only while it still holds that: the kit may have changed since the
    // press, and the processor may run an edit again on a kit restored meanwhile.
    bool sameSound (const Kit& k, const std::weak_ptr<const SampleData>& sound)
    {
        return k.sample != nullptr && k.sample == sound.lock();
    }

    std::function<void (Kit&)> removeSliceEdit (const Slice& slice, std::weak_ptr<const SampleData> sound)
    {
        return [slice, sound = std::move (sound)] (Kit& k)
        {
            if (! sameSound (k, sound) || findSlice (k.slices, slice.id) != slice)
                return;
            removeSlice (k.slices, slice.id);
            for (auto& pattern : k.patterns)
                clearMissingSlices (pattern, k.slices);
        };
    }

    std::function<void (Kit&)> splitEdit (int64_t position, std::weak_ptr<const SampleData> sound)
    {
        return [position, sound = std::move (sound)] (Kit& k)
        {
            if (sameSound (k, sound))
                splitSlice (k.slices, position, k.sample->sampleRate);
        };
    }
} // namespace

WaveView::WaveView (Processor& p) : processor (p)
{
    setTooltip ("Click a slice to hear it and paint with it. Drag an edge to move it, double-click to split, "
                "right-click for more. Drop a WAV or AIFF here to load it.");
}

//==============================================================================
juce::Rectangle<float> WaveView::waveArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + 8.0f, b.getY() + 24.0f, juce::jmax (b.getWidth() - 16.0f, 0.0f),
             juce::jmax (juce::jmax (b.getHeight() - 12.0f, 0.0f) - 18.0f, 0.0f) };
}

int64_t WaveView::numSamplesShown() const
{
    return hasSound (kit.get()) ? (int64_t) kit->sample->numSamples() : 1;
}

float WaveView::sampleToX (int64_t sample) const
{
    const auto area = waveArea();
    const auto d = (double) juce::jmax<int64_t> (numSamplesShown(), 1);
    return (float) ((double) area.getX() + (double) sample * (double) area.getWidth() / d);
}

int64_t WaveView::xToSample (float x) const
{
    const auto area = waveArea();
    const auto n = numSamplesShown();
    const auto s = std::round ((double) (x - area.getX()) / (double) juce::jmax (area.getWidth(), 1.0f) * (double) n);
    return (int64_t) juce::jlimit (0.0, (double) n, s);
}

WaveView::Edge WaveView::edgeAt (float x) const
{
    Edge found;
    if (kit == nullptr)
        return found;

    auto best = edgeGrabDistance;
    for (int i = 0; i < (int) kit->slices.size(); ++i)
    {
        const auto& s = kit->slices[(size_t) i];
        for (const bool isStart : { true, false })
        {
            const auto distance = std::abs (sampleToX (isStart ? s.start : s.end) - x);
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
    if (kit.sample == nullptr || ! image.isValid())
        return;

    const auto& mono = kit.sample->mono;
    const auto m = (int64_t) mono.size();
    const auto wi = image.getWidth();
    const auto hi = image.getHeight();

    // One pass over the samples, grouped by column; the peak falls out of the column extents
    // because the columns together cover every sample.
    std::vector<float> top ((size_t) wi), bottom ((size_t) wi);
    std::vector<int> slice ((size_t) wi);
    float peak = 0.0001f;
    for (int c = 0; c < wi; ++c)
    {
        const auto a = m * c / wi;
        const auto b = std::max (a + 1, m * (c + 1) / wi);
        const auto e = std::min (m, b);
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
        slice[(size_t) c] = sliceIndexAt (kit.slices, (a + b) / 2);
        peak = std::max (peak, std::max (high, -low));
    }

    const auto middle = (float) hi * 0.5f;
    const auto scale = (float) hi * 0.46f / peak;
    const auto gapColour = theme::textFaint.withAlpha (0.45f);

    juce::Graphics g (image);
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
        g.fillRect (juce::Rectangle<float> ((float) c, middle - high * scale, 1.0f,
                                            std::max ((high - low) * scale, 1.0f)));
    }

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (0, (int) middle, wi, 1);
}

void WaveView::renderWaveform()
{
    kit = processor.getKit();
    const auto key = juce::String::toHexString ((juce::pointer_sized_int) kit.get()) + ":"
                     + juce::String (getWidth()) + "x" + juce::String (getHeight());
    if (key == cacheKey)
        return;

    cacheKey = key;
    const auto area = waveArea();
    picture = juce::Image (juce::Image::ARGB, juce::jmax ((int) area.getWidth(), 1),
                           juce::jmax ((int) area.getHeight(), 1), true);
    ++waveformRenders;
    if (hasSound (kit.get()))
        drawWaveformPicture (picture, *kit);
}

//==============================================================================
void WaveView::updateLayers()
{
    if (sheen.isValid() && sheen.getWidth() == juce::jmax (getWidth(), 1) && layersHeight == getHeight())
        return;

    // The well and the sheen depend only on the size. Drawn once, they are blitted on every paint.
    // The well's rows between its rounded corners are opaque and kept without alpha, so blitting
    // them is a plain copy rather than a blend.
    layersHeight = getHeight();
    const auto w = juce::jmax (getWidth(), 1), h = juce::jmax (getHeight(), 1);
    const auto bounds = getLocalBounds().toFloat();
    juce::Image well (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (well);
        theme::drawWell (g, bounds, wellCorner);
    }
    const auto band = juce::jmin ((int) std::ceil (wellCorner), h / 2);
    wellTop = well.getClippedImage ({ 0, 0, w, band }).createCopy();
    wellBottom = well.getClippedImage ({ 0, h - band, w, band }).createCopy();
    wellMiddle = h - 2 * band > 0 ? well.getClippedImage ({ 0, band, w, h - 2 * band }).convertedToFormat (juce::Image::RGB)
                                  : juce::Image();

    // The sheen covers only the top 40 %, so its picture stops there.
    sheen = juce::Image (juce::Image::ARGB, w, juce::jlimit (1, h, (int) std::ceil (0.4f * bounds.getHeight()) + 1), true);
    juce::Graphics g (sheen);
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
    renderWaveform();
    const auto bounds = getLocalBounds().toFloat();
    if (plain)
    {
        theme::drawWell (g, bounds, wellCorner);
    }
    else
    {
        updateLayers();
        g.setOpacity (1.0f);
        g.drawImageAt (wellTop, 0, 0);
        if (wellMiddle.isValid())
            g.drawImageAt (wellMiddle, 0, wellTop.getHeight());
        g.drawImageAt (wellBottom, 0, getHeight() - wellBottom.getHeight());
    }
    if (! hasSound (kit.get()))
        return;

    const auto area = waveArea();
    drawSlices (g, area, plain);
    drawPlayHeads (g, area, plain);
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
        g.drawImageAt (sheen, 0, 0);
    }
}

void WaveView::drawSlices (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const
{
    const auto t = area.getY(), h = area.getHeight();
    const auto& slices = kit->slices;

    for (size_t i = 0; i < slices.size(); ++i)
    {
        const auto l = sampleToX (slices[i].start), r = sampleToX (slices[i].end);
        const auto f = i < flash.size() ? flash[i] : 0.0f;
        const auto base = slices[i].id == selectedSlice ? 0.16f : 0.06f;
        g.setColour (theme::sliceColour ((int) i).withAlpha (f * 0.25f + base));
        g.fillRect (juce::Rectangle<float> (l, t, std::max (r - l, 1.0f), h));
    }

    // Images are drawn at the opacity of the current colour, which the regions just lowered.
    g.setOpacity (1.0f);
    g.drawImageAt (picture, (int) area.getX(), (int) t);

    const auto y = getLocalBounds().toFloat().getY();
    g.setFont (theme::readoutFont (11.0f));
    for (size_t i = 0; i < slices.size(); ++i)
    {
        const auto sx = sampleToX (slices[i].start), ex = sampleToX (slices[i].end);
        const auto selected = slices[i].id == selectedSlice;
        const auto colour = theme::sliceColour ((int) i);

        g.setColour (juce::Colours::white.withAlpha (selected ? 0.75f : 0.35f));
        verticalLine (g, sx, t - 2.0f, t + h, selected ? 1.4f : 1.0f, plain);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        verticalLine (g, ex, t + 4.0f, t + h, 1.0f, plain);

        // Narrow slices still get a readable tag, even when it overlaps the next one.
        const auto tw = juce::jlimit (14.0f, 26.0f, ex - sx - 2.0f);
        const juce::Rectangle<float> tag (sx + 1.0f, y + 5.0f, tw, 15.0f);
        g.setColour (colour.withAlpha (selected ? 1.0f : 0.8f));
        g.fillRoundedRectangle (tag, 3.0f);
        if (selected)
        {
            g.setColour (juce::Colours::white);
            g.drawRoundedRectangle ({ sx, y + 4.0f, std::max (tw + 2.0f, 0.0f), 17.0f }, 3.5f, 1.2f);
        }
        g.setColour (theme::padText);
        g.drawText (juce::String ((int) i + 1), tag, juce::Justification::centred, false);
    }
}

void WaveView::drawPlayHeads (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const
{
    const auto t = area.getY(), h = area.getHeight();
    const auto d = (double) juce::jmax<int64_t> (numSamplesShown(), 1);
    for (size_t k = 0; k < processor.playheadSlice.size(); ++k)
    {
        const auto v = processor.playheadLevel[k].load();
        if (processor.playheadSlice[k].load() < 0 || ! (v > 0.01f))
            continue;
        const auto p = (int64_t) processor.playheadPosition[k].load();
        const auto px = (float) ((double) area.getX() + (double) p * (double) area.getWidth() / d);
        g.setColour (theme::pink.withAlpha (std::min (1.5f * v, 1.0f) * 0.25f));
        g.fillRect (juce::Rectangle<float> (px - 3.0f, t, 6.0f, h));
        g.setColour (theme::pinkLight.withAlpha (std::min (v + 0.4f, 1.0f)));
        verticalLine (g, px, t, t + h, 1.6f, plain);
    }
}

void WaveView::drawFacts (juce::Graphics& g) const
{
    const auto b = getLocalBounds().toFloat();
    const auto& sample = *kit->sample;
    const auto seconds = sample.sampleRate > 0.0 ? (double) sample.numSamples() / sample.sampleRate : 0.0;
    const auto facts = sample.name.toUpperCase() + "   " + juce::String (seconds, 1) + " S   "
                       + juce::String ((int) kit->slices.size()) + " SLICES";
    g.setFont (theme::readoutFont (11.0f));
    g.setColour (theme::textDim);
    const auto w = b.getWidth();
    g.drawText (facts,
                juce::Rectangle<float> (b.getX() + 0.45f * w, b.getY() + 2.0f,
                                        std::max (std::max (w - 0.45f * w, 0.0f) - 10.0f, 0.0f), 24.0f),
                juce::Justification::centredRight, true);
}

void WaveView::drawDropOverlay (juce::Graphics& g) const
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black.withAlpha (0.6f));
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
    cacheKey = {};
}

//==============================================================================
void WaveView::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (edgeAt ((float) e.x).index >= 0 ? juce::MouseCursor::LeftRightResizeCursor
                                                     : juce::MouseCursor::PointingHandCursor);
}

void WaveView::mouseDown (const juce::MouseEvent& e)
{
    kit = processor.getKit();
    dragEdge = {};
    dragMoved = false;
    if (kit == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        ui::showContextMenu (createContextMenu ((float) e.x), *this, e.getScreenPosition());
        return;
    }

    if (const auto edge = edgeAt ((float) e.x); edge.index >= 0)
    {
        // The drag that may follow is one undo step, stored with its first move.
        dragEdge = edge;
        dragSliceId = kit->slices[(size_t) edge.index].id;
        return;
    }

    const auto index = sliceIndexAt (kit->slices, xToSample ((float) e.x));
    if (index < 0)
        return;

    const auto id = kit->slices[(size_t) index].id;
    if (e.mods.isAltDown() && kit->slices.size() > 1)
    {
        if (processor.editKit (removeSliceEdit (kit->slices[(size_t) index], kit->sample), true))
            slicesEdited();
        return;
    }

    selectedSlice = id;
    processor.auditionRequest.exchange (id);
    if (onSliceSelected)
        onSliceSelected (id);
    repaint();
}

void WaveView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragEdge.index < 0 || ! hasSound (kit.get()))
        return;

    // The edge is followed by its slice's id on the kit the edit is handed, which already holds
    // the earlier moves of this drag; a kit with another sound is left alone.
    const auto pos = xToSample ((float) e.x);
    const auto id = dragSliceId;
    const auto isStart = dragEdge.isStart;
    const std::weak_ptr<const SampleData> sound = kit->sample;
    const auto moved = processor.editKit (
        [pos, id, isStart, &sound] (Kit& k)
        {
            if (sameSound (k, sound))
                moveSliceEdge (k.slices, sliceIndexOf (k.slices, id), isStart, pos, k.sample->sampleRate,
                               (int64_t) k.sample->numSamples());
        },
        ! dragMoved);
    dragMoved = dragMoved || moved;
}

void WaveView::mouseUp (const juce::MouseEvent&)
{
    if (dragEdge.index >= 0 && dragMoved)
        slicesEdited();
    dragEdge = {};
}

void WaveView::mouseDoubleClick (const juce::MouseEvent& e)
{
    kit = processor.getKit();
    if (! hasSound (kit.get()) || edgeAt ((float) e.x).index >= 0)
        return;

    if (processor.editKit (splitEdit (xToSample ((float) e.x), kit->sample), true))
        slicesEdited();
}

//==============================================================================
ui::ContextMenu WaveView::createContextMenu (float x)
{
    kit = processor.getKit();
    ui::ContextMenu result;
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
            result.menu.addItem (2, "Split here", numSlices < maxSlices);
            result.menu.addItem (3, "Remove slice " + number, numSlices > 1);
            result.menu.addSeparator();
        }
    }
    result.menu.addItem (4, "Slice again (Auto / Grid settings)");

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
    if (const auto count = processor.triggerCount.load(); count != lastTriggerCount)
    {
        lastTriggerCount = count;
        if (kit != nullptr)
        {
            const auto index = sliceIndexOf (kit->slices, processor.lastTriggeredSlice.load());
            if (index >= 0 && index < (int) flash.size())
                flash[(size_t) index] = 1.0f;
        }
    }
    for (auto& f : flash)
        f *= 0.86f;
    repaint();
}
} // namespace cwl
