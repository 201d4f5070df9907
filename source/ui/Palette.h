// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl::theme
{
// The one dark look every widget and the editor draw with.
inline const juce::Colour background { 0xff121519 };
inline const juce::Colour panel { 0xff1a1e23 };
inline const juce::Colour surface { 0xff232830 };
inline const juce::Colour slotShade { 0xff1a1e23 }; // kept apart from panel so either can move alone
inline const juce::Colour outline { 0xff2c323a };
inline const juce::Colour well { 0xff0b0e12 };
inline const juce::Colour wellEdge { 0xff1f262e };
inline const juce::Colour text { 0xffe9edf0 };
inline const juce::Colour textDim { 0xffa9b1b9 };
inline const juce::Colour textFaint { 0xff6e7782 };
inline const juce::Colour accent { 0xffe0673f };
inline const juce::Colour green { 0xff5fe0bd };
inline const juce::Colour amber { 0xffffbf5e };
inline const juce::Colour blue { 0xff79b8e6 };
inline const juce::Colour red { 0xffff5d6c };
inline const juce::Colour coral { 0xffff7a59 };
inline const juce::Colour violet { 0xff9b7bff };
inline const juce::Colour pink { 0xffff6fb5 };
inline const juce::Colour pinkLight { 0xffffa0d2 };
inline const juce::Colour headerBar { 0xff181c21 };

// Dark ink for numbers printed on coloured pads and tags.
inline const juce::Colour padText { 0xff15181b };
// Letter colour on the selected slot pad.
inline const juce::Colour selectedSlotText { 0xff1d1418 };

// One colour per slice position; kits with more positions than entries wrap around.
inline constexpr juce::uint32 sliceColours[16] = {
    0xffff6fb5, 0xffff7a8a, 0xffff8f5e, 0xffffb35c, 0xffffd45c, 0xffd8e05a, 0xff9fe36a, 0xff5fe0a0,
    0xff4fe0d0, 0xff4fd1ff, 0xff5fa8ff, 0xff7f8cff, 0xff9b7bff, 0xffc07bff, 0xffe07bf0, 0xffff7bd0,
};

// Any index, negative ones included, maps into the table.
juce::Colour sliceColour (int index) noexcept;

// The component's "tint" property (an ARGB int) as a colour, or fallback when it has none.
juce::Colour tintOf (const juce::Component& component, juce::Colour fallback);

// Stores a colour where tintOf finds it.
void setTint (juce::Component& component, juce::Colour tint);
} // namespace cwl::theme
