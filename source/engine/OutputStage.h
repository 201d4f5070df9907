// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/EngineSettings.h"
#include "engine/HallReverb.h"
#include "engine/StateVariableFilter.h"
#include "engine/StereoDelay.h"

#include <vector>

namespace cwl
{
// Tone filter, delay, reverb and output volume: the last section of every rendered block.
class OutputStage
{
public:
    void prepare (double sampleRate, int maxBlock);
    // Clears every tail and seeds the ramps from the settings, so the next block starts without a glide.
    void reset (const EngineSettings& settings);

    // dryL/dryR hold the voice mix and are toned in place; n is at most the prepared block size.
    void process (float* dryL, float* dryR, float* outL, float* outR, int n, double bpm, const EngineSettings& settings);

    float getToneCutoff() const { return toneCutoff; }
    const StereoDelay& getDelay() const { return delay; }

    static float gainForDb (float volumeDb);

private:
    void setToneCoefficients();

    double sampleRate = 48000.0;
    float toneCutoff = 20000.0f;
    StateVariableFilter tone[2];
    StereoDelay delay;
    HallReverb reverb;
    bool delayWasOn = false;
    bool reverbWasOn = false;
    float lastGain = 1.0f, lastDelayMix = 0.0f, lastReverbMix = 0.0f;
    std::vector<float> delayOut[2], reverbIn[2], reverbOut[2];
};
} // namespace cwl
