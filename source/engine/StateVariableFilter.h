// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>

namespace cwl
{
// Trapezoidal state-variable filter. Coefficients are computed in double and stored as float
// because they change at most once per block (or once per 16 samples) while the filter runs
// every sample.
struct StateVariableFilter
{
    float s1 = 0.0f, s2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, k = 1.4142271f;

    void reset() { s1 = s2 = 0.0f; }

    // The cutoff is kept inside 10 Hz .. 0.45 x rate, where tan() is well behaved.
    void setCoefficients (double cutoffHz, double damping, double sampleRate)
    {
        const double fc = std::clamp (cutoffHz, 10.0, 0.45 * sampleRate);
        const double g = std::tan (M_PI * fc / sampleRate);
        const double b1 = 1.0 / (1.0 + g * (g + damping));
        const double b2 = g * b1;
        a1 = (float) b1;
        a2 = (float) b2;
        a3 = (float) (g * b2);
        k = (float) damping;
    }

    float lowPass (float x)
    {
        float v1, v2;
        tick (x, v1, v2);
        return v2;
    }

    float highPass (float x)
    {
        float v1, v2;
        tick (x, v1, v2);
        return x - k * v1 - v2;
    }

private:
    void tick (float x, float& v1, float& v2)
    {
        const float v3 = x - s2;
        v1 = a1 * s1 + a2 * v3;
        v2 = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;
    }
};
} // namespace cwl
