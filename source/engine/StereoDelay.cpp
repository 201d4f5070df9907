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
    // Taps are read for up to a chunk of samples ahead of the feedback filters, and only as many as
    // lie at least the shortest delay back: nothing read in a chunk is written in the same chunk.
    constexpr int chunk = 64;
    alignas (16) float taps[2][chunk + 4];
    alignas (16) double positions[2][chunk + 4];
    for (int i = 0; i < n;)
    {
        const double shortest = std::min (std::min (smoothed[0], smoothed[1]), std::min (target[0], target[1])) - 1.01 * depth;
        int len = std::min (n - i, chunk);
        if (! (shortest - 4.0 >= (double) len))
            len = shortest - 4.0 >= 1.0 ? (int) (shortest - 4.0) : 1;

#if defined(__SSE2__)
        // Both channels' delay times in the two lanes of a vector. Once the glide has settled, a
        // step leaves it where it is, and the chain through it can be skipped.
        const bool settled = smoothed[0] + coeff * (target[0] - smoothed[0]) == smoothed[0]
                             && smoothed[1] + coeff * (target[1] - smoothed[1]) == smoothed[1];
        __m128d mod = _mm_loadu_pd (modulation), step = _mm_loadu_pd (modulationStep);
        __m128d glide = _mm_loadu_pd (smoothed);
        const __m128d goal = _mm_loadu_pd (target), coeffV = _mm_set1_pd (coeff), depthV = _mm_set1_pd (depth);
        const __m128d lowest = _mm_set1_pd (1.0), highest = _mm_set1_pd (maxDelay);
        for (int k = 0; k < len; ++k)
        {
            if (segmentLeft == 0)
            {
                phase += phaseStep * segment;
                phase -= (double) floorToInt (phase);
                _mm_storeu_pd (modulation, mod);
                modulationStep[0] = ((double) fastSin2Pi (phase) - modulation[0]) / segment;
                modulationStep[1] = ((double) fastSin2Pi (phase + 0.25) - modulation[1]) / segment;
                step = _mm_loadu_pd (modulationStep);
                segmentLeft = segment;
            }
            --segmentLeft;
            mod = _mm_add_pd (mod, step);
            if (! settled)
                glide = _mm_add_pd (glide, _mm_mul_pd (coeffV, _mm_sub_pd (goal, glide)));
            // max then min: std::clamp (d, 1.0, maxDelay) for every number.
            const __m128d d = _mm_min_pd (_mm_max_pd (_mm_add_pd (glide, _mm_mul_pd (depthV, mod)), lowest), highest);
            const __m128d position = _mm_sub_pd (_mm_set1_pd ((double) ((write + k) & mask)), d);
            _mm_storel_pd (positions[0] + k, position);
            _mm_storeh_pd (positions[1] + k, position);
        }
        _mm_storeu_pd (modulation, mod);
        _mm_storeu_pd (smoothed, glide);
#else
        for (int k = 0; k < len; ++k)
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
            const auto at = (double) ((write + k) & mask);
            positions[0][k] = at - dL;
            positions[1][k] = at - dR;
        }
#endif

#if defined(__SSE2__)
        // Four samples of a channel per vector: the same floor, fraction and cubic as readCircular.
        // The delay moves by far less than a sample in four samples, so the four reads nearly always
        // start at consecutive indices and load straight from the line.
        for (int k = len; k < ((len + 3) & ~3); ++k)
        {
            positions[0][k] = positions[0][len - 1];
            positions[1][k] = positions[1][len - 1];
        }
        for (int c = 0; c < 2; ++c)
        {
            const float* line = lines[c].data();
            for (int k = 0; k < len; k += 4)
            {
                const auto floorPair = [] (__m128d x, __m128d& floored) {
                    const __m128i truncated = _mm_cvttpd_epi32 (x);
                    const __m128d back = _mm_cvtepi32_pd (truncated);
                    const __m128d above = _mm_cmpgt_pd (back, x);
                    floored = _mm_sub_pd (back, _mm_and_pd (above, _mm_set1_pd (1.0)));
                    return _mm_add_epi32 (truncated, _mm_shuffle_epi32 (_mm_castpd_si128 (above), _MM_SHUFFLE (3, 3, 2, 0)));
                };
                const __m128d p01 = _mm_load_pd (positions[c] + k), p23 = _mm_load_pd (positions[c] + k + 2);
                __m128d f01, f23;
                const __m128i i01 = floorPair (p01, f01), i23 = floorPair (p23, f23);
                const __m128 t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, f01)), _mm_cvtpd_ps (_mm_sub_pd (p23, f23)));
                const __m128i index = _mm_unpacklo_epi64 (i01, i23);
                const int first = _mm_cvtsi128_si32 (index);
                const int base = (first - 1) & mask;
                __m128 a, b, cc, e;
                const __m128i expected = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));
                if (base + 6 <= mask && _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (index, expected))) == 0xf)
                {
                    a = _mm_loadu_ps (line + base);
                    b = _mm_loadu_ps (line + base + 1);
                    cc = _mm_loadu_ps (line + base + 2);
                    e = _mm_loadu_ps (line + base + 3);
                }
                else
                {
                    alignas (16) int at[4];
                    _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
                    const auto tap = [&] (int offset) {
                        return _mm_setr_ps (line[(at[0] + offset) & mask], line[(at[1] + offset) & mask],
                                            line[(at[2] + offset) & mask], line[(at[3] + offset) & mask]);
                    };
                    a = tap (-1);
                    b = tap (0);
                    cc = tap (1);
                    e = tap (2);
                }
                const __m128 k3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, cc), _mm_set1_ps (1.5f)), _mm_mul_ps (_mm_sub_ps (e, a), _mm_set1_ps (0.5f)));
                const __m128 k2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.5f), b)), _mm_mul_ps (_mm_set1_ps (2.0f), cc)), _mm_mul_ps (_mm_set1_ps (0.5f), e));
                const __m128 k1 = _mm_mul_ps (_mm_sub_ps (cc, a), _mm_set1_ps (0.5f));
                _mm_store_ps (taps[c] + k, _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, t), k2), t), k1), t), b));
            }
        }
#else
        for (int k = 0; k < len; ++k)
        {
            taps[0][k] = readCircular (lineL, mask, positions[0][k]);
            taps[1][k] = readCircular (lineR, mask, positions[1][k]);
        }
#endif

        for (int k = 0; k < len; ++k, ++i)
        {
            const float tapL = taps[0][k];
            const float tapR = taps[1][k];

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
