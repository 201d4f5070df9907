// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/Interpolation.h"

namespace cwl
{
// sin(2 pi x) for any finite x, within 3e-7 of the exact value. The modulation oscillators of the
// delay and reverb need ten of these per sample, where std::sin dominated the whole output stage.
// The argument is folded into a quarter wave and evaluated with the Taylor series up to x^11,
// whose truncation error on |y| <= pi/2 is below 6e-8.
inline float fastSin2Pi (double x)
{
    double u = x - (double) floorToInt (x + 0.5); // -0.5 .. 0.5, same sine
    if (u > 0.25)
        u = 0.5 - u;
    else if (u < -0.25)
        u = -0.5 - u;
    const auto y = (float) (u * (2.0 * M_PI));
    const float y2 = y * y;
    return y * (1.0f + y2 * (-1.0f / 6.0f + y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f + y2 * (-1.0f / 39916800.0f))))));
}
} // namespace cwl
