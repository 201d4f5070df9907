// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PitchRender.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace cwl
{
namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    bool cancelled (const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load (std::memory_order_relaxed); }

    bool sameSamples (const float* a, const float* b, int n) { return a == b || std::memcmp (a, b, sizeof (float) * (size_t) n) == 0; }
} // namespace

double pitchRatio (double semitones) noexcept { return std::pow (2.0, semitones / 12.0); }

juce::AudioBuffer<float> renderKeepLength (const float* const* channels, int numChannels, int numSamples,
                                           double sampleRate, double semitones, PitchShiftEngine engine,
                                           const std::atomic<bool>* cancel)
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1 || ! (sampleRate >= 1000.0)
        || ! std::isfinite (sampleRate) || ! std::isfinite (semitones) || std::abs (semitones) > 48.0)
        return {};
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return {};

    // A mono sound played as stereo carries the same samples twice: shift them once.
    bool allSame = true;
    for (int c = 1; c < numChannels && allSame; ++c)
        allSame = sameSamples (channels[0], channels[c], numSamples);
    const int shifted = allSame ? 1 : numChannels;

    Stretcher::Options options = Stretcher::OptionProcessOffline | Stretcher::OptionFormantPreserved
                                 | Stretcher::OptionPitchHighConsistency | Stretcher::OptionChannelsTogether
                                 | Stretcher::OptionThreadingNever
                                 | (engine == PitchShiftEngine::faster ? Stretcher::OptionEngineFaster
                                                                       : Stretcher::OptionEngineFiner)
                                 | (engine == PitchShiftEngine::finerShortWindow ? Stretcher::OptionWindowShort
                                                                                 : Stretcher::OptionWindowStandard);
    Stretcher stretcher ((size_t) std::lround (sampleRate), (size_t) shifted, options, 1.0, pitchRatio (semitones));
    stretcher.setExpectedInputDuration ((size_t) numSamples);
    constexpr int chunk = 4096;
    stretcher.setMaxProcessSize (chunk);

    std::vector<const float*> in ((size_t) shifted);
    const auto pointAt = [&] (int offset) {
        for (int c = 0; c < shifted; ++c)
            in[(size_t) c] = channels[c] + offset;
        return in.data();
    };
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, numSamples - offset);
        stretcher.study (pointAt (offset), (size_t) n, offset + n >= numSamples);
    }

    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();
    std::vector<float*> dest ((size_t) shifted);
    int written = 0;
    const auto drain = [&] {
        for (int available = stretcher.available(); available > 0 && written < numSamples;
             available = stretcher.available())
        {
            const int n = std::min (available, numSamples - written);
            for (int c = 0; c < shifted; ++c)
                dest[(size_t) c] = out.getWritePointer (c, written);
            written += (int) stretcher.retrieve (dest.data(), (size_t) n);
        }
        // Anything past the slice's own length (there should be none at ratio 1) is discarded.
        std::vector<float> sink;
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            sink.resize ((size_t) available * (size_t) shifted);
            for (int c = 0; c < shifted; ++c)
                dest[(size_t) c] = sink.data() + (size_t) c * (size_t) available;
            stretcher.retrieve (dest.data(), (size_t) available);
        }
    };

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, numSamples - offset);
        stretcher.process (pointAt (offset), (size_t) n, offset + n >= numSamples);
        drain();
    }
    while (stretcher.available() >= 0 && written < numSamples)
    {
        if (cancelled (cancel))
            return {};
        const int before = written;
        drain();
        if (written == before && stretcher.available() == 0)
            break; // nothing more is coming
    }

    // The analysis window smears an attack backwards, most at big downward shifts (about 11 ms at
    // -12 st): silence that leads into the slice stays silence, so the onset stays where it was.
    float loudest = 0.0f;
    for (int c = 0; c < shifted; ++c)
        for (int i = 0; i < numSamples; ++i)
            loudest = std::max (loudest, std::abs (channels[c][i]));
    int firstSound = numSamples;
    for (int c = 0; c < shifted; ++c)
        for (int i = 0; i < firstSound; ++i)
            if (std::abs (channels[c][i]) > loudest * 0.001f)
            {
                firstSound = i;
                break;
            }
    const int fade = std::min (firstSound, (int) (sampleRate * 0.001));
    for (int c = 0; c < shifted; ++c)
    {
        float* y = out.getWritePointer (c);
        std::fill (y, y + firstSound - fade, 0.0f);
        for (int i = 0; i < fade; ++i)
            y[firstSound - fade + i] *= (float) i / (float) fade;
    }

    for (int c = shifted; c < numChannels; ++c)
        out.copyFrom (c, 0, out, 0, 0, numSamples);
    return out;
}
} // namespace cwl
