// SPDX-License-Identifier: GPL-3.0-or-later
// Voices in "Keep length": a pitched slice is read from its render sample for sample, lasts as
// long as the slice, carries on when its render leaves the set, and "Resample" ignores renders.
#include "EngineTestKit.h"
#include "engine/PitchRenderCache.h"
#include "engine/SoundResampling.h"

#include <gtest/gtest.h>

namespace cwl::test
{
namespace
{
    constexpr int sliceLength = 24000; // 0.5 s

    // A tone with a gentle wobble, so every slice differs and a render is worth comparing.
    std::shared_ptr<Kit> toneKit (double rate = 48000.0)
    {
        auto sound = makeSound (
            2 * sliceLength,
            [rate] (int c, int i) {
                const double t = i / rate;
                return (float) ((c == 0 ? 0.5 : 0.4) * std::sin (2.0 * M_PI * 220.0 * t) * (0.8 + 0.2 * std::sin (7.0 * t)));
            },
            rate);
        return makeKit (2, sliceLength, sound);
    }

    EngineSettings keepLength (float pitch, bool on = true)
    {
        auto s = drySettings();
        s.pitch = pitch;
        s.keepLength = on;
        return s;
    }

    Rendered audition (EngineDriver& d, const Kit& kit, int n)
    {
        d.engine.pendingAudition = 1;
        return d.run (n, &kit, false);
    }
} // namespace

TEST (KeepLengthPlayback, PitchedVoiceReadsItsRenderForTheWholeSlice)
{
    const auto kit = toneKit();
    PitchRenderCache cache;
    const auto set = makePitchRenderSet (*kit, 48000.0, 7.0f, cache);
    // Both slices at the global pitch (the slice keys and auditions).
    ASSERT_EQ (set->renders.size(), 2u);
    const auto* render = set->find ({ kit->sample.get(), 48000.0, 0, sliceLength, 7 });
    ASSERT_NE (render, nullptr);

    EngineDriver d (keepLength (7.0f));
    d.engine.pitchRenders = set.get();
    const auto out = audition (d, *kit, sliceLength + 4800);
    // Past the 2 ms attack and before the end guard, the render comes out at the audition's level.
    for (int i = 200; i < sliceLength - 400; i += 97)
        ASSERT_NEAR (out.left[(size_t) i], 0.9f * render->audio.getSample (0, i), 1.0e-5f) << i;
    EXPECT_GT (peak (out.left, (size_t) sliceLength * 9 / 10, (size_t) sliceLength - 400), 0.2f);
    EXPECT_EQ (peak (out.left, (size_t) sliceLength), 0.0f);

    // The resampled read is over after two thirds of the slice.
    EngineDriver plain (keepLength (7.0f, false));
    plain.engine.pitchRenders = set.get();
    const auto shorter = audition (plain, *kit, sliceLength);
    EXPECT_EQ (peak (shorter.left, (size_t) sliceLength * 7 / 10), 0.0f);
}

TEST (KeepLengthPlayback, ResampleIgnoresRendersBitForBit)
{
    const auto kit = toneKit();
    PitchRenderCache cache;
    const auto set = makePitchRenderSet (*kit, 48000.0, 5.0f, cache);
    EngineDriver a (keepLength (5.0f, false)), b (keepLength (5.0f, false));
    b.engine.pitchRenders = set.get();
    const auto x = audition (a, *kit, 30000), y = audition (b, *kit, 30000);
    EXPECT_EQ (x.left, y.left);
    EXPECT_EQ (x.right, y.right);

    // Unpitched voices never look for a render, in either mode.
    EngineDriver c (keepLength (0.0f)), e (keepLength (0.0f, false));
    c.engine.pitchRenders = set.get();
    EXPECT_EQ (audition (c, *kit, 30000).left, audition (e, *kit, 30000).left);
}

TEST (KeepLengthPlayback, VoiceCarriesOnWhenItsRenderLeavesTheSet)
{
    const auto kit = toneKit();
    PitchRenderCache cache;
    auto set = makePitchRenderSet (*kit, 48000.0, -5.0f, cache);
    EngineDriver d (keepLength (-5.0f), 512);
    d.engine.pitchRenders = set.get();
    d.engine.pendingAudition = 1;
    std::vector<float> out;
    for (int b = 0; b < 20; ++b)
    {
        if (b == 10)
        {
            // A new set without the render (another kit, say); the old one may be freed from now on.
            auto other = std::make_shared<PitchRenderSet>();
            d.engine.pitchRenders = other.get();
            set = other;
        }
        const auto r = d.run (512, kit.get(), false);
        out.insert (out.end(), r.left.begin(), r.left.end());
        if (b == 10)
        {
            ASSERT_EQ (d.engine.activeVoiceCount(), 1);
            EXPECT_EQ (d.engine.getVoices()[0].render, nullptr);
        }
    }
    // It goes on sounding from the same place in the slice, now read at the shifted rate.
    EXPECT_GT (peak (out, 10 * 512, 20 * 512), 0.2f);
    EXPECT_TRUE (allFinite (out));
}

TEST (KeepLengthPlayback, SoundAtAnotherRateIsRenderedFromItsCopy)
{
    auto kit = toneKit (44100.0);
    kit->resampled = playbackCopy (*kit->sample, 48000.0);
    ASSERT_NE (kit->resampled, nullptr);
    PitchRenderCache cache;
    const auto set = makePitchRenderSet (*kit, 48000.0, 3.0f, cache);
    ASSERT_EQ (set->renders.size(), 2u);
    const auto span = playbackSpan (kit->slices[0], kit->resampled.get());
    EXPECT_EQ (set->renders[0]->audio.getNumSamples(), span.length);

    EngineDriver d (keepLength (3.0f));
    d.engine.pitchRenders = set.get();
    const auto out = audition (d, *kit, 4000);
    EXPECT_EQ (d.engine.getVoices()[0].render, set->renders[0].get());
    EXPECT_NEAR (out.left[3000], 0.9f * set->renders[0]->audio.getSample (0, 3000), 1.0e-5f);

    // Without the copy for this rate nothing can be rendered: the voices read the sound itself.
    auto bare = toneKit (44100.0);
    EXPECT_TRUE (pitchRenderKeys (*bare, 48000.0, 3.0f).empty());
}

TEST (PitchRenderCache, SharesRendersDropsGoneSoundsAndEvictsPastTheCeiling)
{
    auto kit = toneKit();
    // Steps at +2 on slice 2 and -3 (with the global +1) make three keys besides the two at +1.
    kit->patterns[0][0] = hit (2);
    kit->patterns[0][0].pitch = 1;
    kit->patterns[3][5] = hit (1);
    kit->patterns[3][5].pitch = -4;
    kit->patterns[4][2] = hit (1);
    kit->patterns[4][2].pitch = -1; // total 0: no render
    const auto keys = pitchRenderKeys (*kit, 48000.0, 1.0f);
    ASSERT_EQ (keys.size(), 4u);
    EXPECT_EQ (keys[0].semitones, 2);
    EXPECT_EQ (keys[1].semitones, -3);

    PitchRenderCache cache;
    auto first = makePitchRenderSet (*kit, 48000.0, 1.0f, cache);
    EXPECT_EQ (cache.size(), 4u);
    // Another kit of the same sound (an undo entry, an edited copy) shares every render.
    auto edited = std::make_shared<Kit> (*kit);
    edited->patterns[0][0] = defaultStep;
    auto second = makePitchRenderSet (*edited, 48000.0, 1.0f, cache);
    ASSERT_EQ (second->renders.size(), 3u);
    EXPECT_TRUE (first->holds (second->renders[0].get()));
    EXPECT_EQ (cache.size(), 4u);

    // A ceiling of one render's size keeps only the most recent.
    PitchRenderCache small (first->renders[0]->bytes());
    makePitchRenderSet (*kit, 48000.0, 1.0f, small);
    EXPECT_EQ (small.size(), 1u);
    EXPECT_LE (small.bytes(), small.ceilingBytes());

    // Once no kit and no set holds the sound, its renders go with it.
    const auto key = keys[0];
    kit.reset();
    edited.reset();
    EXPECT_NE (cache.find (key), nullptr); // the sets still hold the sound
    first.reset();
    second.reset();
    EXPECT_EQ (cache.find (key), nullptr);
    EXPECT_EQ (cache.size(), 0u);
}
} // namespace cwl::test
