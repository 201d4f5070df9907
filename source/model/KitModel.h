// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include "model/LazyAnalysis.h"
#include "model/PendingText.h"
#include "model/ResampledSound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <iosfwd>
#include <optional>
#include <vector>

namespace cwl
{
// One region of the sound: samples [start, end) of SampleData::audio.
struct Slice
{
    int32_t id = 0;
    int32_t start = 0;
    int32_t end = 0;

    bool operator== (const Slice& o) const { return id == o.id && start == o.start && end == o.end; }
    bool operator!= (const Slice& o) const { return ! (*this == o); }
};

// One of the sixteen steps of a pattern; slice -1 is a rest.
struct Step
{
    int32_t slice = -1;
    float gate = 1.0f;
    float volume = 1.0f;
    int32_t pitch = 0;
    int32_t repeat = 1;
    bool reverse = false;

    bool operator== (const Step& o) const
    {
        return slice == o.slice && gate == o.gate && volume == o.volume && pitch == o.pitch
               && repeat == o.repeat && reverse == o.reverse;
    }
    bool operator!= (const Step& o) const { return ! (*this == o); }

    // Names a slice, whatever its volume.
    bool isSet() const { return slice >= 0; }
    // Names a slice and has a level; only such steps are played.
    bool sounds() const { return slice >= 0 && volume > 0.0f; }
};

inline constexpr int stepsPerPattern = 16;
inline constexpr int numSlots = 8;
inline constexpr int maxSlices = 16;
// The longest sound a kit holds, however it came in (a file, a saved state): the rest is dropped.
inline constexpr double maxSoundSeconds = 30.0;

constexpr Step defaultStep {};

using Pattern = std::array<Step, stepsPerPattern>;

// The sound of a kit. Built once, then shared read-only by every kit made from it.
struct SampleData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    juce::String name;
    int32_t builtinIndex = -1;
    std::vector<float> mono;
    // Read by the slicers only, and made the first time they ask.
    LazyAnalysis analysis;
    // The saved-state text of user audio (empty for a built-in voice). A sound loaded from a file
    // has its text made in the background; a save waits for it.
    PendingText encodedAudio;
    // Copies of audio at other playback rates, made on demand off the audio thread; a memo that
    // changes nothing about the sound itself.
    ResampledSoundCache resampledCopies;

    int numSamples() const { return audio.getNumSamples(); }
};

// A kit's hold on the "Keep length" renders of its slices at one playback rate. The render cache
// keeps a render while some claim it was made or used for lives, and a claim lives as long as a
// kit that carries it: the current kit, an undo or redo entry, one on its way in or out. Kits
// that differ only in their patterns share one. Made when a kit is installed; only its identity
// counts, the fields tell whether a kit still fits it.
struct PitchRenderClaim
{
    const SampleData* source = nullptr; // identity only
    double sampleRate = 0.0;
    std::vector<Slice> slices;
};

// Everything the plug-in plays. A value: once handed to the processor it never changes.
struct Kit
{
    std::shared_ptr<const SampleData> sample;
    std::vector<Slice> slices;
    std::array<Pattern, numSlots> patterns {};
    // The sound resampled to the processor's playback rate when that differs from the sound's own
    // (null otherwise, or while it is not made yet). Not part of the saved state.
    std::shared_ptr<const ResampledSound> resampled;
    // What keeps its "Keep length" renders cached (null until installed). Not part of the saved state.
    std::shared_ptr<const PitchRenderClaim> renderClaim;
};

// Readable forms for test failures and diagnostics.
std::ostream& operator<< (std::ostream& out, const Slice& slice);
std::ostream& operator<< (std::ostream& out, const Step& step);

bool patternHasSteps (const Pattern& pattern);
void clearMissingSlices (Pattern& pattern, const std::vector<Slice>& slices);
std::optional<Slice> findSlice (const std::vector<Slice>& slices, int32_t id);
int sliceIndexOf (const std::vector<Slice>& slices, int32_t id);
int sliceIndexAt (const std::vector<Slice>& slices, int64_t position);
} // namespace cwl
