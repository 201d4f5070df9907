// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cwl
{
struct PitchRender;

// One playing slice of the sound.
struct SliceVoice
{
    enum Stage : int32_t
    {
        Attack = 0,
        Hold = 1,
        Release = 2
    };

    static constexpr int32_t patternNote = -1;
    static constexpr int32_t auditionNote = -2;

    bool active = false;
    // Reads the kit's resampled copy of the sound instead of the sound itself. start, length,
    // position and rate then count samples of the copy, so that an unpitched voice steps through
    // it one whole sample at a time.
    bool resampled = false;
    // Reads a "Keep length" render from its first sample at rate 1 instead, from start to end:
    // a note keeps the sound it started with. The plain fields keep where the slice lies in what
    // the voice would read otherwise, so the playhead is drawn on the slice.
    const PitchRender* render = nullptr;
    int32_t plainStart = 0;
    bool plainResampled = false;
    int32_t start = 0;
    int32_t length = 0;
    bool reverse = false;
    double position = 0.0; // samples read from the slice start (from its end when reversed)
    double rate = 1.0;     // samples read per output sample
    int64_t gateRemaining = -1;
    float volume = 1.0f;
    float envelope = 0.0f;
    int32_t stage = Attack;
    int32_t note = patternNote;
    int32_t slice = -1;
    uint32_t serial = 0;
};

// What the editor draws for a sounding voice.
struct Playhead
{
    int32_t slice = -1;
    float position = 0.0f; // absolute sample position in the sound
    float level = 0.0f;
};
} // namespace cwl
