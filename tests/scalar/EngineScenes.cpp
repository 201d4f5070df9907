// SPDX-License-Identifier: GPL-3.0-or-later
#include "scalar/EngineScenes.h"

#include "engine/HallReverb.h"
#include "engine/PlaybackEngine.h"
#include "engine/StereoDelay.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace cwl::scenes
{
namespace
{
    // A linear congruential generator with a fixed seed, so every render, in either build, gets
    // the same noise.
    struct Noise
    {
        uint32_t seed = 12345;
        float operator()()
        {
            // Unsigned arithmetic wraps modulo 2^32, so the update never overflows.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits give 0 to 2^24 - 1. Dividing by 2^23 and subtracting 1 maps them to
            // [-1, 1).
            return (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
        }
    };

    // Block lengths that cut modulation segments, delay chunks and four-sample groups anywhere,
    // and one longer than the engine's block so that it renders in chunks.
    constexpr int blockLengths[] = { 512, 1, 3, 100, 7, 333, 1024, 16, 17, 64, 40, 15 };

    // Bursts with rests, and one loud stretch that drives the reverb's lines into their limiter.
    void fillInput (std::vector<float>& l, std::vector<float>& r)
    {
        Noise noise;
        for (size_t i = 0; i < l.size(); ++i)
        {
            // Samples 30001 to 35999 are at level 20. Otherwise every third 7000-sample stretch
            // (for example 14000 to 20999) is silent and the rest is at 0.5.
            const float level = i > 30000 && i < 36000 ? 20.0f : ((i / 7000) % 3 == 2 ? 0.0f : 0.5f);
            l[i] = level * noise();
            r[i] = level * noise();
        }
    }

    // Builds a stereo sound of two sines with a little noise, cuts it into 16 slices, and fills
    // pattern 0 with steps that vary slice, repeat, gate, pitch and reverse. The pitched scene
    // gives the sound 44100 Hz while the engine runs at 48000.
    std::shared_ptr<Kit> sceneKit (double soundRate)
    {
        auto sound = std::make_shared<SampleData>();
        const int n = 16 * 6000;
        sound->audio.setSize (2, n);
        sound->sampleRate = soundRate;
        Noise noise;
        for (int i = 0; i < n; ++i)
        {
            sound->audio.setSample (0, i, (float) std::sin (i * 0.031) * 0.4f + 0.1f * noise());
            sound->audio.setSample (1, i, (float) std::sin (i * 0.017) * 0.4f + 0.1f * noise());
        }
        auto kit = std::make_shared<Kit>();
        kit->sample = sound;
        for (int s = 0; s < 16; ++s)
            kit->slices.push_back ({ s + 1, s * 6000, (s + 1) * 6000 });
        for (int m = 0; m < stepsPerPattern; ++m)
        {
            auto& step = kit->patterns[0][(size_t) m];
            // 5 and 16 share no factor, so any 16 steps in a row use each slice once. For example,
            // step 3 plays slice 16.
            step.slice = (m * 5) % 16 + 1;
            step.repeat = 1 + m % 4;
            step.gate = m % 3 == 0 ? 0.4f : 1.0f;
            // Pitch cycles from -3 to 3, and every fourth step starting at step 1 plays reversed.
            step.pitch = (m % 7) - 3;
            step.reverse = m % 4 == 1;
        }
        return kit;
    }

    // Renders 4 s at 48 kHz through the whole engine, with the left channel in the first half of
    // out and the right in the second.
    std::vector<float> renderEngine (bool pingPong)
    {
        const int total = 4 * 48000;
        std::vector<float> out ((size_t) (2 * total));
        auto kit = sceneKit (pingPong ? 48000.0 : 44100.0);
        auto engine = std::make_unique<PlaybackEngine>();
        auto& s = engine->settings;
        s.monoMode = false;
        s.pitch = pingPong ? 0.0f : 0.37f;
        s.delayOn = true;
        s.pingPong = pingPong;
        s.delayTimeIndex = pingPong ? 0 : 2;
        s.delayFeedback = 0.8f;
        s.delayMix = 0.5f;
        s.reverbOn = true;
        s.reverbSize = pingPong ? 1.0f : 0.4f;
        s.reverbMix = 0.4f;
        s.volumeDb = -3.0f;
        engine->prepare (48000.0, 512);
        const double bpm = pingPong ? 180.0 : 120.0;
        for (int at = 0, b = 0; at < total; ++b)
        {
            // Lengths cycle through blockLengths, and the last block is clipped to what remains.
            const int n = std::min (blockLengths[b % 12], total - at);
            // The tone glides down and up again, the delay drops out for a while, the volume moves.
            s.toneHz = (at / 24000) % 2 == 0 ? 20000.0f : 900.0f;
            s.delayOn = at < 100000 || at > 130000;
            s.volumeDb = (at / 30000) % 2 == 0 ? -3.0f : -9.0f;
            // The position is in quarter notes at the block's start. For example, frame 48000 at
            // 120 bpm gives 2.0.
            engine->render (out.data() + at, out.data() + total + at, n, at * bpm / 60.0 / 48000.0, bpm, true, 0,
                            kit.get(), nullptr, false);
            at += n;
        }
        return out;
    }

    // Runs 3 s of fillInput through the reverb alone or the delay alone, in the same uneven
    // blocks. The settings switch at the midpoint, frame 72000.
    std::vector<float> renderEffect (bool reverb)
    {
        const int total = 3 * 48000;
        std::vector<float> inL ((size_t) total), inR ((size_t) total), out ((size_t) (2 * total));
        fillInput (inL, inR);
        auto hall = std::make_unique<HallReverb>();
        auto delay = std::make_unique<StereoDelay>();
        hall->prepare (48000.0);
        delay->prepare (48000.0);
        for (int at = 0, b = 0; at < total; ++b)
        {
            const int n = std::min (blockLengths[b % 12], total - at);
            const bool later = at >= total / 2;
            float* l = out.data() + at;
            float* r = out.data() + total + at;
            if (reverb)
                hall->process (inL.data() + at, inR.data() + at, l, r, n, later ? 0.9f : 0.3f);
            else // a delay shorter than the read-ahead, then a ping-pong with a fractional time
                delay->process (inL.data() + at, inR.data() + at, l, r, n, later ? 9000.5 : 3.0, 0.9f, later);
            at += n;
        }
        return out;
    }
} // namespace

// Reports the vectorPathsCompiled flag of whichever build this file is compiled into.
bool vectorPathsOn() { return vectorPathsCompiled; }

const char* sceneName (int scene)
{
    switch (scene)
    {
        case PitchedPatternThroughEveryEffect: return "pitched pattern through every effect";
        case PingPongAndALargeHall: return "ping-pong and a large hall";
        case ReverbAloneInUnevenBlocks: return "reverb alone in uneven blocks";
        case DelayAloneInUnevenBlocks: return "delay alone in uneven blocks";
        // Any scene number outside the enum gets the name "?".
        default: return "?";
    }
}

std::vector<float> renderScene (int scene)
{
    switch (scene)
    {
        case PitchedPatternThroughEveryEffect: return renderEngine (false);
        case PingPongAndALargeHall: return renderEngine (true);
        case ReverbAloneInUnevenBlocks: return renderEffect (true);
        case DelayAloneInUnevenBlocks: return renderEffect (false);
        // Any scene number outside the enum renders nothing.
        default: return {};
    }
}
} // namespace cwl::scenes
