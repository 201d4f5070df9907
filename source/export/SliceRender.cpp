// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/SliceRender.h"

#include <algorithm>

namespace cwl
{
int sliceFadeLength (double sampleRate, int numSamples) noexcept
{
    // At 48000 Hz this is 144 samples. A rate that is not positive gives no fade.
    const int threeMs = sampleRate > 0.0 ? (int) (sampleRate * 0.003) : 0;
    // For example, a 200-sample slice gets a 50-sample fade, not 144.
    return std::max (0, std::min (threeMs, numSamples / 4));
}

juce::AudioBuffer<float> renderSliceAudio (const Kit& kit, int32_t sliceId)
{
    const auto slice = findSlice (kit.slices, sliceId);
    if (! slice.has_value() || kit.sample == nullptr || kit.sample->audio.getNumChannels() == 0)
        return juce::AudioBuffer<float> (2, 0);

    const auto& audio = kit.sample->audio;
    // A slice from damaged state may point past the sound; only what exists is exported.
    const int start = std::clamp (slice->start, 0, audio.getNumSamples());
    // End is clamped to at least start, so n is never negative.
    const int end = std::clamp (slice->end, start, audio.getNumSamples());
    const int n = end - start;
    if (n <= 0)
        return juce::AudioBuffer<float> (2, 0);

    juce::AudioBuffer<float> out (2, n);
    out.copyFrom (0, 0, audio, 0, start, n);
    // A mono sound is copied onto both channels.
    out.copyFrom (1, 0, audio, audio.getNumChannels() > 1 ? 1 : 0, start, n);

    const int f = sliceFadeLength (kit.sample->sampleRate, n);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* p = out.getWritePointer (ch);
        // Because f is at most n/4, the head and tail ramps never overlap. With f = 144, the first
        // sample is silenced and the last is scaled by 1/144.
        for (int k = 0; k < f; ++k)
        {
            const float ramp = (float) k / (float) f;
            p[k] *= ramp;
            p[n - f + k] *= 1.0f - ramp;
        }
    }
    return out;
}
} // namespace cwl
