// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace cwl
{
struct BuiltinVoiceInfo
{
    juce::String name;
    juce::String description;
};

inline constexpr int numBuiltinVoices = 7;

// The seven synthesized voices in the order the user sees them; the index is the voice index
// everywhere (sample data, saved state, voice selector).
const std::vector<BuiltinVoiceInfo>& builtinVoices();

// Out-of-range indices fall back to the nearest voice.
int clampVoiceIndex (int index);
} // namespace cwl
