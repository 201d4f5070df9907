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

    // Called on every editor timer tick: lights the slice that was just played, fades the flashes
    // and repaints.
    void tick();

    // A slice edge: index into the kit's slice list (-1 = none) and which end of that slice.
    struct Edge
    {
        int index = -1;
        bool isStart = false;

        bool operator== (const Edge& o) const { return index == o.index && isStart == o.isStart; }
        bool operator!= (const Edge& o) const { return ! (*this == o); }
    };

    // Mappings between sample positions of the sound and x in local coordinates.
    float sampleToX (int64_t sample) const;
    int64_t xToSample (float x) const;
    // The slice edge within 6 pixels of x, judged on the kit last fetched; on a shared edge the
    // earlier slice's end wins.
    Edge edgeAt (float x) const;

    // Fetches the kit and redraws the cached waveform picture when the kit object or the size
    // changed since the last picture (or cacheKey was cleared).
    void renderWaveform();

    // The same frame as paint, drawn with the theme's functions and stroked lines instead of the
    // cached well and sheen: the reference that paint is checked against.
    void paintWithoutLayers (juce::Graphics& g);

    // The right-click menu for a press at x (local coordinates) and what its result does.
    ui::ContextMenu createContextMenu (float x);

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
    // How many waveform pictures were drawn so far; a repaint that only blits leaves it alone.
    int getWaveformRenderCount() const noexcept { return waveformRenders; }
    Edge getDragEdge() const noexcept { return dragEdge; }
    bool hasDragMoved() const noexcept { return dragMoved; }
    float getFlash (int index) const noexcept { return flash[(size_t) index]; }

private:
    juce::Rectangle<float> waveArea() const;
    void updateLayers();
    void paintFrame (juce::Graphics& g, bool plain);
    int64_t numSamplesShown() const;
    void contextMenuChosen (int result, const Slice& slice, int64_t pos, const std::weak_ptr<const SampleData>& sound);
    void slicesEdited();
    void drawSlices (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const;
    void drawPlayHeads (juce::Graphics& g, juce::Rectangle<float> area, bool plain) const;
    void drawFacts (juce::Graphics& g) const;
    void drawDropOverlay (juce::Graphics& g) const;

    Processor& processor;
    juce::Image picture;
    juce::Image wellTop, wellMiddle, wellBottom, sheen;
    int layersHeight = -1;
    Edge dragEdge;
    int32_t dragSliceId = -1;
    bool dragMoved = false;
    std::array<float, 16> flash {};
    int32_t lastTriggerCount = 0;
    int waveformRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
};

// Draws the peak-to-peak envelope of the kit's mono sound into image, one column per pixel, each
// column in the colour of the slice that holds its middle sample. Reads every sample once.
void drawWaveformPicture (juce::Image& image, const Kit& kit);
} // namespace cwl
