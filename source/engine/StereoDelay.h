// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/StateVariableFilter.h"

#include <vector>

namespace cwl
{
// Tempo-synced stereo delay, straight (right 10 % longer) or ping-pong. Repeats pass a
// 200 Hz .. 7 kHz band in the feedback path only, so the first echo stays clear.
class StereoDelay
{
public:
    // Sizes the lines for 4.2 s at this rate; the only place that allocates. A rate that is not
    // finite, not positive or above maxSampleRate is refused: false, and nothing changes.
    bool prepare (double sampleRate);
    void reset();

    // Writes the wet signal (the two taps) for n samples. Inputs and outputs may not overlap.
    void process (const float* inL, const float* inR, float* outL, float* outR, int n, double timeSamples,
                  float feedback, bool pingPong);

    // Delay time of a note-value choice (0..5) in samples: at least 1, at most 3.9 s.
    static double timeInSamples (int delayTimeIndex, double bpm, double sampleRate);

    int lineLength() const { return (int) lines[0].size(); }
    double smoothedTime (int channel) const { return smoothed[channel]; }

private:
    double sampleRate = 48000.0;
    std::vector<float> lines[2];
    int mask = 0;
    int writeIndex = 0;
    double smoothed[2] { -1.0, -1.0 };
    double phase = 0.0;
    // The 0.446 Hz sine is computed every 16 samples and followed in straight lines in between,
    // which stays within 1e-6 of the exact sine. modulation is the value the next sample reads with;
    // phase is where the current straight stretch ends.
    double modulation[2] {}, modulationStep[2] {};
    int segmentLeft = 0;
    StateVariableFilter lowPass[2], highPass[2];
};
} // namespace cwl
