// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/PlaybackEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace cwl::test
{
// A sound of numSamples stereo samples; fill(channel, index) gives each value.
inline std::shared_ptr<SampleData> makeSound (int numSamples, std::function<float (int, int)> fill, double rate = 48000.0)
{
    auto sound = std::make_shared<SampleData>();
    sound->audio.setSize (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            sound->audio.setSample (c, i, fill (c, i));
    sound->sampleRate = rate;
    return sound;
}

// A steady sound (left 0.5, right 0.25) cut into equal slices with ids 1..numSlices; a constant
// signal passes the cubic unchanged, so output levels read directly as envelope x volume.
inline std::shared_ptr<Kit> makeKit (int numSlices = 4, int sliceLength = 4800,
                                     std::shared_ptr<SampleData> sound = nullptr)
{
    auto kit = std::make_shared<Kit>();
    kit->sample = sound != nullptr ? sound
                                   : makeSound (numSlices * sliceLength, [] (int c, int) { return c == 0 ? 0.5f : 0.25f; });
    for (int i = 0; i < numSlices; ++i)
        kit->slices.push_back ({ i + 1, i * sliceLength, (i + 1) * sliceLength });
    return kit;
}

inline Step hit (int sliceId, int repeat = 1, float gate = 1.0f, float volume = 1.0f)
{
    Step s;
    s.slice = sliceId;
    s.repeat = repeat;
    s.gate = gate;
    s.volume = volume;
    return s;
}

// Plain settings: effects off, tone open, unity gain, so the output is the voice mix.
inline EngineSettings drySettings()
{
    EngineSettings s;
    s.volumeDb = 0.0f;
    s.toneHz = 20000.0f;
    s.delayOn = false;
    s.reverbOn = false;
    s.monoMode = false;
    return s;
}

struct Rendered
{
    std::vector<float> left, right;
};

// Drives an engine through consecutive blocks with the caller's transport.
struct EngineDriver
{
    PlaybackEngine engine;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double ppq = 0.0;

    explicit EngineDriver (const EngineSettings& s = drySettings(), int maxBlock = 48000, double rate = 48000.0)
        : sampleRate (rate)
    {
        engine.settings = s;
        engine.prepare (rate, maxBlock);
    }

    Rendered run (int n, const Kit* kit, bool running = true, int slot = 0, const juce::MidiBuffer* midi = nullptr,
                  bool hostPlaying = false)
    {
        Rendered r { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
        engine.render (r.left.data(), r.right.data(), n, ppq, bpm, running, slot, kit, midi, hostPlaying);
        if (running)
            ppq += n * bpm / 60.0 / sampleRate;
        return r;
    }

    std::vector<int> eventOffsets() const
    {
        std::vector<int> offsets;
        for (const auto& e : engine.getBlockEvents())
            offsets.push_back (e.offset);
        return offsets;
    }
};

inline bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

inline float peak (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}
} // namespace cwl::test
