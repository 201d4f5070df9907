// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/HallReverb.h"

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
    constexpr int numLines = HallReverb::numLines;
    constexpr int numDiffusers = 2 * HallReverb::diffusersPerChannel;
    constexpr double hallTimesMs[numLines] = { 31.0, 37.3, 41.1, 47.9, 53.7, 59.3, 67.1, 73.9 };
    constexpr double diffuserTimes[HallReverb::diffusersPerChannel] = { 0.0047, 0.0036, 0.0127, 0.0093 };
    constexpr float ones[numLines] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    constexpr float signA[numLines] = { 1, 1, -1, 1, 1, -1, -1, 1 };
    constexpr float signB[numLines] = { 1, -1, 1, 1, -1, 1, -1, -1 };
    constexpr float diffusionAmount = 0.75f * 0.3f + 0.45f;
    constexpr double outputDamping = 1.4142271;
    constexpr float width = 1.0f;
    // The modulation sines are computed every this many samples and followed in straight lines.
    constexpr int segment = 16;
    // Samples past the end of each line that mirror its first ones, so a four-sample read, and
    // the sixteen consecutive reads of a segment, never have to wrap.
    constexpr int lineGuard = 18;
    // Room for a four-sample store into the mirror that starts inside it.
    constexpr int lineSlack = 3;

    // What one block's settings make of the rate and the size.
    struct BlockSetup
    {
        alignas (16) float lengthsPlus[numLines]; // line length + 2 + modulation depth, in samples
        alignas (16) float gains[numLines];
        double phaseSteps[numLines];
        float alpha = 0.0f;
        float depth = 0.0f;
        float maxDelay = 0.0f;
    };

    // The state one block works on, copied into locals so the compiler keeps it out of memory
    // and runs the per-line passes on all eight lines at once. The diffusers share one buffer
    // size and advance together, so one write index serves all.
    struct Running
    {
        float* line[numLines];
        int lineMask = 0, lineWrite = 0;
        float* preL = nullptr;
        float* preR = nullptr;
        int preMask = 0, preWrite = 0, preDelaySamples = 1;
        float* diffuserBuffer[numDiffusers];
        int diffuserLength[numDiffusers];
        int diffuserMask = 0, diffuserWrite = 0;
        float diffusion = 0.0f;
        double phases[numLines];
        alignas (16) float from[numLines];
        alignas (16) float to[numLines];
        alignas (16) float state[numLines];
        int segmentPosition = 0;
        float gain = 1.0f;
        StateVariableFilter highPassL, highPassR;
    };

    // The eight lines weighted by sign and added pairwise, in the order in which the vector paths
    // add their lanes, so every path comes to the same float.
    inline float pairwiseSum (const float* o, const float* sign)
    {
        float p[numLines];
        for (int j = 0; j < numLines; ++j)
            p[j] = o[j] * sign[j];
        return ((p[0] + p[4]) + (p[2] + p[6])) + ((p[1] + p[5]) + (p[3] + p[7]));
    }

    inline float limitLineInput (float v) { return std::abs (v) > 4.0f ? 4.0f * std::tanh (v * 0.25f) : v; }

    // One sample of the reverb, step by step as the algorithm is described: the plain reference
    // that every platform compiles and that runs wherever the segment path does not.
    inline void processSample (const BlockSetup& b, Running& r, float inL, float inR, float& outL, float& outR)
    {
        if (r.segmentPosition == 0)
            for (int j = 0; j < numLines; ++j)
            {
                double ph = r.phases[j] + b.phaseSteps[j] * segment;
                ph -= (double) floorToInt (ph);
                r.phases[j] = ph;
                r.from[j] = r.to[j];
                r.to[j] = fastSin2Pi (ph);
            }
        const float along = (float) (r.segmentPosition + 1) * (1.0f / segment);
        r.segmentPosition = (r.segmentPosition + 1) & (segment - 1);

        r.gain += (1.0f - r.gain) * 0.002f;

        const float pl = r.preL[(r.preWrite - r.preDelaySamples) & r.preMask];
        const float pr = r.preR[(r.preWrite - r.preDelaySamples) & r.preMask];
        r.preL[r.preWrite] = inL;
        r.preR[r.preWrite] = inR;
        r.preWrite = (r.preWrite + 1) & r.preMask;

        float xL = pl, xR = pr;
        for (int d = 0; d < HallReverb::diffusersPerChannel; ++d)
        {
            float* bl = r.diffuserBuffer[d];
            float* br = r.diffuserBuffer[HallReverb::diffusersPerChannel + d];
            const float yl = bl[(r.diffuserWrite - r.diffuserLength[d]) & r.diffuserMask];
            const float yr = br[(r.diffuserWrite - r.diffuserLength[HallReverb::diffusersPerChannel + d]) & r.diffuserMask];
            const float vl = xL + r.diffusion * yl;
            const float vr = xR + r.diffusion * yr;
            bl[r.diffuserWrite] = vl;
            br[r.diffuserWrite] = vr;
            xL = yl - r.diffusion * vl;
            xR = yr - r.diffusion * vr;
        }
        r.diffuserWrite = (r.diffuserWrite + 1) & r.diffuserMask;
        xL *= r.gain;
        xR *= r.gain;

        float o[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            const float sine = r.from[j] + (r.to[j] - r.from[j]) * along;
            float delay = b.lengthsPlus[j] + b.depth * sine;
            delay = delay < 1.0f ? 1.0f : (delay > b.maxDelay ? b.maxDelay : delay);
            // Read position write - delay, split into a whole index and the cubic's fraction.
            const int whole = (int) delay;
            const float part = delay - (float) whole;
            const int hasPart = part > 0.0f ? 1 : 0;
            const int index = r.lineWrite - whole - hasPart;
            const float t = hasPart != 0 ? 1.0f - part : 0.0f;
            const float* l = r.line[j] + ((index - 1) & r.lineMask);
            const float y = catmullRom (l[0], l[1], l[2], l[3], t);
            r.state[j] += (y - r.state[j]) * b.alpha;
            o[j] = r.state[j];
        }

        const float m = 0.25f * pairwiseSum (o, ones);
        for (int j = 0; j < numLines; ++j)
        {
            const float w = limitLineInput (((j & 1) == 0 ? xL : xR) * 0.6f + (o[j] - m) * b.gains[j]);
            r.line[j][r.lineWrite] = w;
            if (r.lineWrite < lineGuard)
                r.line[j][r.lineWrite + r.lineMask + 1] = w;
        }
        r.lineWrite = (r.lineWrite + 1) & r.lineMask;

        const float A = pairwiseSum (o, signA);
        const float B = pairwiseSum (o, signB);
        const float mid = (A + B) * 0.42f * 0.5f;
        const float side = (B - A) * 0.42f * 0.5f * width;
        outL = r.highPassL.highPass (mid + side);
        outR = r.highPassR.highPass (mid - side);
    }

#if CHOPWELL_VECTOR_DSP
    // One modulation segment at once: the steps that do not feed back within sixteen samples run
    // with four consecutive samples in a vector, and only the damping filters and the output
    // high-pass go sample by sample. Every value is computed with the same operations in the same
    // order as in processSample, so both paths give the same output.

    // floor (x) of two numbers below 2^31 in size, as floorToInt gives it.
    inline __m128d floorPair (__m128d x)
    {
        const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
        return _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, x), _mm_set1_pd (1.0)));
    }

    // The folding of fastSin2Pi on two phases, times 2 pi.
    inline __m128 quarterWaveAngles (__m128d x)
    {
        const __m128d u = _mm_sub_pd (x, floorPair (_mm_add_pd (x, _mm_set1_pd (0.5))));
        const __m128d above = _mm_cmpgt_pd (u, _mm_set1_pd (0.25));
        const __m128d below = _mm_cmplt_pd (u, _mm_set1_pd (-0.25));
        const __m128d folded = _mm_or_pd (_mm_and_pd (above, _mm_sub_pd (_mm_set1_pd (0.5), u)),
                                          _mm_and_pd (below, _mm_sub_pd (_mm_set1_pd (-0.5), u)));
        const __m128d kept = _mm_andnot_pd (_mm_or_pd (above, below), u);
        return _mm_cvtpd_ps (_mm_mul_pd (_mm_or_pd (folded, kept), _mm_set1_pd (2.0 * M_PI)));
    }

    // fastSin2Pi of four phases (two per argument) with the same steps, so the same results.
    inline __m128 fastSin2PiFour (__m128d x01, __m128d x23)
    {
        const __m128 y = _mm_movelh_ps (quarterWaveAngles (x01), quarterWaveAngles (x23));
        const __m128 y2 = _mm_mul_ps (y, y);
        __m128 r = _mm_add_ps (_mm_set1_ps (1.0f / 362880.0f), _mm_mul_ps (y2, _mm_set1_ps (-1.0f / 39916800.0f)));
        r = _mm_add_ps (_mm_set1_ps (-1.0f / 5040.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (-1.0f / 6.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (y2, r));
        return _mm_mul_ps (y, r);
    }

    // catmullRom (a, b, c, e, t), lane by lane.
    inline __m128 catmullRomFour (__m128 a, __m128 b, __m128 c, __m128 e, __m128 t)
    {
        const __m128 k3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, c), _mm_set1_ps (1.5f)), _mm_mul_ps (_mm_sub_ps (e, a), _mm_set1_ps (0.5f)));
        const __m128 k2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.5f), b)), _mm_mul_ps (_mm_set1_ps (2.0f), c)), _mm_mul_ps (_mm_set1_ps (0.5f), e));
        const __m128 k1 = _mm_mul_ps (_mm_sub_ps (c, a), _mm_set1_ps (0.5f));
        return _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, t), k2), t), k1), t), b);
    }

    // The segment path reads sixteen samples of every delay before writing them, which is the same
    // as going sample by sample while nothing it reads was written in the same segment.
    bool segmentsAllowed (const BlockSetup& b, const Running& r)
    {
        float shortestLine = b.lengthsPlus[0];
        for (int j = 1; j < numLines; ++j)
            shortestLine = std::min (shortestLine, b.lengthsPlus[j]);
        bool allowed = r.preDelaySamples >= segment && shortestLine - 1.01f * b.depth > (float) (segment + 4);
        for (int d = 0; d < numDiffusers; ++d)
            allowed = allowed && r.diffuserLength[d] >= segment;
        return allowed;
    }

    // The phases jump to the segment's end; the sines there become the new targets.
    void advanceModulation (const BlockSetup& b, Running& r)
    {
        for (int j = 0; j < numLines; j += 4)
        {
            __m128d ph[2];
            for (int h = 0; h < 2; ++h)
            {
                const __m128d p = _mm_add_pd (_mm_loadu_pd (r.phases + j + 2 * h), _mm_mul_pd (_mm_loadu_pd (b.phaseSteps + j + 2 * h), _mm_set1_pd (segment)));
                ph[h] = _mm_sub_pd (p, floorPair (p));
                _mm_storeu_pd (r.phases + j + 2 * h, ph[h]);
            }
            _mm_store_ps (r.from + j, _mm_load_ps (r.to + j));
            _mm_store_ps (r.to + j, fastSin2PiFour (ph[0], ph[1]));
        }
    }

    // Pre-delay: the reads reach at least a segment back, so they all come before the writes.
    void preDelaySegment (Running& r, const float* inL, const float* inR, float (&xs)[2][segment])
    {
        const int read = (r.preWrite - r.preDelaySamples) & r.preMask;
        if (read + segment <= r.preMask + 1 && r.preWrite + segment <= r.preMask + 1)
        {
            for (int k = 0; k < segment; k += 4)
            {
                _mm_store_ps (xs[0] + k, _mm_loadu_ps (r.preL + read + k));
                _mm_store_ps (xs[1] + k, _mm_loadu_ps (r.preR + read + k));
            }
            for (int k = 0; k < segment; k += 4)
            {
                _mm_storeu_ps (r.preL + r.preWrite + k, _mm_loadu_ps (inL + k));
                _mm_storeu_ps (r.preR + r.preWrite + k, _mm_loadu_ps (inR + k));
            }
        }
        else
        {
            for (int k = 0; k < segment; ++k)
            {
                xs[0][k] = r.preL[(read + k) & r.preMask];
                xs[1][k] = r.preR[(read + k) & r.preMask];
            }
            for (int k = 0; k < segment; ++k)
            {
                r.preL[(r.preWrite + k) & r.preMask] = inL[k];
                r.preR[(r.preWrite + k) & r.preMask] = inR[k];
            }
        }
        r.preWrite = (r.preWrite + segment) & r.preMask;
    }

    // Diffusers: each reads at least a segment back, so a stage can run over the whole segment
    // before the next one, as long as no range wraps round its buffer.
    void diffuseSegment (Running& r, float (&xs)[2][segment])
    {
        bool contiguous = r.diffuserWrite + segment <= r.diffuserMask + 1;
        for (int d = 0; d < numDiffusers; ++d)
            contiguous = contiguous && ((r.diffuserWrite - r.diffuserLength[d]) & r.diffuserMask) + segment <= r.diffuserMask + 1;
        if (contiguous)
        {
            const __m128 c = _mm_set1_ps (r.diffusion);
            for (int d = 0; d < HallReverb::diffusersPerChannel; ++d)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int ap = ch * HallReverb::diffusersPerChannel + d;
                    float* buffer = r.diffuserBuffer[ap];
                    const float* src = buffer + ((r.diffuserWrite - r.diffuserLength[ap]) & r.diffuserMask);
                    float* dst = buffer + r.diffuserWrite;
                    for (int k = 0; k < segment; k += 4)
                    {
                        const __m128 y = _mm_loadu_ps (src + k);
                        const __m128 v = _mm_add_ps (_mm_load_ps (xs[ch] + k), _mm_mul_ps (c, y));
                        _mm_storeu_ps (dst + k, v);
                        _mm_store_ps (xs[ch] + k, _mm_sub_ps (y, _mm_mul_ps (c, v)));
                    }
                }
        }
        else
        {
            for (int k = 0; k < segment; ++k)
            {
                const int write = (r.diffuserWrite + k) & r.diffuserMask;
                for (int d = 0; d < HallReverb::diffusersPerChannel; ++d)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const int ap = ch * HallReverb::diffusersPerChannel + d;
                        float* buffer = r.diffuserBuffer[ap];
                        const float y = buffer[(write - r.diffuserLength[ap]) & r.diffuserMask];
                        const float v = xs[ch][k] + r.diffusion * y;
                        buffer[write] = v;
                        xs[ch][k] = y - r.diffusion * v;
                    }
            }
        }
        r.diffuserWrite = (r.diffuserWrite + segment) & r.diffuserMask;
    }

    // The input gain's glide, and the 0.6 at which the input enters the lines.
    void scaleInputSegment (Running& r, float (&xs)[2][segment])
    {
        if (r.gain + (1.0f - r.gain) * 0.002f == r.gain)
        {
            // The gain has settled (it starts there after a reset), and its glide would leave it as it is.
            const __m128 g = _mm_set1_ps (r.gain), scale = _mm_set1_ps (0.6f);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < segment; k += 4)
                    _mm_store_ps (xs[ch] + k, _mm_mul_ps (_mm_mul_ps (_mm_load_ps (xs[ch] + k), g), scale));
        }
        else
        {
            for (int k = 0; k < segment; ++k)
            {
                r.gain += (1.0f - r.gain) * 0.002f;
                xs[0][k] = (xs[0][k] * r.gain) * 0.6f;
                xs[1][k] = (xs[1][k] * r.gain) * 0.6f;
            }
        }
    }

    // The eight modulated reads, four samples of one line per vector. The delay moves by far less
    // than a sample in a segment, and in one direction, so when its first and last reads start the
    // same distance back all sixteen start at consecutive indices and load straight from the line.
    void readLinesSegment (const BlockSetup& b, const Running& r, float (&y)[numLines][segment])
    {
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 depthV = _mm_set1_ps (b.depth), maxDelayV = _mm_set1_ps (b.maxDelay);
        const __m128i maskV = _mm_set1_epi32 (r.lineMask);
        for (int j = 0; j < numLines; ++j)
        {
            const float* l = r.line[j];
            const __m128 f = _mm_set1_ps (r.from[j]);
            const __m128 slope = _mm_sub_ps (_mm_set1_ps (r.to[j]), f);
            const __m128 length = _mm_set1_ps (b.lengthsPlus[j]);
            __m128 t[segment / 4];
            __m128i offset[segment / 4]; // the read index of sample k is lineWrite + k + offset
            for (int g = 0; g < segment / 4; ++g)
            {
                const auto k = (float) (4 * g);
                const __m128 along = _mm_mul_ps (_mm_setr_ps (k + 1.0f, k + 2.0f, k + 3.0f, k + 4.0f), _mm_set1_ps (1.0f / segment));
                const __m128 sine = _mm_add_ps (f, _mm_mul_ps (slope, along));
                __m128 delay = _mm_add_ps (length, _mm_mul_ps (depthV, sine));
                delay = _mm_min_ps (_mm_max_ps (delay, one), maxDelayV);
                const __m128i whole = _mm_cvttps_epi32 (delay);
                const __m128 part = _mm_sub_ps (delay, _mm_cvtepi32_ps (whole));
                const __m128 hasPart = _mm_cmpgt_ps (part, _mm_setzero_ps());
                t[g] = _mm_and_ps (hasPart, _mm_sub_ps (one, part));
                // hasPart is all ones (-1) where the delay has a fraction: one sample further back.
                offset[g] = _mm_sub_epi32 (_mm_castps_si128 (hasPart), whole);
            }
            const int firstOffset = _mm_cvtsi128_si32 (offset[0]);
            const int start = (r.lineWrite + firstOffset - 1) & r.lineMask;
            const bool straight = firstOffset == _mm_cvtsi128_si32 (_mm_shuffle_epi32 (offset[segment / 4 - 1], 3))
                                  && start + segment + 2 <= r.lineMask + lineGuard;
            for (int g = 0; g < segment / 4; ++g)
            {
                __m128 a, bb, c, e;
                if (straight)
                {
                    const float* p = l + start + 4 * g;
                    a = _mm_loadu_ps (p);
                    bb = _mm_loadu_ps (p + 1);
                    c = _mm_loadu_ps (p + 2);
                    e = _mm_loadu_ps (p + 3);
                }
                else
                {
                    alignas (16) int base[4];
                    const __m128i index = _mm_add_epi32 (_mm_set1_epi32 (r.lineWrite + 4 * g - 1), _mm_add_epi32 (offset[g], _mm_setr_epi32 (0, 1, 2, 3)));
                    _mm_store_si128 (reinterpret_cast<__m128i*> (base), _mm_and_si128 (index, maskV));
                    a = _mm_loadu_ps (l + base[0]);
                    bb = _mm_loadu_ps (l + base[1]);
                    c = _mm_loadu_ps (l + base[2]);
                    e = _mm_loadu_ps (l + base[3]);
                    _MM_TRANSPOSE4_PS (a, bb, c, e);
                }
                _mm_store_ps (y[j] + 4 * g, catmullRomFour (a, bb, c, e, t[g]));
            }
        }
    }

    // The output high-pass of both channels in two lanes: the steps of StateVariableFilter.
    struct HighPassPair
    {
        __m128 a1, a2, a3, k, s1, s2;

        HighPassPair (const StateVariableFilter& left, const StateVariableFilter& right)
            : a1 (_mm_set1_ps (left.a1)), a2 (_mm_set1_ps (left.a2)), a3 (_mm_set1_ps (left.a3)), k (_mm_set1_ps (left.k)),
              s1 (_mm_setr_ps (left.s1, right.s1, 0.0f, 0.0f)), s2 (_mm_setr_ps (left.s2, right.s2, 0.0f, 0.0f))
        {
        }

        __m128 highPass (__m128 x)
        {
            const __m128 v3 = _mm_sub_ps (x, s2);
            const __m128 v1 = _mm_add_ps (_mm_mul_ps (a1, s1), _mm_mul_ps (a2, v3));
            const __m128 v2 = _mm_add_ps (_mm_add_ps (s2, _mm_mul_ps (a2, s1)), _mm_mul_ps (a3, v3));
            s1 = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), v1), s1);
            s2 = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (2.0f), v2), s2);
            return _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (k, v1)), v2);
        }

        void storeStates (StateVariableFilter& left, StateVariableFilter& right) const
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, s1);
            left.s1 = lanes[0];
            right.s1 = lanes[1];
            _mm_store_ps (lanes, s2);
            left.s2 = lanes[0];
            right.s2 = lanes[1];
        }
    };

    // Damping filters sample by sample (four lines per vector), then the mix, the writes and the
    // two output sums four samples per vector again, and the output high-pass on those four
    // samples in the same pass, so that its chain overlaps the next four's damping.
    void dampMixAndWriteSegment (const BlockSetup& b, Running& r, const float (&xs)[2][segment],
                                 const float (&y)[numLines][segment], float* outL, float* outR)
    {
        const __m128 alphaV = _mm_set1_ps (b.alpha);
        HighPassPair highPass (r.highPassL, r.highPassR);
        __m128 st[2] = { _mm_load_ps (r.state), _mm_load_ps (r.state + 4) };
        for (int k = 0; k < segment; k += 4)
        {
            __m128 o[numLines];
            for (int h = 0; h < 2; ++h)
            {
                __m128 r0 = _mm_load_ps (y[4 * h] + k), r1 = _mm_load_ps (y[4 * h + 1] + k);
                __m128 r2 = _mm_load_ps (y[4 * h + 2] + k), r3 = _mm_load_ps (y[4 * h + 3] + k);
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                __m128 s0 = _mm_add_ps (st[h], _mm_mul_ps (_mm_sub_ps (r0, st[h]), alphaV));
                __m128 s1 = _mm_add_ps (s0, _mm_mul_ps (_mm_sub_ps (r1, s0), alphaV));
                __m128 s2 = _mm_add_ps (s1, _mm_mul_ps (_mm_sub_ps (r2, s1), alphaV));
                __m128 s3 = _mm_add_ps (s2, _mm_mul_ps (_mm_sub_ps (r3, s2), alphaV));
                st[h] = s3;
                _MM_TRANSPOSE4_PS (s0, s1, s2, s3);
                o[4 * h] = s0;
                o[4 * h + 1] = s1;
                o[4 * h + 2] = s2;
                o[4 * h + 3] = s3;
            }
            // The additions of pairwiseSum; a product with a sign of -1 is a negation, and adding a
            // negation is subtracting, exactly.
            const __m128 o04 = _mm_add_ps (o[0], o[4]), o26 = _mm_add_ps (o[2], o[6]), o37 = _mm_add_ps (o[3], o[7]);
            const __m128 sum = _mm_add_ps (_mm_add_ps (o04, o26), _mm_add_ps (_mm_add_ps (o[1], o[5]), o37));
            const __m128 m = _mm_mul_ps (_mm_set1_ps (0.25f), sum);
            const __m128 xL = _mm_load_ps (xs[0] + k), xR = _mm_load_ps (xs[1] + k);
            __m128 w[numLines];
            __m128 loudest = _mm_setzero_ps();
            const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            for (int j = 0; j < numLines; ++j)
            {
                w[j] = _mm_add_ps ((j & 1) == 0 ? xL : xR, _mm_mul_ps (_mm_sub_ps (o[j], m), _mm_set1_ps (b.gains[j])));
                loudest = _mm_max_ps (loudest, _mm_and_ps (w[j], absMask));
            }
            const int write = (r.lineWrite + k) & r.lineMask;
            const bool hot = _mm_movemask_ps (_mm_cmpgt_ps (loudest, _mm_set1_ps (4.0f))) != 0;
            for (int j = 0; j < numLines; ++j)
            {
                float* l = r.line[j];
                if (! hot && write + 3 <= r.lineMask)
                {
                    _mm_storeu_ps (l + write, w[j]);
                    if (write < lineGuard)
                        _mm_storeu_ps (l + write + r.lineMask + 1, w[j]);
                    continue;
                }
                alignas (16) float v[4];
                _mm_store_ps (v, w[j]);
                for (int q = 0; q < 4; ++q)
                {
                    v[q] = limitLineInput (v[q]);
                    const int at = (write + q) & r.lineMask;
                    l[at] = v[q];
                    if (at < lineGuard)
                        l[at + r.lineMask + 1] = v[q];
                }
            }
            // signA = + + - +  + - - +, signB = + - + +  - + - -
            const __m128 A = _mm_add_ps (_mm_sub_ps (o04, o26), _mm_add_ps (_mm_sub_ps (o[1], o[5]), o37));
            const __m128 B = _mm_add_ps (_mm_add_ps (_mm_sub_ps (o[0], o[4]), _mm_sub_ps (o[2], o[6])),
                                         _mm_add_ps (_mm_sub_ps (o[5], o[1]), _mm_sub_ps (o[3], o[7])));
            const __m128 scale = _mm_set1_ps (0.42f), half = _mm_set1_ps (0.5f);
            const __m128 mid = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (A, B), scale), half);
            const __m128 side = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (B, A), scale), half), _mm_set1_ps (width));
            const __m128 left = _mm_add_ps (mid, side), right = _mm_sub_ps (mid, side);
            const __m128 lo = _mm_unpacklo_ps (left, right), hi = _mm_unpackhi_ps (left, right);
            const __m128 y0 = highPass.highPass (lo), y1 = highPass.highPass (_mm_movehl_ps (lo, lo));
            const __m128 y2 = highPass.highPass (hi), y3 = highPass.highPass (_mm_movehl_ps (hi, hi));
            const __m128 p01 = _mm_movelh_ps (y0, y1), p23 = _mm_movelh_ps (y2, y3);
            _mm_storeu_ps (outL + k, _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (outR + k, _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
        }
        _mm_store_ps (r.state, st[0]);
        _mm_store_ps (r.state + 4, st[1]);
        r.lineWrite = (r.lineWrite + segment) & r.lineMask;
        highPass.storeStates (r.highPassL, r.highPassR);
    }

    void processSegment (const BlockSetup& b, Running& r, const float* inL, const float* inR, float* outL, float* outR)
    {
        advanceModulation (b, r);
        alignas (16) float xs[2][segment];
        preDelaySegment (r, inL, inR, xs);
        diffuseSegment (r, xs);
        scaleInputSegment (r, xs);
        alignas (16) float y[numLines][segment];
        readLinesSegment (b, r, y);
        dampMixAndWriteSegment (b, r, xs, y, outL, outR);
    }
#endif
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

bool HallReverb::prepare (double rate)
{
    if (! isSupportedSampleRate (rate))
        return false;
    sampleRate = rate;
    const int lineLength = nextPowerOfTwoAtLeast ((int) (0.3 * rate) + 8);
    for (auto& line : lines)
        line.assign ((size_t) (lineLength + lineGuard + lineSlack), 0.0f);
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
            ap.coefficient = std::clamp (diffusionAmount, 0.3f, 0.82f);
        }
    reset();
    return true;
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

    BlockSetup b;
    const double factor = lengthFactor (size);
    const double t60 = decayTime (size);
    const double depth = 0.25 * 0.0018 * sampleRate;
    b.depth = (float) depth;
    for (int j = 0; j < numLines; ++j)
    {
        const double length = hallTimesMs[j] * 0.001 * sampleRate * factor;
        b.lengthsPlus[j] = (float) length + 2.0f + b.depth;
        b.gains[j] = (float) std::pow (10.0, -3.0 * length / (t60 * sampleRate));
        b.phaseSteps[j] = (0.11 + 0.07 * j) * 0.75 / sampleRate;
    }
    b.alpha = (float) (1.0 - std::exp (-2.0 * M_PI * 6500.0 / sampleRate));
    b.maxDelay = (float) ((double) lineMask - 4.0);
    for (auto& f : outputHighPass)
        f.setCoefficients (180.0, outputDamping, sampleRate);

    Running r;
    for (int j = 0; j < numLines; ++j)
    {
        r.line[j] = lines[(size_t) j].data();
        r.phases[j] = phases[(size_t) j];
        r.from[j] = modulationFrom[(size_t) j];
        r.to[j] = modulationTo[(size_t) j];
        r.state[j] = damping[(size_t) j];
    }
    r.lineMask = lineMask;
    r.lineWrite = lineWrite;
    r.preL = preDelay[0].data();
    r.preR = preDelay[1].data();
    r.preMask = preMask;
    r.preWrite = preWrite;
    r.preDelaySamples = preDelaySamples;
    for (size_t d = 0; d < diffusers.size(); ++d)
    {
        r.diffuserBuffer[d] = diffusers[d].buffer.data();
        r.diffuserLength[d] = diffusers[d].length;
    }
    r.diffuserMask = diffusers[0].mask;
    r.diffuserWrite = diffusers[0].writeIndex;
    r.diffusion = diffusers[0].coefficient;
    r.segmentPosition = segmentPosition;
    r.gain = inputGain;
    r.highPassL = outputHighPass[0];
    r.highPassR = outputHighPass[1];

#if CHOPWELL_VECTOR_DSP
    const bool segments = segmentsAllowed (b, r);
#endif
    for (int i = 0; i < n;)
    {
#if CHOPWELL_VECTOR_DSP
        if (segments && r.segmentPosition == 0 && n - i >= segment)
        {
            processSegment (b, r, inL + i, inR + i, outL + i, outR + i);
            i += segment;
            continue;
        }
#endif
        processSample (b, r, inL[i], inR[i], outL[i], outR[i]);
        ++i;
    }

    for (int j = 0; j < numLines; ++j)
    {
        phases[(size_t) j] = r.phases[j];
        modulationFrom[(size_t) j] = r.from[j];
        modulationTo[(size_t) j] = r.to[j];
        damping[(size_t) j] = r.state[j];
    }
    lineWrite = r.lineWrite;
    preWrite = r.preWrite;
    for (auto& ap : diffusers)
        ap.writeIndex = r.diffuserWrite;
    segmentPosition = r.segmentPosition;
    inputGain = r.gain;
    outputHighPass[0] = r.highPassL;
    outputHighPass[1] = r.highPassR;
}
} // namespace cwl
