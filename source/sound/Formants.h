// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

namespace cwl
{
struct Formant
{
    double frequency = 0.0; // Hz
    double gain = 0.0;      // dB
    double bandwidth = 0.0; // Hz
};

// The five resonances of the vocal tract for one vowel.
struct FormantSet
{
    std::array<Formant, 5> formants {};

    // Blends every value linearly: weight 0 keeps this set, 1 gives target.
    FormantSet blendedTowards (const FormantSet& target, double weight) const;
};

// range 0 is the high (female) table, anything else the low (male) one. Letters: a e i o u,
// U (as in "uh"), m (a hum), l; any other letter sings 'a'.
FormantSet formantsFor (int range, char letter);

// How an onset consonant starts a syllable: a closure, then a band of noise.
struct OnsetParams
{
    double closure = 0.0;        // seconds of silence (or voice bar) before the burst
    double noiseDuration = 0.0;  // seconds
    double noiseFrequency = 3000.0;
    double noiseQ = 1.0;
    double noiseLevel = 0.0;
    bool voiced = false;
};

// Unknown onsets, the glides and nasals among them, make no noise.
OnsetParams onsetParams (const std::string& onset);
} // namespace cwl
