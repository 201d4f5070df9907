// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace cwl
{
// Which of Rubber Band's engines shifts the pitch. R3 ("finer") with its short window is what the
// plug-in uses: R2 ("faster") costs a fifth more and moves note onsets by 6 to 8 ms, and R3's
// standard window costs three times as much for no gain the tests can hear (the formants are kept
// by the render's own envelope correction; see BM_KeepLengthR3Short, BM_KeepLengthR3 and
// BM_KeepLengthR2).
enum class PitchShiftEngine
{
    finerShortWindow,
    finer,
    faster
};

// The frequency ratio of a shift by this many semitones.
double pitchRatio (double semitones) noexcept;

// numSamples samples of each channel shifted by semitones with Rubber Band, offline, time ratio 1:
// the same syllable at another note, as long as before and in the same place, still sounding like
// the same singer. A shift up by at most an octave is resampled first and stretched back to length;
// other shifts leave the resampling to Rubber Band, at the nearest fraction of terms up to 2000
// (within 0.03 cents). Rubber Band's own formant preservation cannot keep a low voice's first two
// formants apart, so the render puts the original's spectral envelope back itself, frame by frame,
// traced at the voice's own pitch; and attacks the shift spread backwards are brought back to
// where they were. Channels with identical samples are shifted once. Returns exactly numSamples
// samples per channel, or an empty buffer when the input is unusable or cancel became true on the
// way. Takes about a fiftieth of the sound's duration in CPU time per channel (see
// BM_KeepLengthRenderKit), so never on the audio thread.
juce::AudioBuffer<float> renderKeepLength (const float* const* channels, int numChannels, int numSamples,
                                           double sampleRate, double semitones,
                                           PitchShiftEngine engine = PitchShiftEngine::finerShortWindow,
                                           const std::atomic<bool>* cancel = nullptr);
} // namespace cwl
