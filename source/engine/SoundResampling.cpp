// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/SoundResampling.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
    // A smaller large transform than the library's 2^17 points keeps its buffers in the cache too.
    runtime.log2_large_dft_size = 15;
    soxr_error_t error = nullptr;
    const soxr_t resampler = soxr_create (fromRate, toRate, (unsigned) channels, &error, &io, &quality, &runtime);
    if (resampler == nullptr || error != nullptr)
    {
        soxr_delete (resampler);
        return {};
    }

    // Fed a chunk at a time, the filter's working set stays in the cache: handing the library the
    // whole sound at once (its one-shot call) is five times slower on a 30 s sound, for the same
    // samples. The tail comes out after the end of input is signalled with no input.
    constexpr size_t chunk = 16384;
    const auto total = (size_t) n;
    const auto outTotal = (size_t) out.getNumSamples();
    std::vector<const float*> in ((size_t) channels);
    std::vector<float*> dest ((size_t) channels);
    size_t consumed = 0, produced = 0;
    while (produced < outTotal)
    {
        const size_t inLength = std::min (chunk, total - consumed);
        for (int c = 0; c < channels; ++c)
        {
            in[(size_t) c] = audio.getReadPointer (c) + consumed;
            dest[(size_t) c] = out.getWritePointer (c) + produced;
        }
        size_t used = 0, made = 0;
        error = soxr_process (resampler, inLength > 0 ? in.data() : nullptr, inLength, &used, dest.data(),
                              outTotal - produced, &made);
        if (error != nullptr || (used == 0 && made == 0))
            break;
        consumed += used;
        produced += made;
    }
    soxr_delete (resampler);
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
