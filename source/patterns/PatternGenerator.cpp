// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"

#include "patterns/PatternInputs.h"
#include "patterns/PatternRandom.h"
#include "patterns/PatternStyle.h"
#include "patterns/SanitizeStep.h"
#include "patterns/SliceScoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

// Every call on `random` below is a draw that shifts all later decisions, so the order of the
// draws is part of what a seed means. Do not reorder them, skip them for a probability that
// cannot hit, or add draws: saved seeds and tests depend on it.

namespace cwl
{
namespace
{
    // Shared by all five style generators. `slices` is the sorted copy owned by generatePattern
    // and `random` is its single generator, so every draw by any generator advances the same
    // sequence. The three scores are rate-bound callables handed to pickWeightedSlice.
    struct Context
    {
        const std::vector<Slice>& slices; // sorted by start, not empty
        double intensity;
        PatternRandom& random;
        SliceScore balanced;
        SliceScore shortest;
        SliceScore longest;
    };

    // Rounds down for negatives too, unlike a plain cast; with + 0.5 added it rounds half up.
    int floorToInt (double x) noexcept { return static_cast<int> (std::floor (x)); }

    void generateChopped (Pattern& pattern, Context& ctx)
    {
        auto& random = ctx.random;
        const double I = ctx.intensity;
        const int n = static_cast<int> (ctx.slices.size());

        // The walk starts on one of the first three slices by start, or on one of fewer when there
        // are fewer.
        int c = random.index (std::min (n, 3));

        // Only even steps are visited; a shift below is the only way a hit reaches an odd step.
        for (int p = 0; p < stepsPerPattern; p += 2)
        {
            // Step 0 is never skipped, and the short-circuit means no draw is made for it.
            // Elsewhere the gap chance rises from 0.08 to 0.33 with intensity.
            if (p != 0 && random.chance (0.08 + 0.25 * I))
                continue;

            // Either a jump to any slice, or the next slice by start, wrapping from the last slice
            // to the first.
            if (random.chance (0.7 * I))
                c = random.index (n);
            else
                c = (c + 1) % n;

            int t = p;
            // Step 0 stays on the downbeat. A shifted hit lands on p - 1 or p + 1, clamped so it
            // never reaches step 0 or runs past the last step.
            if (p != 0 && random.chance (0.15 + 0.3 * I))
            {
                t = random.next() < 0.5 ? p - 1 : p + 1;
                t = std::clamp (t, 1, stepsPerPattern - 1);
            }

            // When two hits are shifted onto the same odd step, e.g. p = 2 to 3 and then p = 4 to
            // 3, the first one is kept. The second is dropped after its draws were already made.
            if (pattern[(size_t) t].isSet())
                continue;

            Step step = defaultStep;
            step.slice = ctx.slices[(size_t) c].id;
            // The gate value is drawn only when the chance hits; the fixed 0.9 costs no draw.
            step.gate = random.chance (I) ? static_cast<float> (0.45 + 0.55 * random.next()) : 0.9f;
            // Accents follow the beat the hit belongs to, not where a shift moved it.
            step.volume = (p % 4 == 0) ? 1.0f : 0.85f;
            if (p != 0)
            {
                // The last argument grows with intensity: floor(0.5) + 5 = 5 at 0, and floor(7.5)
                // + 5 = 12 at 1.
                step.pitch = pickPitchJump (random, 0.3 * I, floorToInt (7.0 * I + 0.5) + 5);
                step.reverse = random.chance (0.15 * I);
            }
            // Repeats appear only above half intensity, with a chance that reaches 0.25 at 1; at
            // or below half no draw is made.
            if (I > 0.5)
                step.repeat = random.chance ((I - 0.5) * 0.5) ? 2 : 1;

            pattern[(size_t) t] = step;
        }
    }

    void generateRhythmic (Pattern& pattern, Context& ctx)
    {
        static constexpr std::array<const char*, 5> templates {
            "x..x..x...x..x..", "x.x..x.x..x.x...", "..x...x...x...x.", "x..x..x.x..x..x.", "x.xx.x.x.xx.x.x."
        };

        auto& random = ctx.random;
        const double I = ctx.intensity;

        // Each template has one character per step: 'x' is a hit, '.' a rest.
        const char* const rhythm = templates[(size_t) random.index (5)];
        const auto isHit = [rhythm] (int i) { return rhythm[i] == 'x'; };

        // The three slices are drawn once, in this order. nextMotifId then cycles through them 0,
        // 1, 2, 0, … and advances only when a step is written.
        const std::array<Slice, 3> motif { pickWeightedSlice (random, ctx.slices, ctx.balanced),
                                           pickWeightedSlice (random, ctx.slices, ctx.balanced),
                                           pickWeightedSlice (random, ctx.slices, ctx.balanced) };
        int m = 0;
        const auto nextMotifId = [&motif, &m] { return motif[(size_t) (m++ % 3)].id; };

        for (int i = 0; i < stepsPerPattern; ++i)
        {
            float volume = (i == 0) ? 1.0f : 0.85f;

            // A rest becomes a ghost note at volume 0.5 with chance 0.3 × intensity; otherwise the
            // step stays empty.
            if (! isHit (i))
            {
                if (! random.chance (0.3 * I))
                    continue;
                volume = 0.5f; // ghost note
            }

            // The push is also tried for ghost notes. When the next step is a template hit, is
            // already set or lies past the end, the note is dropped rather than written at i.
            if (i > 0 && random.chance (0.15 * I))
            {
                // Pushed off the grid onto the following off-beat, if that one is free. The walk
                // then reaches i + 1 as usual, where a ghost note may still replace the push.
                const int target = i + 1;
                if (target < stepsPerPattern && ! isHit (target) && ! pattern[(size_t) target].isSet())
                {
                    Step& step = pattern[(size_t) target];
                    step = defaultStep;
                    step.slice = nextMotifId();
                    step.gate = 0.5f;
                    step.volume = volume;
                    step.pitch = pickPitchJump (random, 0.3 * I, 7);
                }
                continue;
            }

            Step& step = pattern[(size_t) i];
            step = defaultStep;
            step.slice = nextMotifId();
            step.gate = static_cast<float> (0.4 + 0.35 * random.next());
            step.volume = volume;
            // The downbeat keeps pitch 0 and costs no draw.
            step.pitch = (i == 0) ? 0 : pickPitchJump (random, 0.25 * I, 7);
            // Above intensity 0.7, a fifth of the hits play twice; below it no draw is made.
            if (I > 0.7)
                step.repeat = random.chance (0.2) ? 2 : 1;
        }
    }

    void generateStutter (Pattern& pattern, Context& ctx)
    {
        struct Burst { int start; int length; };
        // Bursts start on steps 4 and 12, and each length grows by `extra`.
        static constexpr std::array<Burst, 2> bursts { Burst { 4, 2 }, Burst { 12, 4 } };

        auto& random = ctx.random;
        const double I = ctx.intensity;

        // The anchor comes from the shortest-score pick and plays on the downbeat.
        const Slice anchor = pickWeightedSlice (random, ctx.slices, ctx.shortest);
        Step first = defaultStep;
        first.slice = anchor.id;
        first.gate = 0.6f;
        pattern[0] = first;

        // With chance 0.7, a second hit from the balanced pick plays on step 8.
        if (random.chance (0.7))
        {
            Step middle = defaultStep;
            middle.slice = pickWeightedSlice (random, ctx.slices, ctx.balanced).id;
            middle.gate = 0.6f;
            middle.volume = 0.9f;
            pattern[8] = middle;
        }

        // `extra` is 0 below intensity 0.25, 1 up to 0.75, and 2 above that; e.g. at 0.8 the first
        // burst spans steps 4..7.
        const int extra = floorToInt (2.0 * I + 0.5);
        for (const auto& burst : bursts)
        {
            // The cap keeps a burst from running past the last step.
            const int k = std::min (stepsPerPattern - burst.start, burst.length + extra);
            // A fresh pick is drawn only when the coin goes against the anchor.
            const int32_t sliceId = random.chance (0.5) ? anchor.id
                                                        : pickWeightedSlice (random, ctx.slices, ctx.shortest).id;
            for (int j = 0; j < k; ++j)
            {
                Step step = defaultStep;
                step.slice = sliceId;
                step.gate = static_cast<float> (0.3 + 0.2 * random.next());
                // Volume ramps up by 0.05 per step from 0.75, capped at 1.
                step.volume = std::min (0.75f + 0.05f * static_cast<float> (j), 1.0f);
                if (I > 0.4)
                    step.pitch = std::clamp (floorToInt (j * (2.0 * I + 1.0) + 0.5), 0, 12);
                // Above intensity 0.2, the last step of a burst ends in four retriggers with no
                // draw; every other step draws for 2 or 1.
                if (j == k - 1 && I > 0.2)
                    step.repeat = 4;
                else
                    step.repeat = random.chance (0.35 + 0.3 * I) ? 2 : 1;
                pattern[(size_t) (burst.start + j)] = step;
            }
        }
    }

    void generateSparse (Pattern& pattern, Context& ctx)
    {
        static constexpr std::array<int, 6> candidates { 0, 4, 6, 8, 10, 12 };
        static constexpr std::array<int, 4> intervals { -12, -7, 7, 12 };

        auto& random = ctx.random;
        const double I = ctx.intensity;
        // The target hit count is 3 at intensity 0, floor(5) = 5 at 0.5, and floor(6.5) = 6 at 1.
        const int hits = floorToInt (3.0 * I + 3.5);

        // Chosen positions as flags by step, which also walks them in ascending order below.
        std::array<bool, stepsPerPattern> chosen {};
        chosen[0] = true;
        size_t count = 1;

        if (hits > 1)
        {
            for (;;)
            {
                const int candidate = candidates[(size_t) random.index ((int) candidates.size())];
                // A candidate within one step of a chosen position is rejected. The candidates lie
                // at least two apart, so only picking 0 or an already chosen one fails.
                bool clear = true;
                for (int p = 0; p < stepsPerPattern; ++p)
                    if (chosen[(size_t) p] && std::abs (p - candidate) < 2)
                        clear = false;
                if (clear)
                {
                    chosen[(size_t) candidate] = true;
                    ++count;
                }
                // Once all six candidates are chosen the search ends, before the 0.02 draw is
                // made.
                if (count == candidates.size())
                    break;
                // A small chance to settle for fewer hits keeps the sparsest bars possible.
                if (random.chance (0.02))
                    break;
                if ((int) count >= hits)
                    break;
            }
        }

        bool reversedOne = false;
        // Positions are visited in ascending step order, and each chosen one draws its slice in
        // turn.
        for (int p = 0; p < stepsPerPattern; ++p)
        {
            if (! chosen[(size_t) p])
                continue;
            Step step = defaultStep;
            step.slice = pickWeightedSlice (random, ctx.slices, ctx.longest).id;
            if (p != 0)
            {
                // At most one hit is reversed; once one is, this chance is no longer drawn.
                if (! reversedOne && random.chance (0.5 * I))
                {
                    step.reverse = true;
                    reversedOne = true;
                }
                step.volume = 0.9f;
                // The pitch moves by ±7 or ±12, with the interval drawn only when the chance hits.
                if (random.chance (0.5 * I))
                    step.pitch = intervals[(size_t) random.index ((int) intervals.size())];
            }
            pattern[(size_t) p] = step;
        }
    }

    void generateGlitch (Pattern& pattern, Context& ctx)
    {
        auto& random = ctx.random;
        const double I = ctx.intensity;
        // maxJump is 2 at intensity 0 and floor(10.5) + 2 = 12 at 1.
        const int maxJump = floorToInt (10.0 * I + 0.5) + 2;

        for (int k = 0; k < stepsPerPattern; ++k)
        {
            // Step 0 always plays; each other step plays with a chance from 0.55 to 0.9.
            if (k > 0 && ! random.chance (0.55 + 0.35 * I))
                continue;

            Step step = defaultStep;
            step.slice = pickWeightedSlice (random, ctx.slices, ctx.shortest).id;

            // Three draws in fixed order give the repeat (1, 2, 3 or 4 with chances 0.5, 0.25,
            // 0.15, 0.1), the gate (0.2..0.6) and the volume (0.6..1.0).
            const double r = random.next();
            const double g = random.next();
            const double v = random.next();
            step.repeat = r < 0.5 ? 1 : r < 0.75 ? 2 : r < 0.9 ? 3 : 4;
            step.gate = static_cast<float> (0.2 + 0.4 * g);
            step.volume = static_cast<float> (0.6 + 0.4 * v);

            // The downbeat stays plain so the bar is still recognisable.
            if (k > 0)
            {
                step.reverse = random.chance (0.2 + 0.4 * I);
                if (random.chance (0.3 + 0.5 * I))
                    step.pitch = floorToInt ((2.0 * random.next() - 1.0) * maxJump + 0.5);
            }
            pattern[(size_t) k] = step;
        }
    }
} // namespace

Pattern generatePattern (const std::vector<Slice>& slices, int style, float amount, uint32_t seed, double sampleRate)
{
    Pattern pattern;
    // Every step starts as defaultStep, so any step a style does not write stays that way.
    pattern.fill (defaultStep);

    // The intensity, the generator and the sorted copy are made before the empty check, and none
    // of them draws.
    const double I = patternIntensity (amount);
    PatternRandom random (seed);
    // Sorting makes the result independent of the caller's slice order when the starts are
    // distinct.
    const auto sorted = slicesByStart (slices);
    const double rate = usablePatternSampleRate (sampleRate);

    // An empty list returns the filled pattern with no fallback step and no sanitizing.
    if (sorted.empty())
        return pattern;

    // Each score lambda captures the usable rate by value.
    Context ctx { sorted,
                  I,
                  random,
                  [rate] (const Slice& s) { return balancedScore (s, rate); },
                  [rate] (const Slice& s) { return shortScore (s, rate); },
                  [rate] (const Slice& s) { return longScore (s, rate); } };

    // normaliseStyle first folds an out-of-range style onto Chopped.
    switch (normaliseStyle (style))
    {
        case styleRhythmic: generateRhythmic (pattern, ctx); break;
        case styleStutter:  generateStutter (pattern, ctx); break;
        case styleSparse:   generateSparse (pattern, ctx); break;
        case styleGlitch:   generateGlitch (pattern, ctx); break;
        case styleChopped:
        default:            generateChopped (pattern, ctx); break;
    }

    // Only an all-empty result gets the fallback, so a step 0 that a style wrote is never
    // replaced.
    if (! patternHasSteps (pattern))
        pattern[0] = firstSliceStep (sorted);

    // This runs last, so the fallback step also ends within sanitizeStep's ranges.
    sanitizePattern (pattern);
    return pattern;
}
} // namespace cwl
