// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PitchRender.h"

#include <juce_dsp/juce_dsp.h>
#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace cwl
{
namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    bool cancelled (const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load (std::memory_order_relaxed); }

    bool sameSamples (const float* a, const float* b, int n) { return a == b || std::memcmp (a, b, sizeof (float) * (size_t) n) == 0; }

    // Puts the singer's spectral envelope back under the shifted harmonics. Rubber Band's own
    // formant preservation smooths its envelope for any voice up to 650 Hz, which merges a low
    // voice's first two formants (an "ah" at about 650 and 1100 Hz) into one hump: they then move
    // with the pitch. Here the smoothing follows the voice's own fundamental instead, frame by
    // frame: the envelope is traced through the harmonic peaks (a running maximum over half a
    // harmonic spacing of the higher voice, then smoothed over one spacing), and each frame of
    // the render is filtered by the original's envelope over its own.
    class EnvelopeKeeper
    {
    public:
        EnvelopeKeeper (double sampleRate, double shiftRatio)
            : rate (sampleRate),
              ratio (shiftRatio),
              order (std::clamp ((int) std::ceil (std::log2 (sampleRate * 0.04)), 8, 15)),
              size (1 << order),
              fft (order),
              window ((size_t) size),
              windowCorrelation ((size_t) size / 2 + 1),
              frame ((size_t) size),
              spectrum ((size_t) size),
              shifted ((size_t) size / 2 + 1),
              logOriginal ((size_t) size / 2 + 1),
              logShifted ((size_t) size / 2 + 1)
        {
            // Square-root Hann on analysis and synthesis at half-frame hops adds up to exactly 1.
            for (int i = 0; i < size; ++i)
                window[(size_t) i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
            // The window's own autocorrelation (of its square, zero-padded to twice its length),
            // which the frames' autocorrelation is divided by.
            juce::dsp::FFT twice (order + 1);
            std::vector<std::complex<float>> padded ((size_t) size * 2), transformed ((size_t) size * 2);
            for (int i = 0; i < size; ++i)
                padded[(size_t) i] = window[(size_t) i] * window[(size_t) i];
            twice.perform (padded.data(), transformed.data(), false);
            for (auto& bin : transformed)
                bin = std::norm (bin);
            twice.perform (transformed.data(), padded.data(), true);
            for (int lag = 0; lag <= size / 2; ++lag)
                windowCorrelation[(size_t) lag] = std::max ((double) padded[(size_t) lag].real(), 1e-9);
        }

        // Returns false when cancelled on the way (render is then half done).
        bool apply (const float* original, float* render, int numSamples, const std::atomic<bool>* cancel)
        {
            const int hop = size / 2;
            std::vector<float> out ((size_t) numSamples, 0.0f);
            for (int start = -hop; start < numSamples; start += hop)
            {
                if (cancelled (cancel))
                    return false;
                // Both frames in one transform: the original as the real part, the render as the imaginary.
                for (int i = 0; i < size; ++i)
                {
                    const int t = start + i;
                    const bool inside = t >= 0 && t < numSamples;
                    frame[(size_t) i] = { inside ? original[t] * window[(size_t) i] : 0.0f,
                                          inside ? render[t] * window[(size_t) i] : 0.0f };
                }
                fft.perform (frame.data(), spectrum.data(), false);
                for (int k = 0; k <= size / 2; ++k)
                {
                    const auto a = spectrum[(size_t) k], b = std::conj (spectrum[(size_t) ((size - k) % size)]);
                    const auto x = 0.5f * (a + b);
                    shifted[(size_t) k] = std::complex<float> (0.0f, -0.5f) * (a - b);
                    const float power = std::norm (x);
                    logOriginal[(size_t) k] = 0.5f * std::log (std::max (power, quietest));
                    logShifted[(size_t) k] = 0.5f * std::log (std::max (std::norm (shifted[(size_t) k]), quietest));
                    frame[(size_t) k] = { power, 0.0f };
                }
                const double f0 = fundamental();

                // Both envelopes at the resolution of the sparser harmonics (the higher of the two
                // fundamentals): finer detail is not there to keep, and a lone partial keeps its level.
                const double spacing = f0 * std::max (1.0, ratio);
                const int hold = (int) std::ceil (0.5 * spacing * size / rate);
                for (auto* levels : { &logOriginal, &logShifted })
                {
                    peakHold (*levels, hold);
                    // Twice a running mean half a spacing wide: a triangle one spacing wide smooths
                    // the hold's steps (wider, and a low voice's first two formants run together).
                    runningMean (*levels, (hold + 1) / 2);
                    runningMean (*levels, (hold + 1) / 2);
                }
                constexpr float limit = 2.76f; // 24 dB either way
                double before = 0.0, after = 0.0;
                for (int k = 0; k <= size / 2; ++k)
                {
                    const float gain = std::exp (std::clamp (logOriginal[(size_t) k] - logShifted[(size_t) k], -limit, limit));
                    spectrum[(size_t) k] = shifted[(size_t) k] * gain;
                    before += std::norm (shifted[(size_t) k]);
                    after += std::norm (spectrum[(size_t) k]);
                }
                // The envelope moves the energy between frequencies but leaves the frame as loud
                // as Rubber Band made it: a chop does not get quieter for being shifted (a lone
                // partial, whose envelope is only itself, would otherwise lose several dB).
                const auto level = (float) std::clamp (std::sqrt (before / std::max (after, 1e-30)), 0.25, 4.0);
                for (int k = 0; k <= size / 2; ++k)
                    spectrum[(size_t) k] *= level;
                spectrum[0] = spectrum[0].real();
                spectrum[(size_t) size / 2] = spectrum[(size_t) size / 2].real();
                for (int k = 1; k < size / 2; ++k)
                    spectrum[(size_t) (size - k)] = std::conj (spectrum[(size_t) k]);
                fft.perform (spectrum.data(), frame.data(), true);
                for (int i = 0; i < size; ++i)
                {
                    const int t = start + i;
                    if (t >= 0 && t < numSamples)
                        out[(size_t) t] += frame[(size_t) i].real() * window[(size_t) i];
                }
            }
            std::copy (out.begin(), out.end(), render);
            return true;
        }

    private:
        // The original frame's fundamental from its autocorrelation (the power spectrum in frame,
        // bins 0 .. size / 2): the shortest period about as strong as the strongest. Frames without
        // a clear period (breath, consonants) count as a middle voice.
        double fundamental()
        {
            for (int k = 1; k < size / 2; ++k)
                frame[(size_t) (size - k)] = frame[(size_t) k];
            fft.perform (frame.data(), spectrum.data(), true);
            const double energy = spectrum[0].real();
            constexpr double unpitched = 200.0;
            if (! (energy > 1e-12))
                return unpitched;
            const int shortest = std::max (2, (int) (rate / 1000.0));
            const int longest = std::min ((int) (rate / 50.0), (int) (size * 0.4));
            const auto normalised = [&] (int lag) {
                return spectrum[(size_t) lag].real() / energy * windowCorrelation[0] / windowCorrelation[(size_t) lag];
            };
            double strongest = 0.0;
            for (int lag = shortest; lag <= longest; ++lag)
                strongest = std::max (strongest, normalised (lag));
            if (strongest < 0.4)
                return unpitched;
            for (int lag = shortest + 1; lag < longest; ++lag)
            {
                const double v = normalised (lag);
                if (v >= 0.85 * strongest && v >= normalised (lag - 1) && v >= normalised (lag + 1))
                    return rate / lag;
            }
            return unpitched;
        }

        // Each bin becomes the loudest within width bins of it: the envelope through the harmonic
        // peaks, without the dips between them.
        void peakHold (std::vector<float>& levels, int width)
        {
            if (width < 1)
                return;
            held.resize (levels.size());
            const int n = (int) levels.size();
            for (int k = 0; k < n; ++k)
            {
                float loudest = levels[(size_t) k];
                for (int j = std::max (0, k - width); j <= std::min (n - 1, k + width); ++j)
                    loudest = std::max (loudest, levels[(size_t) j]);
                held[(size_t) k] = loudest;
            }
            levels.swap (held);
        }

        // Each bin becomes the mean of the bins within width of it (fewer at the edges).
        void runningMean (std::vector<float>& levels, int width)
        {
            if (width < 1)
                return;
            held.resize (levels.size());
            const int n = (int) levels.size();
            double sum = 0.0;
            int lo = 0, hi = -1; // the bins summed: [lo, hi]
            for (int k = 0; k < n; ++k)
            {
                while (hi < std::min (n - 1, k + width))
                    sum += levels[(size_t) ++hi];
                while (lo < k - width)
                    sum -= levels[(size_t) lo++];
                held[(size_t) k] = (float) (sum / (hi - lo + 1));
            }
            levels.swap (held);
        }

        static constexpr float quietest = 1e-12f; // power
        const double rate, ratio;
        const int order, size;
        juce::dsp::FFT fft;
        std::vector<float> window;
        std::vector<double> windowCorrelation;
        std::vector<std::complex<float>> frame, spectrum, shifted;
        std::vector<float> logOriginal, logShifted, held;
    };
} // namespace

double pitchRatio (double semitones) noexcept { return std::pow (2.0, semitones / 12.0); }

namespace
{
    // The ratio as the nearest fraction whose terms are at most 2000 (a continued fraction's last
    // convergent that fits): at most 0.03 cents off for any shift up to four octaves. Rubber
    // Band's resampler builds a filter whose length grows with those terms; for 2^(7/12) itself it
    // picks terms near 192000 and spends several times the shift's own cost building it.
    double resamplerFriendlyRatio (double ratio)
    {
        constexpr long limit = 2000;
        long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
        double x = ratio;
        for (int i = 0; i < 64; ++i)
        {
            const auto a = (long) std::floor (x);
            const long p2 = a * p1 + p0, q2 = a * q1 + q0;
            if (p2 > limit || q2 > limit)
                break;
            p0 = p1;
            q0 = q1;
            p1 = p2;
            q1 = q2;
            const double rest = x - (double) a;
            if (rest < 1e-12)
                break;
            x = 1.0 / rest;
        }
        return q1 > 0 ? (double) p1 / (double) q1 : ratio;
    }
} // namespace

juce::AudioBuffer<float> renderKeepLength (const float* const* channels, int numChannels, int numSamples,
                                           double sampleRate, double semitones, PitchShiftEngine engine,
                                           const std::atomic<bool>* cancel)
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1 || ! (sampleRate >= 1000.0)
        || ! std::isfinite (sampleRate) || ! std::isfinite (semitones) || std::abs (semitones) > 48.0)
        return {};
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return {};

    // A mono sound played as stereo carries the same samples twice: shift them once.
    bool allSame = true;
    for (int c = 1; c < numChannels && allSame; ++c)
        allSame = sameSamples (channels[0], channels[c], numSamples);
    const int shifted = allSame ? 1 : numChannels;

    const Stretcher::Options options =
        Stretcher::OptionProcessOffline | Stretcher::OptionPitchHighConsistency | Stretcher::OptionChannelsTogether
        | Stretcher::OptionThreadingNever
        | (engine == PitchShiftEngine::faster ? Stretcher::OptionEngineFaster : Stretcher::OptionEngineFiner)
        | (engine == PitchShiftEngine::finerShortWindow ? Stretcher::OptionWindowShort : Stretcher::OptionWindowStandard);
    Stretcher stretcher ((size_t) std::lround (sampleRate), (size_t) shifted, options, 1.0,
                         resamplerFriendlyRatio (pitchRatio (semitones)));
    stretcher.setExpectedInputDuration ((size_t) numSamples);
    constexpr int chunk = 4096;
    stretcher.setMaxProcessSize (chunk);

    std::vector<const float*> in ((size_t) shifted);
    const auto pointAt = [&] (int offset) {
        for (int c = 0; c < shifted; ++c)
            in[(size_t) c] = channels[c] + offset;
        return in.data();
    };
    // The study pass only counts the input for R3, but R2 plans its stretch from it.
    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, numSamples - offset);
        stretcher.study (pointAt (offset), (size_t) n, offset + n >= numSamples);
    }

    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();
    std::vector<float*> dest ((size_t) shifted);
    std::vector<float> sink;
    int written = 0;
    const auto drain = [&] {
        for (int available = stretcher.available(); available > 0 && written < numSamples;
             available = stretcher.available())
        {
            const int n = std::min (available, numSamples - written);
            for (int c = 0; c < shifted; ++c)
                dest[(size_t) c] = out.getWritePointer (c, written);
            written += (int) stretcher.retrieve (dest.data(), (size_t) n);
        }
        // Anything past the slice's own length (there should be none at ratio 1) is discarded.
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            sink.resize ((size_t) available * (size_t) shifted);
            for (int c = 0; c < shifted; ++c)
                dest[(size_t) c] = sink.data() + (size_t) c * (size_t) available;
            stretcher.retrieve (dest.data(), (size_t) available);
        }
    };

    for (int offset = 0; offset < numSamples; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, numSamples - offset);
        stretcher.process (pointAt (offset), (size_t) n, offset + n >= numSamples);
        drain();
    }
    while (stretcher.available() >= 0 && written < numSamples)
    {
        if (cancelled (cancel))
            return {};
        const int before = written;
        drain();
        if (written == before && stretcher.available() == 0)
            break; // nothing more is coming
    }

    if (semitones != 0.0)
    {
        EnvelopeKeeper keeper (sampleRate, pitchRatio (semitones));
        for (int c = 0; c < shifted; ++c)
            if (! keeper.apply (channels[c], out.getWritePointer (c), numSamples, cancel))
                return {};
    }

    // The analysis window smears an attack backwards, most at big downward shifts (about 11 ms at
    // -12 st): silence that leads into the slice stays silence, so the onset stays where it was.
    float loudest = 0.0f;
    for (int c = 0; c < shifted; ++c)
        for (int i = 0; i < numSamples; ++i)
            loudest = std::max (loudest, std::abs (channels[c][i]));
    int firstSound = numSamples;
    for (int c = 0; c < shifted; ++c)
        for (int i = 0; i < firstSound; ++i)
            if (std::abs (channels[c][i]) > loudest * 0.001f)
            {
                firstSound = i;
                break;
            }
    const int fade = std::min (firstSound, (int) (sampleRate * 0.001));
    for (int c = 0; c < shifted; ++c)
    {
        float* y = out.getWritePointer (c);
        std::fill (y, y + firstSound - fade, 0.0f);
        for (int i = 0; i < fade; ++i)
            y[firstSound - fade + i] *= (float) i / (float) fade;
    }

    for (int c = shifted; c < numChannels; ++c)
        out.copyFrom (c, 0, out, 0, 0, numSamples);
    return out;
}
} // namespace cwl
