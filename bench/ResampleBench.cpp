// SPDX-License-Identifier: GPL-3.0-or-later
// What loading a sound at another rate than the host's adds on the message thread: its resampled copy.
#include "engine/SoundResampling.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// 30 s of stereo at the given rate: a few partials under noise, so nothing is trivially zero.
std::shared_ptr<cwl::SampleData> thirtySecondSound (double rate)
{
    auto sound = std::make_shared<cwl::SampleData>();
    const int n = (int) (30.0 * rate);
    sound->audio.setSize (2, n);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
    {
        auto* out = sound->audio.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            out[i] = (float) (0.3 * std::sin (2.0 * M_PI * 220.0 * (1 + c) * t) + 0.1 * std::sin (2.0 * M_PI * 3300.0 * t))
                     + (random.nextFloat() - 0.5f) * 0.05f;
        }
    }
    sound->sampleRate = rate;
    return sound;
}

// Arguments: the sound's rate and the playback rate. The copy is dropped after every iteration,
// and with it the sound's cache entry, so each one makes it anew.
void BM_ResampleSound30s (benchmark::State& state)
{
    const auto sound = thirtySecondSound ((double) state.range (0));
    const auto playbackRate = (double) state.range (1);
    for (auto _ : state)
    {
        auto copy = cwl::playbackCopy (*sound, playbackRate);
        if (copy == nullptr)
            state.SkipWithError ("no copy was made");
        benchmark::DoNotOptimize (copy.get());
    }
}
BENCHMARK (BM_ResampleSound30s)->Args ({ 44100, 48000 })->Args ({ 48000, 44100 })->Args ({ 44100, 96000 })->Unit (benchmark::kMillisecond);
} // namespace
