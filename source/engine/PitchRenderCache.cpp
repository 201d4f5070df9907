// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PitchRenderCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cwl
{
// Starts from the slice's span in the sound itself. With a copy, both edges are scaled by the
// copy's ratio and rounded to its nearest samples. For example, a slice from 1000 to 2000 at ratio
// 0.5 becomes start 500, length 500, resampled. A copy span shorter than 4 samples or starting
// below 0 keeps the sound's own span.
PlaybackSpan playbackSpan (const Slice& slice, const ResampledSound* copy) noexcept
{
    PlaybackSpan span { slice.start, (int64_t) slice.end - (int64_t) slice.start, false };
    if (copy != nullptr)
    {
        // The rounded end is clipped to the copy's length, so a span can never reach past the
        // copy's last sample.
        const int64_t copyEnd = std::min<int64_t> (std::llround ((double) slice.end * copy->ratio),
                                                   copy->audio.getNumSamples());
        const int64_t start = std::llround ((double) slice.start * copy->ratio);
        const int64_t length = copyEnd - start;
        // Too short to resample meaningfully: the sound itself is read.
        if (length >= 4 && start >= 0)
            span = { start, length, true };
    }
    return span;
}

// Returns a raw pointer that stays valid only while this set holds the render's shared pointer.
const PitchRender* PitchRenderSet::find (const PitchRenderKey& key) const noexcept
{
    for (const auto& r : renders)
        if (r->key == key)
            return r.get();
    return nullptr;
}

// Compares addresses only, so a caller can check that a render a voice still points at belongs to
// this set.
bool PitchRenderSet::holds (const PitchRender* render) const noexcept
{
    for (const auto& r : renders)
        if (r.get() == render)
            return true;
    return false;
}

// An empty owners list counts as unused, since all_of over nothing is true; pruning removes
// expired owners, so an empty list means every owner has gone.
bool PitchRenderCache::Entry::unused() const noexcept
{
    // A gone sound's address may already belong to a new one: its renders must never match.
    if (sound.expired())
        return true;
    return std::all_of (owners.begin(), owners.end(), [] (const auto& o) { return o.expired(); });
}

// The caller must hold the mutex. Renders are moved out rather than destroyed here, so their audio
// buffers are freed by the caller's vector.
std::vector<std::shared_ptr<const PitchRender>> PitchRenderCache::dropUnusedLocked() const
{
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    for (auto it = entries.begin(); it != entries.end();)
    {
        if (it->unused())
        {
            dropped.push_back (std::move (it->render));
            it = entries.erase (it);
        }
        else
        {
            // Claims of kits that are gone: the list only grows with kits still alive.
            it->owners.erase (std::remove_if (it->owners.begin(), it->owners.end(),
                                              [] (const auto& o) { return o.expired(); }),
                              it->owners.end());
            ++it;
        }
    }
    return dropped;
}

namespace
{
    // Two pointers are the same owner when neither is owner-before the other, that is, when they
    // share a control block. Re-finding with the same claim therefore never grows the list.
    void addOwner (std::vector<std::weak_ptr<const void>>& owners, const std::shared_ptr<const void>& owner)
    {
        for (const auto& o : owners)
            if (! o.owner_before (owner) && ! owner.owner_before (o))
                return;
        owners.push_back (owner);
    }
} // namespace

// A hit becomes the most recently used entry. The claim joins the owners only when it was made for
// this key's sound; a claim for another sound is ignored and adds nothing.
std::shared_ptr<const PitchRender> PitchRenderCache::find (const PitchRenderKey& key,
                                                           const std::shared_ptr<const PitchRenderClaim>& claim)
{
    // Declared before the lock, so it is destroyed after the lock is released, and freeing large
    // buffers never happens inside the mutex.
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    const std::lock_guard<std::mutex> lock (mutex);
    dropped = dropUnusedLocked();
    for (auto& e : entries)
        if (e.render->key == key)
        {
            e.lastUse = ++useCounter;
            if (claim != nullptr && claim->source == key.source)
                addOwner (e.owners, claim);
            return e.render;
        }
    return nullptr;
}

// Nulls and a render whose key names another sound are rejected. When the key is already cached,
// the existing render stays and this one is discarded once the caller lets it go; only the owner
// and the use count change.
void PitchRenderCache::insert (const std::shared_ptr<const SampleData>& sound, std::shared_ptr<const PitchRender> render,
                               const std::shared_ptr<const PitchRenderClaim>& claim)
{
    if (sound == nullptr || render == nullptr || render->key.source != sound.get())
        return;
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    const std::lock_guard<std::mutex> lock (mutex);
    dropped = dropUnusedLocked();
    // A claim made for another sound cannot speak for this one: the sound keeps it then.
    const std::shared_ptr<const void> owner = claim != nullptr && claim->source == sound.get()
                                                  ? std::shared_ptr<const void> (claim)
                                                  : std::shared_ptr<const void> (sound);
    for (auto& e : entries)
        if (e.render->key == render->key)
        {
            e.lastUse = ++useCounter;
            addOwner (e.owners, owner);
            return;
        }
    // The new entry takes the highest use count, so while any other entry exists eviction picks
    // older ones first.
    entries.push_back ({ sound, { owner }, std::move (render), ++useCounter });

    size_t total = 0;
    for (const auto& e : entries)
        total += e.render->bytes();
    // Evicts the lowest lastUse until the total fits the ceiling, but never the last entry. A
    // single render larger than the ceiling therefore stays cached alone.
    while (total > ceiling && entries.size() > 1)
    {
        auto oldest = std::min_element (entries.begin(), entries.end(),
                                        [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        total -= oldest->render->bytes();
        dropped.push_back (std::move (oldest->render));
        entries.erase (oldest);
    }
}

// Runs only the prune; the dropped renders are freed when the function returns, after the lock.
void PitchRenderCache::dropUnused()
{
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    const std::lock_guard<std::mutex> lock (mutex);
    dropped = dropUnusedLocked();
}

// Prunes first, so the total counts only renders that something still claims.
size_t PitchRenderCache::bytes() const
{
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    const std::lock_guard<std::mutex> lock (mutex);
    dropped = dropUnusedLocked();
    size_t total = 0;
    for (const auto& e : entries)
        total += e.render->bytes();
    return total;
}

size_t PitchRenderCache::size() const
{
    std::vector<std::shared_ptr<const PitchRender>> dropped;
    const std::lock_guard<std::mutex> lock (mutex);
    dropped = dropUnusedLocked();
    return entries.size();
}

// The kit's held claim is reused only when its sound, rate and slices all still match, so cache
// entries keep one owner per kit. Any mismatch yields a fresh claim that nothing holds yet.
std::shared_ptr<const PitchRenderClaim> pitchRenderClaimFor (const Kit& kit, double sampleRate)
{
    if (kit.sample == nullptr)
        return nullptr;
    if (const auto& held = kit.renderClaim;
        held != nullptr && held->source == kit.sample.get() && held->sampleRate == sampleRate && held->slices == kit.slices)
        return held;
    auto claim = std::make_shared<PitchRenderClaim>();
    claim->source = kit.sample.get();
    claim->sampleRate = sampleRate;
    claim->slices = kit.slices;
    return claim;
}

// The sound itself is returned when it is already at this rate. Otherwise only a copy made from
// this very sound for this rate, with at least two channels, is returned.
const juce::AudioBuffer<float>* playbackAudio (const Kit& kit, double sampleRate) noexcept
{
    if (kit.sample == nullptr || kit.sample->numSamples() < 1 || kit.sample->audio.getNumChannels() < 1)
        return nullptr;
    if (kit.sample->sampleRate == sampleRate)
        return &kit.sample->audio;
    if (kit.resampled != nullptr && kit.resampled->source == kit.sample.get() && kit.resampled->sampleRate == sampleRate
        && kit.resampled->audio.getNumChannels() >= 2)
        return &kit.resampled->audio;
    return nullptr;
}

namespace
{
    // Null when the sound plays at its own rate, so playbackSpan reads the sound directly.
    const ResampledSound* copyFor (const Kit& kit, double sampleRate)
    {
        if (kit.sample == nullptr || kit.sample->sampleRate == sampleRate)
            return nullptr;
        return kit.resampled.get(); // checked by playbackAudio
    }
} // namespace

std::vector<PitchRenderKey> pitchRenderKeys (const Kit& kit, double sampleRate, float globalPitch)
{
    std::vector<PitchRenderKey> keys;
    if (playbackAudio (kit, sampleRate) == nullptr || ! std::isfinite (globalPitch))
        return keys;
    const ResampledSound* copy = copyFor (kit, sampleRate);

    // Mirrors the engine's sum and clamp. For example, step 3 plus global 0.5 gives 3.5 and is
    // skipped; step -50 plus 0 clamps to -48 and gets a render. A total of 0 needs no render.
    const auto add = [&] (int32_t sliceId, int stepPitch) {
        // The engine's sum and clamp; a fractional total has no render and is resampled.
        const double total = std::clamp ((double) stepPitch + (double) globalPitch, -48.0, 48.0);
        if (total == 0.0 || total != std::floor (total))
            return;
        const auto slice = findSlice (kit.slices, sliceId);
        if (! slice)
            return;
        const auto span = playbackSpan (*slice, copy);
        // Spans that do not fit the key's 32-bit fields are skipped rather than truncated.
        if (span.length < 4 || span.length > INT32_MAX || span.start > INT32_MAX)
            return;
        const PitchRenderKey key { kit.sample.get(), sampleRate, (int32_t) span.start, (int32_t) span.length,
                                   (int32_t) total };
        // Duplicates are found by a linear search, so each key appears once in first-seen order.
        if (std::find (keys.begin(), keys.end(), key) == keys.end())
            keys.push_back (key);
    };
    for (const auto& pattern : kit.patterns)
        for (const auto& step : pattern)
            if (step.sounds())
                add (step.slice, step.pitch);
    // Slice keys and auditions play at the global pitch alone.
    for (const auto& slice : kit.slices)
        add (slice.id, 0);
    return keys;
}

std::shared_ptr<const PitchRender> makePitchRender (const juce::AudioBuffer<float>& audio, const PitchRenderKey& key,
                                                    const std::atomic<bool>* cancel)
{
    // The sum is taken in 64 bits so a start near INT32_MAX cannot overflow the bounds check.
    if (audio.getNumChannels() < 1 || key.start < 0 || key.length < 1
        || (int64_t) key.start + key.length > audio.getNumSamples())
        return nullptr;
    // A one-channel sound gives the same pointer twice, which the check below treats as identical
    // channels.
    const float* channels[2] = { audio.getReadPointer (0, key.start),
                                 audio.getReadPointer (std::min (1, audio.getNumChannels() - 1), key.start) };
    // Voices read a one-channel render on both sides, so identical channels are stored once.
    const bool same = channels[0] == channels[1]
                      || std::memcmp (channels[0], channels[1], sizeof (float) * (size_t) key.length) == 0;
    auto shifted = renderKeepLength (channels, same ? 1 : 2, key.length, key.sampleRate, (double) key.semitones,
                                     PitchShiftEngine::finerShortWindow, cancel);
    // An empty buffer from a cancel or unusable input fails this length test and yields null.
    if (shifted.getNumSamples() != key.length)
        return nullptr;
    auto render = std::make_shared<PitchRender>();
    render->key = key;
    render->audio = std::move (shifted);
    return render;
}

// The set holds the sound even when nothing can be rendered, keeping source addresses in it
// unambiguous. Keys whose render fails are left out, so a voice asking for them finds nothing and
// plays the slice resampled. Each render used is claimed for the kit's claim.
std::shared_ptr<const PitchRenderSet> makePitchRenderSet (const Kit& kit, double sampleRate, float globalPitch,
                                                          PitchRenderCache& cache, const std::atomic<bool>* cancel)
{
    auto set = std::make_shared<PitchRenderSet>();
    set->sound = kit.sample;
    set->sampleRate = sampleRate;
    const auto* audio = playbackAudio (kit, sampleRate);
    if (audio == nullptr)
        return set;
    for (const auto& key : pitchRenderKeys (kit, sampleRate, globalPitch))
    {
        auto render = cache.find (key, kit.renderClaim);
        if (render == nullptr)
        {
            render = makePitchRender (*audio, key, cancel);
            if (render == nullptr)
                continue;
            cache.insert (kit.sample, render, kit.renderClaim);
        }
        set->renders.push_back (std::move (render));
    }
    return set;
}
} // namespace cwl
