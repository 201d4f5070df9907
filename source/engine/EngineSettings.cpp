// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EngineSettings.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    // Non-finite values (NaN, ±infinity) take the fallback before clamping, since std::clamp
    // passes a NaN through unchanged.
    float finiteOr (float v, float fallback) { return std::isfinite (v) ? v : fallback; }
    float clampFinite (float v, float lo, float hi, float fallback) { return std::clamp (finiteOr (v, fallback), lo, hi); }
} // namespace

EngineSettings sanitizedSettings (const EngineSettings& s)
{
    EngineSettings r = s;
    // An integer has no NaN case, so only a floor is needed: 0 or -4 becomes 1.
    r.stepsPerWhole = std::max (s.stepsPerWhole, 1);
    r.swing = clampFinite (s.swing, 0.0f, 1.0f, 0.0f);
    r.pitch = clampFinite (s.pitch, -48.0f, 48.0f, 0.0f);
    r.toneHz = clampFinite (s.toneHz, 10.0f, 20000.0f, 20000.0f);
    // The index is clamped to 0..5, so 9 reads as 5 and -1 as 0.
    r.delayTimeIndex = std::clamp (s.delayTimeIndex, 0, 5);
    r.delayFeedback = clampFinite (s.delayFeedback, 0.0f, 0.99f, 0.0f);
    r.delayMix = clampFinite (s.delayMix, 0.0f, 1.0f, 0.0f);
    // Non-finite size falls back to its default 0.55 rather than to either end of the range.
    r.reverbSize = clampFinite (s.reverbSize, 0.0f, 1.0f, 0.55f);
    r.reverbMix = clampFinite (s.reverbMix, 0.0f, 1.0f, 0.0f);
    r.volumeDb = clampFinite (s.volumeDb, -200.0f, 24.0f, -200.0f);
    return r;
}
} // namespace cwl
