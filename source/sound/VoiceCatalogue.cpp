// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/VoiceCatalogue.h"

namespace cwl
{
const std::vector<BuiltinVoiceInfo>& builtinVoices()
{
    // The list is built on first call and kept for the process. Its order is the voice index, so
    // buildScore's cases must follow it.
    static const std::vector<BuiltinVoiceInfo> voices {
        { "Soul Ahs", "A soulful ah-oh-yeah line, one voice" },
        { "Hey Hey", "Short shouted hey / ho / yeah calls" },
        { "Ooh Choir", "Four voices singing ooh-ah chords" },
        { "La Melody", "A sung la-la-di-da melody" },
        { "Breathy Oh", "Soft, breathy oh / mm / ah" },
        { "Deep Yeah", "A low voice: yeah, uh, oh, come on" },
        { "Chop Syllables", "Fast ta-ka-di-mi syllables, made for chopping" },
    };
    return voices;
}

int clampVoiceIndex (int index)
{
    // Clamps into 0..6, so -1 gives 0 and 9 gives 6.
    return juce::jlimit (0, numBuiltinVoices - 1, index);
}
} // namespace cwl
