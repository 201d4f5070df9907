// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AutoSlicer.h"
#include "sound/SampleAnalyzer.h"
#include "sound/SliceEdits.h"
#include "sound/SoundTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace cwl
{
namespace
{
// One row of expected whole-number figures per sample rate, counted in samples, frames or FFT
// bins.
struct RateFigures
{
    double sampleRate;
    int hop;
    int lowBin, highBin;
    int gapAt0, gapAtHalf, gapAt1;
    int neighbourhood, hold, backtrack, tail;
    int minLength;
};
} // namespace

TEST (SampleAnalyzer, FrameFiguresFollowTheRate)
{
    // Each hop is 8 ms of sound: 384 at 48 kHz, 64 at 8 kHz, 1536 at 192 kHz, and 353 at 44.1 kHz,
    // rounded from 352.8. The minimum length is 10 ms at each rate, for example 441 at 44.1 kHz.
    const RateFigures table[] = {
        { 48000.0, 384, 2, 171, 18, 12, 6, 31, 8, 5, 1, 480 },
        { 44100.0, 353, 2, 186, 17, 12, 6, 31, 7, 5, 1, 441 },
        { 8000.0, 64, 10, 511, 18, 12, 6, 31, 8, 5, 1, 80 },
        { 192000.0, 1536, 2, 43, 18, 12, 6, 31, 8, 5, 1, 1920 },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.sampleRate);
        EXPECT_EQ (analysisHopSize (row.sampleRate), row.hop);
        const auto band = fluxBandFor (row.sampleRate);
        EXPECT_EQ (band.lowBin, row.lowBin);
        EXPECT_EQ (band.highBin, row.highBin);
        EXPECT_EQ (minSliceLength (row.sampleRate), row.minLength);

        // Only minGap depends on sensitivity; at 48 kHz it falls from 18 frames at 0 to 6 at 1.
        // The other frame counts are read once, at sensitivity 0.
        const auto at0 = autoSliceFrames (row.sampleRate, row.hop, 0.0f);
        EXPECT_EQ (at0.minGap, row.gapAt0);
        EXPECT_EQ (autoSliceFrames (row.sampleRate, row.hop, 0.5f).minGap, row.gapAtHalf);
        EXPECT_EQ (autoSliceFrames (row.sampleRate, row.hop, 1.0f).minGap, row.gapAt1);
        EXPECT_EQ (at0.neighbourhood, row.neighbourhood);
        EXPECT_EQ (at0.silenceHold, row.hold);
        EXPECT_EQ (at0.backtrack, row.backtrack);
        EXPECT_EQ (at0.tail, row.tail);

        // Frames per second of sound: the integer count of whole hops.
        const std::vector<float> second ((size_t) row.sampleRate, 0.0f);
        const auto analysis = analyzeSample (second, row.sampleRate);
        EXPECT_EQ (analysis.hopSize, row.hop);
        // 48000 / 384, 8000 / 64 and 192000 / 1536 are each 125; 44100 / 353 is 124, with the
        // remaining 328 samples dropped.
        EXPECT_EQ (analysis.numFrames, (int) row.sampleRate / row.hop);
        EXPECT_EQ (analysis.levelDb.size(), (size_t) analysis.numFrames);
        EXPECT_EQ (analysis.onset.size(), (size_t) analysis.numFrames);
    }
    // Sensitivity outside 0..1 is clamped.
    EXPECT_EQ (autoSliceFrames (48000.0, 384, -2.0f).minGap, 18);
    // -2 gives the sensitivity-0 gap of 18, and 7 gives the sensitivity-1 gap of 6.
    EXPECT_EQ (autoSliceFrames (48000.0, 384, 7.0f).minGap, 6);
}

TEST (SampleAnalyzer, LevelIsTheUnwindowedPowerOfTheFrameInDb)
{
    test::SignalBuilder sound (1.0);
    sound.tone (0.5, 1.0, 1000.0, 1.0f);
    // At 48 kHz the switch-on at 0.5 s is sample 24000, which lies in hop 62 (62 × 384 = 23808).
    // Frame 62 should therefore read about 3 dB below the steady level.
    const auto analysis = analyzeSample (sound.samples, 48000.0);

    // Frame 10 starts at sample 3840, 0.08 s, before the tone begins.
    EXPECT_FLOAT_EQ (analysis.levelDb[10], -100.0f); // silence is floored, not -120
    // A full-scale sine has a mean power of one half.
    EXPECT_NEAR (analysis.levelDb[100], -3.01f, 0.05f);
    // Frame 100 starts at sample 38400 (0.8 s), inside the tone, where 10·log10(0.5) is about
    // -3.01 dB. The loudest frame should sit at that same steady level.
    EXPECT_NEAR (analysis.peakDb, -3.01f, 0.05f);
    // The frame centred on the switch-on sees half a frame of tone.
    EXPECT_NEAR (analysis.levelDb[62], -6.0f, 0.3f);
}

TEST (SampleAnalyzer, OnsetPeaksWhereSoundStartsAndStaysLowOnSteadyTone)
{
    test::SignalBuilder sound (2.0);
    // A quiet, steady 220 Hz tone plays throughout, with a pluck added at 1 s.
    sound.tone (0.0, 2.0, 220.0, 0.1f).pluck (1.0, 0.3, 0.8f);
    const auto analysis = analyzeSample (sound.samples, 48000.0);

    // Starting the search at frame 10 skips the first frames, where the tone itself switches on.
    const auto peak = std::max_element (analysis.onset.begin() + 10, analysis.onset.end()) - analysis.onset.begin();
    // At 48 kHz, the pluck at 1 s falls in frame 48000 / 384 = 125.
    const int pluckFrame = (int) (sound.at (1.0) / 384);
    EXPECT_NEAR ((int) peak, pluckFrame, 2);
    EXPECT_GT (analysis.onset[(size_t) peak], 1.0f);
    // Over the steady tone only the frame-to-frame wobble of the spectrum is left.
    const auto steady = *std::max_element (analysis.onset.begin() + 20, analysis.onset.begin() + pluckFrame - 3);
    // The window from frame 20 to three frames before the pluck excludes both the switch-on and
    // the pluck; its largest value must be under a quarter of the pluck peak.
    EXPECT_LT (steady * 4.0f, analysis.onset[(size_t) peak]);
}

TEST (SampleAnalyzer, LowTonesDoNotCountAsFlux)
{
    // A 40 Hz switch-on lies below the flux band: only the level rise speaks for it. The same
    // switch-on at 1 kHz adds flux on top.
    test::SignalBuilder low (1.0), mid (1.0);
    // Both signals share a faint 3 kHz tone, so the spectrum before the switch-on is not empty.
    low.tone (0.5, 1.0, 40.0, 0.5f).tone (0.0, 1.0, 3000.0, 0.05f);
    mid.tone (0.5, 1.0, 1000.0, 0.5f).tone (0.0, 1.0, 3000.0, 0.05f);
    const auto lowAnalysis = analyzeSample (low.samples, 48000.0);
    const auto midAnalysis = analyzeSample (mid.samples, 48000.0);
    const auto lowPeak = *std::max_element (lowAnalysis.onset.begin() + 1, lowAnalysis.onset.end());
    const auto midPeak = *std::max_element (midAnalysis.onset.begin() + 1, midAnalysis.onset.end());
    // The 40 Hz switch-on must peak at least 30 % lower than the 1 kHz one.
    EXPECT_GT (midPeak, lowPeak * 1.3f);
}

TEST (SampleAnalyzer, DegenerateSoundsGiveOneQuietFrame)
{
    // The cases are empty, one sample, and 383 samples, which is one short of a 48 kHz hop. Each
    // one still gives exactly one frame.
    const std::vector<std::vector<float>> sounds { {}, { 0.5f }, std::vector<float> (383, 0.5f) };
    for (const auto& mono : sounds)
    {
        SCOPED_TRACE (mono.size());
        const auto analysis = analyzeSample (mono, 48000.0);
        ASSERT_EQ (analysis.numFrames, 1);
        ASSERT_EQ (analysis.levelDb.size(), 1u);
        ASSERT_EQ (analysis.onset.size(), 1u);
        EXPECT_FLOAT_EQ (analysis.onset[0], 0.0f);
        // Auto-slicing finds nothing in a one-frame analysis.
        EXPECT_TRUE (autoSlice (mono, analysis, 0.5f).empty());
    }
}

TEST (SampleAnalyzer, NonFiniteSamplesAreReadAsSilence)
{
    test::SignalBuilder sound (1.0);
    sound.tone (0.2, 0.8, 440.0, 0.5f);
    auto damaged = sound.samples;
    // All the damaged samples lie inside the tone (0.2 s to 0.8 s), at 0.5 s and 0.625 s.
    damaged[24000] = std::numeric_limits<float>::quiet_NaN();
    damaged[30000] = std::numeric_limits<float>::infinity();
    damaged[30001] = -std::numeric_limits<float>::infinity();

    const auto analysis = analyzeSample (damaged, 48000.0);
    for (int f = 0; f < analysis.numFrames; ++f)
    {
        ASSERT_TRUE (std::isfinite (analysis.levelDb[(size_t) f])) << f;
        ASSERT_TRUE (std::isfinite (analysis.onset[(size_t) f])) << f;
    }
    EXPECT_TRUE (std::isfinite (analysis.peakDb));
    // Even at full sensitivity on damaged input, the slicer returns no more than maxSlices.
    EXPECT_LE (autoSlice (damaged, analysis, 1.0f).size(), (size_t) maxSlices);
}

TEST (SampleAnalyzer, WorkBuffersDoNotGrowWithTheSound)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";

    const std::vector<float> shortSound (48000, 0.25f), longSound (48000 * 8, 0.25f);
    // The first call is not counted. It absorbs one-off setup, so both counted calls start from
    // the same state.
    analyzeSample (shortSound, 48000.0); // first use may set up the framework's FFT tables

    size_t shortCount = 0, longCount = 0;
    {
        test::AllocationCounter counter;
        analyzeSample (shortSound, 48000.0);
        shortCount = counter.count();
    }
    {
        test::AllocationCounter counter;
        analyzeSample (longSound, 48000.0);
        longCount = counter.count();
    }
    // Equal counts for 1 s and 8 s show that allocations do not scale with the sound's length, and
    // the bound of 40 keeps the count small.
    EXPECT_EQ (shortCount, longCount);
    EXPECT_LT (longCount, 40u);
}
} // namespace cwl

namespace cwl
{
TEST (SampleAnalyzer, LongSoundMeasuredInTwoHalvesGivesExactlyTheOnePassResult)
{
    // Bursts of noise and tone at uneven places, so that level, flux and their normalisation all
    // depend on frames from both halves; an odd frame count puts the split off any round number.
    for (const auto& [rate, seconds] : { std::pair { 48000.0, 30.0 }, std::pair { 44100.0, 17.3 } })
    {
        SCOPED_TRACE (rate);
        std::vector<float> mono ((size_t) (rate * seconds));
        juce::Random rng (9);
        for (size_t i = 0; i < mono.size(); ++i)
        {
            // The signal is built from blocks of 7919 samples, with every third block a loud
            // burst, so the changes do not line up with hops.
            const bool burst = (i / 7919) % 3 == 0;
            mono[i] = (burst ? 0.6f : 0.05f) * std::sin ((float) i * 0.03f) + (burst ? 0.2f : 0.01f) * (rng.nextFloat() - 0.5f);
        }
        const auto split = analyzeSample (mono, rate);
        // Passing true asks for the one-pass measurement; the plain call, named split, must match
        // it.
        const auto onePass = analyzeSample (mono, rate, true);
        // 30 s at 48 kHz is 3750 frames, and 17.3 s at 44.1 kHz is about 2161 frames; both are
        // over 2000.
        ASSERT_GE (split.numFrames, 2000);
        // The check is exact float equality, not a tolerance: splitting must not change a single
        // value.
        EXPECT_EQ (split.levelDb, onePass.levelDb);
        EXPECT_EQ (split.onset, onePass.onset);
        EXPECT_EQ (split.peakDb, onePass.peakDb);
    }
}
} // namespace cwl
