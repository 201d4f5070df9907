// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "ui/LookAndFeel.h"
#include "ui/Palette.h"
#include "ui/ParamSlider.h"

namespace
{
// Two rows of ten cells, each 70 x 90, which gives a 700 x 180 canvas.
constexpr int numKnobs = 20, knobW = 70, knobH = 90;

// Twenty styled rotary sliders with value boxes, laid out in two rows like an editor's knob bank.
struct KnobBank
{
    KnobBank()
    {
        for (int i = 0; i < numKnobs; ++i)
        {
            auto& s = sliders[(size_t) i];
            cwl::ui::configureKnobSlider (s);
            s.setRange (0.0, 100.0, 1.0);
            // Values 0, 5, ..., 95 spread the knobs over their range; dontSendNotification keeps
            // the setup from firing value callbacks.
            s.setValue (5.0 * i, juce::dontSendNotification);
            cwl::theme::setTint (s, cwl::theme::sliceColour (i));
            // The "bipolar" flag is set on knobs 1, 5, 9, 13 and 17, and the "dim" flag on knobs
            // 3, 10 and 17, so both variants appear in the painted figure.
            s.getProperties().set ("bipolar", i % 4 == 1);
            s.getProperties().set ("dim", i % 7 == 3);
            root.addAndMakeVisible (s);
            // Column i % 10 and row i / 10: knob 13 sits at (210, 90).
            s.setBounds ((i % 10) * knobW, (i / 10) * knobH, knobW, knobH);
        }
        root.setBounds (0, 0, 10 * knobW, 2 * knobH);
        // The sliders set no look-and-feel of their own, so they draw with the one set on their
        // parent here.
        root.setLookAndFeel (&lnf);
    }

    // The destructor clears root's pointer to lnf before any member is destroyed, so root never
    // holds a pointer to a look-and-feel that is gone.
    ~KnobBank() { root.setLookAndFeel (nullptr); }

    cwl::theme::LookAndFeel lnf;
    juce::Component root;
    std::array<juce::Slider, numKnobs> sliders;
};
} // namespace

static void BM_PaintKnobs (benchmark::State& state)
{
    KnobBank bank;
    // The image is the root's full 700 x 180 size; true clears it to transparent.
    juce::Image image (juce::Image::ARGB, bank.root.getWidth(), bank.root.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // Each frame starts from the same background, so every iteration paints identical work.
        g.fillAll (cwl::theme::background);
        bank.root.paintEntireComponent (g, false);
        // Reading a pixel inside the first knob keeps the paint from being optimised away.
        benchmark::DoNotOptimize (image.getPixelAt (35, 35));
    }
    // Items are knobs, so the report gives a per-knob rate that can be set against the disc
    // reference.
    state.SetItemsProcessed (state.iterations() * numKnobs);
}
BENCHMARK (BM_PaintKnobs)->Unit (benchmark::kMicrosecond);

// Reference for the figure above: the same image with 20 plain gradient-filled discs, the cheapest
// knob one could draw.
static void BM_PaintKnobsReferenceDiscs (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 10 * knobW, 2 * knobH, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (cwl::theme::background);
        for (int i = 0; i < numKnobs; ++i)
        {
            // A 60 x 60 disc inset by 5 in each cell: disc 13 starts at (215, 95).
            const juce::Rectangle<float> box ((float) ((i % 10) * knobW + 5), (float) ((i / 10) * knobH + 5), 60.0f, 60.0f);
            // The gradient runs vertically, from the disc's top edge to its bottom edge.
            g.setGradientFill (juce::ColourGradient (cwl::theme::surface, box.getX(), box.getY(), cwl::theme::panel,
                                                     box.getX(), box.getBottom(), false));
            g.fillEllipse (box);
        }
        benchmark::DoNotOptimize (image.getPixelAt (35, 35));
    }
    state.SetItemsProcessed (state.iterations() * numKnobs);
}
BENCHMARK (BM_PaintKnobsReferenceDiscs)->Unit (benchmark::kMicrosecond);
