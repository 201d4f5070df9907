// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "engine/PitchRender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace cwl
{
// Where a slice lies in what a voice reads at a playback rate: the sound itself, or its resampled
// copy with the edges rounded to the copy's nearest samples. The voices and the pitch renders
// place slices with this one rule, so a render is found for exactly the span a voice plays.
struct PlaybackSpan
{
    int64_t start = 0;
    int64_t length = 0;
    bool resampled = false;
};
PlaybackSpan playbackSpan (const Slice& slice, const ResampledSound* copy) noexcept;

// What one "Keep length" render is made from: the slice span of a sound at a playback rate,
// shifted by a whole number of semitones (never 0).
struct PitchRenderKey
{
    const SampleData* source = nullptr; // identity only
    double sampleRate = 48000.0;
    int32_t start = 0;
    int32_t length = 0;
    int32_t semitones = 0;

    bool operator== (const PitchRenderKey& o) const noexcept
    {
        return source == o.source && sampleRate == o.sampleRate && start == o.start && length == o.length
               && semitones == o.semitones;
    }
};

// One slice span shifted with its length kept, at the playback rate. One channel when the sound's
// channels are the same, else two. Never changes once made.
struct PitchRender
{
    PitchRenderKey key;
    juce::AudioBuffer<float> audio;

    size_t bytes() const noexcept { return sizeof (float) * (size_t) audio.getNumChannels() * (size_t) audio.getNumSamples(); }
};

// The renders one kit needs at one rate and global pitch, handed to the audio thread as a whole.
// It keeps its sound alive, so a source address in it can never name another sound.
struct PitchRenderSet
{
    std::shared_ptr<const SampleData> sound;
    double sampleRate = 48000.0;
    std::vector<std::shared_ptr<const PitchRender>> renders;

    // Real-time safe: a linear search over at most a few hundred entries.
    const PitchRender* find (const PitchRenderKey& key) const noexcept;
    bool holds (const PitchRender* render) const noexcept;
};

// The renders of every sound in use, shared by every kit and undo entry made from the sound. A
// render is kept while a kit that claims it lives (see PitchRenderClaim: it is claimed by every
// kit it was made or found for), or, asked for without a claim, while its sound lives. Past the
// ceiling the least recently used ones go. A render dropped here lives on in a published set
// until that set is replaced, and with a voice that still plays it.
class PitchRenderCache
{
public:
    static constexpr size_t defaultCeilingBytes = (size_t) 256 * 1024 * 1024;

    explicit PitchRenderCache (size_t ceilingBytes = defaultCeilingBytes) : ceiling (ceilingBytes) {}

    // A hit is claimed for claim as well (when not null), so it stays while either kit lives.
    std::shared_ptr<const PitchRender> find (const PitchRenderKey& key,
                                             const std::shared_ptr<const PitchRenderClaim>& claim = nullptr);
    // Kept for claim, the claim of the kit it was made for; a null claim (a kit never installed,
    // an offline render of its own) leaves it to the sound's lifetime.
    void insert (const std::shared_ptr<const SampleData>& sound, std::shared_ptr<const PitchRender> render,
                 const std::shared_ptr<const PitchRenderClaim>& claim);
    // Frees the renders nothing claims any more. The other calls do it too; the processor calls
    // this after kits went, so their renders leave memory without waiting for the next render.
    void dropUnused();

    size_t bytes() const;
    size_t size() const;
    size_t ceilingBytes() const noexcept { return ceiling; }

private:
    struct Entry
    {
        std::weak_ptr<const SampleData> sound;
        // Claims of the kits that use it, or the sound itself when it was made without one.
        std::vector<std::weak_ptr<const void>> owners;
        std::shared_ptr<const PitchRender> render;
        uint64_t lastUse = 0;

        bool unused() const noexcept;
    };
    // The renders dropped are handed back, to be freed once the lock is left.
    std::vector<std::shared_ptr<const PitchRender>> dropUnusedLocked() const;

    const size_t ceiling;
    mutable std::mutex mutex;
    mutable std::vector<Entry> entries;
    uint64_t useCounter = 0;
};

// The claim a kit installed at this playback rate carries: its own when that still fits its
// sound, rate and slices, otherwise a new one. Null for a kit without a sound.
std::shared_ptr<const PitchRenderClaim> pitchRenderClaimFor (const Kit& kit, double sampleRate);

// The sound a kit plays at this rate (its resampled copy or the sound itself), or null when the
// copy for this rate is not made yet: nothing can be rendered for it then.
const juce::AudioBuffer<float>* playbackAudio (const Kit& kit, double sampleRate) noexcept;

// Every render the kit's eight patterns, its slice keys and its auditions can ask for at this
// rate and global pitch, each once, the patterns' in slot and step order first.
std::vector<PitchRenderKey> pitchRenderKeys (const Kit& kit, double sampleRate, float globalPitch);

// One render made now (the cache is not asked); null when cancelled or the span is unusable.
std::shared_ptr<const PitchRender> makePitchRender (const juce::AudioBuffer<float>& audio, const PitchRenderKey& key,
                                                    const std::atomic<bool>* cancel = nullptr);

// Every render the kit needs, from the cache or made now and added to it: what an export waits for.
std::shared_ptr<const PitchRenderSet> makePitchRenderSet (const Kit& kit, double sampleRate, float globalPitch,
                                                          PitchRenderCache& cache,
                                                          const std::atomic<bool>* cancel = nullptr);
} // namespace cwl
