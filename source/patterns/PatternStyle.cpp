// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternStyle.h"

#include <array>

namespace cwl
{
namespace
{
    using StyleTexts = std::array<juce::String, numPatternStyles>;

    // Function-local statics: built once on first use, thread-safe under C++11 rules, and never
    // touched by static-initialisation order in other translation units.
    const StyleTexts& names()
    {
        static const StyleTexts texts { "Chopped", "Rhythmic", "Stutter", "Sparse", "Glitch" };
        return texts;
    }

    const StyleTexts& descriptions()
    {
        static const StyleTexts texts {
            "Walks through the vocal in order with jumps, like a classic chop.",
            "Short staccato hits on syncopated patterns, built from a small motif.",
            "Repeats one slice in bursts, with optional rising pitch.",
            "A few long, open hits with space between them.",
            "Fast retriggers, reversed bits and pitch jumps."
        };
        return texts;
    }
} // namespace

int normaliseStyle (int style) noexcept
{
    return (style >= 0 && style < numPatternStyles) ? style : styleChopped;
}

const juce::String& patternStyleName (int style)
{
    return names()[(size_t) normaliseStyle (style)];
}

const juce::String& patternStyleDescription (int style)
{
    return descriptions()[(size_t) normaliseStyle (style)];
}
} // namespace cwl
