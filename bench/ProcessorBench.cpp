// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "sound/SoundLoading.h"

#include <benchmark/benchmark.h>

namespace
{
// Run alone (--benchmark_filter=BM_FirstProcessorInFreshProcess) so the voice cache is cold: the
// figure a host sees for the first instance it scans.
void BM_FirstProcessorInFreshProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        cwl::Processor p;
        benchmark::DoNotOptimize (p.getKit());
    }
}
BENCHMARK (BM_FirstProcessorInFreshProcess)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_ProcessorCreate (benchmark::State& state)
{
    cwl::builtinSampleData (0); // warm cache
    for (auto _ : state)
    {
        cwl::Processor p;
        benchmark::DoNotOptimize (p.getKit());
    }
}
BENCHMARK (BM_ProcessorCreate)->Unit (benchmark::kMillisecond);

void BM_ProcessBlock (benchmark::State& state)
{
    cwl::Processor p;
    p.prepareToPlay (48000.0, 512);
    p.playRequested = true;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * 512.0 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock);

void BM_StateRoundTripUserAudio30s (benchmark::State& state)
{
    juce::AudioBuffer<float> audio (2, 30 * 48000);
    juce::Random rng (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin ((float) i * (0.01f + 0.003f * (float) ch)) + 0.05f * (rng.nextFloat() - 0.5f));
    auto sample = cwl::makeSampleData (audio, 48000.0, "take.wav", -1);
    cwl::Processor source, target;
    source.editKit ([&] (cwl::Kit& k) { cwl::adoptSound (k, sample, cwl::sliceSample (*sample, {}), 0, 0.4f); }, true);

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        source.getStateInformation (block);
        target.setStateInformation (block.getData(), (int) block.getSize());
    }
}
BENCHMARK (BM_StateRoundTripUserAudio30s)->Unit (benchmark::kMillisecond);
} // namespace
