// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace cwl
{
// Band-limited conversion of every channel of audio from one rate to another (libsoxr, high
// quality: images and aliases at least 100 dB down, linear phase, no delay). The result holds
// round(samples x toRate / fromRate) samples per channel; empty when either rate is unusable or
// the library fails.
juce::AudioBuffer<float> resampleAudio (const juce::AudioBuffer<float>& audio, double fromRate, double toRate);

// The copy of a sound to play at a playback rate: null when the sound already has that rate or
// cannot be resampled. Made once per sound and rate in use and shared through the sound's cache.
// Runs for tens of milliseconds on a long sound, so never on the audio thread.
std::shared_ptr<const ResampledSound> playbackCopy (const SampleData& sample, double playbackRate);

// True when a kit carries exactly what it needs to play cleanly at this rate: nothing extra for
// no sound or a sound at that rate, else a resampled copy of its own sound for that rate.
bool kitPlaysCleanlyAt (const Kit& kit, double playbackRate);

// The kit itself when it plays cleanly at this rate, otherwise a copy of it that carries the
// resampled sound (or none, when none can be made). Kits are values: the original is not changed.
std::shared_ptr<Kit> withPlaybackCopy (std::shared_ptr<Kit> kit, double playbackRate);
} // namespace cwl
