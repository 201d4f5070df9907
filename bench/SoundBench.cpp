// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AutoSlicer.h"
#include "sound/SampleAnalyzer.h"
#include "sound/VoiceSynth.h"

#include <benchmark/benchmark.h>

#if CHOPWELL_HAVE_AUBIO
 #include <aubio/aubio.h>
#endif

namespace
{
// Every benchmark in this file runs at this rate, so 30 s of sound is 30 * 48000 = 1,440,000
// samples.
constexpr double benchRate = 48000.0;

// 30 s of sung material: voice 0 mixed to mono and repeated, the longest sound a user file gives.
const std::vector<float>& thirtySeconds()
{
    // The lambda runs on the first call only, and later benchmarks reuse the same buffer, so
    // building it is never part of a timed loop.
    static const std::vector<float> mono = []
    {
        const auto voice = cwl::renderBuiltinVoice (0);
        std::vector<float> out ((size_t) (30.0 * benchRate));
        const int n = voice.getNumSamples();
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Sample i takes voice sample i mod n, so the voice repeats end to end until all 30 s
            // are filled.
            const auto k = (int) (i % (size_t) n);
            // Reads channels 0 and 1, so the rendered voice must have two channels; each mono
            // sample is their average.
            out[i] = 0.5f * (voice.getSample (0, k) + voice.getSample (1, k));
        }
        return out;
    }();
    return mono;
}

void BM_AnalyzeSample (benchmark::State& state)
{
    const auto& mono = thirtySeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::analyzeSample (mono, benchRate));
}
BENCHMARK (BM_AnalyzeSample)->Unit (benchmark::kMillisecond);

void BM_AutoSlice (benchmark::State& state)
{
    const auto& mono = thirtySeconds();
    // The analysis is computed once before the loop, so only autoSlice itself is timed.
    const auto analysis = cwl::analyzeSample (mono, benchRate);
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::autoSlice (mono, analysis, 0.5f));
}
BENCHMARK (BM_AutoSlice)->Unit (benchmark::kMillisecond);

#if CHOPWELL_HAVE_AUBIO
// The reference the analysis is held against: aubio's default onset detector with the same
// transform size and hop over the same audio, set-up included as in analyzeSample.
void BM_AubioOnsetReference (benchmark::State& state)
{
    const auto& mono = thirtySeconds();
    constexpr uint_t hop = 384;
    for (auto _ : state)
    {
        // The detector and both buffers are made and freed inside each iteration, so set-up cost
        // is timed too, as it is in analyzeSample.
        auto* onset = new_aubio_onset ("default", 1024, hop, (uint_t) benchRate);
        auto* input = new_fvec (hop);
        auto* output = new_fvec (1);
        int found = 0;
        // Only whole hops are fed, so a tail shorter than 384 samples would be skipped; 1,440,000
        // / 384 = 3750 hops, with no tail.
        for (size_t start = 0; start + hop <= mono.size(); start += hop)
        {
            std::copy (mono.begin() + (std::ptrdiff_t) start, mono.begin() + (std::ptrdiff_t) (start + hop), input->data);
            aubio_onset_do (onset, input, output);
            // The count is passed to DoNotOptimize, so the detection loop cannot be dropped as
            // unused.
            found += output->data[0] > 0.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize (found);
        del_fvec (output);
        del_fvec (input);
        del_aubio_onset (onset);
    }
}
BENCHMARK (BM_AubioOnsetReference)->Unit (benchmark::kMillisecond);
#endif

void BM_RenderBuiltinVoice (benchmark::State& state)
{
    // DenseRange (0, 6) passes each index from 0 to 6, which makes seven separate runs.
    const auto index = (int) state.range (0);
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::renderBuiltinVoice (index));
}
BENCHMARK (BM_RenderBuiltinVoice)->DenseRange (0, 6)->Unit (benchmark::kMillisecond);
} // namespace
