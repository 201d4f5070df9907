// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Palette.h"

namespace cwl::theme
{
juce::Colour sliceColour (int index) noexcept
{
    // In C++, % keeps the sign of the left operand, so the index is wrapped twice. For -1: -1 % 16
    // = -1, +16 = 15, 15 % 16 = 15. For 17: 1 + 16 = 17, 17 % 16 = 1.
    return juce::Colour (sliceColours[((index % 16) + 16) % 16]);
}

juce::Colour tintOf (const juce::Component& component, juce::Colour fallback)
{
    const auto* value = component.getProperties().getVarPointer ("tint");
    if (value == nullptr || value->isVoid())
        return fallback;
    // setTint stores the colour as a signed int. Casting back to uint32 restores all 32 ARGB bits,
    // including an opaque alpha whose top bit made the int negative.
    return juce::Colour ((juce::uint32) static_cast<int> (*value));
}

void setTint (juce::Component& component, juce::Colour tint)
{
    // The var holds an int, so ARGB values with full alpha are stored as negative numbers. tintOf
    // undoes this cast.
    component.getProperties().set ("tint", (int) tint.getARGB());
}
} // namespace cwl::theme
