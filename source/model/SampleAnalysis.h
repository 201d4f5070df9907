// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include <cstdint>
#include <vector>

namespace cwl
{
// What the slicers read of a sound: its level and onset strength, one value per analysis hop.
struct SampleAnalysis
{
    double sampleRate = 48000.0;
    int32_t hopSize = 384;
    int32_t numFrames = 0;
    float peakDb = -100.0f;
    std::vector<float> levelDb;
    std::vector<float> onset;
};
} // namespace cwl
