// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/HallReverb.h"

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
    constexpr double hallTimesMs[HallReverb::numLines] = { 31.0, 37.3, 41.1, 47.9, 53.7, 59.3, 67.1, 73.9 };
    constexpr double diffuserTimes[HallReverb::diffusersPerChannel] = { 0.0047, 0.0036, 0.0127, 0.0093 };
    constexpr float signA[HallReverb::numLines] = { 1, 1, -1, 1, 1, -1, -1, 1 };
    constexpr float signB[HallReverb::numLines] = { 1, -1, 1, 1, -1, 1, -1, -1 };
    constexpr float diffusionAmount = 0.75f * 0.3f + 0.45f;
    constexpr double outputDamping = 1.4142271;
    constexpr float width = 1.0f;
    // Samples past the end of each line that mirror its first ones, so a four-sample read, and
    // the sixteen consecutive reads of a segment, never have to wrap.
    constexpr int lineGuard = 18;
    // Room for a four-sample store into the mirror that starts inside it.
    constexpr int lineSlack = 3;

#if defined(__SSE2__)
    // floor (x) of two numbers below 2^31 in size, as floorToInt gives it.
    inline __m128d floorPair (__m128d x)
    {
        const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (x));
        return _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, x), _mm_set1_pd (1.0)));
    }

    // fastSin2Pi of four phases (two per argument) with the same steps, so the same results.
    inline __m128 fastSin2PiFour (__m128d x01, __m128d x23)
    {
        const auto fold = [] (__m128d x) {
            const __m128d u = _mm_sub_pd (x, floorPair (_mm_add_pd (x, _mm_set1_pd (0.5))));
            const __m128d above = _mm_cmpgt_pd (u, _mm_set1_pd (0.25));
            const __m128d below = _mm_cmplt_pd (u, _mm_set1_pd (-0.25));
            const __m128d folded = _mm_or_pd (_mm_and_pd (above, _mm_sub_pd (_mm_set1_pd (0.5), u)),
                                              _mm_and_pd (below, _mm_sub_pd (_mm_set1_pd (-0.5), u)));
            const __m128d kept = _mm_andnot_pd (_mm_or_pd (above, below), u);
            return _mm_cvtpd_ps (_mm_mul_pd (_mm_or_pd (folded, kept), _mm_set1_pd (2.0 * M_PI)));
        };
        const __m128 y = _mm_movelh_ps (fold (x01), fold (x23));
        const __m128 y2 = _mm_mul_ps (y, y);
        __m128 r = _mm_add_ps (_mm_set1_ps (1.0f / 362880.0f), _mm_mul_ps (y2, _mm_set1_ps (-1.0f / 39916800.0f)));
        r = _mm_add_ps (_mm_set1_ps (-1.0f / 5040.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (-1.0f / 6.0f), _mm_mul_ps (y2, r));
        r = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (y2, r));
        return _mm_mul_ps (y, r);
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

void HallReverb::prepare (double rate)
{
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
    // The diffusers share one buffer size and advance together, so one write index serves all.
    float* diffuserBuffer[2 * diffusersPerChannel];
    int diffuserLength[2 * diffusersPerChannel];
    for (size_t d = 0; d < diffusers.size(); ++d)
    {
        diffuserBuffer[d] = diffusers[d].buffer.data();
        diffuserLength[d] = diffusers[d].length;
    }
    const int diffuserMask = diffusers[0].mask;
    int diffuserWrite = diffusers[0].writeIndex;
    const float diffusion = diffusers[0].coefficient;
    float* preL = preDelay[0].data();
    float* preR = preDelay[1].data();

    constexpr int segment = 16;
    const auto depthF = (float) depth;
    const auto maxDelayF = (float) maxDelay;
    alignas (16) float lengthsPlus[numLines];
    for (int j = 0; j < numLines; ++j)
        lengthsPlus[j] = lengths[j] + 2.0f + depthF;
    // Working copies in locals, so the compiler keeps them out of memory and runs the per-line
    // passes below on all eight lines at once.
    alignas (16) float state[numLines], from[numLines], to[numLines];
    for (int j = 0; j < numLines; ++j)
    {
        state[j] = damping[(size_t) j];
        from[j] = modulationFrom[(size_t) j];
        to[j] = modulationTo[(size_t) j];
    }

    StateVariableFilter highPassL = outputHighPass[0], highPassR = outputHighPass[1];
    float gain = inputGain;

#if defined(__SSE2__)
    // The segment path below reads sixteen samples of every delay before writing them, which is
    // the same as going sample by sample while nothing it reads was written in the same segment.
    float shortestLine = lengthsPlus[0];
    for (int j = 1; j < numLines; ++j)
        shortestLine = std::min (shortestLine, lengthsPlus[j]);
    bool segmentsAllowed = preDelaySamples >= segment && shortestLine - 1.01f * depthF > (float) (segment + 4);
    for (int d = 0; d < 2 * diffusersPerChannel; ++d)
        segmentsAllowed = segmentsAllowed && diffuserLength[d] >= segment;
    const __m128 alphaV = _mm_set1_ps (alpha);

    // One modulation segment at once: the steps that do not feed back within sixteen samples run
    // with four consecutive samples in a vector, and only the damping filters and the output
    // high-pass go sample by sample. Every value is computed with the same operations in the same
    // order as in the loop below, so both paths give the same output.
    const auto processSegment = [&] (int i0)
    {
        for (int j = 0; j < numLines; j += 4)
        {
            __m128d ph[2];
            for (int h = 0; h < 2; ++h)
            {
                const __m128d p = _mm_add_pd (_mm_loadu_pd (phases.data() + j + 2 * h), _mm_mul_pd (_mm_loadu_pd (phaseSteps + j + 2 * h), _mm_set1_pd (segment)));
                ph[h] = _mm_sub_pd (p, floorPair (p));
                _mm_storeu_pd (phases.data() + j + 2 * h, ph[h]);
            }
            _mm_store_ps (from + j, _mm_load_ps (to + j));
            _mm_store_ps (to + j, fastSin2PiFour (ph[0], ph[1]));
        }

        // Pre-delay: the reads reach at least a segment back, so they all come before the writes.
        alignas (16) float xs[2][segment];
        {
            const int read = (preWrite - preDelaySamples) & preMask;
            if (read + segment <= preMask + 1 && preWrite + segment <= preMask + 1)
            {
                for (int k = 0; k < segment; k += 4)
                {
                    _mm_store_ps (xs[0] + k, _mm_loadu_ps (preL + read + k));
                    _mm_store_ps (xs[1] + k, _mm_loadu_ps (preR + read + k));
                }
                for (int k = 0; k < segment; k += 4)
                {
                    _mm_storeu_ps (preL + preWrite + k, _mm_loadu_ps (inL + i0 + k));
                    _mm_storeu_ps (preR + preWrite + k, _mm_loadu_ps (inR + i0 + k));
                }
            }
            else
            {
                for (int k = 0; k < segment; ++k)
                {
                    xs[0][k] = preL[(read + k) & preMask];
                    xs[1][k] = preR[(read + k) & preMask];
                }
                for (int k = 0; k < segment; ++k)
                {
                    preL[(preWrite + k) & preMask] = inL[i0 + k];
                    preR[(preWrite + k) & preMask] = inR[i0 + k];
                }
            }
            preWrite = (preWrite + segment) & preMask;
        }

        // Diffusers: each reads at least a segment back, so a stage can run over the whole segment
        // before the next one, as long as no range wraps round its buffer.
        bool diffusersContiguous = diffuserWrite + segment <= diffuserMask + 1;
        for (int d = 0; d < 2 * diffusersPerChannel; ++d)
            diffusersContiguous = diffusersContiguous && ((diffuserWrite - diffuserLength[d]) & diffuserMask) + segment <= diffuserMask + 1;
        if (diffusersContiguous)
        {
            const __m128 c = _mm_set1_ps (diffusion);
            for (int d = 0; d < diffusersPerChannel; ++d)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int ap = ch * diffusersPerChannel + d;
                    float* buffer = diffuserBuffer[ap];
                    const float* src = buffer + ((diffuserWrite - diffuserLength[ap]) & diffuserMask);
                    float* dst = buffer + diffuserWrite;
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
                const int write = (diffuserWrite + k) & diffuserMask;
                for (int d = 0; d < diffusersPerChannel; ++d)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const int ap = ch * diffusersPerChannel + d;
                        float* buffer = diffuserBuffer[ap];
                        const float y = buffer[(write - diffuserLength[ap]) & diffuserMask];
                        const float v = xs[ch][k] + diffusion * y;
                        buffer[write] = v;
                        xs[ch][k] = y - diffusion * v;
                    }
            }
        }
        diffuserWrite = (diffuserWrite + segment) & diffuserMask;

        if (gain + (1.0f - gain) * 0.002f == gain)
        {
            // The gain has settled (it starts there after a reset), and its glide would leave it as it is.
            const __m128 g = _mm_set1_ps (gain), scale = _mm_set1_ps (0.6f);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < segment; k += 4)
                    _mm_store_ps (xs[ch] + k, _mm_mul_ps (_mm_mul_ps (_mm_load_ps (xs[ch] + k), g), scale));
        }
        else
        {
            for (int k = 0; k < segment; ++k)
            {
                gain += (1.0f - gain) * 0.002f;
                xs[0][k] = (xs[0][k] * gain) * 0.6f;
                xs[1][k] = (xs[1][k] * gain) * 0.6f;
            }
        }

        // The eight modulated reads, four samples of one line per vector. The delay moves by far
        // less than a sample in a segment, and in one direction, so when its first and last reads
        // start the same distance back all sixteen start at consecutive indices and load straight
        // from the line.
        alignas (16) float y[numLines][segment];
        const __m128 one = _mm_set1_ps (1.0f);
        const __m128 depthV = _mm_set1_ps (depthF), maxDelayV = _mm_set1_ps (maxDelayF);
        const __m128i maskV = _mm_set1_epi32 (lineMask);
        for (int j = 0; j < numLines; ++j)
        {
            const float* l = line[j];
            const __m128 f = _mm_set1_ps (from[j]);
            const __m128 slope = _mm_sub_ps (_mm_set1_ps (to[j]), f);
            const __m128 length = _mm_set1_ps (lengthsPlus[j]);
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
                offset[g] = _mm_sub_epi32 (_mm_castps_si128 (hasPart), whole);
            }
            const int firstOffset = _mm_cvtsi128_si32 (offset[0]);
            const int start = (lineWrite + firstOffset - 1) & lineMask;
            const bool straight = firstOffset == _mm_cvtsi128_si32 (_mm_shuffle_epi32 (offset[segment / 4 - 1], 3))
                                  && start + segment + 2 <= lineMask + lineGuard;
            for (int g = 0; g < segment / 4; ++g)
            {
                __m128 a, b, c, e;
                if (straight)
                {
                    const float* p = l + start + 4 * g;
                    a = _mm_loadu_ps (p);
                    b = _mm_loadu_ps (p + 1);
                    c = _mm_loadu_ps (p + 2);
                    e = _mm_loadu_ps (p + 3);
                }
                else
                {
                    alignas (16) int base[4];
                    const __m128i index = _mm_add_epi32 (_mm_set1_epi32 (lineWrite + 4 * g - 1), _mm_add_epi32 (offset[g], _mm_setr_epi32 (0, 1, 2, 3)));
                    _mm_store_si128 (reinterpret_cast<__m128i*> (base), _mm_and_si128 (index, maskV));
                    a = _mm_loadu_ps (l + base[0]);
                    b = _mm_loadu_ps (l + base[1]);
                    c = _mm_loadu_ps (l + base[2]);
                    e = _mm_loadu_ps (l + base[3]);
                    _MM_TRANSPOSE4_PS (a, b, c, e);
                }
                const __m128 k3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, c), _mm_set1_ps (1.5f)), _mm_mul_ps (_mm_sub_ps (e, a), _mm_set1_ps (0.5f)));
                const __m128 k2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.5f), b)), _mm_mul_ps (_mm_set1_ps (2.0f), c)), _mm_mul_ps (_mm_set1_ps (0.5f), e));
                const __m128 k1 = _mm_mul_ps (_mm_sub_ps (c, a), _mm_set1_ps (0.5f));
                _mm_store_ps (y[j] + 4 * g, _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, t[g]), k2), t[g]), k1), t[g]), b));
            }
        }

        // Output high-pass, left and right in two lanes: the steps of StateVariableFilter.
        const __m128 a1 = _mm_set1_ps (highPassL.a1), a2 = _mm_set1_ps (highPassL.a2), a3 = _mm_set1_ps (highPassL.a3);
        const __m128 kV = _mm_set1_ps (highPassL.k), two = _mm_set1_ps (2.0f);
        __m128 hpS1 = _mm_setr_ps (highPassL.s1, highPassR.s1, 0.0f, 0.0f);
        __m128 hpS2 = _mm_setr_ps (highPassL.s2, highPassR.s2, 0.0f, 0.0f);
        const auto tick = [&] (__m128 x) {
            const __m128 v3 = _mm_sub_ps (x, hpS2);
            const __m128 v1 = _mm_add_ps (_mm_mul_ps (a1, hpS1), _mm_mul_ps (a2, v3));
            const __m128 v2 = _mm_add_ps (_mm_add_ps (hpS2, _mm_mul_ps (a2, hpS1)), _mm_mul_ps (a3, v3));
            hpS1 = _mm_sub_ps (_mm_mul_ps (two, v1), hpS1);
            hpS2 = _mm_sub_ps (_mm_mul_ps (two, v2), hpS2);
            return _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (kV, v1)), v2);
        };

        // Damping filters sample by sample (four lines per vector), then the mix, the writes and
        // the two output sums four samples per vector again, and the output high-pass on those
        // four samples in the same pass, so that its chain overlaps the next four's damping.
        __m128 st[2] = { _mm_load_ps (state), _mm_load_ps (state + 4) };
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
            // The same order of additions as the horizontal sums of the line vectors; a product
            // with a sign of -1 is a negation, and adding a negation is subtracting, exactly.
            const __m128 o04 = _mm_add_ps (o[0], o[4]), o26 = _mm_add_ps (o[2], o[6]), o37 = _mm_add_ps (o[3], o[7]);
            const __m128 sum = _mm_add_ps (_mm_add_ps (o04, o26), _mm_add_ps (_mm_add_ps (o[1], o[5]), o37));
            const __m128 m = _mm_mul_ps (_mm_set1_ps (0.25f), sum);
            const __m128 xL = _mm_load_ps (xs[0] + k), xR = _mm_load_ps (xs[1] + k);
            __m128 w[numLines];
            __m128 loudest = _mm_setzero_ps();
            const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            for (int j = 0; j < numLines; ++j)
            {
                w[j] = _mm_add_ps ((j & 1) == 0 ? xL : xR, _mm_mul_ps (_mm_sub_ps (o[j], m), _mm_set1_ps (gains[j])));
                loudest = _mm_max_ps (loudest, _mm_and_ps (w[j], absMask));
            }
            const int write = (lineWrite + k) & lineMask;
            const bool hot = _mm_movemask_ps (_mm_cmpgt_ps (loudest, _mm_set1_ps (4.0f))) != 0;
            for (int j = 0; j < numLines; ++j)
            {
                float* l = line[j];
                if (! hot && write + 3 <= lineMask)
                {
                    _mm_storeu_ps (l + write, w[j]);
                    if (write < lineGuard)
                        _mm_storeu_ps (l + write + lineMask + 1, w[j]);
                    continue;
                }
                alignas (16) float v[4];
                _mm_store_ps (v, w[j]);
                for (int q = 0; q < 4; ++q)
                {
                    if (std::abs (v[q]) > 4.0f)
                        v[q] = 4.0f * std::tanh (v[q] * 0.25f);
                    const int at = (write + q) & lineMask;
                    l[at] = v[q];
                    if (at < lineGuard)
                        l[at + lineMask + 1] = v[q];
                }
            }
            // signA = + + - +  + - - +, signB = + - + +  - + - -
            const __m128 A = _mm_add_ps (_mm_sub_ps (o04, o26), _mm_add_ps (_mm_sub_ps (o[1], o[5]), o37));
            const __m128 B = _mm_add_ps (_mm_add_ps (_mm_sub_ps (o[0], o[4]), _mm_sub_ps (o[2], o[6])),
                                         _mm_add_ps (_mm_sub_ps (o[5], o[1]), _mm_sub_ps (o[3], o[7])));
            const __m128 scale = _mm_set1_ps (0.42f), half = _mm_set1_ps (0.5f);
            const __m128 mid = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (A, B), scale), half);
            const __m128 side = _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (B, A), scale), half), _mm_set1_ps (width));
            const __m128 l = _mm_add_ps (mid, side), r = _mm_sub_ps (mid, side);
            const __m128 lo = _mm_unpacklo_ps (l, r), hi = _mm_unpackhi_ps (l, r);
            const __m128 y0 = tick (lo), y1 = tick (_mm_movehl_ps (lo, lo));
            const __m128 y2 = tick (hi), y3 = tick (_mm_movehl_ps (hi, hi));
            const __m128 p01 = _mm_movelh_ps (y0, y1), p23 = _mm_movelh_ps (y2, y3);
            _mm_storeu_ps (outL + i0 + k, _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (outR + i0 + k, _mm_shuffle_ps (p01, p23, _MM_SHUFFLE (3, 1, 3, 1)));
        }
        _mm_store_ps (state, st[0]);
        _mm_store_ps (state + 4, st[1]);
        lineWrite = (lineWrite + segment) & lineMask;

        alignas (16) float lanes[4];
        _mm_store_ps (lanes, hpS1);
        highPassL.s1 = lanes[0];
        highPassR.s1 = lanes[1];
        _mm_store_ps (lanes, hpS2);
        highPassL.s2 = lanes[0];
        highPassR.s2 = lanes[1];
    };
#endif

    for (int i = 0; i < n; ++i)
    {
#if defined(__SSE2__)
        if (segmentsAllowed && segmentPosition == 0 && n - i >= segment)
        {
            processSegment (i);
            i += segment - 1;
            continue;
        }
#endif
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

        gain += (1.0f - gain) * 0.002f;

        const float pl = preL[(preWrite - preDelaySamples) & preMask];
        const float pr = preR[(preWrite - preDelaySamples) & preMask];
        preL[preWrite] = inL[i];
        preR[preWrite] = inR[i];
        preWrite = (preWrite + 1) & preMask;

        float xL = pl, xR = pr;
        for (int d = 0; d < diffusersPerChannel; ++d)
        {
            float* bl = diffuserBuffer[d];
            float* br = diffuserBuffer[diffusersPerChannel + d];
            const float yl = bl[(diffuserWrite - diffuserLength[d]) & diffuserMask];
            const float yr = br[(diffuserWrite - diffuserLength[diffusersPerChannel + d]) & diffuserMask];
            const float vl = xL + diffusion * yl;
            const float vr = xR + diffusion * yr;
            bl[diffuserWrite] = vl;
            br[diffuserWrite] = vr;
            xL = yl - diffusion * vl;
            xR = yr - diffusion * vr;
        }
        diffuserWrite = (diffuserWrite + 1) & diffuserMask;
        xL *= gain;
        xR *= gain;

#if defined(__SSE2__)
        // Read position write - delay, split into a whole index and the cubic's fraction; four
        // lines per vector.
        float w[numLines];
        float A, B;
        {
            const __m128 alongV = _mm_set1_ps (along);
            const __m128 one = _mm_set1_ps (1.0f);
            const __m128i lineWriteV = _mm_set1_epi32 (lineWrite);
            const __m128i maskV = _mm_set1_epi32 (lineMask);
            __m128 oV[2];
            for (int h = 0; h < 2; ++h)
            {
                const int j0 = 4 * h;
                const __m128 f = _mm_load_ps (from + j0);
                const __m128 sine = _mm_add_ps (f, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (to + j0), f), alongV));
                __m128 delay = _mm_add_ps (_mm_load_ps (lengthsPlus + j0), _mm_mul_ps (_mm_set1_ps (depthF), sine));
                delay = _mm_min_ps (_mm_max_ps (delay, one), _mm_set1_ps (maxDelayF));
                const __m128i whole = _mm_cvttps_epi32 (delay);
                const __m128 part = _mm_sub_ps (delay, _mm_cvtepi32_ps (whole));
                const __m128 hasPart = _mm_cmpgt_ps (part, _mm_setzero_ps());
                // hasPart is all ones (-1) where the delay has a fraction: one sample further back.
                const __m128i index = _mm_add_epi32 (_mm_sub_epi32 (lineWriteV, whole), _mm_castps_si128 (hasPart));
                const __m128 t = _mm_and_ps (hasPart, _mm_sub_ps (one, part));
                alignas (16) int base[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (base), _mm_and_si128 (_mm_sub_epi32 (index, _mm_set1_epi32 (1)), maskV));
                __m128 a = _mm_loadu_ps (line[j0] + base[0]);
                __m128 b = _mm_loadu_ps (line[j0 + 1] + base[1]);
                __m128 c = _mm_loadu_ps (line[j0 + 2] + base[2]);
                __m128 e = _mm_loadu_ps (line[j0 + 3] + base[3]);
                _MM_TRANSPOSE4_PS (a, b, c, e);
                // catmullRom (a, b, c, e, t), lane by lane.
                const __m128 k3 = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, c), _mm_set1_ps (1.5f)), _mm_mul_ps (_mm_sub_ps (e, a), _mm_set1_ps (0.5f)));
                const __m128 k2 = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.5f), b)), _mm_mul_ps (_mm_set1_ps (2.0f), c)), _mm_mul_ps (_mm_set1_ps (0.5f), e));
                const __m128 k1 = _mm_mul_ps (_mm_sub_ps (c, a), _mm_set1_ps (0.5f));
                const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (k3, t), k2), t), k1), t), b);
                __m128 st = _mm_load_ps (state + j0);
                st = _mm_add_ps (st, _mm_mul_ps (_mm_sub_ps (y, st), _mm_set1_ps (alpha)));
                _mm_store_ps (state + j0, st);
                oV[h] = st;
            }
            const auto horizontalSum = [] (__m128 v) {
                const __m128 s1 = _mm_add_ps (v, _mm_movehl_ps (v, v));
                return _mm_cvtss_f32 (_mm_add_ss (s1, _mm_shuffle_ps (s1, s1, 1)));
            };
            const float m = 0.25f * horizontalSum (_mm_add_ps (oV[0], oV[1]));
            const __m128 x = _mm_setr_ps (xL * 0.6f, xR * 0.6f, xL * 0.6f, xR * 0.6f);
            const __m128 mV = _mm_set1_ps (m);
            const __m128 w0 = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (oV[0], mV), _mm_loadu_ps (gains)));
            const __m128 w1 = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (oV[1], mV), _mm_loadu_ps (gains + 4)));
            _mm_storeu_ps (w, w0);
            _mm_storeu_ps (w + 4, w1);
            const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
            const __m128 limit = _mm_set1_ps (4.0f);
            if (_mm_movemask_ps (_mm_or_ps (_mm_cmpgt_ps (_mm_and_ps (w0, absMask), limit), _mm_cmpgt_ps (_mm_and_ps (w1, absMask), limit))) != 0)
                for (auto& v : w)
                    if (std::abs (v) > 4.0f)
                        v = 4.0f * std::tanh (v * 0.25f);
            A = horizontalSum (_mm_add_ps (_mm_mul_ps (oV[0], _mm_loadu_ps (signA)), _mm_mul_ps (oV[1], _mm_loadu_ps (signA + 4))));
            B = horizontalSum (_mm_add_ps (_mm_mul_ps (oV[0], _mm_loadu_ps (signB)), _mm_mul_ps (oV[1], _mm_loadu_ps (signB + 4))));
        }
        for (int j = 0; j < numLines; ++j)
            line[j][lineWrite] = w[j];
#else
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
        alignas (16) float a[numLines], b[numLines], c[numLines], e[numLines];
        for (int j = 0; j < numLines; ++j)
        {
            const float* l = line[j] + ((index[j] - 1) & lineMask);
            a[j] = l[0];
            b[j] = l[1];
            c[j] = l[2];
            e[j] = l[3];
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
#endif
        if (lineWrite < lineGuard)
            for (int j = 0; j < numLines; ++j)
                line[j][lineWrite + lineMask + 1] = w[j];
        lineWrite = (lineWrite + 1) & lineMask;

        const float mid = (A + B) * 0.42f * 0.5f;
        const float side = (B - A) * 0.42f * 0.5f * width;
        outL[i] = highPassL.highPass (mid + side);
        outR[i] = highPassR.highPass (mid - side);
    }

    outputHighPass[0] = highPassL;
    outputHighPass[1] = highPassR;
    inputGain = gain;
    for (auto& ap : diffusers)
        ap.writeIndex = diffuserWrite;
    for (int j = 0; j < numLines; ++j)
    {
        damping[(size_t) j] = state[j];
        modulationFrom[(size_t) j] = from[j];
        modulationTo[(size_t) j] = to[j];
    }
}
} // namespace cwl
