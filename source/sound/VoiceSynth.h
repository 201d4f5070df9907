// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sound/VoiceScore.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace cwl
{
inline constexpr double voiceSampleRate = 48000.0;
inline constexpr int voiceLeadIn = 1440; // 30 ms of silence before the singing starts

// Sings one part of a score into the first two channels of buffer (added, not replaced), over
// the whole length of the buffer. Draws its noise from random in a fixed order, so the same
// generator state always yields the same samples.
void renderPart (const ScorePart& part, juce::AudioBuffer<float>& buffer, juce::Random& random);

// Built-in voice index (clamped to 0..6) as a two-channel 48 kHz buffer: a silent lead-in, the
// sung phrase normalised to 0.708 and short fades at both ends. Deterministic.
juce::AudioBuffer<float> renderBuiltinVoice (int index);
} // namespace cwl
