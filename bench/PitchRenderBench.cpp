// SPDX-License-Identifier: GPL-3.0-or-later
// What "Keep length" costs the worker: every render a kit needs, made from nothing cached.
#include "engine/PitchRenderCache.h"
#include "sound/VoiceSynth.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int numSlices = 16;

// seconds of the built-in voices sung one after another (48 kHz), in 16 equal slices, with
// pattern steps at three distinct pitches (global 0): +7 on slot A, -5 on slot B, +12 on slot C.
// The voices are mostly centred, so most slices have the same samples on both sides and are
// shifted once; with stereo, the right side sings the next voice over, so every slice is shifted
// twice, as a truly stereo sound is.
std::shared_ptr<cwl::Kit> makeKit (double seconds, bool stereo = false)
{
    auto sound = std::make_shared<cwl::SampleData>();
    const int n = (int) (seconds * rate);
    sound->audio.setSize (2, n);
    sound->audio.clear();
    for (int c = 0; c < 2; ++c)
        for (int filled = 0, voice = (stereo ? c : 0); filled < n; ++voice)
        {
            const auto sung = cwl::renderBuiltinVoice (voice % 7);
            const int take = std::min (sung.getNumSamples(), n - filled);
            sound->audio.copyFrom (c, filled, sung, c, 0, take);
            filled += take;
        }
    sound->sampleRate = rate;
    auto kit = std::make_shared<cwl::Kit>();
    kit->sample = sound;
    const int length = n / numSlices;
    for (int i = 0; i < numSlices; ++i)
        kit->slices.push_back ({ i + 1, i * length, (i + 1) * length });
    const int pitches[] = { 7, -5, 12 };
    for (int slot = 0; slot < 3; ++slot)
        for (int m = 0; m < cwl::stepsPerPattern; ++m)
        {
            auto& step = kit->patterns[(size_t) slot][(size_t) m];
            step.slice = m % numSlices + 1;
            step.pitch = pitches[slot];
        }
    return kit;
}

void renderKit (benchmark::State& state, double seconds, bool stereo)
{
    const auto kit = makeKit (seconds, stereo);
    size_t renders = 0, bytes = 0;
    for (auto _ : state)
    {
        cwl::PitchRenderCache cache;
        const auto set = cwl::makePitchRenderSet (*kit, rate, 0.0f, cache);
        renders = set->renders.size();
        bytes = cache.bytes();
        benchmark::DoNotOptimize (set.get());
    }
    state.counters["renders"] = (double) renders;
    state.counters["MB"] = (double) bytes / (1024.0 * 1024.0);
}

// The 16 slices at three pitches of a 10 s sound, and of a 30 s one (the longest sound there is);
// the second argument 2 makes every slice stereo.
void BM_KeepLengthRenderKit (benchmark::State& state) { renderKit (state, (double) state.range (0), state.range (1) == 2); }
BENCHMARK (BM_KeepLengthRenderKit)
    ->Args ({ 10, 1 })
    ->Args ({ 30, 1 })
    ->Args ({ 10, 2 })
    ->Args ({ 30, 2 })
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations (1);

// One 10 s stretch at +7 with each of Rubber Band's engines, for the choice between them.
void renderSpan (benchmark::State& state, cwl::PitchShiftEngine engine)
{
    const auto kit = makeKit (10.0);
    const float* channels[] = { kit->sample->audio.getReadPointer (0), kit->sample->audio.getReadPointer (1) };
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::renderKeepLength (channels, 1, kit->sample->numSamples(), rate, 7.0, engine));
}
void BM_KeepLengthR3Short (benchmark::State& state) { renderSpan (state, cwl::PitchShiftEngine::finerShortWindow); }
void BM_KeepLengthR3 (benchmark::State& state) { renderSpan (state, cwl::PitchShiftEngine::finer); }
void BM_KeepLengthR2 (benchmark::State& state) { renderSpan (state, cwl::PitchShiftEngine::faster); }
BENCHMARK (BM_KeepLengthR3Short)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_KeepLengthR3)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (BM_KeepLengthR2)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
