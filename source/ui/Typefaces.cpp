// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Typefaces.h"

#include "BinaryData.h"

namespace cwl::theme
{
namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        // The face is built from font bytes held in memory rather than from a font installed on
        // the system.
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
} // namespace

const Typefaces& typefaces()
{
    // A function-local static is initialised exactly once, even when several threads call at the
    // same time, so all five faces are loaded together on the first call.
    static const Typefaces set {
        load (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize),
        load (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize),
        load (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize),
        load (BinaryData::SpaceGroteskMedium_ttf, BinaryData::SpaceGroteskMedium_ttfSize),
        load (BinaryData::SpaceGroteskBold_ttf, BinaryData::SpaceGroteskBold_ttfSize),
    };
    return set;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    // height is a JUCE font height, so a given value does not match a point size.
    return juce::Font (typeface).withHeight (height);
}

juce::Font bodyFont (float height, bool medium)
{
    // medium picks Inter Medium over Inter Regular.
    return makeFont (medium ? typefaces().interMedium : typefaces().interRegular, height);
}

juce::Font strongFont (float height) { return makeFont (typefaces().interSemiBold, height); }

juce::Font displayFont (float height, bool bold)
{
    // bold picks Space Grotesk Bold over Space Grotesk Medium.
    return makeFont (bold ? typefaces().groteskBold : typefaces().groteskMedium, height);
}

juce::Font capsFont (float height)
{
    // Extra kerning is a fraction of the height: 0.1 at 11 px adds about 1.1 px between letters,
    // which spreads the capitals.
    return makeFont (typefaces().interSemiBold, height).withExtraKerningFactor (0.1f);
}

juce::Font readoutFont (float height)
{
    // The readout gets the lighter spacing of 0.04 of the height.
    return makeFont (typefaces().groteskMedium, height).withExtraKerningFactor (0.04f);
}
} // namespace cwl::theme
