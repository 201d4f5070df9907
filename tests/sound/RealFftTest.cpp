// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RealFft.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

namespace cwl
{
TEST (RealFft, MatchesTheFrameworkTransform)
{
    // Order 4 is 16 points and order 10 is 1024, so a small size and a larger one are both
    // checked.
    for (const int order : { 4, 10 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        // Seeding with the order keeps the input the same on every run.
        juce::Random random (order);
        std::vector<float> input ((size_t) n);
        for (auto& x : input)
            x = random.nextFloat() * 2.0f - 1.0f;
        input[3] += 4.0f; // an impulse keeps a strong component in every bin

        // The framework transforms in place into a buffer twice the transform size, so the input
        // is copied into the first n floats of a zeroed buffer.
        std::vector<float> reference ((size_t) n * 2, 0.0f);
        std::copy (input.begin(), input.end(), reference.begin());
        // Because only non-negative frequencies are requested, bin k is laid out as real then
        // imaginary at floats 2k and 2k + 1, and is read back that way below.
        juce::dsp::FFT (order).performRealOnlyForwardTransform (reference.data(), true);

        RealFft fft (order);
        // A real transform of n points has n / 2 + 1 distinct bins, from 0 up to n / 2.
        std::vector<std::complex<float>> spectrum ((size_t) n / 2 + 1);
        fft.forward (input.data(), spectrum.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            // Rounding error grows with size, so the tolerance scales with n: 0.0032 at 16 points
            // and about 0.2 at 1024.
            EXPECT_NEAR (spectrum[(size_t) k].real(), reference[(size_t) k * 2], 2.0e-4f * n) << k;
            EXPECT_NEAR (spectrum[(size_t) k].imag(), reference[(size_t) k * 2 + 1], 2.0e-4f * n) << k;
        }
    }
}

// The inverse undoes the forward transform, and agrees with the framework's inverse on a spectrum
// that no real frame of ours produced (bins 0 and size / 2 given imaginary parts it must ignore).
TEST (RealFft, InverseUndoesTheForwardTransformAndMatchesTheFramework)
{
    // Orders 2, 3, 5 and 11 give 4, 8, 32 and 2048 points, which includes the smallest sizes.
    for (const int order : { 2, 3, 5, 11 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        juce::Random random (order + 100);
        RealFft fft (order);

        std::vector<float> input ((size_t) n), output ((size_t) n);
        for (auto& x : input)
            x = random.nextFloat() * 2.0f - 1.0f;
        std::vector<std::complex<float>> spectrum ((size_t) n / 2 + 1);
        fft.forward (input.data(), spectrum.data());
        // Getting the input back from the round trip shows that forward and inverse together have
        // unit scaling.
        fft.inverse (spectrum.data(), output.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (output[(size_t) i], input[(size_t) i], 1.0e-5f * (float) order) << i;

        for (auto& bin : spectrum)
            bin = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
        std::vector<float> reference ((size_t) n * 2, 0.0f);
        for (int k = 0; k <= n / 2; ++k)
        {
            // The framework's copy has zero imaginary parts at bins 0 and n / 2, while RealFft is
            // given random ones there. Equal outputs show that RealFft disregards them.
            const bool real = k == 0 || k == n / 2;
            reference[(size_t) k * 2] = spectrum[(size_t) k].real();
            reference[(size_t) k * 2 + 1] = real ? 0.0f : spectrum[(size_t) k].imag();
        }
        juce::dsp::FFT (order).performRealOnlyInverseTransform (reference.data());
        fft.inverse (spectrum.data(), output.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (output[(size_t) i], reference[(size_t) i], 1.0e-5f * (float) order) << i;
    }
}
} // namespace cwl
