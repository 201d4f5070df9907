// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/EngineTestKit.h"
#include "export/PatternRender.h"
#include "export/SliceRender.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cwl
{
namespace
{
    // One slice of a steady sound, played only on the pattern's last step.
    std::shared_ptr<Kit> lastStepKit (int sliceLength)
    {
        auto kit = test::makeKit (1, sliceLength);
        // Step 15 is the sixteenth and last step.
        kit->patterns[0][15] = test::hit (1);
        return kit;
    }
} // namespace

TEST (PatternAudio, TheLoopIsSixteenStepsAtEveryStepRate)
{
    struct Case
    {
        int stepsPerWhole;
        int frames;
    };
    // At 120 bpm a bar is 2 s, or 96000 samples at 48 kHz. Sixteen steps of 1/32 fill half a bar
    // (48000), and sixteen steps of 1/8 fill two bars (192000).
    const Case cases[] = { { 16, 96000 }, { 32, 48000 }, { 8, 192000 } };

    auto kit = test::makeKit (4, 4800);
    // Steps 0, 4, 8 and 12 play slices 1 to 4.
    for (int i = 0; i < 16; i += 4)
        kit->patterns[0][(size_t) i] = test::hit (1 + i / 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepsPerWhole);
        auto settings = test::drySettings();
        settings.stepsPerWhole = c.stepsPerWhole;
        EXPECT_EQ (patternLengthSamples (c.stepsPerWhole, 120.0, 48000.0), c.frames);
        const auto audio = renderPatternAudio (*kit, 0, settings, 120.0, 48000.0);
        EXPECT_EQ (audio.getNumChannels(), 2);
        EXPECT_EQ (audio.getNumSamples(), c.frames);
    }
    // 60 bpm at 1/8: two bars of 8 s each rendered, one kept.
    EXPECT_EQ (patternLengthSamples (8, 60.0, 48000.0), 384000);
}

TEST (PatternAudio, WhatRingsPastTheBarIsHeardAtTheStartAndTheSeamIsContinuous)
{
    // Step 15 starts 6000 samples before the bar line; its half-second slice rings 18000 past it.
    auto kit = lastStepKit (24000);
    const auto audio = renderPatternAudio (*kit, 0, test::drySettings(), 120.0, 48000.0);
    ASSERT_EQ (audio.getNumSamples(), 96000);

    const auto* left = audio.getReadPointer (0);
    const auto* right = audio.getReadPointer (1);
    EXPECT_NEAR (left[0], 0.5f, 0.01f);
    EXPECT_NEAR (right[0], 0.25f, 0.01f);
    EXPECT_NEAR (left[0], left[95999], 1.0e-3f) << "the loop must join without a step";
    EXPECT_NEAR (left[10000], 0.5f, 0.01f);

    // Between the end of that ring and the step's own start the loop is silent...
    EXPECT_EQ (audio.getMagnitude (0, 20000, 69000), 0.0f);
    // ...and the step itself starts on its sample.
    EXPECT_EQ (audio.getMagnitude (0, 89000, 999), 0.0f);
    EXPECT_GT (audio.getMagnitude (0, 90000, 1000), 0.4f);
}

TEST (PatternAudio, DelayRepeatsFromTheBarEndReachTheLoopStart)
{
    // A short chop on the last step: the chop is over before the bar ends, its echoes are not.
    auto kit = lastStepKit (2400);
    auto settings = test::drySettings();
    settings.delayOn = true;
    settings.delayMix = 0.5f;
    settings.delayFeedback = 0.5f;
    settings.delayTimeIndex = 1; // an eighth note: 12000 samples at 120 bpm
    const auto audio = renderPatternAudio (*kit, 0, settings, 120.0, 48000.0);
    ASSERT_EQ (audio.getNumSamples(), 96000);
    EXPECT_GT (audio.getMagnitude (0, 6000, 3000), 0.01f);

    settings.delayOn = false;
    const auto dry = renderPatternAudio (*kit, 0, settings, 120.0, 48000.0);
    // With the delay off, nothing sounds before step 15, so the first 80000 samples are silent.
    EXPECT_EQ (dry.getMagnitude (0, 0, 80000), 0.0f);
}

TEST (PatternAudio, ExportsWhileThePatternSwitchIsOffAndPlaysTheChosenSlot)
{
    auto kit = test::makeKit (2, 4800);
    kit->patterns[3][0] = test::hit (2);
    auto settings = test::drySettings();
    // The pattern switch is off, yet the export still plays the chosen slot. Slot 3 holds a hit
    // and slot 0 holds none.
    settings.patternOn = false;

    EXPECT_GT (renderPatternAudio (*kit, 3, settings, 120.0, 48000.0).getMagnitude (0, 0, 4000), 0.4f);
    EXPECT_EQ (renderPatternAudio (*kit, 0, settings, 120.0, 48000.0).getMagnitude (0, 0, 96000), 0.0f);
}

TEST (PatternAudio, AnUnusableTempoOrRateGivesNoAudioInsteadOfAnEndlessRender)
{
    auto kit = lastStepKit (4800);
    // A tempo of zero, a negative one, NaN and infinity each give an empty buffer, as does a rate
    // of zero below.
    for (double bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (renderPatternAudio (*kit, 0, test::drySettings(), bpm, 48000.0).getNumSamples(), 0) << bpm;
    EXPECT_EQ (renderPatternAudio (*kit, 0, test::drySettings(), 120.0, 0.0).getNumSamples(), 0);
}

TEST (PatternAudio, ASoundAtAnotherRateIsExportedFromItsResampledCopy)
{
    // An 8 kHz tone of a 44.1 kHz sound: the interpolating read alone would leave an image near
    // 11.9 kHz only some 33 dB down; the export is as clean as playback.
    auto sound = test::makeSound (
        (int) (44100 * 1.8), [] (int, int i) { return (float) (0.5 * std::sin (2.0 * M_PI * 8000.0 * i / 44100.0)); }, 44100.0);
    auto kit = test::makeKit (1, sound->numSamples(), sound);
    kit->patterns[0][0] = test::hit (1);
    // No resampled copy exists beforehand, so the render must make one itself.
    ASSERT_EQ (kit->resampled, nullptr);

    const auto audio = renderPatternAudio (*kit, 0, test::drySettings(), 120.0, 48000.0);
    ASSERT_EQ (audio.getNumSamples(), 96000);
    const std::vector<float> left (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    const test::Spectrum spectrum (left, 4800, 48000.0);
    EXPECT_NEAR (spectrum.peakHz(), 8000.0, 0.5);
    EXPECT_GE (spectrum.cleanlinessDb(), 90.0);
}

TEST (SliceAudio, FadesAreThreeMillisecondsButAtMostAQuarterOfTheSlice)
{
    struct Case
    {
        int length;
        double rate;
        int fade;
    };
    // A 3 ms fade is 144 samples at 48 kHz and 132 at 44.1 kHz (132.3 truncated). For 100 samples
    // the quarter-length cap gives 25, and for 3 samples it gives 0.
    const Case cases[] = { { 100, 48000.0, 25 }, { 48000, 48000.0, 144 }, { 3, 48000.0, 0 }, { 4000, 44100.0, 132 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        EXPECT_EQ (sliceFadeLength (c.rate, c.length), c.fade);

        // Fifty spare samples come before the slice, which starts at 50. The constant levels make
        // the fade shape readable directly from the output.
        auto sound = test::makeSound (c.length + 50, [] (int ch, int) { return ch == 0 ? 0.8f : -0.4f; }, c.rate);
        Kit kit;
        kit.sample = sound;
        kit.slices = { { 7, 50, 50 + c.length } };
        const auto out = renderSliceAudio (kit, 7);
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), c.length);

        const auto* l = out.getReadPointer (0);
        const auto* r = out.getReadPointer (1);
        const int f = c.fade;
        for (int k = 0; k < f; ++k)
        {
            // The left channel's fade-in rises as k/f from zero, and the right channel's fade-out
            // falls over the last f samples.
            EXPECT_FLOAT_EQ (l[k], 0.8f * (float) k / (float) f);
            EXPECT_FLOAT_EQ (r[c.length - f + k], -0.4f * (1.0f - (float) k / (float) f));
        }
        // The untouched middle is checked only when the two fades leave one.
        if (c.length > 2 * f)
        {
            EXPECT_FLOAT_EQ (l[f], 0.8f);
            EXPECT_FLOAT_EQ (r[c.length - f - 1], -0.4f);
        }
    }
}

TEST (SliceAudio, CopiesItsOwnRegionAndFillsBothSidesFromAMonoSound)
{
    auto ramp = test::makeSound (1000, [] (int ch, int i) { return (float) i * 0.001f * (ch == 0 ? 1.0f : -1.0f); });
    Kit kit;
    kit.sample = ramp;
    kit.slices = { { 1, 0, 400 }, { 2, 400, 1000 } };
    const auto out = renderSliceAudio (kit, 2);
    ASSERT_EQ (out.getNumSamples(), 600);
    // Output index 300 of slice 2 is sound index 700, which holds 700 × 0.001 = 0.7.
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 0.7f);
    EXPECT_FLOAT_EQ (out.getSample (1, 300), -0.7f);

    auto mono = std::make_shared<SampleData>();
    mono->audio.setSize (1, 1000);
    for (int i = 0; i < 1000; ++i)
        mono->audio.setSample (0, i, 0.3f);
    kit.sample = mono;
    const auto fromMono = renderSliceAudio (kit, 2);
    EXPECT_FLOAT_EQ (fromMono.getSample (0, 300), 0.3f);
    // A one-channel sound is copied to both output channels.
    EXPECT_FLOAT_EQ (fromMono.getSample (1, 300), 0.3f);
}

TEST (SliceAudio, NoSoundNoSliceOrARegionOutsideTheSoundGivesAnEmptyBuffer)
{
    auto kit = test::makeKit (2, 1000);
    // No slice has id 9.
    EXPECT_EQ (renderSliceAudio (*kit, 9).getNumSamples(), 0);

    Kit silent = *kit;
    silent.sample = nullptr;
    EXPECT_EQ (renderSliceAudio (silent, 1).getNumSamples(), 0);

    // A slice from damaged state that runs past the sound is cut to what exists.
    Kit damaged = *kit;
    damaged.slices = { { 1, 1500, 5000 }, { 2, 3000, 4000 } };
    // With two 1000-sample slices the sound ends at 2000. Slice 1, from 1500 to 5000, keeps 500
    // samples, and slice 2, starting at 3000, keeps none.
    EXPECT_EQ (renderSliceAudio (damaged, 1).getNumSamples(), 500);
    EXPECT_EQ (renderSliceAudio (damaged, 2).getNumSamples(), 0);
}
} // namespace cwl
