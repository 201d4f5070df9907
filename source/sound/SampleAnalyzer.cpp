// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SampleAnalyzer.h"

#include "sound/RealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <future>

namespace cwl
{
namespace
{
// A 1024-point transform: 512 complex bins plus the bin at half the rate.
constexpr int fftOrder = 10;
constexpr int fftSize = 1 << fftOrder;
constexpr int halfFft = fftSize / 2;

// std::round takes halves away from zero, so 352.5 becomes 353.
int roundHalfAway (double x) { return (int) std::round (x); }

// The value at index floor(0.95 * n) of the sorted values, never below 1e-6 so it can divide.
float percentile95 (std::vector<float>& values)
{
    // Of 20 values this picks index 19, the largest; of 1 value, index 0. nth_element reorders the
    // vector, which is why the caller passes copies.
    const auto index = (size_t) std::floor (0.95 * (double) values.size());
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return std::max (values[index], 0.000001f);
}
} // namespace

// 8 ms, at least 64 samples: 384 at 48000 Hz, 353 at 44100 Hz (352.8 rounded), 64 at 8000 Hz.
int analysisHopSize (double sampleRate)
{
    return std::max (64, roundHalfAway (sampleRate * 0.008));
}

FluxBand fluxBandFor (double sampleRate)
{
    FluxBand band;
    // Bin width is the rate divided by 1024, so the bins shrink as the rate grows: at 48000 Hz,
    // 81920 / 48000 = 1.7 gives 2 and 8192000 / 48000 = 170.7 gives 171.
    band.lowBin = std::max (2, roundHalfAway (81920.0 / sampleRate));
    band.highBin = std::min (roundHalfAway (8192000.0 / sampleRate), halfFft - 1);
    return band;
}

SampleAnalysis analyzeSample (const std::vector<float>& mono, double sampleRate, bool inOnePass)
{
    SampleAnalysis result;
    // The negated comparison also catches NaN; zero, negative and infinite rates fall back to
    // 48000.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        sampleRate = 48000.0;

    result.sampleRate = sampleRate;
    result.hopSize = analysisHopSize (sampleRate);
    const auto numSamples = (int64_t) mono.size();
    const auto hop = (int64_t) result.hopSize;
    // Whole hops only, so a trailing part hop is no frame of its own; an empty or short sound
    // still gets one frame.
    const int numFrames = (int) std::max<int64_t> (1, numSamples / hop);
    result.numFrames = numFrames;
    result.levelDb.assign ((size_t) numFrames, -100.0f);
    result.onset.assign ((size_t) numFrames, 0.0f);
    result.peakDb = -100.0f;

    const auto band = fluxBandFor (sampleRate);
    const int numBandBins = std::max (0, band.highBin - band.lowBin + 1);

    std::vector<float> window ((size_t) fftSize);
    // Hann window over the full 1024 points, symmetric because it divides by fftSize - 1.
    for (int k = 0; k < fftSize; ++k)
        window[(size_t) k] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * k / (fftSize - 1)));

    std::vector<float> flux ((size_t) numFrames, 0.0f);
    std::vector<float> rise ((size_t) numFrames, 0.0f);

    // Level and flux of the frames [begin, end). Each frame depends only on the samples, and the
    // flux of the first one on the spectrum of the frame before it, which is measured again here:
    // two ranges give exactly the values one range gives.
    auto measureFrames = [&] (int begin, int end)
    {
        // 100 / 1024 * 8 = 0.78125.
        constexpr float magScale = 100.0f / (float) fftSize * 8.0f;
        RealFft fft (fftOrder);
        std::vector<float> frame ((size_t) fftSize);
        std::vector<float> windowed ((size_t) fftSize);
        std::vector<std::complex<float>> spectrum ((size_t) halfFft + 1);
        std::vector<float> logMag ((size_t) numBandBins, 0.0f);
        std::vector<float> prevLogMag ((size_t) numBandBins, 0.0f);

        // Starting one frame early only refills prevLogMag; the check below keeps that frame's
        // level and flux from being written.
        for (int f = juce::jmax (0, begin - 1); f < end; ++f)
        {
            // Frame f is centred at hop / 2 + f * hop, and samples outside the sound count as
            // zero: with a hop of 384, frame 0 reads samples -320 to 703.
            const int64_t first = hop / 2 + (int64_t) f * hop - halfFft;
            double energy = 0.0;
            for (int k = 0; k < fftSize; ++k)
            {
                const auto index = first + k;
                float x = 0.0f;
                if (index >= 0 && index < numSamples)
                {
                    x = mono[(size_t) index];
                    if (! std::isfinite (x))
                        x = 0.0f;
                }
                frame[(size_t) k] = x;
                energy += (double) x * (double) x;
            }

            if (f >= begin)
                result.levelDb[(size_t) f] = (float) std::max (10.0 * std::log10 (energy / fftSize + 1.0e-12), -100.0);

            for (int k = 0; k < fftSize; ++k)
                windowed[(size_t) k] = frame[(size_t) k] * window[(size_t) k];

            fft.forward (windowed.data(), spectrum.data());

            for (int b = 0; b < numBandBins; ++b)
            {
                const auto& x = spectrum[(size_t) (band.lowBin + b)];
                logMag[(size_t) b] = std::log (1.0f + std::sqrt (x.real() * x.real() + x.imag() * x.imag()) * magScale);
            }

            // Frame 0 has no predecessor, so its flux stays 0. Only the bins whose log magnitude
            // rose add to the sum.
            if (f > 0 && f >= begin)
            {
                float sum = 0.0f;
                for (int b = 0; b < numBandBins; ++b)
                    sum += std::max (logMag[(size_t) b] - prevLogMag[(size_t) b], 0.0f);
                flux[(size_t) f] = sum;
            }
            // After the swap, prevLogMag holds this frame's values for the next one.
            std::swap (logMag, prevLogMag);
        }
    };

    // A long sound (a user's file, up to 30 s) is measured in two halves at once: the analysis is
    // most of the time a load or a restore keeps the message thread.
    constexpr int framesWorthAThread = 1000;
    // Each call builds its own transform and buffers, and the two calls write disjoint frame
    // ranges of levelDb and flux.
    if (! inOnePass && numFrames >= 2 * framesWorthAThread)
    {
        const int middle = numFrames / 2;
        auto secondHalf = std::async (std::launch::async, measureFrames, middle, numFrames);
        measureFrames (0, middle);
        // Waits for the second half, and rethrows anything it threw, before the rises read the
        // levels.
        secondHalf.get();
    }
    else
    {
        measureFrames (0, numFrames);
    }

    // The rise is a frame's level gain over the frame before, in dB; falls count as 0.
    for (int f = 1; f < numFrames; ++f)
        rise[(size_t) f] = std::max (result.levelDb[(size_t) f] - result.levelDb[(size_t) f - 1], 0.0f);

    std::vector<float> sorted (flux);
    const auto fluxNorm = percentile95 (sorted);
    sorted = rise;
    const auto riseNorm = percentile95 (sorted);

    std::vector<float> raw ((size_t) numFrames);
    for (size_t f = 0; f < (size_t) numFrames; ++f)
        raw[f] = rise[f] * 0.5f / riseNorm + flux[f] * 0.5f / fluxNorm;

    for (int f = 0; f < numFrames; ++f)
    {
        const auto i = (size_t) f;
        // A 1-2-1 smoothing, with the end frames kept raw: raw values 0, 4, 0, 0 give 0, 2, 1, 0.
        result.onset[i] = (f == 0 || f == numFrames - 1) ? raw[i]
                                                         : 0.25f * raw[i - 1] + 0.5f * raw[i] + 0.25f * raw[i + 1];
    }

    // The loudest frame's level, never below -100 dB.
    for (auto level : result.levelDb)
        result.peakDb = std::max (result.peakDb, level);

    return result;
}
} // namespace cwl
