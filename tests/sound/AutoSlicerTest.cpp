// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AutoSlicer.h"
#include "sound/SampleAnalyzer.h"
#include "sound/SoundTestSignals.h"

#include <gtest/gtest.h>

#include <limits>

namespace cwl
{
namespace
{
// Shape every slicer result must have, whatever the sound.
void expectWellFormed (const std::vector<Slice>& slices, int64_t numSamples, double sampleRate)
{
    ASSERT_LE (slices.size(), (size_t) maxSlices);
    for (size_t i = 0; i < slices.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (slices[i].id, (int32_t) i + 1);
        EXPECT_GE (slices[i].start, 0);
        EXPECT_LE (slices[i].end, numSamples);
        EXPECT_GE (slices[i].end - slices[i].start, (int32_t) (0.04 * sampleRate) - 1);
        if (i > 0)
        {
            EXPECT_GE (slices[i].start, slices[i - 1].end);
        }
    }
}

int lastAudibleFrameBefore (const SampleAnalysis& analysis, int frame)
{
    const auto gate = std::max (analysis.peakDb - 45.0f, -70.0f);
    for (int f = frame; f >= 0; --f)
        if (analysis.levelDb[(size_t) f] > gate)
            return f;
    return -1;
}

// Sixteen noisy plucks 100 ms apart over a quiet, steady bed, so the sound never falls silent.
test::SignalBuilder pluckTrain()
{
    test::SignalBuilder sound (1.75);
    sound.tone (0.1, 1.75, 220.0, 0.05f);
    for (int k = 0; k < 16; ++k)
        sound.pluck (0.1 + 0.1 * k, 0.09, 0.8f);
    return sound;
}
} // namespace

TEST (AutoSlicer, CutsAtEachPhraseStartAndEndsThePhraseAfterItsLastAudibleFrame)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        // Two tones that swell in and out without a transient, 300 ms of silence between.
        test::SignalBuilder sound (1.6, rate);
        sound.swell (0.1, 0.6, 440.0, 0.5f, 0.08).swell (0.9, 1.4, 440.0, 0.5f, 0.08);
        const auto analysis = analyzeSample (sound.samples, rate);
        const auto slices = autoSlice (sound.samples, analysis, 0.0f);
        expectWellFormed (slices, (int64_t) sound.samples.size(), rate);

        ASSERT_EQ (slices.size(), 2u);
        const auto hop = analysis.hopSize;
        // Each phrase starts a slice near where its swell becomes audible.
        EXPECT_GT (slices[0].start, sound.at (0.1) - 1024);
        EXPECT_LT (slices[0].start, sound.at (0.14));
        EXPECT_GT (slices[1].start, sound.at (0.9) - 1024);
        EXPECT_LT (slices[1].start, sound.at (0.94));

        const int tail = autoSliceFrames (rate, hop, 0.0f).tail;
        const int lastOfFirst = lastAudibleFrameBefore (analysis, (int) (sound.at (0.75) / hop));
        EXPECT_EQ (slices[0].end, (lastOfFirst + 1 + tail) * hop);
        const int lastOfSecond = lastAudibleFrameBefore (analysis, analysis.numFrames - 1);
        EXPECT_EQ (slices[1].end, (lastOfSecond + 1 + tail) * hop);
    }
}

TEST (AutoSlicer, SensitivitySetsThresholdAndSpacing)
{
    const auto sound = pluckTrain();
    const auto analysis = analyzeSample (sound.samples, 48000.0);
    const auto eager = autoSlice (sound.samples, analysis, 1.0f);
    const auto strict = autoSlice (sound.samples, analysis, 0.0f);
    expectWellFormed (eager, (int64_t) sound.samples.size(), 48000.0);
    expectWellFormed (strict, (int64_t) sound.samples.size(), 48000.0);

    // At full sensitivity every pluck is its own slice, each cut just before its pluck.
    ASSERT_EQ (eager.size(), 16u);
    for (int k = 0; k < 16; ++k)
    {
        const auto pluck = sound.at (0.1 + 0.1 * k);
        EXPECT_LE (eager[(size_t) k].start, pluck) << k;
        EXPECT_GT (eager[(size_t) k].start, pluck - 5 * 384) << k;
    }
    // Touching slices share their edge.
    for (size_t i = 0; i + 1 < eager.size(); ++i)
        EXPECT_EQ (eager[i].end, eager[i + 1].start);

    // At zero sensitivity cuts keep 140 ms apart (less at most the 40 ms a cut walks back).
    EXPECT_LT (strict.size(), eager.size());
    for (size_t i = 0; i + 1 < strict.size(); ++i)
        EXPECT_GE (strict[i + 1].start - strict[i].start, 18 * 384 - 5 * 384) << i;
}

TEST (AutoSlicer, OutOfRangeSensitivityIsClamped)
{
    const auto sound = pluckTrain();
    const auto analysis = analyzeSample (sound.samples, 48000.0);
    EXPECT_EQ (autoSlice (sound.samples, analysis, 5.0f), autoSlice (sound.samples, analysis, 1.0f));
    EXPECT_EQ (autoSlice (sound.samples, analysis, -5.0f), autoSlice (sound.samples, analysis, 0.0f));
    EXPECT_EQ (autoSlice (sound.samples, analysis, std::numeric_limits<float>::quiet_NaN()),
               autoSlice (sound.samples, analysis, 0.0f));
}

TEST (AutoSlicer, QuietOrTinySoundsGiveNoSlices)
{
    test::SignalBuilder quiet (1.0);
    quiet.pluck (0.2, 0.3, 0.0002f); // peak near -80 dB
    EXPECT_TRUE (autoSlice (quiet.samples, analyzeSample (quiet.samples, 48000.0), 1.0f).empty());

    const std::vector<float> empty;
    EXPECT_TRUE (autoSlice (empty, analyzeSample (empty, 48000.0), 1.0f).empty());

    // Two frames are not enough to find a peak in.
    test::SignalBuilder twoFrames (2.5 * 384 / 48000.0);
    twoFrames.pluck (0.0, 0.01, 0.8f);
    EXPECT_TRUE (autoSlice (twoFrames.samples, analyzeSample (twoFrames.samples, 48000.0), 1.0f).empty());
}

TEST (AutoSlicer, WorksAtTheRateLimits)
{
    for (const double rate : { 8000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        test::SignalBuilder sound (1.0, rate);
        sound.tone (0.1, 1.0, 110.0, 0.05f);
        for (int k = 0; k < 4; ++k)
            sound.pluck (0.1 + 0.2 * k, 0.15, 0.8f);
        const auto slices = autoSlice (sound.samples, analyzeSample (sound.samples, rate), 1.0f);
        expectWellFormed (slices, (int64_t) sound.samples.size(), rate);
        // The 1024-point window spans 128 ms at 8 kHz, so how many plucks stand out differs by
        // rate; the sound always starts a slice where it starts.
        ASSERT_FALSE (slices.empty());
        EXPECT_LE (slices[0].start, sound.at (0.1));
        EXPECT_GT (slices[0].start, sound.at (0.1) - 1024);
    }
}

TEST (AutoSlicer, QuietestSampleNearSearchesOutwardsNearestFirst)
{
    const std::vector<float> mono { 0.9f, 0.1f, 0.5f, 0.7f, 0.5f, 0.3f, 0.9f, -0.05f };
    struct Case
    {
        int64_t position;
        int radius;
        int64_t expected;
    };
    const Case cases[] = {
        { 3, 0, 3 },   // no search: the position itself
        { 3, 1, 2 },   // 2 and 4 tie: the earlier one is tried first
        { 3, 2, 1 },   // 0.1 at distance 2 beats 0.3 at distance 2 because it comes first
        { 4, 3, 7 },   // the negative sample counts by its size
        { -10, 2, 1 }, // positions outside the sound are clamped
        { 50, 1, 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (quietestSampleNear (mono, c.position, c.radius), c.expected) << c.position << " r " << c.radius;

    EXPECT_EQ (quietestSampleNear ({}, 100, 5), 0);
}
} // namespace cwl
