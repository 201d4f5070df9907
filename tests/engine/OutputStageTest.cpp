// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestKit.h"
#include "engine/FastSine.h"
#include "engine/HallReverb.h"
#include "engine/Interpolation.h"
#include "engine/OutputStage.h"
#include "engine/StereoDelay.h"

#include <gtest/gtest.h>

#include <limits>

namespace cwl::test
{
namespace
{
    // Indices of samples louder than threshold that are local peaks, at least minGap apart.
    std::vector<int> echoes (const std::vector<float>& v, float threshold, int minGap = 1000)
    {
        std::vector<int> at;
        for (int i = 0; i < (int) v.size(); ++i)
            if (std::abs (v[(size_t) i]) > threshold && (at.empty() || i - at.back() > minGap))
                at.push_back (i);
        return at;
    }

    // A kit that hits slice 1 at every step, so the dry signal never rests.
    std::shared_ptr<Kit> busyKit()
    {
        auto sound = makeSound (48000, [] (int c, int i) { return (float) std::sin (i * (c == 0 ? 0.05 : 0.031)) * 0.5f; });
        auto kit = makeKit (4, 12000, sound);
        for (auto& step : kit->patterns[0])
            step = hit (1);
        return kit;
    }
} // namespace

TEST (StereoDelay, TimesFollowTheTempoWithinTheirLimits)
{
    EXPECT_DOUBLE_EQ (StereoDelay::timeInSamples (2, 120.0, 48000.0), 18000.0); // 1/8D
    EXPECT_DOUBLE_EQ (StereoDelay::timeInSamples (0, 120.0, 48000.0), 6000.0);  // 1/16
    EXPECT_DOUBLE_EQ (StereoDelay::timeInSamples (5, 30.0, 48000.0), 187200.0); // 4 s, held to 3.9 s
    EXPECT_DOUBLE_EQ (StereoDelay::timeInSamples (1, 0.0, 48000.0), 72000.0);   // no tempo counts as 20
    EXPECT_DOUBLE_EQ (StereoDelay::timeInSamples (9, 120.0, 48000.0), 48000.0); // index held to 1/2

    StereoDelay d;
    d.prepare (48000.0);
    EXPECT_EQ (d.lineLength(), 262144);
    std::vector<float> in (64, 0.0f), outL (64), outR (64);
    d.process (in.data(), in.data(), outL.data(), outR.data(), 64, 18000.0, 0.0f, false);
    EXPECT_DOUBLE_EQ (d.smoothedTime (0), 18000.0);
    EXPECT_NEAR (d.smoothedTime (1), 19800.0, 1e-9);
}

TEST (StereoDelay, StraightGivesOneEchoPerChannelAndPingPongAlternates)
{
    const int T = 6000, n = 4 * T + 2000;
    const double depth = 0.00028 * 48000.0; // the modulation moves echoes by up to this much
    std::vector<float> left ((size_t) n, 0.0f), right ((size_t) n, 0.0f), outL ((size_t) n), outR ((size_t) n);
    left[0] = 1.0f;
    right[0] = 1.0f;
    {
        SCOPED_TRACE ("straight, no feedback");
        StereoDelay d;
        d.prepare (48000.0);
        d.process (left.data(), right.data(), outL.data(), outR.data(), n, T, 0.0f, false);
        const auto l = echoes (outL, 0.05f), r = echoes (outR, 0.05f);
        ASSERT_EQ (l.size(), 1u);
        ASSERT_EQ (r.size(), 1u);
        EXPECT_NEAR (l[0], T, depth + 2);
        EXPECT_NEAR (r[0], T * 1.1, depth + 2);
    }
    {
        SCOPED_TRACE ("ping-pong with a left-only input");
        std::fill (right.begin(), right.end(), 0.0f);
        StereoDelay d;
        d.prepare (48000.0);
        d.process (left.data(), right.data(), outL.data(), outR.data(), n, T, 0.8f, true);
        const auto l = echoes (outL, 0.01f), r = echoes (outR, 0.01f);
        ASSERT_GE (l.size(), 2u);
        ASSERT_GE (r.size(), 1u);
        EXPECT_NEAR (l[0], T, depth + 2);
        EXPECT_NEAR (r[0], 2 * T, 2 * depth + 4);
        EXPECT_NEAR (l[1], 3 * T, 3 * depth + 6);
        EXPECT_GT (peak (outL, 0, (size_t) T + 100), peak (outR, (size_t) T + 100, (size_t) 3 * T - 100));
    }
}

// The read delay of sample k is time + depth x sin(2 pi x (k x 0.446 / rate + 0.25 x channel)): the
// oscillator starts at phase 0 and advances after each read. Without feedback a tap is the
// four-point read of the soft-clipped input, so an exact model of that rule predicts every output
// sample; the sine is followed in straight lines within 1e-6, which moves a read by at most
// depth x 1e-6 samples.
TEST (StereoDelay, ModulationFollowsTheExactSineFromTheFirstSample)
{
    const double rate = 48000.0, time = 6000.0, depth = 0.00028 * rate;
    const int n = 24000;
    const double hz = 2000.0, amplitude = 0.5;
    std::vector<float> in ((size_t) n), outL ((size_t) n), outR ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * i / rate));

    StereoDelay d;
    d.prepare (rate);
    for (int at = 0; at < n; at += 500)
        d.process (in.data() + at, in.data() + at, outL.data() + at, outR.data() + at, 500, time, 0.0f, false);

    std::vector<float> line ((size_t) d.lineLength(), 0.0f);
    for (int i = 0; i < n; ++i)
        line[(size_t) i] = in[(size_t) i] / (1.0f + 0.25f * std::abs (in[(size_t) i]));
    const int mask = d.lineLength() - 1;
    // The largest output change that a read moved by depth x 1e-6 samples can make, plus rounding.
    const double slope = amplitude * 2.0 * M_PI * hz / rate;
    const double tolerance = slope * depth * 1e-6 + 1e-6;
    double worst[2] {};
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 2; ++c)
        {
            const double delay = time * (c == 0 ? 1.0 : 1.1) + depth * std::sin (2.0 * M_PI * (k * 0.446 / rate + 0.25 * c));
            const float expected = readCircular (line.data(), mask, (double) k - delay);
            const float got = (c == 0 ? outL : outR)[(size_t) k];
            worst[c] = std::max (worst[c], (double) std::abs (got - expected));
        }
    EXPECT_LE (worst[0], tolerance);
    EXPECT_LE (worst[1], tolerance);
}

TEST (OutputStage, DelayStaysSilentForItsTimeAfterSwitchingOn)
{
    auto kit = busyKit();
    auto withDelay = drySettings();
    withDelay.delayOn = true;
    withDelay.delayMix = 1.0f;
    withDelay.delayTimeIndex = 1; // 1/8 at 120 bpm: 12000 samples

    EngineDriver plain (drySettings(), 24000), switched (drySettings(), 24000);
    plain.run (24000, kit.get());
    switched.run (24000, kit.get());
    switched.engine.settings = withDelay;
    const auto a = plain.run (24000, kit.get());
    const auto b = switched.run (24000, kit.get());
    for (size_t i = 0; i < 12000; ++i)
        ASSERT_EQ (a.left[i], b.left[i]) << i;
    EXPECT_GT (peak (b.left, 12100) - peak (a.left, 12100), 0.05f);
}

TEST (OutputStage, ToneGlidesTowardsItsTargetAndStaysOffWhenOpen)
{
    auto kit = busyKit();
    EngineDriver d (drySettings(), 512);
    EngineDriver reference (drySettings(), 512);
    for (int i = 0; i < 5; ++i)
    {
        const auto a = d.run (512, kit.get());
        const auto b = reference.run (512, kit.get());
        EXPECT_EQ (a.left, b.left);
        EXPECT_FLOAT_EQ (d.engine.getOutputStage().getToneCutoff(), 20000.0f);
    }
    d.engine.settings.toneHz = 1000.0f;
    for (float expected : { 14300.0f, 10310.0f, 7517.0f })
    {
        d.run (512, kit.get());
        EXPECT_NEAR (d.engine.getOutputStage().getToneCutoff(), expected, 0.01f);
    }
    for (int i = 0; i < 60; ++i)
        d.run (512, kit.get());
    EXPECT_NEAR (d.engine.getOutputStage().getToneCutoff(), 1000.0f, 0.01f);
}

// While the tone sits fully open the filter is skipped; when it is lowered again it must start
// from rest, not from what it held before it was opened, or the first toned sample jumps.
TEST (OutputStage, ToneStartsFromRestWhenLoweredAfterBeingOpen)
{
    auto kit = busyKit();
    auto low = drySettings();
    low.toneHz = 1000.0f;
    EngineDriver toned (low, 512), dry (drySettings(), 512);
    for (int i = 0; i < 10; ++i) // the filter fills with the signal
    {
        toned.run (512, kit.get());
        dry.run (512, kit.get());
    }
    toned.engine.settings.toneHz = 20000.0f;
    for (int i = 0; i < 80; ++i) // the cutoff settles fully open and the filter is skipped
    {
        toned.run (512, kit.get());
        dry.run (512, kit.get());
    }
    ASSERT_GE (toned.engine.getOutputStage().getToneCutoff(), 19990.0f);
    const auto open = toned.run (512, kit.get());
    EXPECT_EQ (open.left, dry.run (512, kit.get()).left);

    toned.engine.settings.toneHz = 1000.0f;
    const auto a = toned.run (512, kit.get());
    const auto x = dry.run (512, kit.get());
    StateVariableFilter fresh[2];
    for (auto& f : fresh)
        f.setCoefficients (toned.engine.getOutputStage().getToneCutoff(), 1.4144272, 48000.0);
    for (size_t i = 0; i < 64; ++i)
    {
        ASSERT_NEAR (a.left[i], fresh[0].lowPass (x.left[i]), 1e-6f) << i;
        ASSERT_NEAR (a.right[i], fresh[1].lowPass (x.right[i]), 1e-6f) << i;
    }
}

TEST (OutputStage, BothEffectsOffGiveTheTonedDryTimesTheGain)
{
    EXPECT_NEAR (OutputStage::gainForDb (-3.0f), 0.708f, 0.0005f);
    EXPECT_EQ (OutputStage::gainForDb (-100.0f), 0.0f);

    auto kit = busyKit();
    auto dry = drySettings();
    auto toned = drySettings();
    toned.toneHz = 1000.0f;
    toned.volumeDb = -3.0f;
    EngineDriver a (dry, 4096), b (toned, 4096);
    const auto x = a.run (4096, kit.get());
    const auto y = b.run (4096, kit.get());

    StateVariableFilter lp[2];
    for (auto& f : lp)
        f.setCoefficients (1000.0, 1.4144272, 48000.0);
    const float gain = OutputStage::gainForDb (-3.0f);
    for (size_t i = 0; i < x.left.size(); ++i)
    {
        ASSERT_NEAR (y.left[i], lp[0].lowPass (x.left[i]) * gain, 1e-6f) << i;
        ASSERT_NEAR (y.right[i], lp[1].lowPass (x.right[i]) * gain, 1e-6f) << i;
    }
}

TEST (StateVariableFilter, LowPassIsDownThreeDecibelsAtItsCutoff)
{
    const auto gainAt = [] (double hz) {
        StateVariableFilter f;
        f.setCoefficients (1000.0, 1.4142271, 48000.0);
        float p = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = f.lowPass ((float) std::sin (2.0 * M_PI * hz * i / 48000.0));
            if (i > 24000)
                p = std::max (p, std::abs (y));
        }
        return 20.0 * std::log10 (p);
    };
    EXPECT_NEAR (gainAt (100.0), 0.0, 0.1);
    EXPECT_NEAR (gainAt (1000.0), -3.0, 0.1);
    EXPECT_LT (gainAt (8000.0), -35.0);
}

TEST (HallReverb, DecaysSixtyDecibelsInItsDecayTime)
{
    EXPECT_NEAR (HallReverb::lengthFactor (0.55f), 1.13, 1e-6);
    EXPECT_NEAR (HallReverb::decayTime (0.55f), 2.74, 0.005);
    EXPECT_NEAR (HallReverb::decayTime (0.0f), 0.5, 1e-9);
    EXPECT_NEAR (HallReverb::decayTime (1.0f), 6.0, 1e-9);

    for (float size : { 0.2f, 0.55f })
    {
        SCOPED_TRACE (size);
        // Energy of the impulse response in two windows; their ratio gives the measured decay time.
        const int sr = 48000, n = 3 * sr;
        std::vector<float> in ((size_t) n, 0.0f), l ((size_t) n), r ((size_t) n);
        in[0] = 1.0f;
        HallReverb reverb;
        reverb.prepare (sr);
        reverb.process (in.data(), in.data(), l.data(), r.data(), n, size);
        ASSERT_TRUE (allFinite (l) && allFinite (r));
        const auto energyDb = [&] (double from, double to) {
            double e = 0.0;
            for (int i = (int) (from * sr); i < (int) (to * sr); ++i)
                e += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
            return 10.0 * std::log10 (e);
        };
        const double slope = (energyDb (0.3, 0.5) - energyDb (1.0, 1.2)) / 0.7; // dB per second
        const double measured = 60.0 / slope;
        EXPECT_NEAR (measured, HallReverb::decayTime (size), 0.2 * HallReverb::decayTime (size)); // damping shortens it a little
        EXPECT_GT (peak (r), 0.001f);
    }
}

// The reverb runs whole modulation segments with several samples per vector and falls back to
// one sample at a time at block edges; the delay reads its taps ahead in chunks that depend on the
// block and the delay time. However a signal is cut into blocks, the output must be the same.
TEST (OutputStage, EffectsGiveTheSameOutputWhateverTheBlocks)
{
    const int n = 3 * 48000;
    std::vector<float> inL ((size_t) n), inR ((size_t) n);
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / (float) (1u << 23) - 1.0f;
    };
    for (int i = 0; i < n; ++i)
    {
        // Bursts with rests, and one loud stretch that drives the reverb's lines into their limiter.
        const float level = i > 60000 && i < 70000 ? 20.0f : ((i / 7000) % 3 == 2 ? 0.0f : 0.5f);
        inL[(size_t) i] = level * noise();
        inR[(size_t) i] = level * noise();
    }

    struct Case
    {
        const char* name;
        bool reverb;
        double delayTime; // samples, for the delay
        bool pingPong;
    };
    const Case cases[] = {
        { "reverb", true, 0.0, false },
        { "delay, 1/8 at 120 bpm", false, 12000.0, false },
        { "ping-pong delay", false, 9000.5, true },
        { "delay shorter than a chunk", false, 3.0, false },
    };
    const int uneven[] = { 1, 3, 7, 15, 16, 17, 40, 333 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<float> outs[2][2];
        for (int pass = 0; pass < 2; ++pass)
        {
            outs[pass][0].assign ((size_t) n, 0.0f);
            outs[pass][1].assign ((size_t) n, 0.0f);
            HallReverb reverb;
            StereoDelay delay;
            reverb.prepare (48000.0);
            delay.prepare (48000.0);
            for (int at = 0, b = 0; at < n; ++b)
            {
                // Half way through the size or the delay time changes, at the same sample in both passes.
                const int change = n / 2;
                const int len = std::min (pass == 0 ? 512 : uneven[b % 8], (at < change ? change : n) - at);
                const bool later = at >= change;
                float* l = outs[pass][0].data() + at;
                float* r = outs[pass][1].data() + at;
                if (c.reverb)
                    reverb.process (inL.data() + at, inR.data() + at, l, r, len, later ? 0.9f : 0.3f);
                else
                    delay.process (inL.data() + at, inR.data() + at, l, r, len, later ? c.delayTime * 1.5 : c.delayTime, 0.9f,
                                   c.pingPong);
                at += len;
            }
        }
        ASSERT_TRUE (allFinite (outs[0][0]) && allFinite (outs[0][1]));
        EXPECT_GT (peak (outs[0][0]), 0.01f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) n; ++i)
                worst = std::max (worst, std::abs (outs[0][ch][i] - outs[1][ch][i]));
        EXPECT_LE (worst, 1e-5f);
    }
}

TEST (FastSine, StaysWithinAMillionthOfTheExactSine)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const double x = i * 0.0000137 + 0.25;
        worst = std::max (worst, std::abs ((double) fastSin2Pi (x) - std::sin (2.0 * M_PI * x)));
    }
    EXPECT_LT (worst, 1e-6);
}

TEST (OutputStage, NoSettingMakesTheEffectsBlowUp)
{
    auto kit = busyKit();
    auto s = drySettings();
    s.delayOn = s.reverbOn = true;
    s.delayFeedback = 0.9f;
    s.delayMix = 1.0f;
    s.reverbSize = 1.0f;
    s.reverbMix = 1.0f;
    s.volumeDb = 6.0f;
    s.pingPong = false;
    s.delayTimeIndex = 0;
    EngineDriver d (s, 4800);
    float p = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        const auto out = d.run (4800, kit.get());
        ASSERT_TRUE (allFinite (out.left) && allFinite (out.right));
        p = std::max (p, peak (out.left));
    }
    EXPECT_LT (p, 40.0f);
}
// Buffer lengths grow with the rate; a rate beyond what any audio interface runs at would overflow
// them or never find a power of two, so it is refused and the engine stays at its fallback rate.
TEST (OutputStage, AbsurdSampleRatesAreRefused)
{
    const struct
    {
        int n, expected;
    } powers[] = { { -5, 1 }, { 0, 1 }, { 1, 1 }, { 3, 4 }, { 262144, 262144 }, { 262145, 524288 },
                   { 1 << 30, 1 << 30 }, { (1 << 30) + 1, 0 }, { std::numeric_limits<int>::max(), 0 } };
    for (const auto& p : powers)
        EXPECT_EQ (nextPowerOfTwoAtLeast (p.n), p.expected) << p.n;

    for (double rate : { 1.0e6 + 1.0, 5.0e8, 1.0e12, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 0.0, -48000.0 })
    {
        SCOPED_TRACE (rate);
        StereoDelay delay;
        HallReverb reverb;
        EXPECT_FALSE (delay.prepare (rate));
        EXPECT_FALSE (reverb.prepare (rate));
        PlaybackEngine engine;
        EXPECT_FALSE (engine.prepare (rate, 512));
        EXPECT_EQ (engine.getSampleRate(), 48000.0);
        EXPECT_EQ (engine.getOutputStage().getDelay().lineLength(), 262144);
    }
    StereoDelay delay;
    EXPECT_TRUE (delay.prepare (192000.0));
    EXPECT_EQ (delay.lineLength(), 1 << 20);
}
} // namespace cwl::test
