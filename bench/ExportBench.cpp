// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportFiles.h"
#include "export/PatternMidi.h"
#include "export/PatternRender.h"
#include "patterns/SlotPatterns.h"
#include "sound/SoundLoading.h"

#include <benchmark/benchmark.h>

namespace
{
// The first kit of a fresh instance: Soul Ahs, default slicing, eight slots in Chopped style.
const cwl::Kit& firstKit()
{
    static const cwl::Kit kit = []
    {
        cwl::Kit k;
        auto sample = cwl::builtinSampleData (0);
        cwl::adoptSound (k, sample, cwl::sliceSample (*sample, {}), 0, 0.4f);
        return k;
    }();
    return kit;
}

cwl::EngineSettings effectsOn()
{
    cwl::EngineSettings s;
    s.stepsPerWhole = 16;
    s.delayOn = true;
    s.reverbOn = true;
    return s;
}

// One click on the WAV export at 1/16, 120 bpm, 48 kHz: two bars rendered, one kept. "rtf" counts
// the audio rendered (4 s per call) against the time taken.
void BM_RenderPatternAudio (benchmark::State& state)
{
    const auto& kit = firstKit();
    const auto settings = effectsOn();
    for (auto _ : state)
    {
        auto audio = cwl::renderPatternAudio (kit, 0, settings, 120.0, 48000.0);
        benchmark::DoNotOptimize (audio.getReadPointer (0));
    }
    const double renderedSeconds = 2.0 * (double) cwl::patternLengthSamples (16, 120.0, 48000.0) / 48000.0;
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * renderedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_RenderPatternAudio)->Unit (benchmark::kMillisecond);

void BM_BuildPatternMidi (benchmark::State& state)
{
    const auto& kit = firstKit();
    const auto settings = effectsOn();
    for (auto _ : state)
    {
        auto file = cwl::buildPatternMidi (kit, 0, settings, 120.0);
        benchmark::DoNotOptimize (file.getNumTracks());
    }
}
BENCHMARK (BM_BuildPatternMidi)->Unit (benchmark::kMicrosecond);

// Writing the two-second loop as 24-bit WAV into the temporary folder.
void BM_WriteLoopWav (benchmark::State& state)
{
    const auto audio = cwl::renderPatternAudio (firstKit(), 0, effectsOn(), 120.0, 48000.0);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chopwell-bench-loop.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::writeWavFile (file, audio, 48000.0));
    file.deleteFile();
}
BENCHMARK (BM_WriteLoopWav)->Unit (benchmark::kMillisecond);
} // namespace
