// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternVariation.h"

#include "PatternFixtures.h"

#include <gtest/gtest.h>

#include <sstream>

// Reference patterns computed by a separate implementation of the draw rules. A seed the user
// generated with must give the same bar in every later version (and projects rely on GENERATE and
// VARY being repeatable), so these catch any reordered, skipped or added draw.

namespace cwl
{
using namespace cwl::test;

namespace
{
    // "." is a rest; otherwise slice:gate:volume:pitch:repeat:reverse, floats printed to 9 digits.
    Pattern parsePattern (const std::string& text)
    {
        // Start from all rests, so "." tokens leave defaultStep in place.
        Pattern p;
        p.fill (defaultStep);
        std::istringstream in (text);
        std::string token;
        size_t i = 0;
        // Parsing stops at the pattern's size, so extra tokens are ignored; a string with too few
        // tokens is caught by the check after the loop.
        while (in >> token && i < p.size())
        {
            if (token != ".")
            {
                Step s;
                int reverse = 0;
                char c = 0;
                std::istringstream fields (token);
                // The char c takes each ':' separator and drops it. reverse is read as an int
                // because the text holds 0 or 1. For example, "3:0.9:1:0:2:0" gives slice 3, gate
                // 0.9, volume 1, pitch 0, repeat 2, forward.
                fields >> s.slice >> c >> s.gate >> c >> s.volume >> c >> s.pitch >> c >> s.repeat >> c >> reverse;
                s.reverse = reverse != 0;
                p[i] = s;
            }
            ++i;
        }
        // i counts the tokens consumed, so a string that is too short fails here and prints the
        // text.
        EXPECT_EQ (i, p.size()) << text;
        return p;
    }

    // The floats are written with 9 significant digits, which is enough to read any float back
    // exactly, so an exact EXPECT_EQ per step is meaningful.
    void expectPattern (const Pattern& actual, const std::string& expected)
    {
        const Pattern reference = parsePattern (expected);
        // The message prints the actual step's fields, so a drifted step can be read without
        // working through the reference string.
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ (actual[i], reference[i]) << "step " << i << ": slice " << actual[i].slice << " gate "
                                                << actual[i].gate << " volume " << actual[i].volume << " pitch "
                                                << actual[i].pitch << " repeat " << actual[i].repeat;
    }
} // namespace

TEST (PatternGolden, EachStyleAtAmountPointSixSeed1234)
{
    const auto slices = unsortedSlices (5);
    const char* expected[] = {
        "17:0.899999976:1:0:1:0 . . . . . . . 3:0.996833622:1:0:1:0 . 24:0.992142498:0.850000024:0:1:0 . . . "
        "3:0.899999976:0.850000024:0:1:0 .",
        "10:0.414337397:1:0:1:0 24:0.680964947:0.5:0:1:0 24:0.511615813:0.5:0:1:0 10:0.492392898:0.850000024:0:1:0 . "
        "24:0.703899026:0.5:0:1:0 24:0.719996631:0.850000024:0:1:0 . . . 10:0.710428476:0.850000024:0:1:0 . "
        "24:0.513504684:0.5:0:1:0 24:0.555482447:0.850000024:0:1:0 10:0.722616792:0.5:0:1:0 .",
        "3:0.600000024:1:0:1:0 . . . 24:0.30819279:0.75:0:2:0 24:0.332356989:0.800000012:2:1:0 "
        "24:0.379785925:0.850000024:4:4:0 . . . . . 3:0.40886125:0.75:0:2:0 3:0.498848587:0.800000012:2:1:0 "
        "3:0.352795929:0.850000024:4:2:0 3:0.399288625:0.899999976:7:4:0",
        "10:1:1:0:1:0 . . . 31:1:0.899999976:0:1:0 . 10:1:0.899999976:0:1:0 . 31:1:0.899999976:7:1:0 . . . "
        "10:1:0.899999976:0:1:0 . . .",
        "3:0.561142385:0.988219738:0:2:0 3:0.521102786:0.75957185:-3:1:1 . 3:0.398577273:0.636690676:0:1:0 "
        "24:0.295107454:0.855217159:2:4:1 . . 3:0.329719663:0.873224318:-1:2:0 31:0.591102839:0.88268441:-3:4:1 . "
        "31:0.413649678:0.804098547:4:1:0 17:0.383039683:0.655473292:0:3:1 10:0.465754956:0.783920527:5:2:0 "
        "31:0.59431535:0.958733857:3:2:0 17:0.479394555:0.998311937:0:1:1 3:0.45370394:0.98196429:4:1:0",
    };
    // Each style index from 0 to 4 uses amount 0.6 and seed 1234, so a failure, tagged by
    // SCOPED_TRACE, points at the style whose draws moved.
    for (int style = 0; style < 5; ++style)
    {
        SCOPED_TRACE (style);
        expectPattern (generatePattern (slices, style, 0.6f, 1234u, fixtureRate), expected[style]);
    }
}

TEST (PatternGolden, WildVariationOfAChoppedBar)
{
    const auto slices = unsortedSlices (5);
    // The source is style 0's bar from the test above, so a failure here while that test passes
    // points at the variation draws rather than generation.
    const auto source = generatePattern (slices, 0, 0.6f, 1234u, fixtureRate);
    expectPattern (varyPattern (source, slices, 0, 1.0f, 99u, fixtureRate),
                   "24:0.400000006:1:0:1:0 31:0.400000006:1:0:1:0 3:0.899999976:0.850000024:0:2:0 "
                   "10:0.504900992:1:0:2:0 . . . . . . . . 3:1:1:0:1:0 3:0.400000006:1:0:1:0 "
                   "24:0.875981867:0.988635898:0:2:0 17:0.400000006:1:0:2:0");
}
} // namespace cwl
