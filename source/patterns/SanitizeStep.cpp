// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/SanitizeStep.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
// Every negative slice index collapses to -1.
void sanitizeStep (Step& step) noexcept
{
    if (step.slice < 0)
        step.slice = -1;

    // NaN or infinity is replaced before clamping, because std::clamp would pass a NaN through
    // unchanged.
    if (! std::isfinite (step.gate))
        step.gate = 1.0f;
    step.gate = std::clamp (step.gate, 0.05f, 1.0f);

    if (! std::isfinite (step.volume))
        step.volume = 1.0f;
    step.volume = std::clamp (step.volume, 0.0f, 1.0f);

    // Pitch stays within one octave either way.
    step.pitch = std::clamp (step.pitch, -12, 12);
    step.repeat = std::clamp (step.repeat, 1, 4);
}

void sanitizePattern (Pattern& pattern) noexcept
{
    for (auto& step : pattern)
        sanitizeStep (step);
}
} // namespace cwl
