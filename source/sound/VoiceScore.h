// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cwl
{
// One sung syllable.
struct ScoreNote
{
    double startTime = 0.0; // seconds from the part's start
    double duration = 0.0;  // seconds until the release starts
    float pitch = 60.0f;    // MIDI note number
    std::string onset;      // onset consonant, empty for none
    char vowel = 'a';
    char vowelEnd = 'a';    // equal to vowel when the vowel does not glide
    char coda = 0;          // non-zero closes the mouth towards a hum at the end
    float amplitude = 1.0f;
};

// One sung line.
struct ScorePart
{
    int32_t formantRange = 0; // 0 high, otherwise low
    float detuneCents = 0.0f;
    float pan = 0.0f;
    float vibratoDepth = 0.0f; // semitones
    float vibratoRate = 5.0f;  // Hz
    float breath = 0.0f;
    float tilt = 0.8f;
    float gain = 1.0f;
    double startOffset = 0.0; // seconds
    std::vector<ScoreNote> notes;
};

struct Score
{
    std::vector<ScorePart> parts;
    double length = 0.0; // seconds
};

// The score of built-in voice index (clamped to the catalogue).
Score buildScore (int index);
} // namespace cwl
