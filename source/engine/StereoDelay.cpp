// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StereoDelay.h"

#include "engine/FastSine.h"
#include "engine/Interpolation.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace cwl
{
namespace
{
    constexpr double noteValueQuarters[] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
    constexpr double feedbackDamping = 1.4142271;

    inline float softClip (float x) { return x / (1.0f + 0.25f * std::abs (x)); }
} // namespace

void StereoDelay::prepare (double rate)
{
    sampleRate = rate;
    const int length = nextPowerOfTwoAtLeast ((int) (4.2 * rate) + 8);
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    mask = length - 1;
    reset();
}

void StereoDelay::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    smoothed[0] = smoothed[1] = -1.0;
    phase = 0.0;
    modulation[0] = (double) fastSin2Pi (0.0);
    modulation[1] = (double) fastSin2Pi (0.25);
    modulationStep[0] = modulationStep[1] = 0.0;
    segmentLeft = 0;
    // The band-limiting filters sit at fixed frequencies, so their coefficients depend on the rate only.
    for (int c = 0; c < 2; ++c)
    {
        lowPass[c].reset();
        highPass[c].reset();
        lowPass[c].setCoefficients (7000.0, feedbackDamping, sampleRate);
        highPass[c].setCoefficients (200.0, feedbackDamping, sampleRate);
    }
}

double StereoDelay::timeInSamples (int delayTimeIndex, double bpm, double rate)
{
    const double quarters = noteValueQuarters[std::clamp (delayTimeIndex, 0, 5)];
    const double tempo = bpm > 20.0 ? bpm : 20.0; // also catches NaN
    return std::clamp (quarters * 60.0 / tempo * rate, 1.0, 3.9 * rate);
}

void StereoDelay::process (const float* inL, const float* inR, float* outL, float* outR, int n, double timeSamples,
                           float feedback, bool pingPong)
{
    if (lines[0].empty())
        return;

    const double target[2] = { timeSamples, pingPong ? timeSamples : timeSamples * 1.1 };
    if (smoothed[0] < 0.0 || smoothed[1] < 0.0)
    {
        smoothed[0] = target[0];
        smoothed[1] = target[1];
    }

    const double coeff = 1.0 - std::exp (-1.0 / (0.06 * sampleRate));
    const double phaseStep = 0.446 / sampleRate;
    const double depth = 0.00028 * sampleRate;
    const double maxDelay = (double) (mask + 1 - 1) - 4.0;
    float* lineL = lines[0].data();
    float* lineR = lines[1].data();

    // Local copies: the filter states are floats, and the compiler would otherwise have to assume
    // that every write into a delay line might change them.
    StateVariableFilter lp[2] = { lowPass[0], lowPass[1] };
    StateVariableFilter hp[2] = { highPass[0], highPass[1] };
    int write = writeIndex;
#if defined(__SSE2__)
    const auto pair = [] (float l, float r) { return _mm_setr_ps (l, r, 0.0f, 0.0f); };
    __m128 lpS1 = pair (lp[0].s1, lp[1].s1), lpS2 = pair (lp[0].s2, lp[1].s2);
    __m128 hpS1 = pair (hp[0].s1, hp[1].s1), hpS2 = pair (hp[0].s2, hp[1].s2);
    const __m128 lpA1 = _mm_set1_ps (lp[0].a1), lpA2 = _mm_set1_ps (lp[0].a2), lpA3 = _mm_set1_ps (lp[0].a3);
    const __m128 hpA1 = _mm_set1_ps (hp[0].a1), hpA2 = _mm_set1_ps (hp[0].a2), hpA3 = _mm_set1_ps (hp[0].a3);
    const __m128 hpK = _mm_set1_ps (hp[0].k);
    const __m128 two = _mm_set1_ps (2.0f), one = _mm_set1_ps (1.0f), quarter = _mm_set1_ps (0.25f);
    const __m128 feedbackV = _mm_set1_ps (feedback);
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
#endif

    constexpr int segment = 16;
    for (int i = 0; i < n; ++i)
    {
        if (segmentLeft == 0)
        {
            phase += phaseStep * segment;
            phase -= (double) floorToInt (phase);
            modulationStep[0] = ((double) fastSin2Pi (phase) - modulation[0]) / segment;
            modulationStep[1] = ((double) fastSin2Pi (phase + 0.25) - modulation[1]) / segment;
            segmentLeft = segment;
        }
        --segmentLeft;
        modulation[0] += modulationStep[0];
        modulation[1] += modulationStep[1];

        smoothed[0] += coeff * (target[0] - smoothed[0]);
        smoothed[1] += coeff * (target[1] - smoothed[1]);
        const double dL = std::clamp (smoothed[0] + depth * modulation[0], 1.0, maxDelay);
        const double dR = std::clamp (smoothed[1] + depth * modulation[1], 1.0, maxDelay);
        const float tapL = readCircular (lineL, mask, (double) write - dL);
        const float tapR = readCircular (lineR, mask, (double) write - dR);

#if defined(__SSE2__)
        // Both channels' band-limiting filters in two lanes of one vector: the same steps as
        // StateVariableFilter, lane by lane.
        const __m128 tap = _mm_setr_ps (tapL, tapR, 0.0f, 0.0f);
        __m128 v3 = _mm_sub_ps (tap, lpS2);
        __m128 v1 = _mm_add_ps (_mm_mul_ps (lpA1, lpS1), _mm_mul_ps (lpA2, v3));
        __m128 v2 = _mm_add_ps (_mm_add_ps (lpS2, _mm_mul_ps (lpA2, lpS1)), _mm_mul_ps (lpA3, v3));
        lpS1 = _mm_sub_ps (_mm_mul_ps (two, v1), lpS1);
        lpS2 = _mm_sub_ps (_mm_mul_ps (two, v2), lpS2);
        const __m128 low = v2;
        v3 = _mm_sub_ps (low, hpS2);
        v1 = _mm_add_ps (_mm_mul_ps (hpA1, hpS1), _mm_mul_ps (hpA2, v3));
        v2 = _mm_add_ps (_mm_add_ps (hpS2, _mm_mul_ps (hpA2, hpS1)), _mm_mul_ps (hpA3, v3));
        hpS1 = _mm_sub_ps (_mm_mul_ps (two, v1), hpS1);
        hpS2 = _mm_sub_ps (_mm_mul_ps (two, v2), hpS2);
        const __m128 fb = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (low, _mm_mul_ps (hpK, v1)), v2), feedbackV);
        const __m128 fbSwapped = _mm_shuffle_ps (fb, fb, _MM_SHUFFLE (3, 2, 0, 1));
        const __m128 in = pingPong ? _mm_setr_ps ((inL[i] + inR[i]) * 0.5f, 0.0f, 0.0f, 0.0f) : _mm_setr_ps (inL[i], inR[i], 0.0f, 0.0f);
        const __m128 x = _mm_add_ps (in, pingPong ? fbSwapped : fb);
        // softClip on both lanes with one division.
        const __m128 clipped = _mm_div_ps (x, _mm_add_ps (one, _mm_mul_ps (quarter, _mm_and_ps (x, absMask))));
        lineL[write] = _mm_cvtss_f32 (clipped);
        lineR[write] = _mm_cvtss_f32 (_mm_shuffle_ps (clipped, clipped, 1));
#else
        const float fbL = hp[0].highPass (lp[0].lowPass (tapL)) * feedback;
        const float fbR = hp[1].highPass (lp[1].lowPass (tapR)) * feedback;

        if (pingPong)
        {
            lineL[write] = softClip ((inL[i] + inR[i]) * 0.5f + fbR);
            lineR[write] = softClip (fbL);
        }
        else
        {
            lineL[write] = softClip (inL[i] + fbL);
            lineR[write] = softClip (inR[i] + fbR);
        }
#endif
        write = (write + 1) & mask;

        outL[i] = tapL;
        outR[i] = tapR;
    }

#if defined(__SSE2__)
    alignas (16) float lane[4];
    _mm_store_ps (lane, lpS1);
    lp[0].s1 = lane[0];
    lp[1].s1 = lane[1];
    _mm_store_ps (lane, lpS2);
    lp[0].s2 = lane[0];
    lp[1].s2 = lane[1];
    _mm_store_ps (lane, hpS1);
    hp[0].s1 = lane[0];
    hp[1].s1 = lane[1];
    _mm_store_ps (lane, hpS2);
    hp[0].s2 = lane[0];
    hp[1].s2 = lane[1];
#endif
    for (int c = 0; c < 2; ++c)
    {
        lowPass[c] = lp[c];
        highPass[c] = hp[c];
    }
    writeIndex = write;
}
} // namespace cwl
