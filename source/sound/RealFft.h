// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <vector>

namespace cwl
{
// Forward transform of a real frame of 2^order samples, for analysis at many frames a second:
// a complex radix-2 transform of half the size over the even/odd sample pairs, untangled into
// the spectrum of the real input. Tables and work buffers are made once in the constructor.
class RealFft
{
public:
    explicit RealFft (int order);

    int size() const { return fftSize; }

    // Bins 0 .. size / 2 of the unscaled forward DFT of input (size() samples) go to spectrum
    // (size() / 2 + 1 values). Allocates nothing.
    void forward (const float* input, std::complex<float>* spectrum);

private:
    int fftSize;
    int half;
    std::vector<int> bitReversed;
    std::vector<float> twiddleRe, twiddleIm; // per stage: entries [h, 2h) for a half length of h
    std::vector<float> splitRe, splitIm;     // the untangling factors e^(-2 pi i k / size)
    std::vector<float> re, im;
};
} // namespace cwl
