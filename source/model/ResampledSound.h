// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <mutex>
#include <vector>

namespace cwl
{
struct SampleData;

// A sound resampled once, with a band-limited filter, to the rate it is played at. Voices read it
// sample for sample when unpitched; only a pitch still needs a fractional read. Slice positions
// stay in the sound's own samples: a voice maps them through ratio when it starts.
struct ResampledSound
{
    juce::AudioBuffer<float> audio;     // two channels at sampleRate
    double sampleRate = 48000.0;        // the playback rate it was made for
    double ratio = 1.0;                 // samples of audio per sample of the sound
    const SampleData* source = nullptr; // identity of the sound it was made from; never read through
};

// The resampled copies of one sound, one per rate in use, shared by every kit made from the sound.
// They are held weakly: a copy lives exactly as long as some kit plays it, so a rate the host has
// left is not kept in memory. A copied sound starts without copies (they name their source).
class ResampledSoundCache
{
public:
    ResampledSoundCache() = default;
    ResampledSoundCache (const ResampledSoundCache&) {}
    ResampledSoundCache& operator= (const ResampledSoundCache&) { return *this; }

    // The live copy for this rate, or the one make() returns, which is then remembered (unless
    // null). The lock is held while make() runs, so concurrent askers for one rate share one copy.
    template <typename Make>
    std::shared_ptr<const ResampledSound> get (double sampleRate, Make&& make) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (auto it = copies.begin(); it != copies.end();)
        {
            if (auto copy = it->lock())
            {
                if (copy->sampleRate == sampleRate)
                    return copy;
                ++it;
            }
            else
            {
                it = copies.erase (it);
            }
        }
        std::shared_ptr<const ResampledSound> made = make();
        if (made != nullptr)
            copies.push_back (made);
        return made;
    }

private:
    mutable std::mutex mutex;
    mutable std::vector<std::weak_ptr<const ResampledSound>> copies;
};
} // namespace cwl
