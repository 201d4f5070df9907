// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cwl
{
// The parameter values one block plays with. The caller writes it before every render, so the
// audio thread never reads parameter objects itself.
struct EngineSettings
{
    int32_t stepsPerWhole = 16;
    float swing = 0.0f;
    float pitch = 0.0f;
    // "Keep length": pitched voices play a render that keeps the slice's length and formants,
    // where the caller's render set has one; otherwise they read the slice faster or slower.
    bool keepLength = false;
    bool monoMode = true;
    bool keysGate = false;
    bool patternOn = true;
    float toneHz = 20000.0f;
    bool delayOn = false;
    int32_t delayTimeIndex = 2;
    float delayFeedback = 0.35f;
    float delayMix = 0.3f;
    bool pingPong = true;
    bool reverbOn = false;
    float reverbSize = 0.55f;
    float reverbMix = 0.25f;
    float volumeDb = -3.0f;
};

// A copy whose numbers are all usable: out-of-range or non-finite values become the nearest
// sensible ones, so no host value can make the engine produce NaN or index out of its tables.
EngineSettings sanitizedSettings (const EngineSettings& s);
} // namespace cwl
