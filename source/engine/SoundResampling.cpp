// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoundResampling.h"

#include <soxr.h>

#include <cmath>
#include <limits>

namespace cwl
{
namespace
{
    bool usableRate (double rate) { return std::isfinite (rate) && rate > 0.0; }
} // namespace

juce::AudioBuffer<float> resampleAudio (const juce::AudioBuffer<float>& audio, double fromRate, double toRate)
{
    const int channels = audio.getNumChannels();
    const int n = audio.getNumSamples();
    if (! usableRate (fromRate) || ! usableRate (toRate) || channels < 1 || n < 1)
        return {};
    const double outLength = std::round ((double) n * toRate / fromRate);
    if (outLength < 1.0 || outLength > (double) std::numeric_limits<int>::max())
        return {};

    juce::AudioBuffer<float> out (channels, (int) outLength);
    out.clear();

    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, 0);
    auto runtime = soxr_runtime_spec (1);
    // The library's default large transform (2^17 points) spills the cache on common machines and
    // runs four to five times slower here; 2^15 keeps a 30 s sound well under 40 ms.
    runtime.log2_large_dft_size = 15;

    // Split channels: the library takes and fills one array per channel, as the buffers hold them.
    const soxr_in_t in = audio.getArrayOfReadPointers();
    const soxr_out_t dest = const_cast<float**> (out.getArrayOfWritePointers());
    size_t consumed = 0, produced = 0;
    const auto error = soxr_oneshot (fromRate, toRate, (unsigned) channels, in, (size_t) n, &consumed, dest,
                                     (size_t) out.getNumSamples(), &produced, &io, &quality, &runtime);
    if (error != nullptr)
        return {};
    return out;
}

std::shared_ptr<const ResampledSound> playbackCopy (const SampleData& sample, double playbackRate)
{
    if (! usableRate (playbackRate) || ! usableRate (sample.sampleRate) || sample.sampleRate == playbackRate
        || sample.audio.getNumChannels() < 1 || sample.numSamples() < 1)
        return nullptr;

    return sample.resampledCopies.get (playbackRate, [&]() -> std::shared_ptr<const ResampledSound> {
        auto copy = std::make_shared<ResampledSound>();
        copy->audio = resampleAudio (sample.audio, sample.sampleRate, playbackRate);
        if (copy->audio.getNumSamples() < 1)
            return nullptr;
        if (copy->audio.getNumChannels() == 1)
        {
            // The voices read a left and a right channel, as from the sound itself.
            copy->audio.setSize (2, copy->audio.getNumSamples(), true);
            copy->audio.copyFrom (1, 0, copy->audio, 0, 0, copy->audio.getNumSamples());
        }
        copy->sampleRate = playbackRate;
        copy->ratio = playbackRate / sample.sampleRate;
        copy->source = &sample;
        return copy;
    });
}

bool kitPlaysCleanlyAt (const Kit& kit, double playbackRate)
{
    if (kit.sample == nullptr)
        return true;
    if (kit.sample->sampleRate == playbackRate)
        return kit.resampled == nullptr; // a copy left from another rate would only take memory
    return kit.resampled != nullptr && kit.resampled->source == kit.sample.get()
           && kit.resampled->sampleRate == playbackRate;
}

std::shared_ptr<Kit> withPlaybackCopy (std::shared_ptr<Kit> kit, double playbackRate)
{
    if (kit == nullptr || kitPlaysCleanlyAt (*kit, playbackRate))
        return kit;
    auto fresh = std::make_shared<Kit> (*kit);
    fresh->resampled = playbackCopy (*kit->sample, playbackRate);
    return fresh;
}
} // namespace cwl
