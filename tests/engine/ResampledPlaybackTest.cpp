// SPDX-License-Identifier: GPL-3.0-or-later
// Sounds whose rate differs from the engine's: played from a band-limited copy, mapped back to the
// sound's own slice positions, and falling back to the interpolating read while no copy exists.
#include "EngineTestKit.h"
#include "engine/SoundResampling.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

namespace cwl::test
{
namespace
{
    std::shared_ptr<SampleData> sineSound (double rate, double hz, double seconds)
    {
        return makeSound ((int) (rate * seconds), [=] (int, int i) { return (float) (0.5 * std::sin (2.0 * M_PI * hz * i / rate)); },
                          rate);
    }

    // A kit of one slice over the whole sound, carrying its copy for playbackRate when asked.
    std::shared_ptr<Kit> wholeSoundKit (std::shared_ptr<SampleData> sound, double playbackRate, bool withCopy)
    {
        auto kit = makeKit (1, sound->numSamples(), sound);
        if (withCopy)
            kit->resampled = playbackCopy (*sound, playbackRate);
        return kit;
    }

    // Renders an audition of slice 1 at the given rate; the left channel.
    std::vector<float> audition (const Kit& kit, double rate, int n, const EngineSettings& settings = drySettings())
    {
        EngineDriver d (settings, 4096, rate);
        d.engine.pendingAudition = 1;
        std::vector<float> out;
        for (int done = 0; done < n; done += 4096)
        {
            const auto r = d.run (std::min (4096, n - done), &kit, false);
            out.insert (out.end(), r.left.begin(), r.left.end());
        }
        return out;
    }
} // namespace

TEST (ResampledPlayback, UnpitchedPlaybackAtAnotherRateLeavesNothingButTheTone)
{
    struct Case
    {
        double soundRate, engineRate, hz;
    };
    const Case cases[] = {
        { 44100.0, 48000.0, 1000.0 }, { 44100.0, 48000.0, 5000.0 }, { 44100.0, 48000.0, 8000.0 },
        { 44100.0, 48000.0, 15000.0 }, { 48000.0, 44100.0, 1000.0 }, { 48000.0, 44100.0, 5000.0 },
        { 48000.0, 44100.0, 8000.0 }, { 48000.0, 44100.0, 15000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.soundRate) + " Hz sound at " + juce::String (c.engineRate) + " Hz, tone "
                      + juce::String (c.hz));
        const auto kit = wholeSoundKit (sineSound (c.soundRate, c.hz, 1.5), c.engineRate, true);
        ASSERT_NE (kit->resampled, nullptr);
        const auto out = audition (*kit, c.engineRate, (int) (c.engineRate * 1.2));
        const auto spectrum = Spectrum (out, (size_t) (c.engineRate * 0.2), c.engineRate);

        EXPECT_NEAR (spectrum.peakHz(), c.hz, 0.5);
        double worstHz = 0.0;
        EXPECT_GE (spectrum.cleanlinessDb (&worstHz), 90.0) << "strongest other component at " << worstHz << " Hz";
    }
}

TEST (ResampledPlayback, TheInterpolatingFallbackShowsTheImageTheCopyRemoves)
{
    // The measurement above would see the fault: without a copy the four-point read mirrors an
    // 8 kHz tone of a 44.1 kHz sound to about 11.9 kHz at 48 kHz, some 33 dB down.
    const auto kit = wholeSoundKit (sineSound (44100.0, 8000.0, 1.5), 48000.0, false);
    const auto out = audition (*kit, 48000.0, 48000 + 9600);
    double worstHz = 0.0;
    EXPECT_LT (Spectrum (out, 9600, 48000.0).cleanlinessDb (&worstHz), 50.0);
    EXPECT_NEAR (worstHz, 48000.0 - 44100.0 + 8000.0, 50.0);
}

TEST (ResampledPlayback, PitchedStepsStillPlayAtTheirPitch)
{
    struct Case
    {
        int stepPitch;
        float globalPitch;
    };
    for (const auto c : { Case { 7, 0.0f }, Case { -12, 0.0f }, Case { 0, 5.0f }, Case { 3, -1.0f } })
    {
        SCOPED_TRACE (juce::String (c.stepPitch) + " + " + juce::String (c.globalPitch) + " semitones");
        auto kit = wholeSoundKit (sineSound (44100.0, 1000.0, 3.0), 48000.0, true);
        kit->patterns[0][0] = hit (1);
        kit->patterns[0][0].pitch = c.stepPitch;
        auto settings = drySettings();
        settings.pitch = c.globalPitch;
        EngineDriver d (settings, 4096, 48000.0);
        std::vector<float> out;
        for (int block = 0; block < 12; ++block)
        {
            const auto r = d.run (4096, kit.get());
            out.insert (out.end(), r.left.begin(), r.left.end());
        }
        EXPECT_TRUE (d.engine.getVoices()[0].resampled);
        const double expected = 1000.0 * std::pow (2.0, (c.stepPitch + c.globalPitch) / 12.0);
        EXPECT_NEAR (Spectrum (out, 4800, 48000.0).peakHz(), expected, 0.5);
    }
}

TEST (ResampledPlayback, SlicePositionsStayInTheSoundsOwnSamples)
{
    // A click inside slice 2 of a 44.1 kHz sound is heard where the interpolating read puts it,
    // forwards and reversed, and the playhead reports the position in the sound's samples.
    const int click = 30000;
    auto sound = makeSound (44100, [] (int, int i) {
        const int d = i - click;
        return std::abs (d) < 8 ? (float) (0.5 + 0.5 * std::cos (M_PI * d / 8.0)) : 0.0f;
    },
                            44100.0);
    auto plain = makeKit (2, 22050, sound);
    for (const bool reverse : { false, true })
    {
        SCOPED_TRACE (reverse ? "reversed" : "forwards");
        plain->patterns[0][0] = hit (2);
        plain->patterns[0][0].reverse = reverse;
        auto withCopy = std::make_shared<Kit> (*plain);
        withCopy->resampled = playbackCopy (*sound, 48000.0);

        std::vector<size_t> peaks;
        float playhead = 0.0f;
        for (const Kit* kit : { plain.get(), withCopy.get() })
        {
            EngineDriver d (drySettings(), 12000, 48000.0);
            auto r = d.run (12000, kit);
            playhead = d.engine.playheads[0].position;
            const auto rest = d.run (12000, kit);
            r.left.insert (r.left.end(), rest.left.begin(), rest.left.end());
            peaks.push_back ((size_t) (std::max_element (r.left.begin(), r.left.end()) - r.left.begin()));
        }
        const double expectedPeak = (reverse ? 44100 - 1 - click : click - 22050) * 48000.0 / 44100.0;
        EXPECT_NEAR ((double) peaks[0], expectedPeak, 1.0);
        EXPECT_NEAR ((double) peaks[1], expectedPeak, 1.0);
        const double travelled = 12000.0 * 44100.0 / 48000.0;
        EXPECT_NEAR (playhead, reverse ? 44100.0 - travelled : 22050.0 + travelled, 1.0);
    }
}

TEST (ResampledPlayback, ACopyForAnotherRateOrSoundIsIgnoredAndAVoiceNeverStopsWhenOneArrives)
{
    auto sound = sineSound (44100.0, 440.0, 2.0);
    auto plain = wholeSoundKit (sound, 48000.0, false);
    const auto reference = audition (*plain, 48000.0, 20000);

    auto wrongRate = std::make_shared<Kit> (*plain);
    wrongRate->resampled = playbackCopy (*sound, 96000.0);
    auto wrongSound = std::make_shared<Kit> (*plain);
    wrongSound->resampled = playbackCopy (*sineSound (44100.0, 440.0, 2.0), 48000.0);
    for (const Kit* kit : { wrongRate.get(), wrongSound.get() })
        EXPECT_EQ (audition (*kit, 48000.0, 20000), reference);

    // The rate changed and the copy follows a little later: the playing voice goes on from the
    // sound itself, the next one reads the copy.
    auto later = wholeSoundKit (sound, 48000.0, true);
    EngineDriver d (drySettings(), 4800, 48000.0);
    d.engine.pendingAudition = 1;
    const auto before = d.run (4800, plain.get(), false);
    const auto after = d.run (4800, later.get(), false);
    EXPECT_EQ (d.engine.activeVoiceCount(), 1);
    EXPECT_FALSE (d.engine.getVoices()[0].resampled);
    EXPECT_EQ (after.left, std::vector<float> (reference.begin() + 4800, reference.begin() + 9600));
    d.engine.pendingAudition = 1;
    d.run (4800, later.get(), false);
    EXPECT_EQ (d.engine.activeVoiceCount(), 2);
    EXPECT_TRUE (d.engine.getVoices()[1].resampled);
}

TEST (ResampledPlayback, ACopyIsSharedPerSoundAndRateAndLivesWhileAKitHoldsIt)
{
    auto sound = sineSound (44100.0, 440.0, 0.5);
    EXPECT_EQ (playbackCopy (*sound, 44100.0), nullptr);

    auto at48 = playbackCopy (*sound, 48000.0);
    ASSERT_NE (at48, nullptr);
    EXPECT_EQ (playbackCopy (*sound, 48000.0), at48);
    EXPECT_EQ (at48->audio.getNumSamples(), 24000);
    EXPECT_EQ (at48->audio.getNumChannels(), 2);
    EXPECT_DOUBLE_EQ (at48->ratio, 48000.0 / 44100.0);

    auto at96 = playbackCopy (*sound, 96000.0);
    EXPECT_NE (at96, at48);
    EXPECT_EQ (at96->audio.getNumSamples(), 48000);

    std::weak_ptr<const ResampledSound> gone = at96;
    at96.reset();
    EXPECT_TRUE (gone.expired());

    // A kit is given its copy once; a kit that has it, or needs none, is passed on as it is.
    auto kit = wholeSoundKit (sound, 48000.0, false);
    const auto playable = withPlaybackCopy (kit, 48000.0);
    EXPECT_NE (playable, kit);
    EXPECT_EQ (kit->resampled, nullptr);
    EXPECT_EQ (playable->resampled, at48);
    EXPECT_EQ (withPlaybackCopy (playable, 48000.0), playable);
    EXPECT_EQ (withPlaybackCopy (kit, 44100.0), kit);
    EXPECT_EQ (withPlaybackCopy (playable, 44100.0)->resampled, nullptr);
}
} // namespace cwl::test
