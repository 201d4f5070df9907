// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/HallReverb.h"

#include "engine/FastSine.h"
#include "engine/Interpolation.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    constexpr double hallTimesMs[HallReverb::numLines] = { 31.0, 37.3, 41.1, 47.9, 53.7, 59.3, 67.1, 73.9 };
    constexpr double diffuserTimes[HallReverb::diffusersPerChannel] = { 0.0047, 0.0036, 0.0127, 0.0093 };
    constexpr float signA[HallReverb::numLines] = { 1, 1, -1, 1, 1, -1, -1, 1 };
    constexpr float signB[HallReverb::numLines] = { 1, -1, 1, 1, -1, 1, -1, -1 };
    constexpr float diffusion = 0.75f * 0.3f + 0.45f;
    constexpr double outputDamping = 1.4142271;
    constexpr float width = 1.0f;
} // namespace

double HallReverb::lengthFactor (float size)
{
    return std::clamp ((double) size * 0.6 + 0.3, 0.0, 1.0) + 0.5;
}

double HallReverb::decayTime (float size)
{
    const double sz = std::clamp ((double) size, 0.0, 1.0);
    return std::max (std::pow (sz, 1.5) * 5.5 + 0.5, 0.1);
}

void HallReverb::prepare (double rate)
{
    sampleRate = rate;
    const int lineLength = nextPowerOfTwoAtLeast ((int) (0.3 * rate) + 8);
    for (auto& line : lines)
        line.assign ((size_t) lineLength, 0.0f);
    lineMask = lineLength - 1;

    const int preLength = nextPowerOfTwoAtLeast ((int) (0.26 * rate) + 8);
    for (auto& line : preDelay)
        line.assign ((size_t) preLength, 0.0f);
    preMask = preLength - 1;
    preDelaySamples = std::max (1, (int) (0.015 * rate));

    const int diffuserLength = nextPowerOfTwoAtLeast ((int) (0.04 * rate) + 8);
    for (int ch = 0; ch < 2; ++ch)
        for (int d = 0; d < diffusersPerChannel; ++d)
        {
            auto& ap = diffusers[(size_t) (ch * diffusersPerChannel + d)];
            ap.buffer.assign ((size_t) diffuserLength, 0.0f);
            ap.mask = diffuserLength - 1;
            ap.length = std::max (1, (int) (diffuserTimes[d] * rate * (1.0 + 0.07 * ch)));
            ap.coefficient = std::clamp (diffusion, 0.3f, 0.82f);
        }
    reset();
}

void HallReverb::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : preDelay)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& ap : diffusers)
    {
        std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);
        ap.writeIndex = 0;
    }
    lineWrite = 0;
    preWrite = 0;
    damping.fill (0.0f);
    for (int j = 0; j < numLines; ++j)
    {
        phases[(size_t) j] = j / 8.0;
        modulation[(size_t) j] = (double) fastSin2Pi (phases[(size_t) j]);
        modulationStep[(size_t) j] = 0.0;
    }
    segmentLeft = 0;
    inputGain = 1.0f;
    for (auto& f : outputHighPass)
        f.reset();
}

void HallReverb::process (const float* inL, const float* inR, float* outL, float* outR, int n, float size)
{
    if (lines[0].empty())
        return;

    const double factor = lengthFactor (size);
    const double t60 = decayTime (size);
    float lengths[numLines], gains[numLines];
    for (int j = 0; j < numLines; ++j)
    {
        const double length = hallTimesMs[j] * 0.001 * sampleRate * factor;
        lengths[j] = (float) length;
        gains[j] = (float) std::pow (10.0, -3.0 * length / (t60 * sampleRate));
    }

    const auto alpha = (float) (1.0 - std::exp (-2.0 * M_PI * 6500.0 / sampleRate));
    for (auto& f : outputHighPass)
        f.setCoefficients (180.0, outputDamping, sampleRate);
    const double depth = 0.25 * 0.0018 * sampleRate;
    const double maxDelay = (double) lineMask - 4.0;
    double phaseSteps[numLines];
    for (int j = 0; j < numLines; ++j)
        phaseSteps[j] = (0.11 + 0.07 * j) * 0.75 / sampleRate;

    float* line[numLines];
    for (int j = 0; j < numLines; ++j)
        line[j] = lines[(size_t) j].data();
    float* preL = preDelay[0].data();
    float* preR = preDelay[1].data();

    constexpr int segment = 16;
    for (int i = 0; i < n; ++i)
    {
        if (segmentLeft == 0)
        {
            for (int j = 0; j < numLines; ++j)
            {
                double ph = phases[(size_t) j] + phaseSteps[j] * segment;
                ph -= (double) floorToInt (ph);
                phases[(size_t) j] = ph;
                modulationStep[(size_t) j] = ((double) fastSin2Pi (ph) - modulation[(size_t) j]) / segment;
            }
            segmentLeft = segment;
        }
        --segmentLeft;

        inputGain += (1.0f - inputGain) * 0.002f;

        const float pl = preL[(preWrite - preDelaySamples) & preMask];
        const float pr = preR[(preWrite - preDelaySamples) & preMask];
        preL[preWrite] = inL[i];
        preR[preWrite] = inR[i];
        preWrite = (preWrite + 1) & preMask;

        float xL = pl, xR = pr;
        for (int d = 0; d < diffusersPerChannel; ++d)
        {
            xL = diffusers[(size_t) d].process (xL);
            xR = diffusers[(size_t) (diffusersPerChannel + d)].process (xR);
        }
        xL *= inputGain;
        xR *= inputGain;

        // Line by line in separate passes, so the arithmetic runs on all eight lines at once.
        int index[numLines];
        float frac[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            modulation[(size_t) j] += modulationStep[(size_t) j];
            double delay = (double) lengths[j] + 2.0 + depth * (1.0 + modulation[(size_t) j]);
            delay = delay < 1.0 ? 1.0 : (delay > maxDelay ? maxDelay : delay);
            const double position = (double) (lineWrite + lineMask + 1) - delay; // kept positive for the truncation
            const auto whole = (int) position;
            index[j] = whole;
            frac[j] = (float) (position - (double) whole);
        }
        float a[numLines], b[numLines], c[numLines], e[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            const float* l = line[j];
            const int k = index[j];
            a[j] = l[(k - 1) & lineMask];
            b[j] = l[k & lineMask];
            c[j] = l[(k + 1) & lineMask];
            e[j] = l[(k + 2) & lineMask];
        }
        float o[numLines];
        float sum = 0.0f;
        for (int j = 0; j < numLines; ++j)
        {
            const float y = catmullRom (a[j], b[j], c[j], e[j], frac[j]);
            const float s = damping[(size_t) j] + (y - damping[(size_t) j]) * alpha;
            damping[(size_t) j] = s;
            o[j] = s;
            sum += s;
        }

        const float m = 0.25f * sum;
        float w[numLines];
        bool hot = false;
        for (int j = 0; j < numLines; ++j)
        {
            w[j] = ((j & 1) == 0 ? xL : xR) * 0.6f + (o[j] - m) * gains[j];
            hot |= std::abs (w[j]) > 4.0f;
        }
        if (hot)
            for (auto& v : w)
                if (std::abs (v) > 4.0f)
                    v = 4.0f * std::tanh (v * 0.25f);
        float a2 = 0.0f, b2 = 0.0f;
        for (int j = 0; j < numLines; ++j)
        {
            line[j][lineWrite] = w[j];
            a2 += o[j] * signA[j];
            b2 += o[j] * signB[j];
        }
        lineWrite = (lineWrite + 1) & lineMask;
        const float A = a2, B = b2;

        const float mid = (A + B) * 0.42f * 0.5f;
        const float side = (B - A) * 0.42f * 0.5f * width;
        outL[i] = outputHighPass[0].highPass (mid + side);
        outR[i] = outputHighPass[1].highPass (mid - side);
    }
}
} // namespace cwl
