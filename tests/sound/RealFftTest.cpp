// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RealFft.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

namespace cwl
{
TEST (RealFft, MatchesTheFrameworkTransform)
{
    for (const int order : { 4, 10 })
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        juce::Random random (order);
        std::vector<float> input ((size_t) n);
        for (auto& x : input)
            x = random.nextFloat() * 2.0f - 1.0f;
        input[3] += 4.0f; // an impulse keeps a strong component in every bin

        std::vector<float> reference ((size_t) n * 2, 0.0f);
        std::copy (input.begin(), input.end(), reference.begin());
        juce::dsp::FFT (order).performRealOnlyForwardTransform (reference.data(), true);

        RealFft fft (order);
        std::vector<std::complex<float>> spectrum ((size_t) n / 2 + 1);
        fft.forward (input.data(), spectrum.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR (spectrum[(size_t) k].real(), reference[(size_t) k * 2], 2.0e-4f * n) << k;
            EXPECT_NEAR (spectrum[(size_t) k].imag(), reference[(size_t) k * 2 + 1], 2.0e-4f * n) << k;
        }
    }
}
} // namespace cwl
