// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PitchRender.h"
#include "engine/SoundResampling.h"
#include "sound/RealFft.h"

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
              originalFrame ((size_t) size),
              renderFrame ((size_t) size),
              original ((size_t) size / 2 + 1),
              render ((size_t) size / 2 + 1),
              logOriginal ((size_t) size / 2 + 1),
              logShifted ((size_t) size / 2 + 1)
        {
            // Square-root Hann on analysis and synthesis at half-frame hops adds up to exactly 1.
            for (int i = 0; i < size; ++i)
                window[(size_t) i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));
            // The window's own autocorrelation (of its square, zero-padded to twice its length),
            // which the frames' autocorrelation is divided by.
            RealFft twice (order + 1);
            std::vector<float> padded ((size_t) size * 2, 0.0f);
            std::vector<std::complex<float>> transformed ((size_t) size + 1);
            for (int i = 0; i < size; ++i)
                padded[(size_t) i] = window[(size_t) i] * window[(size_t) i];
            twice.forward (padded.data(), transformed.data());
            for (auto& bin : transformed)
                bin = std::norm (bin);
            twice.inverse (transformed.data(), padded.data());
            for (int lag = 0; lag <= size / 2; ++lag)
                windowCorrelation[(size_t) lag] = std::max ((double) padded[(size_t) lag], 1e-9);
        }

        // Returns false when cancelled on the way (render is then half done).
        bool apply (const float* originalSamples, float* renderSamples, int numSamples, const std::atomic<bool>* cancel)
        {
            const int hop = size / 2;
            const int bins = size / 2 + 1;
            std::vector<float> out ((size_t) numSamples, 0.0f);
            for (int start = -hop; start < numSamples; start += hop)
            {
                if (cancelled (cancel))
                    return false;
                for (int i = 0; i < size; ++i)
                {
                    const int t = start + i;
                    const bool inside = t >= 0 && t < numSamples;
                    originalFrame[(size_t) i] = inside ? originalSamples[t] * window[(size_t) i] : 0.0f;
                    renderFrame[(size_t) i] = inside ? renderSamples[t] * window[(size_t) i] : 0.0f;
                }
                fft.forward (originalFrame.data(), original.data());
                fft.forward (renderFrame.data(), render.data());
                for (int k = 0; k < bins; ++k)
                {
                    const float power = std::norm (original[(size_t) k]);
                    logOriginal[(size_t) k] = 0.5f * std::log (std::max (power, quietest));
                    logShifted[(size_t) k] = 0.5f * std::log (std::max (std::norm (render[(size_t) k]), quietest));
                    // The power spectrum, mirrored, for the autocorrelation.
                    originalFrame[(size_t) k] = power;
                    if (k > 0 && k < size / 2)
                        originalFrame[(size_t) (size - k)] = power;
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
                for (int k = 0; k < bins; ++k)
                {
                    const float gain = std::exp (std::clamp (logOriginal[(size_t) k] - logShifted[(size_t) k], -limit, limit));
                    const float power = std::norm (render[(size_t) k]);
                    before += power;
                    after += power * gain * gain;
                    render[(size_t) k] *= gain;
                }
                // The envelope moves the energy between frequencies but leaves the frame as loud
                // as Rubber Band made it: a chop does not get quieter for being shifted (a lone
                // partial, whose envelope is only itself, would otherwise lose several dB).
                const auto level = (float) std::clamp (std::sqrt (before / std::max (after, 1e-30)), 0.25, 4.0);
                fft.inverse (render.data(), renderFrame.data());
                for (int i = 0; i < size; ++i)
                {
                    const int t = start + i;
                    if (t >= 0 && t < numSamples)
                        out[(size_t) t] += renderFrame[(size_t) i] * window[(size_t) i] * level;
                }
            }
            std::copy (out.begin(), out.end(), renderSamples);
            return true;
        }

    private:
        // The original frame's fundamental from its autocorrelation (the mirrored power spectrum
        // in originalFrame): the shortest period about as strong as the strongest. Frames without
        // a clear period (breath, consonants) count as a middle voice.
        double fundamental()
        {
            // The power spectrum is real and even, so its forward transform is its inverse (times size).
            fft.forward (originalFrame.data(), original.data());
            const double energy = original[0].real();
            constexpr double unpitched = 200.0;
            if (! (energy > 1e-12))
                return unpitched;
            const int shortest = std::max (2, (int) (rate / 1000.0));
            const int longest = std::min ((int) (rate / 50.0), (int) (size * 0.4));
            const auto normalised = [&] (int lag) {
                return original[(size_t) lag].real() / energy * windowCorrelation[0] / windowCorrelation[(size_t) lag];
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
        RealFft fft;
        std::vector<float> window;
        std::vector<double> windowCorrelation;
        std::vector<float> originalFrame, renderFrame;
        std::vector<std::complex<float>> original, render;
        std::vector<float> logOriginal, logShifted, held;
    };
} // namespace

namespace
{
    // The shift's analysis window spreads an attack backwards in time (up to 16 ms at -12 st, and
    // 6 ms at -5 or +12): a consonant after a quiet moment would start early and soft. So the
    // render may be at most twice as loud as the original was over the last 20 ms and the next
    // millisecond, measured by peaks in blocks of a millisecond. A block's gain holds one block
    // either side, so it has come down by the time a loud block starts, and moves in a straight
    // line within a block.
    void keepAttacksInPlace (const float* original, float* render, int numSamples, double sampleRate)
    {
        constexpr int memory = 20; // blocks
        const int block = std::max (1, (int) (sampleRate * 0.001));
        const int blocks = (numSamples + block - 1) / block;
        std::vector<float> originalPeak ((size_t) blocks), renderPeak ((size_t) blocks), gain ((size_t) blocks);
        for (int b = 0; b < blocks; ++b)
            for (int i = b * block; i < std::min (numSamples, (b + 1) * block); ++i)
            {
                originalPeak[(size_t) b] = std::max (originalPeak[(size_t) b], std::abs (original[i]));
                renderPeak[(size_t) b] = std::max (renderPeak[(size_t) b], std::abs (render[i]));
            }
        for (int b = 0; b < blocks; ++b)
        {
            float allowed = 0.0f;
            for (int j = std::max (0, b - memory); j <= std::min (blocks - 1, b + 1); ++j)
                allowed = std::max (allowed, 2.0f * originalPeak[(size_t) j]);
            gain[(size_t) b] = renderPeak[(size_t) b] > allowed ? allowed / renderPeak[(size_t) b] : 1.0f;
        }
        const auto held = [&] (int b) {
            b = std::clamp (b, 0, blocks - 1);
            return std::min ({ gain[(size_t) std::max (0, b - 1)], gain[(size_t) b], gain[(size_t) std::min (blocks - 1, b + 1)] });
        };
        for (int b = 0; b < blocks; ++b)
        {
            const float from = held (b), to = held (b + 1);
            if (from == 1.0f && to == 1.0f)
                continue;
            const int first = b * block, last = std::min (numSamples, (b + 1) * block);
            for (int i = first; i < last; ++i)
                render[i] *= from + (to - from) * (float) (i - first) / (float) block;
        }
    }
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

    // An upward shift of up to an octave is resampled first (band-limited, see resampleAudio) and
    // then stretched back to the slice's length, leaving Rubber Band no pitch change of its own.
    // Offline, the library would stretch to ratio times the length and resample that down,
    // analysing and synthesising ratio times as many frames; this way round also keeps attacks
    // inside a slice tighter. Beyond an octave the stretch by more than two smears attacks more
    // than the library's own order, and a downward shift is cheaper the library's way (its
    // stretch is shorter than the slice) and keeps a low voice's harmonics apart.
    const double ratio = pitchRatio (semitones);
    const double squeeze = ratio > 1.0 && ratio <= 2.0 ? ratio : 1.0;
    juce::AudioBuffer<float> squeezed;
    if (squeeze != 1.0)
    {
        std::vector<float*> refer ((size_t) shifted);
        for (int c = 0; c < shifted; ++c)
            refer[(size_t) c] = const_cast<float*> (channels[c]); // only read
        squeezed = resampleAudio (juce::AudioBuffer<float> (refer.data(), shifted, numSamples), sampleRate,
                                  sampleRate / squeeze);
    }
    const bool isSqueezed = squeezed.getNumSamples() > 0;
    const float* const* input = isSqueezed ? squeezed.getArrayOfReadPointers() : channels;
    const int inputLength = isSqueezed ? squeezed.getNumSamples() : numSamples;

    const Stretcher::Options options =
        Stretcher::OptionProcessOffline | Stretcher::OptionPitchHighConsistency | Stretcher::OptionChannelsTogether
        | Stretcher::OptionThreadingNever
        | (engine == PitchShiftEngine::faster ? Stretcher::OptionEngineFaster : Stretcher::OptionEngineFiner)
        | (engine == PitchShiftEngine::finerShortWindow ? Stretcher::OptionWindowShort : Stretcher::OptionWindowStandard);
    Stretcher stretcher ((size_t) std::lround (sampleRate), (size_t) shifted, options,
                         (double) numSamples / (double) inputLength,
                         isSqueezed ? 1.0 : resamplerFriendlyRatio (ratio));
    stretcher.setExpectedInputDuration ((size_t) inputLength);
    constexpr int chunk = 4096;
    stretcher.setMaxProcessSize (chunk);

    std::vector<const float*> in ((size_t) shifted);
    const auto pointAt = [&] (int offset) {
        for (int c = 0; c < shifted; ++c)
            in[(size_t) c] = input[c] + offset;
        return in.data();
    };
    // The study pass only counts the input for R3, but R2 plans its stretch from it.
    for (int offset = 0; offset < inputLength; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, inputLength - offset);
        stretcher.study (pointAt (offset), (size_t) n, offset + n >= inputLength);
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

    for (int offset = 0; offset < inputLength; offset += chunk)
    {
        if (cancelled (cancel))
            return {};
        const int n = std::min (chunk, inputLength - offset);
        stretcher.process (pointAt (offset), (size_t) n, offset + n >= inputLength);
        drain();
    }
    while (stretcher.available() >= 0 && written < numSamples)
    {
        if (cancelled (cancel))
            return {};
        const int writtenBefore = written;
        drain();
        if (written == writtenBefore && stretcher.available() == 0)
            break; // nothing more is coming
    }

    if (semitones != 0.0)
    {
        EnvelopeKeeper keeper (sampleRate, pitchRatio (semitones));
        for (int c = 0; c < shifted; ++c)
            if (! keeper.apply (channels[c], out.getWritePointer (c), numSamples, cancel))
                return {};
    }

    for (int c = 0; c < shifted; ++c)
            keepAttacksInPlace (channels[c], out.getWritePointer (c), numSamples, sampleRate);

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
