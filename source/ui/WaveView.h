// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "ui/ContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace cwl
{
class Processor;

// The waveform of the kit's sound with its slices, where slices are auditioned, selected, split,
// removed and re-edged. It never changes a kit itself: every change is an edit handed to the
// processor.
class WaveView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit WaveView (Processor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    // Ctrl/Cmd + wheel zooms around the pointer; Shift + wheel (or a sideways wheel) scrolls.
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Called on every editor timer tick: lights the slice that was just played, fades the flashes
    // and follows the play heads, repainting only the slice columns whose flash visibly changed
    // and the strips a play head left and entered (nothing while nothing moves).
    void tick();

    // A slice edge: index into the kit's slice list (-1 = none) and which end of that slice.
    struct Edge
    {
        int index = -1;
        bool isStart = false;

        bool operator== (const Edge& o) const { return index == o.index && isStart == o.isStart; }
        bool operator!= (const Edge& o) const { return ! (*this == o); }
    };

    // Mappings between sample positions of the sound and x in local coordinates, through the part
    // of the sound on show. Everything drawn and every hit test goes through these two.
    float sampleToX (int64_t sample) const;
    int64_t xToSample (float x) const;
    // The slice edge within 6 pixels of x, judged on the kit last fetched; on a shared edge the
    // earlier slice's end wins. Edges scrolled out of the plot are not found.
    Edge edgeAt (float x) const;

    // The part of the sound on show: the whole sound, or a zoomed range of it. A zoom belongs to
    // the sound it was made on; a kit with another sound shows its whole sound.
    int64_t viewStart() const;
    int64_t viewLength() const;
    bool isZoomed() const;
    // Shows length samples from start, kept inside the sound and no narrower than one sample a
    // pixel; a length covering the whole sound fits it.
    void setView (int64_t start, int64_t length);
    // Zooms in by factor (below 1 zooms out) keeping the sample under x where it is.
    void zoomAround (float x, double factor);
    void scrollBy (int64_t samples);
    void fitWholeSound();

    // Where the numbered tag of the slice at this list position sits; empty when it is scrolled
    // out of the plot. A slice whose start is scrolled off to the left keeps its tag at the left.
    juce::Rectangle<float> tagArea (int index) const;
    // The list position of the topmost tag under p, or -1.
    int tagAt (juce::Point<float> p) const;
    // The sound's name, length and slice count, as the header line shows them.
    juce::String factsText() const;
    // Where the facts line is drawn: the room in the header strip that no tag covers, the rightmost
    // gap that holds the whole text or else the widest one (where the text is elided). Empty when
    // no gap is wide enough for a few letters.
    juce::Rectangle<float> factsArea() const;

    // Fetches the kit and redraws the cached waveform picture when the kit object, the size, the
    // part on show or the display scale changed since the last picture (or cacheKey was cleared).
    // The picture has one column per physical pixel at that scale.
    void renderWaveform();
    void renderWaveform (float displayScale);

    // The same frame as paint, drawn with the theme's functions and stroked lines instead of the
    // cached well and sheen: the reference that paint is checked against.
    void paintWithoutLayers (juce::Graphics& g);

    // The right-click menu for a press at x (local coordinates) and what its result does.
    ui::ContextMenu createContextMenu (float x);

    // What the accessibility handler offers: play or open the menu of the selected slice, select a
    // slice by its list position (and hear it, as a click would), and the texts it reads out.
    void playSelectedSlice();
    void showMenuForSelectedSlice();
    void selectSliceAtPosition (int index);
    juce::String selectionText() const;
    juce::String soundDescription() const;

    // Shown while zoomed: back to the whole sound.
    juce::TextButton fitButton { "FIT" };

    //==============================================================================
    int32_t selectedSlice = -1;
    std::function<void (int)> onSliceSelected;
    std::function<void()> onSlicesEdited;
    bool dropHighlight = false;
    std::shared_ptr<Kit> kit;
    // Key of the cached picture; clearing it makes the next paint draw the waveform anew.
    juce::String cacheKey;

    //==============================================================================
    const juce::Image& getWaveformPicture() const noexcept { return picture; }
    // The display scale the well and sheen were last drawn at (0 before the first paint).
    float getLayerScale() const noexcept { return layersScale; }
    const juce::Image& getSheenLayer() const noexcept { return sheen; }
    // How many waveform pictures were drawn so far; a repaint that only blits leaves it alone.
    int getWaveformRenderCount() const noexcept { return waveformRenders; }
    Edge getDragEdge() const noexcept { return dragEdge; }
    bool hasDragMoved() const noexcept { return dragMoved; }
    bool isPanning() const noexcept { return panning; }
    float getFlash (int index) const noexcept { return flash[(size_t) index]; }

    // A play head as the last tick saw it and paint draws it.
    struct ShownHead
    {
        bool on = false;
        float x = 0.0f;                 // in local coordinates, in sixteenths of a pixel
        uint8_t fillAlpha = 0, lineAlpha = 0;

        bool operator== (const ShownHead& o) const
        {
            return on == o.on && (! on || (x == o.x && fillAlpha == o.fillAlpha && lineAlpha == o.lineAlpha));
        }
        bool operator!= (const ShownHead& o) const { return ! (*this == o); }
    };
    const ShownHead& getShownHead (int voice) const noexcept { return shownHeads[(size_t) voice]; }
    // The area a play head's drawing covers (its glow strip and line), in local coordinates.
    juce::Rectangle<int> headArea (const ShownHead& head) const;

private:
    juce::Rectangle<float> waveArea() const;
    void updateLayers (float scale);
    void paintFrame (juce::Graphics& g, bool plain);
    int64_t numSamplesShown() const;
    int64_t minViewLength() const;
    void viewChanged();
    void pressSlice (int index, const juce::ModifierKeys& mods);
    void selectSliceAt (int index, bool audition);
    void drawRuler (juce::Graphics& g, juce::Rectangle<float> area) const;
    void contextMenuChosen (int result, const Slice& slice, int64_t pos, const std::weak_ptr<const SampleData>& sound);
    void slicesEdited();
    void drawSlices (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const;
    void drawPlayHeads (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const;
    void drawFacts (juce::Graphics& g);
    void drawDropOverlay (juce::Graphics& g) const;

    Processor& processor;
    juce::Image picture;
    juce::Image wellTop, wellMiddle, wellBottom, sheen;
    int layersWidth = -1, layersHeight = -1;
    float layersScale = 0.0f;
    float pictureScale = 1.0f;
    // The peak of the whole sound, so that a zoomed picture keeps the heights of the whole one.
    std::weak_ptr<const SampleData> peakSound;
    float soundPeak = 0.0001f;
    // The zoom: a range of zoomSound; zoomLength 0 shows the whole sound.
    std::weak_ptr<const SampleData> zoomSound;
    int64_t zoomStart = 0, zoomLength = 0;
    // A drag on the empty strip above the wave scrolls from where the view started.
    bool panning = false;
    int64_t panFrom = 0;
    int32_t announcedSelection = -1;
    struct FactsKey
    {
        int64_t start = 0, length = 0;
        int width = 0, height = 0;
        bool operator== (const FactsKey& o) const
        {
            return start == o.start && length == o.length && width == o.width && height == o.height;
        }
    };
    // A weak pointer, unlike an address, never mistakes a new kit for a freed one.
    std::weak_ptr<Kit> factsKit;
    FactsKey factsKey;
    juce::String factsShown;
    juce::Rectangle<float> factsRoom;
    Edge dragEdge;
    int32_t dragSliceId = -1;
    bool dragMoved = false;
    std::array<float, 16> flash {};
    // What the flashes add to the slices' colour, in steps of the colour's 8-bit alpha: what paint
    // draws, so that a flash too faint to change a pixel repaints nothing.
    std::array<uint8_t, 16> shownFlash {};
    std::array<ShownHead, 4> shownHeads {};
    ShownHead headOf (size_t voice) const;
    juce::Rectangle<int> sliceColumn (size_t index) const;
    int32_t lastTriggerCount = 0;
    int waveformRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};

// Draws the peak-to-peak envelope of the kit's mono sound into image, one column per pixel, each
// column in the colour of the slice that holds its middle sample. Reads every sample once. The
// second form draws only length samples from start, scaled against peak (the whole sound's, so
// that a zoomed picture keeps the heights of the whole one).
void drawWaveformPicture (juce::Image& image, const Kit& kit);
void drawWaveformPicture (juce::Image& image, const Kit& kit, int64_t start, int64_t length, float peak);
} // namespace cwl
