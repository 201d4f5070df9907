// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/StateVariableFilter.h"

#include <array>
#include <vector>

namespace cwl
{
// Eight-line feedback delay network with a Householder mix, slowly modulated lines, damping,
// a 15 ms pre-delay and four all-pass diffusers per channel.
class HallReverb
{
public:
    static constexpr int numLines = 8;
    static constexpr int diffusersPerChannel = 4;

    // Sizes every buffer for this rate; the only place that allocates. A rate that is not finite,
    // not positive or above maxSampleRate is refused: false, and nothing changes.
    bool prepare (double sampleRate);
    void reset();

    // Writes the wet signal for n samples. Inputs and outputs may not overlap.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, float size);

    // Time for the loops to lose 60 dB, in seconds (0.5 s at size 0 up to 6 s at size 1).
    static double decayTime (float size);
    // Factor on the hall's line lengths (0.8 at size 0 up to 1.4 at size 1).
    static double lengthFactor (float size);

private:
    struct AllPass
    {
        std::vector<float> buffer;
        int mask = 0;
        int writeIndex = 0;
        int length = 1;
        float coefficient = 0.675f;
    };

    double sampleRate = 48000.0;
    std::array<std::vector<float>, numLines> lines;
    int lineMask = 0;
    int lineWrite = 0;
    std::array<std::vector<float>, 2> preDelay;
    int preMask = 0;
    int preWrite = 0;
    int preDelaySamples = 1;
    std::array<AllPass, 2 * diffusersPerChannel> diffusers;
    std::array<float, numLines> damping {};
    std::array<double, numLines> phases {};
    // The modulation moves less than a thousandth of a cycle in 16 samples, so the sine is computed
    // at 16-sample points and followed in straight lines between them (within 1e-6 of the exact sine).
    std::array<float, numLines> modulationFrom {}, modulationTo {};
    int segmentPosition = 0;
    float inputGain = 1.0f;
    StateVariableFilter outputHighPass[2];
};
} // namespace cwl
