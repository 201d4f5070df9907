// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cwl::test
{
// The Blackman-windowed magnitude spectrum of a stretch of signal holding one tone, and what a
// listener would hear of it: the tone's frequency and how far below it anything else lies.
struct Spectrum
{
    static constexpr int order = 15;
    static constexpr int size = 1 << order;

    std::vector<double> magnitude; // bins 0 .. size / 2
    double binHz = 0.0;

    // size samples of signal from `from` on.
    Spectrum (const std::vector<float>& signal, size_t from, double rate) : binHz (rate / size)
    {
        std::vector<float> frame ((size_t) size * 2, 0.0f);
        for (int i = 0; i < size; ++i)
        {
            const double x = 2.0 * M_PI * i / (size - 1);
            const double w = 0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2.0 * x);
            frame[(size_t) i] = (float) (signal.at (from + (size_t) i) * w);
        }
        juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (frame.data(), true);
        magnitude.assign (frame.begin(), frame.begin() + size / 2 + 1);
    }

    int peakBin() const { return (int) (std::max_element (magnitude.begin() + 1, magnitude.end() - 1) - magnitude.begin()); }

    // The tone's frequency from the peak and its neighbours (a parabola through the log magnitudes).
    double peakHz() const
    {
        const auto k = (size_t) peakBin();
        const double a = std::log (magnitude[k - 1]), b = std::log (magnitude[k]), c = std::log (magnitude[k + 1]);
        return ((double) k + 0.5 * (a - c) / (a - 2.0 * b + c)) * binHz;
    }

    // How far below the tone the strongest other component lies, in dB. The window's main lobe and
    // near skirts (40 bins, where the window's own leakage is still above -120 dB) count as the tone.
    double cleanlinessDb (double* worstHz = nullptr) const
    {
        constexpr int skirt = 40;
        const int k = peakBin();
        double worst = 0.0;
        int worstBin = 0;
        for (int i = 1; i < (int) magnitude.size(); ++i)
            if (std::abs (i - k) > skirt && magnitude[(size_t) i] > worst)
            {
                worst = magnitude[(size_t) i];
                worstBin = i;
            }
        if (worstHz != nullptr)
            *worstHz = worstBin * binHz;
        return 20.0 * std::log10 (magnitude[(size_t) k] / std::max (worst, 1.0e-30));
    }
};
} // namespace cwl::test
