// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <complex>
#include <vector>

namespace cwl
{
// Transforms of a real frame of 2^order samples, for analysis and resynthesis at many frames a
// second: a complex radix-2 transform of half the size over the even/odd sample pairs, untangled
// into the spectrum of the real input (and tangled back for the inverse). Tables and work
// buffers are made once in the constructor. Order at least 2.
class RealFft
{
public:
    explicit RealFft (int order);

    int size() const { return fftSize; }

    // Bins 0 .. size / 2 of the unscaled forward DFT of input (size() samples) go to spectrum
    // (size() / 2 + 1 values). Allocates nothing.
    void forward (const float* input, std::complex<float>* spectrum);

    // The real frame (size() samples) whose forward transform is spectrum (bins 0 .. size / 2,
    // the rest taken as their mirror images; bins 0 and size / 2 count as real): the inverse DFT,
    // scaled by 1 / size so that inverse (forward (x)) is x. Allocates nothing.
    void inverse (const std::complex<float>* spectrum, float* output);

private:
    // The half-size complex transform of re + i im, in place: natural order in, bit-reversed out.
    void transformHalf();

    int fftSize;
    int half;
    std::vector<int> bitReversed;
    std::vector<float> twiddleRe, twiddleIm; // per stage: entries [h, 2h) for a half length of h
    std::vector<float> splitRe, splitIm;     // the untangling factors e^(-2 pi i k / size)
    std::vector<float> re, im;
};
} // namespace cwl
