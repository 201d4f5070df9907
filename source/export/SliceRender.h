// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace cwl
{
// Length of the fade at each end of an exported slice: 3 ms, but never more than a quarter of the
// slice, so a short chop keeps its body.
int sliceFadeLength (double sampleRate, int numSamples) noexcept;

// The slice with this id as a stereo buffer at the sound's own rate, with short fades so it starts
// and stops without a click. Empty when the kit has no sound or no such slice.
juce::AudioBuffer<float> renderSliceAudio (const Kit& kit, int32_t sliceId);
} // namespace cwl
