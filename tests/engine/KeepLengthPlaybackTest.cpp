// SPDX-License-Identifier: GPL-3.0-or-later
// Voices in "Keep length": a pitched slice is read from its render sample for sample, lasts as
// long as the slice, keeps its render when the set changes under it, and "Resample" ignores renders.
#include "EngineTestKit.h"
#include "engine/PitchRenderCache.h"
#include "engine/SoundResampling.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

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

TEST (KeepLengthPlayback, NoteKeepsItsRenderWhenTheSetChangesUnderIt)
{
    // What changes the set while a note sounds: another global pitch or kit (a set without the
    // render), the mode switched to "Resample" (no set), or both.
    struct Change
    {
        const char* what;
        bool emptySet;
        bool resample;
    };
    const Change changes[] = { { "another set", true, false }, { "no set", false, false }, { "Resample", false, true } };

    const auto kit = toneKit();
    PitchRenderCache cache;
    const auto set = makePitchRenderSet (*kit, 48000.0, -5.0f, cache);
    const auto* render = set->find ({ kit->sample.get(), 48000.0, 0, sliceLength, -5 });
    ASSERT_NE (render, nullptr);
    const auto empty = std::make_shared<PitchRenderSet>();
    constexpr int block = 512, blocks = 52; // the whole slice and past it

    const auto play = [&] (const Change* change) {
        EngineDriver d (keepLength (-5.0f), block);
        d.engine.pitchRenders = set.get();
        d.engine.pendingAudition = 1;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            if (change != nullptr && b == 10)
            {
                d.engine.pitchRenders = change->emptySet ? empty.get() : nullptr;
                d.engine.settings.keepLength = ! change->resample;
            }
            const auto r = d.run (block, kit.get(), false);
            out.insert (out.end(), r.left.begin(), r.left.end());
            // The note tells which render it still reads, so its owner keeps that alive.
            std::array<const PitchRender*, PlaybackEngine::numVoices> inUse {};
            EXPECT_EQ (d.engine.rendersInUse (inUse.data(), (int) inUse.size()), PlaybackEngine::numVoices);
            const bool sounding = d.engine.activeVoiceCount() > 0;
            EXPECT_EQ (std::count (inUse.begin(), inUse.end(), render), sounding ? 1 : 0) << b;
        }
        // The next note takes up the new setting: the resampled slice.
        d.engine.pendingAudition = 1;
        d.run (block, kit.get(), false);
        EXPECT_EQ (d.engine.getVoices()[0].render, change != nullptr ? nullptr : render);
        return out;
    };

    const auto reference = play (nullptr);
    ASSERT_GT (peak (reference, (size_t) sliceLength * 9 / 10, (size_t) sliceLength - 400), 0.2f);
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        const auto out = play (&change);
        // No step where the set changed: the note goes on as smoothly as one left alone, to the
        // end of its slice.
        EXPECT_LE (test::largestJump (out), test::largestJump (reference) * 1.05f);
        EXPECT_GT (peak (out, (size_t) sliceLength * 9 / 10, (size_t) sliceLength - 400), 0.2f);
        EXPECT_EQ (peak (out, (size_t) sliceLength), 0.0f);
    }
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
TEST (PitchRenderCache, RendersGoWithTheLastKitThatClaimsThem)
{
    // The sound outlives every kit here, as a built-in voice does in its catalogue.
    auto kit = toneKit();
    const auto sound = kit->sample;
    kit->renderClaim = pitchRenderClaimFor (*kit, 48000.0);
    PitchRenderCache cache;
    makePitchRenderSet (*kit, 48000.0, 4.0f, cache);
    ASSERT_EQ (cache.size(), 2u);

    // An edit of the patterns keeps the claim; other slices or another rate need their own.
    auto edited = std::make_shared<Kit> (*kit);
    edited->patterns[1][0] = hit (1);
    EXPECT_EQ (pitchRenderClaimFor (*edited, 48000.0), kit->renderClaim);
    EXPECT_NE (pitchRenderClaimFor (*kit, 44100.0), kit->renderClaim);
    auto resliced = std::make_shared<Kit> (*kit);
    resliced->slices[1].end -= 4800;
    resliced->renderClaim = pitchRenderClaimFor (*resliced, 48000.0);
    ASSERT_NE (resliced->renderClaim, kit->renderClaim);
    // The slice they have in common is rendered once and claimed by both.
    makePitchRenderSet (*resliced, 48000.0, 4.0f, cache);
    EXPECT_EQ (cache.size(), 3u);

    kit.reset();
    EXPECT_EQ (cache.size(), 3u); // the edited copy carries the same claim
    edited.reset();
    EXPECT_EQ (cache.size(), 2u);
    EXPECT_NE (cache.find ({ sound.get(), 48000.0, 0, sliceLength, 4 }), nullptr);
    resliced.reset();
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_EQ (cache.bytes(), 0u);
}

} // namespace cwl::test
