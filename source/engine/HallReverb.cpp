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
        modulationFrom[(size_t) j] = modulationTo[(size_t) j] = fastSin2Pi (phases[(size_t) j]);
    }
    segmentPosition = 0;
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
    const auto depthF = (float) depth;
    const auto maxDelayF = (float) maxDelay;
    float lengthsPlus[numLines];
    for (int j = 0; j < numLines; ++j)
        lengthsPlus[j] = lengths[j] + 2.0f + depthF;
    // Working copies in locals, so the compiler keeps them out of memory and runs the per-line
    // passes below on all eight lines at once.
    float state[numLines], from[numLines], to[numLines];
    for (int j = 0; j < numLines; ++j)
    {
        state[j] = damping[(size_t) j];
        from[j] = modulationFrom[(size_t) j];
        to[j] = modulationTo[(size_t) j];
    }

    for (int i = 0; i < n; ++i)
    {
        if (segmentPosition == 0)
            for (int j = 0; j < numLines; ++j)
            {
                double ph = phases[(size_t) j] + phaseSteps[j] * segment;
                ph -= (double) floorToInt (ph);
                phases[(size_t) j] = ph;
                from[j] = to[j];
                to[j] = fastSin2Pi (ph);
            }
        const float along = (float) (segmentPosition + 1) * (1.0f / segment);
        segmentPosition = (segmentPosition + 1) & (segment - 1);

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

        // Read position write - delay, split into a whole index and the cubic's fraction.
        int index[numLines];
        float frac[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            const float sine = from[j] + (to[j] - from[j]) * along;
            float delay = lengthsPlus[j] + depthF * sine;
            delay = delay < 1.0f ? 1.0f : (delay > maxDelayF ? maxDelayF : delay);
            const int whole = (int) delay;
            const float part = delay - (float) whole;
            const int hasPart = part > 0.0f ? 1 : 0;
            index[j] = lineWrite - whole - hasPart;
            frac[j] = hasPart != 0 ? 1.0f - part : 0.0f;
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
        for (int j = 0; j < numLines; ++j)
        {
            const float y = catmullRom (a[j], b[j], c[j], e[j], frac[j]);
            state[j] += (y - state[j]) * alpha;
            o[j] = state[j];
        }
        float sum = 0.0f;
        for (int j = 0; j < numLines; ++j)
            sum += o[j];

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
        float A = 0.0f, B = 0.0f;
        for (int j = 0; j < numLines; ++j)
        {
            line[j][lineWrite] = w[j];
            A += o[j] * signA[j];
            B += o[j] * signB[j];
        }
        lineWrite = (lineWrite + 1) & lineMask;

        const float mid = (A + B) * 0.42f * 0.5f;
        const float side = (B - A) * 0.42f * 0.5f * width;
        outL[i] = outputHighPass[0].highPass (mid + side);
        outR[i] = outputHighPass[1].highPass (mid - side);
    }

    for (int j = 0; j < numLines; ++j)
    {
        damping[(size_t) j] = state[j];
        modulationFrom[(size_t) j] = from[j];
        modulationTo[(size_t) j] = to[j];
    }
}
} // namespace cwl
