// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PatternRender.h"

#include "engine/PlaybackEngine.h"
#include "engine/SoundResampling.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace cwl
{
int64_t patternLengthSamples (int stepsPerWhole, double bpm, double sampleRate) noexcept
{
    if (! (bpm > 0.0) || ! (sampleRate > 0.0) || ! std::isfinite (bpm) || ! std::isfinite (sampleRate))
        return 0;
    return std::llround (64.0 / (double) std::max (stepsPerWhole, 1) * 60.0 / bpm * sampleRate);
}

juce::AudioBuffer<float> renderPatternAudio (const Kit& kit, int slot, const EngineSettings& settings, double bpm,
                                             double sampleRate, PitchRenderCache* pitchRenders)
{
    constexpr int blockSize = 512;

    const auto length = patternLengthSamples (settings.stepsPerWhole, bpm, sampleRate);
    if (length <= 0 || length > std::numeric_limits<int>::max() / 2)
        return juce::AudioBuffer<float> (2, 0);

    // As in the plug-in's block callback: decaying echoes and reverb tails must not fall into
    // denormal arithmetic, which is many times slower and would leave the result the same.
    const juce::ScopedNoDenormals noDenormals;

    // A sound at another rate is played from its resampled copy, as in the plug-in, so the file is
    // as clean as what the user heard.
    const Kit* playable = &kit;
    Kit withCopy;
    if (! kitPlaysCleanlyAt (kit, sampleRate))
    {
        withCopy = kit;
        withCopy.resampled = playbackCopy (*kit.sample, sampleRate);
        playable = &withCopy;
    }

    // The engine is large (voices, delay lines, reverb); keep it off the stack.
    auto engine = std::make_unique<PlaybackEngine>();
    engine->settings = settings;
    engine->settings.patternOn = true;
    if (! engine->prepare (sampleRate, blockSize))
        return juce::AudioBuffer<float> (2, 0);

    std::shared_ptr<const PitchRenderSet> renders;
    if (settings.keepLength)
    {
        PitchRenderCache ownCache;
        renders = makePitchRenderSet (*playable, sampleRate, sanitizedSettings (settings).pitch,
                                      pitchRenders != nullptr ? *pitchRenders : ownCache);
        engine->pitchRenders = renders.get();
    }

    const int loop = (int) length;
    const int total = loop * 2;
    juce::AudioBuffer<float> result (2, loop);
    result.clear();
    juce::AudioBuffer<float> scratch (2, blockSize);

    // The first pass is rendered only for the state it leaves behind; each block is written into
    // the scratch buffer and the part that falls into the second pass is kept.
    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int n = std::min (blockSize, total - offset);
        const double ppq = (double) offset * bpm / 60.0 / sampleRate;
        scratch.clear();
        engine->render (scratch.getWritePointer (0), scratch.getWritePointer (1), n, ppq, bpm, true, slot, playable,
                        nullptr, false);

        const int keepFrom = std::max (offset, loop);
        const int keepTo = offset + n;
        if (keepTo <= keepFrom)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom (ch, keepFrom - loop, scratch, ch, keepFrom - offset, keepTo - keepFrom);
    }
    return result;
}
} // namespace cwl
