// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StepTiming.h"

namespace cwl
{
int stepsUntilNextNote (const Pattern& pattern, int m)
{
    // Wraps past the pattern's end with a double modulo so a negative m still indexes in range: m
    // = 14, i = 3 reads step 1.
    for (int i = 1; i < stepsPerPattern; ++i)
        if (pattern[(size_t) ((((m + i) % stepsPerPattern) + stepsPerPattern) % stepsPerPattern)].sounds())
            return i;
    // Step m itself is never checked, so a lone sounding step rings for the whole pattern.
    return stepsPerPattern;
}
} // namespace cwl
