// SPDX-License-Identifier: GPL-3.0-or-later
// "Keep length" renders judged the way a listener would: the note moves by the semitones asked,
// the chop keeps its length and its onset, and the singer's formants stay where they were (while
// the plain resampled read moves them by the pitch ratio).
#include "engine/PitchRender.h"
#include "sound/VoiceScore.h"
#include "sound/VoiceSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

namespace cwl::test
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr double noteStart = 0.1; // seconds of silence before the vowel

    // One long steady "ah" from the low built-in singer (his timbre, no vibrato), on A2.
    const juce::AudioBuffer<float>& sustainedVowel()
    {
        static const juce::AudioBuffer<float> audio = [] {
            auto part = buildScore (1).parts.at (0);
            part.vibratoDepth = 0.0f;
            part.startOffset = 0.0;
            ScoreNote n;
            n.startTime = noteStart;
            n.duration = 0.8;
            n.pitch = 45.0f;
            n.vowel = n.vowelEnd = 'a';
            part.notes = { n };
            juce::AudioBuffer<float> buffer (2, (int) (rate * 1.0));
            buffer.clear();
            juce::Random random (7);
            renderPart (part, buffer, random);
            return buffer;
        }();
        return audio;
    }

    std::vector<float> channel (const juce::AudioBuffer<float>& b, int c = 0)
    {
        return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
    }

    juce::AudioBuffer<float> shifted (double semitones, PitchShiftEngine engine = PitchShiftEngine::finerShortWindow)
    {
        const auto& in = sustainedVowel();
        const float* channels[] = { in.getReadPointer (0), in.getReadPointer (1) };
        return renderKeepLength (channels, 2, in.getNumSamples(), rate, semitones, engine);
    }

    // The plain read a "Resample" voice makes: the slice played faster or slower (linear read).
    std::vector<float> resampled (const std::vector<float>& x, double semitones)
    {
        const double step = pitchRatio (semitones);
        std::vector<float> out;
        for (double p = 0.0; p + 1.0 < (double) x.size(); p += step)
        {
            const auto i = (size_t) p;
            const auto t = (float) (p - (double) i);
            out.push_back (x[i] + (x[i + 1] - x[i]) * t);
        }
        return out;
    }

    // YIN's cumulative-mean-normalised difference on one frame, refined by a parabola: Hz.
    double fundamentalHz (const std::vector<float>& x, size_t from)
    {
        constexpr int window = 4096;
        const int minLag = (int) (rate / 600.0), maxLag = (int) (rate / 45.0);
        std::vector<double> d ((size_t) maxLag + 2, 0.0);
        for (int lag = 1; lag <= maxLag + 1; ++lag)
            for (int i = 0; i < window; ++i)
            {
                const double diff = x.at (from + (size_t) i) - x.at (from + (size_t) i + (size_t) lag);
                d[(size_t) lag] += diff * diff;
            }
        std::vector<double> cmnd (d.size(), 1.0);
        double running = 0.0;
        for (size_t lag = 1; lag < d.size(); ++lag)
        {
            running += d[lag];
            cmnd[lag] = running > 0.0 ? d[lag] * (double) lag / running : 1.0;
        }
        // The shortest lag whose dip is about as deep as the deepest: the period, not half of it
        // (a weak fundamental) nor a multiple of it.
        double deepest = 1.0;
        for (int lag = minLag; lag <= maxLag; ++lag)
            deepest = std::min (deepest, cmnd[(size_t) lag]);
        int best = minLag;
        for (int lag = minLag; lag <= maxLag; ++lag)
            if (cmnd[(size_t) lag] <= deepest + 0.03)
            {
                while (lag + 1 <= maxLag && cmnd[(size_t) lag + 1] < cmnd[(size_t) lag])
                    ++lag;
                best = lag;
                break;
            }
        const double a = cmnd[(size_t) best - 1], b = cmnd[(size_t) best], c = cmnd[(size_t) best + 1];
        const double denom = a - 2.0 * b + c;
        const double offset = std::abs (denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
        return rate / ((double) best + offset);
    }

    double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

    // First sample at which a 2 ms moving RMS reaches a tenth (-20 dB) of the loudest.
    int onsetSample (const std::vector<float>& x)
    {
        constexpr int w = 96;
        std::vector<double> rms (x.size(), 0.0);
        double sum = 0.0, peak = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            sum += (double) x[i] * x[i];
            if (i >= (size_t) w)
                sum -= (double) x[i - w] * x[i - w];
            rms[i] = std::sqrt (std::max (sum, 0.0) / w);
            peak = std::max (peak, rms[i]);
        }
        for (size_t i = 0; i < x.size(); ++i)
            if (rms[i] >= 0.1 * peak)
                return (int) i;
        return -1;
    }

    // The first two formants: peaks of the spectral envelope traced through the harmonics. Each
    // harmonic's level (the strongest component within a third of f0 of k x f0, in dB) is joined to
    // the next by a straight line on a 5 Hz grid, and the line is smoothed by a Gaussian of a fixed
    // 60 Hz, the same for every voice: smoothing over a number of harmonics instead would widen
    // with the pitch and merge the formants of the higher render.
    std::pair<double, double> firstTwoFormants (const std::vector<float>& x, size_t from)
    {
        constexpr int frame = 8192;
        const double f0 = fundamentalHz (x, from);
        std::vector<std::pair<double, double>> harmonics; // Hz, dB
        for (int k = 1; (double) k * f0 < 4200.0; ++k)
        {
            double strongest = 1e-12, at = (double) k * f0;
            for (double f = (k - 1.0 / 3.0) * f0; f <= (k + 1.0 / 3.0) * f0; f += 2.0)
            {
                std::complex<double> sum = 0.0;
                const std::complex<double> turn = std::polar (1.0, -2.0 * M_PI * f / rate);
                std::complex<double> phase = 1.0;
                for (int i = 0; i < frame; ++i)
                {
                    const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (frame - 1));
                    sum += x.at (from + (size_t) i) * w * phase;
                    phase *= turn;
                }
                if (std::abs (sum) > strongest)
                {
                    strongest = std::abs (sum);
                    at = f;
                }
            }
            harmonics.emplace_back (at, 20.0 * std::log10 (strongest));
        }
        constexpr double step = 5.0, sigma = 60.0;
        std::vector<double> line;
        for (double f = 0.0; f <= 4000.0; f += step)
        {
            auto next = std::find_if (harmonics.begin(), harmonics.end(), [f] (const auto& h) { return h.first >= f; });
            if (next == harmonics.begin() || next == harmonics.end())
                line.push_back (next == harmonics.end() ? harmonics.back().second : next->second);
            else
            {
                const auto& before = *(next - 1);
                const double t = (f - before.first) / (next->first - before.first);
                line.push_back (before.second + t * (next->second - before.second));
            }
        }
        const int reach = (int) (3.0 * sigma / step);
        std::vector<double> smooth (line.size());
        for (int i = 0; i < (int) line.size(); ++i)
        {
            double sum = 0.0, weight = 0.0;
            for (int j = -reach; j <= reach; ++j)
            {
                const double g = std::exp (-0.5 * std::pow (j * step / sigma, 2.0));
                sum += g * line[(size_t) std::clamp (i + j, 0, (int) line.size() - 1)];
                weight += g;
            }
            smooth[(size_t) i] = sum / weight;
        }
        std::vector<double> peaks;
        // A peak stands at least 1 dB above the envelope's lowest within 200 Hz on either side,
        // so a ripple on a slope is not taken for a formant.
        const auto reachOf200Hz = (size_t) (200.0 / step);
        for (size_t i = 1; i + 1 < smooth.size() && peaks.size() < 2; ++i)
        {
            if ((double) i * step <= 200.0 || ! (smooth[i] > smooth[i - 1] && smooth[i] >= smooth[i + 1]))
                continue;
            const auto lowest = [&] (size_t lo, size_t hi) { return *std::min_element (smooth.begin() + (long) lo, smooth.begin() + (long) hi + 1); };
            if (smooth[i] - lowest (i - std::min (i, reachOf200Hz), i) >= 1.0
                && smooth[i] - lowest (i, std::min (smooth.size() - 1, i + reachOf200Hz)) >= 1.0)
                peaks.push_back ((double) i * step);
        }
        while (peaks.size() < 2)
            peaks.push_back (0.0);
        return { peaks[0], peaks[1] };
    }

    class KeepLength : public ::testing::TestWithParam<PitchShiftEngine>
    {
    };
} // namespace

TEST_P (KeepLength, MovesTheNoteBySemitonesAndKeepsLengthAndOnset)
{
    const auto original = channel (sustainedVowel());
    const size_t middle = (size_t) (rate * 0.45);
    const double f0 = fundamentalHz (original, middle);
    ASSERT_NEAR (f0, 110.0, 3.0); // the sung A2
    const int onset = onsetSample (original);
    ASSERT_NEAR (onset, (int) (rate * noteStart), 480);

    for (const double semitones : { -12.0, -5.0, 7.0, 12.0 })
    {
        SCOPED_TRACE (juce::String (semitones) + " st");
        const auto render = shifted (semitones, GetParam());
        ASSERT_EQ (render.getNumChannels(), 2);
        ASSERT_EQ (render.getNumSamples(), sustainedVowel().getNumSamples());
        const auto left = channel (render);
        EXPECT_NEAR (cents (fundamentalHz (left, middle), f0), semitones * 100.0, 10.0);
        EXPECT_NEAR (onsetSample (left), onset, (int) (rate * 0.005));
        EXPECT_EQ (left, channel (render, 1)); // the voice's identical channels stay identical
    }
}

// A consonant inside a slice (here short noise bursts over a quiet hum) starts where it did: the
// shift's analysis window spreads each one backwards, by up to 16 ms at -12 st when nothing stops it.
TEST_P (KeepLength, KeepsAttacksInsideTheSliceInPlace)
{
    const int n = (int) (rate * 1.6);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.002f * (float) std::sin (2.0 * M_PI * 220.0 * i / rate);
    juce::Random random (3);
    std::vector<int> bursts;
    for (int k = 0; k < 10; ++k)
        bursts.push_back ((int) ((0.2 + k * 0.1371) * rate)); // at every position against the hops
    for (const int b : bursts)
        for (int i = 0; i < (int) (rate * 0.06); ++i)
            x[(size_t) (b + i)] += (random.nextFloat() * 2.0f - 1.0f) * 0.5f * (float) std::exp (-i / (rate * 0.012));

    const float* channels[] = { x.data() };
    for (const double semitones : { -12.0, -5.0, 7.0, 12.0 })
    {
        SCOPED_TRACE (juce::String (semitones) + " st");
        const auto render = channel (renderKeepLength (channels, 1, n, rate, semitones, GetParam()));
        ASSERT_EQ ((int) render.size(), n);
        for (const int b : bursts)
        {
            // From 50 ms before the burst (the one before has died away) to 40 ms into it.
            const auto around = [b] (const std::vector<float>& y) {
                return std::vector<float> (y.begin() + b - (int) (rate * 0.05), y.begin() + b + (int) (rate * 0.04));
            };
            EXPECT_NEAR (onsetSample (around (render)), onsetSample (around (x)), (int) (rate * 0.005))
                << "burst at " << (double) b / rate << " s";
        }
    }
}

// Rubber Band's own formant preservation fails this on every engine: its envelope, smoothed for
// voices up to 650 Hz, merges this "ah"'s formants at 650 and 1080 Hz, and at +7 st they come out at
// about 965 and 1645 Hz like the resampled read's 980 and 1630. The render's own envelope
// correction keeps them within a few percent from -12 to +12 st.
TEST_P (KeepLength, KeepsTheFormantsWhereResamplingMovesThem)
{
    const auto original = channel (sustainedVowel());
    const auto from = (size_t) (rate * 0.3);
    const auto [f1, f2] = firstTwoFormants (original, from);
    ASSERT_NEAR (f1, 650.0, 50.0); // the low singer's "ah"
    ASSERT_NEAR (f2, 1080.0, 80.0);

    for (const double semitones : { -5.0, 7.0, 12.0 })
    {
        SCOPED_TRACE (juce::String (semitones) + " st");
        const double ratio = pitchRatio (semitones);
        const auto kept = firstTwoFormants (channel (shifted (semitones, GetParam())), from);
        EXPECT_NEAR (kept.first / f1, 1.0, 0.10) << kept.first << " Hz against " << f1;
        EXPECT_NEAR (kept.second / f2, 1.0, 0.10) << kept.second << " Hz against " << f2;

        // The same measure tells the resampled read apart: its formants moved by about the ratio.
        const auto moved = firstTwoFormants (resampled (original, semitones), (size_t) ((double) from / ratio));
        EXPECT_NEAR (moved.first / f1, ratio, 0.12 * ratio) << moved.first << " Hz against " << f1;
        EXPECT_NEAR (moved.second / f2, ratio, 0.12 * ratio) << moved.second << " Hz against " << f2;
    }
}

// The plug-in's engine. (R3 with its standard window passes these checks at a third of the speed;
// R2's note onsets are 6 to 8 ms off, and at some shifts its formants move.)
INSTANTIATE_TEST_SUITE_P (Engines, KeepLength, ::testing::Values (PitchShiftEngine::finerShortWindow),
                          [] (const auto& engine) {
                              return engine.param == PitchShiftEngine::finerShortWindow ? "R3Short"
                                     : engine.param == PitchShiftEngine::finer          ? "R3"
                                                                                         : "R2";
                          });

TEST (KeepLengthInput, RefusesWhatItCannotRender)
{
    const auto& in = sustainedVowel();
    const float* channels[] = { in.getReadPointer (0), in.getReadPointer (1) };
    EXPECT_EQ (renderKeepLength (nullptr, 2, 100, rate, 3.0).getNumSamples(), 0);
    EXPECT_EQ (renderKeepLength (channels, 2, 0, rate, 3.0).getNumSamples(), 0);
    EXPECT_EQ (renderKeepLength (channels, 2, 100, 0.0, 3.0).getNumSamples(), 0);
    EXPECT_EQ (renderKeepLength (channels, 2, 100, rate, std::nan ("")).getNumSamples(), 0);
    // Very short spans still come back at exactly their length.
    for (const int n : { 1, 5, 480 })
        EXPECT_EQ (renderKeepLength (channels, 2, n, rate, 5.0).getNumSamples(), n) << n;
    const std::atomic<bool> cancel { true };
    EXPECT_EQ (renderKeepLength (channels, 2, in.getNumSamples(), rate, 3.0, PitchShiftEngine::finerShortWindow, &cancel)
                   .getNumSamples(),
               0);
}
} // namespace cwl::test
