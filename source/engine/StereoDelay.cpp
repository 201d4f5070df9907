// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/StereoDelay.h"

#include "engine/FastSine.h"
#include "engine/Interpolation.h"
#include "engine/SampleRateLimits.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    constexpr double noteValueQuarters[] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
    constexpr double feedbackDamping = 1.4142271;
    // The modulation sine is computed every this many samples and followed in straight lines.
    constexpr int segment = 16;

    inline float softClip (float x) { return x / (1.0f + 0.25f * std::abs (x)); }

    // What one block's settings make of the rate.
    struct BlockSetup
    {
        double target[2] {}; // delay times in samples
        double coeff = 0.0;  // glide per sample
        double phaseStep = 0.0;
        double depth = 0.0;
        double maxDelay = 0.0;
        float feedback = 0.0f;
        bool pingPong = false;
    };

    // The state one block works on, copied into locals: the filter states are floats, and the
    // compiler would otherwise have to assume that every write into a delay line might change them.
    struct Running
    {
        float* line[2] {};
        int mask = 0;
        int write = 0;
        double smoothed[2] {};
        double phase = 0.0;
        double modulation[2] {}, modulationStep[2] {};
        int segmentLeft = 0;
        StateVariableFilter lowPass[2], highPass[2];
    };

    // The phase jumps to the end of the next sixteen samples, and the modulation is set to walk in a
    // straight line from where it is to the sine there.
    inline void startModulationSegment (const BlockSetup& b, Running& r)
    {
        r.phase += b.phaseStep * segment;
        r.phase -= (double) floorToInt (r.phase);
        r.modulationStep[0] = ((double) fastSin2Pi (r.phase) - r.modulation[0]) / segment;
        r.modulationStep[1] = ((double) fastSin2Pi (r.phase + 0.25) - r.modulation[1]) / segment;
        r.segmentLeft = segment;
    }

    inline void writeLines (const BlockSetup& b, Running& r, float inL, float inR, float feedbackL, float feedbackR)
    {
        if (b.pingPong)
        {
            r.line[0][r.write] = softClip ((inL + inR) * 0.5f + feedbackR);
            r.line[1][r.write] = softClip (feedbackL);
        }
        else
        {
            r.line[0][r.write] = softClip (inL + feedbackL);
            r.line[1][r.write] = softClip (inR + feedbackR);
        }
        r.write = (r.write + 1) & r.mask;
    }

    // One sample of the delay, step by step as the algorithm is described: the plain reference that
    // every platform compiles and that runs wherever the read-ahead path does not.
    inline void processSample (const BlockSetup& b, Running& r, float inL, float inR, float& outL, float& outR)
    {
        if (r.segmentLeft == 0)
            startModulationSegment (b, r);
        --r.segmentLeft;

        float tap[2];
        for (int c = 0; c < 2; ++c)
        {
            r.smoothed[c] += b.coeff * (b.target[c] - r.smoothed[c]);
            const double delay = std::clamp (r.smoothed[c] + b.depth * r.modulation[c], 1.0, b.maxDelay);
            tap[c] = readCircular (r.line[c], r.mask, (double) r.write - delay);
            // The oscillator advances after the read, so the first sample reads at phase 0.
            r.modulation[c] += r.modulationStep[c];
        }

        const float feedbackL = r.highPass[0].highPass (r.lowPass[0].lowPass (tap[0])) * b.feedback;
        const float feedbackR = r.highPass[1].highPass (r.lowPass[1].lowPass (tap[1])) * b.feedback;
        writeLines (b, r, inL, inR, feedbackL, feedbackR);
        outL = tap[0];
        outR = tap[1];
    }

#if CHOPWELL_VECTOR_DSP
    // Taps are read for up to a chunk of samples ahead of the feedback filters, and only as many as
    // lie at least the shortest delay back: nothing read in a chunk is written in the same chunk, so
    // the result is the same as going sample by sample.
    constexpr int chunk = 64;

    struct ReadAhead
    {
        alignas (16) float taps[2][chunk + 4];
        alignas (16) double positions[2][chunk + 4];
    };

    int readAheadLength (const BlockSetup& b, const Running& r, int remaining)
    {
        const double shortest = std::min (std::min (r.smoothed[0], r.smoothed[1]), std::min (b.target[0], b.target[1])) - 1.01 * b.depth;
        const int len = std::min (remaining, chunk);
        if (shortest - 4.0 >= (double) len)
            return len;
        return shortest - 4.0 >= 1.0 ? (int) (shortest - 4.0) : 1;
    }

    // The read positions of len samples: both channels' glide and modulation in the two lanes of a
    // vector. Once the glide has settled, a step leaves it where it is, and the chain through it
    // can be skipped.
    void readPositions (const BlockSetup& b, Running& r, int len, ReadAhead& ahead)
    {
        const bool settled = r.smoothed[0] + b.coeff * (b.target[0] - r.smoothed[0]) == r.smoothed[0]
                             && r.smoothed[1] + b.coeff * (b.target[1] - r.smoothed[1]) == r.smoothed[1];
        __m128d mod = _mm_loadu_pd (r.modulation), step = _mm_loadu_pd (r.modulationStep);
        __m128d glide = _mm_loadu_pd (r.smoothed);
        const __m128d goal = _mm_loadu_pd (b.target), coeff = _mm_set1_pd (b.coeff), depth = _mm_set1_pd (b.depth);
        const __m128d lowest = _mm_set1_pd (1.0), highest = _mm_set1_pd (b.maxDelay);
        for (int k = 0; k < len; ++k)
        {
            if (r.segmentLeft == 0)
            {
                _mm_storeu_pd (r.modulation, mod);
                startModulationSegment (b, r);
                step = _mm_loadu_pd (r.modulationStep);
            }
            --r.segmentLeft;
            if (! settled)
                glide = _mm_add_pd (glide, _mm_mul_pd (coeff, _mm_sub_pd (goal, glide)));
            // max then min: std::clamp (d, 1.0, maxDelay) for every number.
            const __m128d d = _mm_min_pd (_mm_max_pd (_mm_add_pd (glide, _mm_mul_pd (depth, mod)), lowest), highest);
            mod = _mm_add_pd (mod, step);
            const __m128d position = _mm_sub_pd (_mm_set1_pd ((double) ((r.write + k) & r.mask)), d);
            _mm_storel_pd (ahead.positions[0] + k, position);
            _mm_storeh_pd (ahead.positions[1] + k, position);
        }
        _mm_storeu_pd (r.modulation, mod);
        _mm_storeu_pd (r.smoothed, glide);
    }

    // floor of two positions: as doubles, and as whole indices in the two low lanes.
    inline __m128i floorPair (__m128d x, __m128d& floored)
    {
        const __m128i truncated = _mm_cvttpd_epi32 (x);
        const __m128d back = _mm_cvtepi32_pd (truncated);
        const __m128d above = _mm_cmpgt_pd (back, x);
        floored = _mm_sub_pd (back, _mm_and_pd (above, _mm_set1_pd (1.0)));
        return _mm_add_epi32 (truncated, _mm_shuffle_epi32 (_mm_castpd_si128 (above), _MM_SHUFFLE (3, 3, 2, 0)));
    }

    // Four samples of a channel per vector: the same floor, fraction and cubic as readCircular.
    // The delay moves by far less than a sample in four samples, so the four reads nearly always
    // start at consecutive indices and load straight from the line.
    void readTaps (const Running& r, int len, ReadAhead& ahead)
    {
        for (int k = len; k < ((len + 3) & ~3); ++k)
        {
            ahead.positions[0][k] = ahead.positions[0][len - 1];
            ahead.positions[1][k] = ahead.positions[1][len - 1];
        }
        const int mask = r.mask;
        for (int c = 0; c < 2; ++c)
        {
            const float* line = r.line[c];
            for (int k = 0; k < len; k += 4)
            {
                const __m128d p01 = _mm_load_pd (ahead.positions[c] + k), p23 = _mm_load_pd (ahead.positions[c] + k + 2);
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
                _mm_store_ps (ahead.taps[c] + k, _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, t), k2), t), k1), t), b));
            }
        }
    }

    // Both channels' band-limiting filters in two lanes of one vector: the same steps as
    // StateVariableFilter, lane by lane.
    struct FeedbackLanes
    {
        __m128 lpS1, lpS2, hpS1, hpS2;
        __m128 lpA1, lpA2, lpA3, hpA1, hpA2, hpA3, hpK;

        explicit FeedbackLanes (const Running& r)
            : lpS1 (pair (r.lowPass[0].s1, r.lowPass[1].s1)), lpS2 (pair (r.lowPass[0].s2, r.lowPass[1].s2)),
              hpS1 (pair (r.highPass[0].s1, r.highPass[1].s1)), hpS2 (pair (r.highPass[0].s2, r.highPass[1].s2)),
              lpA1 (_mm_set1_ps (r.lowPass[0].a1)), lpA2 (_mm_set1_ps (r.lowPass[0].a2)), lpA3 (_mm_set1_ps (r.lowPass[0].a3)),
              hpA1 (_mm_set1_ps (r.highPass[0].a1)), hpA2 (_mm_set1_ps (r.highPass[0].a2)), hpA3 (_mm_set1_ps (r.highPass[0].a3)),
              hpK (_mm_set1_ps (r.highPass[0].k))
        {
        }

        static __m128 pair (float l, float r) { return _mm_setr_ps (l, r, 0.0f, 0.0f); }

        // The high-passed low-pass of both taps.
        __m128 band (__m128 tap)
        {
            const __m128 two = _mm_set1_ps (2.0f);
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
            return _mm_sub_ps (_mm_sub_ps (low, _mm_mul_ps (hpK, v1)), v2);
        }

        void storeStates (Running& r) const
        {
            alignas (16) float lane[4];
            const auto store = [&lane] (__m128 v, float& left, float& right) {
                _mm_store_ps (lane, v);
                left = lane[0];
                right = lane[1];
            };
            store (lpS1, r.lowPass[0].s1, r.lowPass[1].s1);
            store (lpS2, r.lowPass[0].s2, r.lowPass[1].s2);
            store (hpS1, r.highPass[0].s1, r.highPass[1].s1);
            store (hpS2, r.highPass[0].s2, r.highPass[1].s2);
        }
    };

    // The feedback filters and the line writes, one sample at a time behind the taps read ahead.
    void feedbackAndWrite (const BlockSetup& b, Running& r, FeedbackLanes& lanes, const float* inL, const float* inR,
                           const ReadAhead& ahead, int len, float* outL, float* outR)
    {
        const __m128 one = _mm_set1_ps (1.0f), quarter = _mm_set1_ps (0.25f), feedback = _mm_set1_ps (b.feedback);
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (int k = 0; k < len; ++k)
        {
            const float tapL = ahead.taps[0][k];
            const float tapR = ahead.taps[1][k];
            const __m128 fb = _mm_mul_ps (lanes.band (_mm_setr_ps (tapL, tapR, 0.0f, 0.0f)), feedback);
            const __m128 fbSwapped = _mm_shuffle_ps (fb, fb, _MM_SHUFFLE (3, 2, 0, 1));
            const __m128 in = b.pingPong ? _mm_setr_ps ((inL[k] + inR[k]) * 0.5f, 0.0f, 0.0f, 0.0f) : _mm_setr_ps (inL[k], inR[k], 0.0f, 0.0f);
            const __m128 x = _mm_add_ps (in, b.pingPong ? fbSwapped : fb);
            // softClip on both lanes with one division.
            const __m128 clipped = _mm_div_ps (x, _mm_add_ps (one, _mm_mul_ps (quarter, _mm_and_ps (x, absMask))));
            r.line[0][r.write] = _mm_cvtss_f32 (clipped);
            r.line[1][r.write] = _mm_cvtss_f32 (_mm_shuffle_ps (clipped, clipped, 1));
            r.write = (r.write + 1) & r.mask;
            outL[k] = tapL;
            outR[k] = tapR;
        }
    }

    void processReadingAhead (const BlockSetup& b, Running& r, const float* inL, const float* inR, float* outL, float* outR, int n)
    {
        FeedbackLanes lanes (r);
        ReadAhead ahead;
        for (int i = 0; i < n;)
        {
            const int len = readAheadLength (b, r, n - i);
            readPositions (b, r, len, ahead);
            readTaps (r, len, ahead);
            feedbackAndWrite (b, r, lanes, inL + i, inR + i, ahead, len, outL + i, outR + i);
            i += len;
        }
        lanes.storeStates (r);
    }
#endif
} // namespace

bool StereoDelay::prepare (double rate)
{
    if (! isSupportedSampleRate (rate))
        return false;
    sampleRate = rate;
    const int length = nextPowerOfTwoAtLeast ((int) (4.2 * rate) + 8);
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    mask = length - 1;
    reset();
    return true;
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

    BlockSetup b;
    b.target[0] = timeSamples;
    b.target[1] = pingPong ? timeSamples : timeSamples * 1.1;
    b.coeff = 1.0 - std::exp (-1.0 / (0.06 * sampleRate));
    b.phaseStep = 0.446 / sampleRate;
    b.depth = 0.00028 * sampleRate;
    b.maxDelay = (double) (mask + 1 - 1) - 4.0;
    b.feedback = feedback;
    b.pingPong = pingPong;
    if (smoothed[0] < 0.0 || smoothed[1] < 0.0)
    {
        smoothed[0] = b.target[0];
        smoothed[1] = b.target[1];
    }

    Running r;
    r.line[0] = lines[0].data();
    r.line[1] = lines[1].data();
    r.mask = mask;
    r.write = writeIndex;
    for (int c = 0; c < 2; ++c)
    {
        r.smoothed[c] = smoothed[c];
        r.modulation[c] = modulation[c];
        r.modulationStep[c] = modulationStep[c];
        r.lowPass[c] = lowPass[c];
        r.highPass[c] = highPass[c];
    }
    r.phase = phase;
    r.segmentLeft = segmentLeft;

#if CHOPWELL_VECTOR_DSP
    processReadingAhead (b, r, inL, inR, outL, outR, n);
#else
    for (int i = 0; i < n; ++i)
        processSample (b, r, inL[i], inR[i], outL[i], outR[i]);
#endif

    writeIndex = r.write;
    for (int c = 0; c < 2; ++c)
    {
        smoothed[c] = r.smoothed[c];
        modulation[c] = r.modulation[c];
        modulationStep[c] = r.modulationStep[c];
        lowPass[c] = r.lowPass[c];
        highPass[c] = r.highPass[c];
    }
    phase = r.phase;
    segmentLeft = r.segmentLeft;
}
} // namespace cwl
