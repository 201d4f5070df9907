// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "plugin/Processor.h"
#include "ui/Palette.h"
#include "ui/StepGrid.h"
#include "ui/WaveView.h"

#include <cmath>

namespace
{
// The editor's sizes: waveform 850 x 208, step grid 640 x 126.
constexpr int waveW = 850, waveH = 208, gridW = 640, gridH = 126;

std::shared_ptr<const cwl::SampleData> syntheticSound (double seconds)
{
    auto sample = std::make_shared<cwl::SampleData>();
    const auto n = (int) (seconds * 48000.0);
    sample->name = "Bench Tone";
    sample->audio.setSize (1, n);
    sample->mono.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // A vowel-like tone with a slow swell, so columns differ in height.
        const auto t = (float) i / 48000.0f;
        const auto v = (0.3f + 0.6f * std::abs (std::sin (1.7f * t))) * std::sin (2.0f * 3.14159265f * 220.0f * t);
        sample->audio.setSample (0, i, v);
        sample->mono[(size_t) i] = v;
    }
    return sample;
}

// Sixteen equal slices, with a small gap after every fourth so gaps are drawn too.
std::vector<cwl::Slice> sixteenSlices (int numSamples)
{
    std::vector<cwl::Slice> slices;
    const auto len = numSamples / 16;
    for (int i = 0; i < 16; ++i)
        slices.push_back ({ i + 1, i * len, (i + 1) * len - (i % 4 == 3 ? len / 8 : 0) });
    return slices;
}

void installKit (cwl::Processor& p, double seconds)
{
    auto kit = std::make_shared<cwl::Kit>();
    kit->sample = syntheticSound (seconds);
    kit->slices = sixteenSlices (kit->sample->numSamples());
    for (int i = 0; i < cwl::stepsPerPattern; ++i)
        kit->patterns[0][(size_t) i] = { i + 1, 0.25f + 0.05f * (float) i, 0.4f + 0.04f * (float) i, i % 5 - 2, 1 + i % 4, i % 3 == 0 };
    p.installKit (std::move (kit));
}
} // namespace

// A full repaint of the waveform with its picture cached: well, 16 regions, markers and tags,
// four play heads, the facts line and the sheen.
static void BM_WaveViewPaint (benchmark::State& state)
{
    cwl::Processor processor;
    installKit (processor, 2.5);
    cwl::WaveView view (processor);
    view.setBounds (0, 0, waveW, waveH);
    view.selectedSlice = 5;
    for (size_t k = 0; k < 4; ++k)
    {
        processor.playheadSlice[k] = (int) k * 3 + 1;
        processor.playheadPosition[k] = (float) (k * 25000 + 4000);
        processor.playheadLevel[k] = 0.3f + 0.2f * (float) k;
    }
    processor.triggerCount = 1;
    processor.lastTriggeredSlice = 4;

    juce::Image image (juce::Image::ARGB, waveW, waveH, true);
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, false); // fills the cache
        view.tick();
    }
    const auto renders = view.getWaveformRenderCount();
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (cwl::theme::panel);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
    if (view.getWaveformRenderCount() != renders)
        state.SkipWithError ("the waveform picture was drawn again");
}
BENCHMARK (BM_WaveViewPaint)->Unit (benchmark::kMicrosecond);

// The waveform of a 30 s sound zoomed to about a second, as while placing an edge: a repaint that
// blits the picture, and (scrolling) one that draws the picture of the new range first.
static void zoomedWaveform (benchmark::State& state, bool scrolling)
{
    cwl::Processor processor;
    installKit (processor, 30.0);
    cwl::WaveView view (processor);
    view.setBounds (0, 0, waveW, waveH);
    view.selectedSlice = 5;
    for (size_t k = 0; k < 4; ++k)
    {
        processor.playheadSlice[k] = 5;
        processor.playheadPosition[k] = (float) (14 * 48000 + (int) k * 9000);
        processor.playheadLevel[k] = 0.3f + 0.2f * (float) k;
    }
    view.renderWaveform();
    view.setView (14 * 48000, 48000);

    juce::Image image (juce::Image::ARGB, waveW, waveH, true);
    int step = 0;
    for (auto _ : state)
    {
        if (scrolling)
            view.scrollBy ((++step % 2 == 0 ? 1 : -1) * 480);
        juce::Graphics g (image);
        g.fillAll (cwl::theme::panel);
        view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}

static void BM_WaveViewPaintZoomed (benchmark::State& state) { zoomedWaveform (state, false); }
BENCHMARK (BM_WaveViewPaintZoomed)->Unit (benchmark::kMicrosecond);

static void BM_WaveViewScrollZoomed (benchmark::State& state) { zoomedWaveform (state, true); }
BENCHMARK (BM_WaveViewScrollZoomed)->Unit (benchmark::kMicrosecond);

// A new waveform picture for 30 s of 48 kHz audio at the editor's size, as after a kit change.
static void BM_WaveViewRenderWaveform (benchmark::State& state)
{
    cwl::Processor processor;
    installKit (processor, 30.0);
    cwl::WaveView view (processor);
    view.setBounds (0, 0, waveW, waveH);
    for (auto _ : state)
    {
        view.cacheKey = {};
        view.renderWaveform();
        benchmark::DoNotOptimize (view.getWaveformPicture().getPixelAt (400, 89));
    }
}
BENCHMARK (BM_WaveViewRenderWaveform)->Unit (benchmark::kMillisecond);

// A full repaint of the step grid with sixteen set steps (pitch, reverse and repeat marks) and the
// playing step highlighted.
static void BM_StepGridPaint (benchmark::State& state)
{
    cwl::Processor processor;
    installKit (processor, 2.5);
    cwl::StepGrid grid (processor);
    grid.setBounds (0, 0, gridW, gridH);
    grid.refresh();
    grid.selectedStep = 6;
    processor.sequencerAudible = true;
    processor.currentVariation = 0;
    processor.currentStep = 9;

    juce::Image image (juce::Image::ARGB, gridW, gridH, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (cwl::theme::panel);
        grid.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (100, 60));
    }
}
BENCHMARK (BM_StepGridPaint)->Unit (benchmark::kMicrosecond);
