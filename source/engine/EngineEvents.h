// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cwl
{
// A time-stamped request to the voice pool, collected per block and applied in sample order.
struct TriggerEvent
{
    enum Kind : int32_t
    {
        StepHit = 0,
        KeyOff = 2,
        AllOff = 3,
        Audition = 4,
        PatternRelease = 5, // the last variation key went up while following the host
        KeyOnBase = 1000 // KeyOn is KeyOnBase + the MIDI note
    };

    int32_t offset = 0;
    int32_t kind = StepHit;
    int32_t slice = -1; // slice identifier; the MIDI note for KeyOff
    float volume = 1.0f;
    double gate = 0.0;
    int32_t pitch = 0;
    bool reverse = false;

    bool isKeyOn() const { return kind >= KeyOnBase; }
    int keyOnNote() const { return kind - KeyOnBase; }
};

// A variation key (C1..G1) going down or up at a sample of the block.
struct VariationKeyEvent
{
    int32_t offset = 0;
    int32_t slot = 0;
    bool down = false;
};
} // namespace cwl
