// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ExportNames.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    juce::String slotLetter (int slot)
    {
        // Clamping keeps the letter in 'A'..'H' for the eight slots, so slot -3 gives "A" and slot
        // 12 gives "H".
        return juce::String::charToString ((juce::juce_wchar) ('A' + std::clamp (slot, 0, numSlots - 1)));
    }
} // namespace

juce::String exportBaseName (const Kit& kit, int slot, double bpm)
{
    const juce::String whole = kit.sample != nullptr ? kit.sample->name : juce::String ("Vocal");
    juce::String name = whole;
    // Only the last extension is cut, so "take.1.wav" becomes "take.1".
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);
    // A name that is all extension (".wav") would vanish; keep it whole instead.
    if (name.isEmpty())
        name = whole;
    name = juce::File::createLegalFileName (name).replaceCharacter (' ', '-');

    // A non-finite tempo gives "0bpm"; 119.6 rounds to "120bpm".
    const auto tempo = std::isfinite (bpm) ? (juce::int64) std::llround (bpm) : (juce::int64) 0;
    return "Kavo-Chopwell-" + name + "-" + slotLetter (slot) + "-" + juce::String (tempo) + "bpm";
}

juce::String sliceExportFileName (const juce::String& baseName, int slot, int sliceNumber)
{
    const auto marker = "-" + slotLetter (slot) + "-";
    // The last "-A-" is used, so a sound name that itself contains "-A-" keeps it.
    // "Kavo-Chopwell-Soul-Ahs-A-120bpm" becomes "Kavo-Chopwell-Soul-Ahs". A base name without the
    // marker is kept whole.
    const auto stem = baseName.contains (marker) ? baseName.upToLastOccurrenceOf (marker, false, false) : baseName;
    return stem + "-slice-" + juce::String (sliceNumber) + ".wav";
}
} // namespace cwl
