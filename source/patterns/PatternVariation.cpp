// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternVariation.h"

#include "patterns/PatternGenerator.h"
#include "patterns/PatternInputs.h"
#include "patterns/SanitizeStep.h"

#include <algorithm>
#include <array>
#include <cmath>

// As in the generator, the draws and their order are what a seed means: keep them exactly where
// they are, including draws whose outcome cannot matter.

namespace cwl
{
namespace
{
    // Indices of the set steps, ascending. Fixed capacity: the variation allocates nothing for it.
    struct SetSteps
    {
        // Only the first `size` entries hold indices, and size never exceeds stepsPerPattern.
        std::array<int, stepsPerPattern> index {};
        int size = 0;

        explicit SetSteps (const Pattern& pattern)
        {
            for (int i = 0; i < stepsPerPattern; ++i)
                if (pattern[(size_t) i].isSet())
                    index[(size_t) size++] = i;
        }
    };

    int sliceCount (const std::vector<Slice>& slices) noexcept { return static_cast<int> (slices.size()); }

    // Precondition: sortedSlices is not empty; varyPattern returns before any operator runs when
    // it is.
    int32_t randomSliceId (PatternRandom& random, const std::vector<Slice>& sortedSlices)
    {
        return sortedSlices[(size_t) random.index (sliceCount (sortedSlices))].id;
    }
} // namespace

namespace variation
{
    // An operator listed here is skipped below its intensity, but the operator draw for that turn
    // is still made and the turn is spent.
    double minimumIntensity (int op) noexcept
    {
        switch (op)
        {
            case opRotatePattern:     return 0.3;
            case opReverseRun:        return 0.2;
            case opShiftPitch:        return 0.25;
            case opRegenerateSection: return 0.65;
            default:                  return 0.0;
        }
    }

    void replaceSlice (Pattern& pattern, PatternRandom& random, const std::vector<Slice>& sortedSlices)
    {
        const SetSteps set (pattern);
        if (set.size == 0)
            return;

        // One set step is picked uniformly; a pattern with no set step returns before any draw.
        Step& step = pattern[(size_t) set.index[(size_t) random.index (set.size)]];
        const int n = sliceCount (sortedSlices);

        int position = 0;
        // The coin is drawn even with one slice; only its effect depends on there being a neighbour.
        if (random.chance (0.5) && n > 1)
        {
            // A negative index from sliceIndexOf counts as the first slice. The clamp holds the
            // edges, so the first slice stepping down stays itself.
            const int m = std::max (0, sliceIndexOf (sortedSlices, step.slice));
            position = std::clamp (random.next() < 0.5 ? m - 1 : m + 1, 0, n - 1);
        }
        else
        {
            // This branch is also taken with a single slice, where index(1) always gives 0.
            position = random.index (n);
        }
        step.slice = sortedSlices[(size_t) position].id;
    }

    void jitterLevels (Pattern& pattern, PatternRandom& random)
    {
        const SetSteps set (pattern);
        for (int k = 0; k < set.size; ++k)
        {
            // Each set step is changed with chance 0.4, and both values are drawn only then.
            if (! random.chance (0.4))
                continue;
            Step& step = pattern[(size_t) set.index[(size_t) k]];
            const double v = random.next();
            const double w = random.next();
            // Volume moves by up to ±0.15 within 0.3..1 and gate by up to ±0.2 within 0.2..1; e.g.
            // volume 0.85 with v = 0.9 becomes 0.97.
            step.volume = static_cast<float> (std::clamp (step.volume + (v - 0.5) * 0.3, 0.3, 1.0));
            step.gate = static_cast<float> (std::clamp (step.gate + (w - 0.5) * 0.4, 0.2, 1.0));
        }
    }

    void fillEnding (Pattern& pattern, PatternRandom& random, const std::vector<Slice>& sortedSlices)
    {
        // Empty steps from 12 on are filled, each with one slice draw; steps from 14 on play
        // twice, whether filled here or not.
        for (int i = 12; i < stepsPerPattern; ++i)
        {
            Step& step = pattern[(size_t) i];
            if (! step.isSet())
            {
                step = defaultStep;
                step.slice = randomSliceId (random, sortedSlices);
                step.gate = 0.4f;
            }
            if (i >= 14)
                step.repeat = 2;
        }
    }

    void rotatePattern (Pattern& pattern, PatternRandom& random)
    {
        // std::rotate with its middle at end() - shift brings the last `shift` steps to the front,
        // so what was on step 0 moves to step `shift`.
        const int shift = random.next() < 0.5 ? 2 : 4;
        // Step i moves to i + shift: a right rotation.
        std::rotate (pattern.begin(), pattern.end() - shift, pattern.end());
    }

    void reverseRun (Pattern& pattern, PatternRandom& random)
    {
        const SetSteps set (pattern);
        if (set.size < 2)
            return;

        // start lies in 0..size - 2, so the run always has at least two set steps to flip.
        const int start = random.index (set.size - 1);
        for (int i = start;; ++i)
        {
            // The bound is redrawn on every pass, one draw each time. The run covers two to four
            // set steps and never goes past the last set step.
            const int bound = std::min (start + 2 + static_cast<int> (std::floor (3.0 * random.next())), set.size);
            if (i >= bound)
                break;
            Step& step = pattern[(size_t) set.index[(size_t) i]];
            step.reverse = ! step.reverse;
        }
    }

    void toggleStep (Pattern& pattern, PatternRandom& random, const std::vector<Slice>& sortedSlices)
    {
        // Any step may be picked, set or empty.
        const int c = random.index (stepsPerPattern);
        Step& step = pattern[(size_t) c];

        // The downbeat is never taken away: a variation must still start where the bar starts.
        if (step.isSet() && c >= 1)
        {
            step = defaultStep;
            return;
        }

        // At the edges the clamp can pick the step itself: for c = 0, choosing c - 1 gives t = 0,
        // and a set step 0 then copies itself.
        const int t = std::clamp (random.next() < 0.5 ? c - 1 : c + 1, 0, stepsPerPattern - 1);
        const Step neighbour = pattern[(size_t) t];
        if (neighbour.isSet())
        {
            step = neighbour;
            return;
        }

        // A slice is drawn only when the neighbour is empty, for a new step at gate 0.6 and volume
        // 0.8.
        step = defaultStep;
        step.slice = randomSliceId (random, sortedSlices);
        step.gate = 0.6f;
        step.volume = 0.8f;
    }

    void shiftPitch (Pattern& pattern, PatternRandom& random)
    {
        static constexpr std::array<int, 4> sizes { 3, 3, 5, 5 };

        const SetSteps set (pattern);
        if (set.size == 0)
            return;

        const int k = set.index[(size_t) random.index (set.size)];
        // A pick of step 0 leaves the downbeat's pitch as it is, though the pick's draw is still
        // spent.
        if (k == 0)
            return;

        const double sign = random.next();
        const int size = sizes[(size_t) random.index ((int) sizes.size())];
        Step& step = pattern[(size_t) k];
        // The pitch moves by 3 or 5, each with chance 0.5, and is clamped to -12..12; e.g. pitch
        // 10 moved up by 5 gives 12.
        step.pitch = std::clamp (sign < 0.5 ? step.pitch - size : step.pitch + size, -12, 12);
    }

    void regenerateSection (Pattern& pattern, PatternRandom& random, const std::vector<Slice>& slices, int style,
                            double intensity, double sampleRate)
    {
        // The seed lies in 0..999999999 and comes from this variation's generator, so the section
        // is reproducible; a seed of 0 plays as seed 1.
        const auto freshSeed = static_cast<uint32_t> (std::floor (random.next() * 1000000000.0));
        const Pattern fresh = generatePattern (slices, style, static_cast<float> (intensity), freshSeed, sampleRate);

        // A section covers 4 to 8 steps from a start in 0..7 and wraps past the last step; e.g.
        // start 2 with length 5 copies steps 2..6.
        const int length = 4 + random.index (5);
        const int start = random.index (8);
        for (int j = 0; j < length; ++j)
        {
            const auto i = (size_t) ((start + j) % stepsPerPattern);
            // Empty fresh steps are copied too, so a section can clear steps.
            pattern[i] = fresh[i];
        }
    }
} // namespace variation

Pattern varyPattern (const Pattern& source, const std::vector<Slice>& slices, int style, float amount,
                     uint32_t seed, double sampleRate)
{
    using namespace variation;

    const double I = patternIntensity (amount);
    PatternRandom random (seed);
    const auto sorted = slicesByStart (slices);
    const double rate = usablePatternSampleRate (sampleRate);

    // The source is sanitized before any operator reads it, and is returned that way when there
    // are no slices.
    Pattern pattern = source;
    sanitizePattern (pattern);

    if (sorted.empty())
        return pattern;

    // The number of turns is floor(5I + 0.5) + 1: 1 at intensity 0, 4 at 0.5 and 6 at 1.
    const int turns = static_cast<int> (std::floor (5.0 * I + 0.5)) + 1;
    for (int turn = 0; turn < turns; ++turn)
    {
        // Each turn makes one operator draw; an op that matches no case does nothing.
        const int op = random.index (numOperators);
        if (I < minimumIntensity (op))
            continue;

        switch (op)
        {
            case opReplaceSlice:      replaceSlice (pattern, random, sorted); break;
            case opJitterLevels:      jitterLevels (pattern, random); break;
            case opFillEnding:        fillEnding (pattern, random, sorted); break;
            case opRotatePattern:     rotatePattern (pattern, random); break;
            case opReverseRun:        reverseRun (pattern, random); break;
            case opToggleStep:        toggleStep (pattern, random, sorted); break;
            case opShiftPitch:        shiftPitch (pattern, random); break;
            case opRegenerateSection: regenerateSection (pattern, random, sorted, style, I, rate); break;
            default:                  break;
        }
    }

    // Operators can empty the pattern, e.g. toggleStep clearing its only set step, or a fresh
    // section of empty steps, so the same fallback as in the generator applies.
    if (! patternHasSteps (pattern))
        pattern[0] = firstSliceStep (sorted);

    // The pattern is sanitized again because jitter, pitch shifts and fresh sections wrote new
    // values.
    sanitizePattern (pattern);
    return pattern;
}
} // namespace cwl
