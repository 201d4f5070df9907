// SPDX-License-Identifier: GPL-3.0-or-later
// The window's cost on the message thread: a full repaint and one 30 Hz refresh tick.
#include <benchmark/benchmark.h>

#include "plugin/Processor.h"
#include "editor/Editor.h"
#include "support/RepaintRecorder.h"

namespace
{
// The window at a size of its menu, given in percent (a project's size, so no settings are read).
struct OpenWindow
{
    explicit OpenWindow (int percent = 100)
    {
        processor.editorScale = (float) percent / 100.0f;
        editor = std::make_unique<cwl::Editor> (processor);
        editor->timerCallback();
        image = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        // The first paint draws the cached waveform picture; the steady state only blits it.
        paintInto (image);
    }

    void paintInto (juce::Image& target)
    {
        juce::Graphics g (target);
        editor->paintEntireComponent (g, true);
    }

    cwl::Processor processor;
    std::unique_ptr<cwl::Editor> editor;
    juce::Image image;
};

// Paints the whole window per iteration; with dropCaches every control draws itself again, as in
// the first frame after the window opens.
void paintFrames (benchmark::State& state, bool dropCaches)
{
    OpenWindow window ((int) state.range (0));
    for (auto _ : state)
    {
        if (dropCaches)
        {
            state.PauseTiming();
            for (auto* c : window.editor->content.getChildren())
                c->repaint(); // drops the controls' cached pictures
            state.ResumeTiming();
        }
        window.paintInto (window.image);
        benchmark::DoNotOptimize (window.image.getPixelData());
    }
}

// Everything the window shows, widgets included, painted by the software renderer, as a frame that
// repaints the whole window does (when it opens or changes size; the 30 Hz ticks repaint only
// what changed); at 100 % and at 200 % of the layout's size.
void BM_EditorPaint (benchmark::State& state) { paintFrames (state, false); }
BENCHMARK (BM_EditorPaint)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// The steady frame at the host's scale (the argument in per cent): the window drawn at 1.5 or 2
// device pixels per pixel, as a 150 % or 200 % display shows it.
void BM_EditorPaintScaled (benchmark::State& state)
{
    OpenWindow window;
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image target (juce::Image::ARGB, juce::roundToInt (cwl::Editor::windowWidth * scale),
                        juce::roundToInt (cwl::Editor::windowHeight * scale), true, juce::SoftwareImageType());
    const auto paint = [&]
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        window.editor->content.paintEntireComponent (g, true);
    };
    paint(); // the controls' pictures at this scale
    for (auto _ : state)
    {
        paint();
        benchmark::DoNotOptimize (target.getPixelData());
    }
}
BENCHMARK (BM_EditorPaintScaled)->Arg (150)->Arg (200)->Unit (benchmark::kMillisecond);

// The first frame after the window opens: nothing cached yet.
void BM_EditorPaintFirstFrame (benchmark::State& state) { paintFrames (state, true); }
BENCHMARK (BM_EditorPaintFirstFrame)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// A frame while the pattern plays: a block of audio, the refresh tick, and the painting a host's
// window does after it, of the areas the tick marked only. The argument is the window's size in
// per cent. Beside BM_EditorPaint, which is what every frame cost when each tick repainted the
// whole window.
void BM_EditorFramePlaying (benchmark::State& state)
{
    OpenWindow window ((int) state.range (0));
    auto& editor = *window.editor;
    editor.setVisible (true);
    auto* recorder = new cwl::test::RepaintRecorder (editor);
    editor.setCachedComponentImage (recorder); // owned by the window
    constexpr int block = 1600;
    window.processor.prepareToPlay (48000.0, block);
    editor.togglePlay();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double painted = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        window.processor.processBlock (buffer, midi);
        state.ResumeTiming();
        editor.timerCallback();
        if (! recorder->dirty.isEmpty())
        {
            juce::Graphics g (window.image);
            g.reduceClipRegion (recorder->dirty);
            editor.paintEntireComponent (g, true);
            for (const auto& r : recorder->dirty)
                painted += (double) r.getWidth() * r.getHeight();
            recorder->dirty.clear();
        }
        benchmark::DoNotOptimize (window.image.getPixelData());
    }
    state.counters["painted"] = benchmark::Counter (painted / ((double) editor.getWidth() * editor.getHeight()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_EditorFramePlaying)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// One refresh tick when nothing has changed since the previous one.
void BM_EditorTick (benchmark::State& state)
{
    OpenWindow window;
    for (auto _ : state)
        window.editor->timerCallback();
}
BENCHMARK (BM_EditorTick)->Unit (benchmark::kMicrosecond);
} // namespace
