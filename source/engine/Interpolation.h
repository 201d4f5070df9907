// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstdint>

namespace cwl
{
// Catmull-Rom cubic through b (t = 0) and c (t = 1), with a and d as the outer neighbours.
inline float catmullRom (float a, float b, float c, float d, float t)
{
    return ((((b - c) * 1.5f + (d - a) * 0.5f) * t + (a - 2.5f * b + 2.0f * c - 0.5f * d)) * t + (c - a) * 0.5f) * t + b;
}

// floor() as an integer without a library call on baseline x86-64 (no SSE4.1 rounding).
inline int64_t floorToInt (double x)
{
    auto i = (int64_t) x;
    return (double) i > x ? i - 1 : i;
}

// Four-point read of a power-of-two circular buffer at a fractional (possibly negative) position.
inline float readCircular (const float* buffer, int mask, double position)
{
    const int64_t fl = floorToInt (position);
    const auto i = (int) fl;
    const auto t = (float) (position - (double) fl);
    return catmullRom (buffer[(i - 1) & mask], buffer[i & mask], buffer[(i + 1) & mask], buffer[(i + 2) & mask], t);
}

// The smallest power of two not below n (1 for n below 2), or 0 when that is beyond 2^30 and so
// does not fit an int.
inline int nextPowerOfTwoAtLeast (int n)
{
    constexpr int largest = 1 << 30;
    if (n > largest)
        return 0;
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace cwl
