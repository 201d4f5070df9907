// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace cwl
{
// Which of Rubber Band's engines shifts the pitch. R3 ("finer") with its short window is what the
// plug-in uses: it keeps the formants better than R2 ("faster") and, with the short window, costs
// about a quarter of R3's standard window (15 against 60 ms of CPU per second of audio here, R2 41),
// which is what lets a whole kit be ready within a second.
enum class PitchShiftEngine
{
    finerShortWindow,
    finer,
    faster
};

// The frequency ratio of a shift by this many semitones.
double pitchRatio (double semitones) noexcept;

// numSamples samples of each channel shifted by semitones with Rubber Band, offline (a study pass
// over the whole input, then the shift), time ratio 1, formants preserved: the same syllable at
// another note, as long as before and in the same place, still sounding like the same singer.
// Channels with identical samples are shifted once. Returns exactly numSamples samples per
// channel, or an empty buffer when the input is unusable or cancel became true on the way.
// Takes about half the sound's duration in CPU time (see BM_KeepLengthRenderKit), so never on the
// audio thread.
juce::AudioBuffer<float> renderKeepLength (const float* const* channels, int numChannels, int numSamples,
                                           double sampleRate, double semitones,
                                           PitchShiftEngine engine = PitchShiftEngine::finerShortWindow,
                                           const std::atomic<bool>* cancel = nullptr);
} // namespace cwl
