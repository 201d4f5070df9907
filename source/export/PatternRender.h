// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "engine/EngineSettings.h"
#include "engine/PitchRenderCache.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace cwl
{
// Samples in one pass of a sixteen-step pattern at this step rate, tempo and sample rate; 0 when
// the tempo or the rate is not a positive number.
int64_t patternLengthSamples (int stepsPerWhole, double bpm, double sampleRate) noexcept;

// One seamless loop of a slot's pattern as stereo audio. A private engine plays the pattern twice
// from step 0 (Pattern switch forced on, every other setting as given) and the second pass is
// kept, so whatever rings over the bar line (voices, delay repeats, reverb tail) is already
// present at the start of the file. Empty when the tempo or the sample rate is unusable.
// With "Keep length" on, every render the pattern needs is made (or taken from pitchRenders, and
// added to it) before the first sample, so the file is always the finished sound: two exports of
// one kit are identical, whatever the plug-in's worker had ready.
juce::AudioBuffer<float> renderPatternAudio (const Kit& kit, int slot, const EngineSettings& settings, double bpm,
                                             double sampleRate, PitchRenderCache* pitchRenders = nullptr);
} // namespace cwl
