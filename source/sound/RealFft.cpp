// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RealFft.h"

#include <cmath>

namespace cwl
{
RealFft::RealFft (int order)
    : fftSize (1 << order), half (fftSize / 2),
      bitReversed ((size_t) half), twiddleRe ((size_t) half), twiddleIm ((size_t) half),
      splitRe ((size_t) half), splitIm ((size_t) half), re ((size_t) half), im ((size_t) half)
{
    const int bits = order - 1;
    for (int i = 0; i < half; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1)
                r |= 1 << (bits - 1 - b);
        bitReversed[(size_t) i] = r;
    }

    const double pi = 3.14159265358979323846;
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const double angle = -pi * j / h;
            twiddleRe[(size_t) (h + j)] = (float) std::cos (angle);
            twiddleIm[(size_t) (h + j)] = (float) std::sin (angle);
        }

    for (int k = 0; k < half; ++k)
    {
        const double angle = -2.0 * pi * k / fftSize;
        splitRe[(size_t) k] = (float) std::cos (angle);
        splitIm[(size_t) k] = (float) std::sin (angle);
    }
}

namespace
{
void butterflies (float* __restrict ar, float* __restrict ai, float* __restrict br, float* __restrict bi,
                  const float* __restrict wr, const float* __restrict wi, int h)
{
    for (int j = 0; j < h; ++j)
    {
        const float dr = ar[j] - br[j];
        const float di = ai[j] - bi[j];
        ar[j] += br[j];
        ai[j] += bi[j];
        br[j] = dr * wr[j] - di * wi[j];
        bi[j] = dr * wi[j] + di * wr[j];
    }
}
} // namespace

void RealFft::transformHalf()
{
    // Decimation in frequency. The last two stages need no twiddle multiplications and run together.
    float* const r = re.data();
    float* const i = im.data();
    for (int h = half / 2; h >= 4; h /= 2)
    {
        const float* const wr = twiddleRe.data() + h;
        const float* const wi = twiddleIm.data() + h;
        for (int start = 0; start < half; start += 2 * h)
            butterflies (r + start, i + start, r + start + h, i + start + h, wr, wi, h);
    }
    if (half == 2)
    {
        const float sr = r[0] + r[1], si = i[0] + i[1];
        r[1] = r[0] - r[1];
        i[1] = i[0] - i[1];
        r[0] = sr;
        i[0] = si;
        return;
    }
    for (int start = 0; start < half; start += 4)
    {
        float* const xr = r + start;
        float* const xi = i + start;
        // Stage of half length 2: twiddles 1 and -i.
        const float d0r = xr[0] - xr[2], d0i = xi[0] - xi[2];
        const float d1r = xr[1] - xr[3], d1i = xi[1] - xi[3];
        const float s0r = xr[0] + xr[2], s0i = xi[0] + xi[2];
        const float s1r = xr[1] + xr[3], s1i = xi[1] + xi[3];
        // (d1r + i d1i) * -i = d1i - i d1r
        xr[0] = s0r + s1r;
        xi[0] = s0i + s1i;
        xr[1] = s0r - s1r;
        xi[1] = s0i - s1i;
        xr[2] = d0r + d1i;
        xi[2] = d0i - d1r;
        xr[3] = d0r - d1i;
        xi[3] = d0i + d1r;
    }
}

void RealFft::forward (const float* input, std::complex<float>* spectrum)
{
    // Even samples as real parts, odd ones as imaginary parts.
    for (int n = 0; n < half; ++n)
    {
        re[(size_t) n] = input[2 * n];
        im[(size_t) n] = input[2 * n + 1];
    }
    transformHalf();

    // Untangle: with Z the half-size spectrum, X[k] = E[k] + w^k O[k], where
    // E[k] = (Z[k] + conj Z[-k]) / 2 and O[k] = (Z[k] - conj Z[-k]) / 2i.
    for (int k = 0; k < half; ++k)
    {
        const auto p = (size_t) bitReversed[(size_t) k];
        const auto q = (size_t) bitReversed[(size_t) ((half - k) & (half - 1))];
        const float evenRe = 0.5f * (re[p] + re[q]);
        const float evenIm = 0.5f * (im[p] - im[q]);
        const float oddRe = 0.5f * (im[p] + im[q]);
        const float oddIm = -0.5f * (re[p] - re[q]);
        const float cr = splitRe[(size_t) k];
        const float ci = splitIm[(size_t) k];
        spectrum[k] = { evenRe + cr * oddRe - ci * oddIm, evenIm + cr * oddIm + ci * oddRe };
    }
    spectrum[half] = { re[0] - im[0], 0.0f };
}

void RealFft::inverse (const std::complex<float>* spectrum, float* output)
{
    // Tangle: Z[k] = E[k] + i O[k], with E[k] = (X[k] + conj X[half - k]) / 2 and
    // O[k] = (X[k] - conj X[half - k]) / 2 w^-k, is the half-size spectrum of the even samples
    // plus i times the odd ones. Its inverse is conj (forward (conj Z)) / half.
    for (int k = 0; k < half; ++k)
    {
        auto a = spectrum[k];
        auto b = std::conj (spectrum[half - k]);
        if (k == 0)
        {
            a = a.real();
            b = b.real();
        }
        const float evenRe = 0.5f * (a.real() + b.real());
        const float evenIm = 0.5f * (a.imag() + b.imag());
        const float dr = 0.5f * (a.real() - b.real());
        const float di = 0.5f * (a.imag() - b.imag());
        const float cr = splitRe[(size_t) k];
        const float ci = splitIm[(size_t) k];
        const float oddRe = dr * cr + di * ci;
        const float oddIm = di * cr - dr * ci;
        re[(size_t) k] = evenRe - oddIm;
        im[(size_t) k] = -(evenIm + oddRe);
    }
    transformHalf();
    const float scale = 1.0f / (float) half;
    for (int n = 0; n < half; ++n)
    {
        const auto p = (size_t) bitReversed[(size_t) n];
        output[2 * n] = re[p] * scale;
        output[2 * n + 1] = -im[p] * scale;
    }
}
} // namespace cwl
