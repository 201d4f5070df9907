// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cwl::test
{
// Small synthetic sounds for the analysis and slicer tests, built from seconds.
struct SignalBuilder
{
    double sampleRate = 48000.0;
    std::vector<float> samples;

    explicit SignalBuilder (double seconds, double rate = 48000.0)
        : sampleRate (rate), samples ((size_t) (seconds * rate), 0.0f)
    {
    }

    int64_t at (double seconds) const { return (int64_t) std::llround (seconds * sampleRate); }

    SignalBuilder& tone (double from, double to, double frequency, float amplitude)
    {
        for (auto i = at (from); i < at (to) && i < (int64_t) samples.size(); ++i)
            samples[(size_t) i] += amplitude * (float) std::sin (2.0 * M_PI * frequency * (double) i / sampleRate);
        return *this;
    }

    // A tone that swells in and out over ramp seconds, so it has no transient at either end.
    SignalBuilder& swell (double from, double to, double frequency, float amplitude, double ramp)
    {
        for (auto i = at (from); i < at (to) && i < (int64_t) samples.size(); ++i)
        {
            const auto t = (double) i / sampleRate;
            const auto edge = std::min ({ (t - from) / ramp, (to - t) / ramp, 1.0 });
            const auto envelope = 0.5 - 0.5 * std::cos (M_PI * edge);
            samples[(size_t) i] += amplitude * (float) (envelope * std::sin (2.0 * M_PI * frequency * t));
        }
        return *this;
    }

    // A noisy pluck: full level at the start, decaying by decayPerSecond (dB).
    SignalBuilder& pluck (double from, double length, float amplitude, double decayPerSecond = 120.0)
    {
        uint32_t state = 12345u + (uint32_t) at (from);
        for (auto i = at (from); i < at (from + length) && i < (int64_t) samples.size(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            const auto noise = (float) ((double) (state >> 8) / 8388608.0 - 1.0);
            const auto t = (double) (i - at (from)) / sampleRate;
            samples[(size_t) i] += amplitude * noise * (float) std::pow (10.0, -decayPerSecond * t / 20.0);
        }
        return *this;
    }
};
} // namespace cwl::test
