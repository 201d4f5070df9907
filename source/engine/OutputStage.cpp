// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    constexpr double toneDamping = 1.4144272;
} // namespace

float OutputStage::gainForDb (float volumeDb)
{
    return volumeDb <= -100.0f ? 0.0f : (float) std::pow (10.0, (double) volumeDb * 0.05);
}

void OutputStage::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    for (int c = 0; c < 2; ++c)
    {
        delayOut[c].assign ((size_t) maxBlock, 0.0f);
        reverbIn[c].assign ((size_t) maxBlock, 0.0f);
        reverbOut[c].assign ((size_t) maxBlock, 0.0f);
    }
    delay.prepare (rate);
    reverb.prepare (rate);
}

void OutputStage::setToneCoefficients()
{
    for (auto& f : tone)
        f.setCoefficients (toneCutoff, toneDamping, sampleRate);
}

void OutputStage::reset (const EngineSettings& raw)
{
    const auto s = sanitizedSettings (raw);
    delay.reset();
    reverb.reset();
    for (auto& f : tone)
        f.reset();
    toneCutoff = s.toneHz;
    setToneCoefficients();
    lastGain = gainForDb (s.volumeDb);
    lastDelayMix = s.delayOn ? s.delayMix : 0.0f;
    lastReverbMix = s.reverbOn ? s.reverbMix : 0.0f;
    delayWasOn = s.delayOn;
    reverbWasOn = s.reverbOn;
}

void OutputStage::process (float* dryL, float* dryR, float* outL, float* outR, int n, double bpm, const EngineSettings& s)
{
    n = std::min (n, (int) delayOut[0].size());
    if (n <= 0)
        return;

    // Once the cutoff has settled fully open the filter is skipped; any lower setting keeps it running.
    if (std::abs (s.toneHz - toneCutoff) > 0.5f || toneCutoff < 19990.0f)
    {
        toneCutoff += 0.3f * (s.toneHz - toneCutoff);
        setToneCoefficients();
        // Local copies, so writing the toned samples cannot be taken to change the filter states.
        StateVariableFilter left = tone[0], right = tone[1];
        for (int i = 0; i < n; ++i)
        {
            dryL[i] = left.lowPass (dryL[i]);
            dryR[i] = right.lowPass (dryR[i]);
        }
        tone[0] = left;
        tone[1] = right;
    }
    else
    {
        // Skipped, the filters would keep what they held before; lowered again later they would
        // start from that and jump. They start from rest instead.
        for (auto& f : tone)
            f.reset();
    }

    // A unit switched back on starts from silence instead of replaying stale echoes.
    if (s.delayOn && ! delayWasOn)
        delay.reset();
    if (s.reverbOn && ! reverbWasOn)
        reverb.reset();
    delayWasOn = s.delayOn;
    reverbWasOn = s.reverbOn;

    float* dl = delayOut[0].data();
    float* dr = delayOut[1].data();
    float* rl = reverbOut[0].data();
    float* rr = reverbOut[1].data();

    if (s.delayOn)
        delay.process (dryL, dryR, dl, dr, n, StereoDelay::timeInSamples (s.delayTimeIndex, bpm, sampleRate),
                       s.delayFeedback, s.pingPong);
    else
    {
        std::fill (dl, dl + n, 0.0f);
        std::fill (dr, dr + n, 0.0f);
    }

    if (s.reverbOn)
    {
        const float send = s.delayOn ? s.delayMix : 0.0f;
        float* il = reverbIn[0].data();
        float* ir = reverbIn[1].data();
        for (int i = 0; i < n; ++i)
        {
            il[i] = dryL[i] + dl[i] * send;
            ir[i] = dryR[i] + dr[i] * send;
        }
        reverb.process (il, ir, rl, rr, n, s.reverbSize);
    }
    else
    {
        std::fill (rl, rl + n, 0.0f);
        std::fill (rr, rr + n, 0.0f);
    }

    const float gain = gainForDb (s.volumeDb);
    const float delayMix = s.delayOn ? s.delayMix : 0.0f;
    const float reverbMix = s.reverbOn ? s.reverbMix : 0.0f;
    const float g0 = lastGain, d0 = lastDelayMix, r0 = lastReverbMix;
    for (int i = 0; i < n; ++i)
    {
        const float t = (float) (i + 1) / (float) n;
        const float g = g0 + (gain - g0) * t;
        const float d = d0 + (delayMix - d0) * t;
        const float r = r0 + (reverbMix - r0) * t;
        outL[i] = (dryL[i] + d * dl[i] + r * rl[i]) * g;
        outR[i] = (dryR[i] + d * dr[i] + r * rr[i]) * g;
    }
    lastGain = gain;
    lastDelayMix = delayMix;
    lastReverbMix = reverbMix;
}
} // namespace cwl
