// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternStyle.h"
#include "patterns/PatternVariation.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

namespace cwl
{
using namespace cwl::test;

namespace
{
    // Returns an empty string when every step is in range and names a listed slice.
    std::string findFault (const Pattern& p, const std::vector<Slice>& slices)
    {
        // With no slices an all-rest pattern is acceptable, so the "no set step" check only
        // applies when slices exist.
        if (! slices.empty() && ! patternHasSteps (p))
            return "no set step";
        for (int i = 0; i < stepsPerPattern; ++i)
        {
            const auto& s = p[(size_t) i];
            const auto where = " at step " + std::to_string (i);
            // -1 is the lowest slice value accepted, matching sanitizeStep, which clamps -7 to -1.
            if (s.slice < -1)
                return "slice below -1" + where;
            // Only set steps must name a listed slice; rests are skipped by isSet.
            if (s.isSet() && ! namesSliceIn (slices, s.slice))
                return "unknown slice id " + std::to_string (s.slice) + where;
            // The range is written negated so that NaN, which fails every comparison, is reported
            // as a fault as well.
            if (! (s.gate >= 0.05f && s.gate <= 1.0f))
                return "gate " + std::to_string (s.gate) + where;
            if (! (s.volume >= 0.0f && s.volume <= 1.0f))
                return "volume " + std::to_string (s.volume) + where;
            if (s.pitch < -12 || s.pitch > 12)
                return "pitch " + std::to_string (s.pitch) + where;
            if (s.repeat < 1 || s.repeat > 4)
                return "repeat " + std::to_string (s.repeat) + where;
        }
        // An empty string means no fault, which is what the test compares against.
        return {};
    }
} // namespace

TEST (PatternProperty, EveryGeneratedAndVariedPatternIsPlayable)
{
    // The counts 1, 5 and 16 cover a single slice, the fixture's usual five and a larger set.
    for (const int count : { 1, 5, 16 })
    {
        const auto slices = unsortedSlices (count);
        for (int style = 0; style < numPatternStyles; ++style)
            for (const float amount : { 0.0f, 0.4f, 1.0f })
                for (uint32_t seed = 1; seed <= 150; ++seed)
                {
                    const uint32_t s = seed * 2654435761u; // spread over the whole seed range
                    const auto generated = generatePattern (slices, style, amount, s, fixtureRate);
                    const auto fault = findFault (generated, slices);
                    // ASSERT stops the test at the first faulty case, and the message gives
                    // everything needed to replay that case.
                    ASSERT_EQ (fault, "") << "generated: slices " << count << " style " << style
                                          << " amount " << amount << " seed " << s;

                    // The variation runs on the pattern just generated, with seed s + 1 rather
                    // than s.
                    const auto varied = varyPattern (generated, slices, style, amount, s + 1, fixtureRate);
                    ASSERT_EQ (findFault (varied, slices), "") << "varied: slices " << count << " style " << style
                                                               << " amount " << amount << " seed " << s;
                }
    }
}
} // namespace cwl
