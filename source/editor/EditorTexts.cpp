// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorTexts.h"

#include "patterns/PatternStyle.h"

namespace cwl::EditorTexts
{
namespace
{
    // Separator placed between the parts of one line of text.
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
} // namespace

const juce::String welcome =
    "Press PLAY to hear it here. With your DAW: a MIDI clip with C1 (A) to G1 (H) plays the pattern.";
const juce::String hint =
    "With your DAW: hold C1-G1 in a MIDI clip to play A-H. Automate \"Variation\" to switch per bar.";
const juce::String oneFileAtATime = "One file at a time: drop a single sound file to load it.";

juce::String slotLetter (int slot)
{
    // Slot clamped first: -1 shows as A, slot 2 as C.
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, numSlots - 1, slot)));
}

juce::String soundName (const SampleData* sample)
{
    if (sample == nullptr)
        return {};
    // A negative builtinIndex marks a loaded file, which gets the suffix.
    return sample->name + (sample->builtinIndex < 0 ? "  (your file)" : "");
}

juce::String editingLine (int editSlot, bool sequencerAudible, int currentVariation)
{
    auto line = "Editing " + slotLetter (editSlot);
    if (sequencerAudible)
    {
        // Before the first tick the edit slot is still -1 and shows as A; compare it as A too.
        const auto shown = juce::jmax (editSlot, 0);
        // With edit slot 1 and variation 0 playing, the line reads "Editing B · playing A, B
        // next".
        line += currentVariation == shown
                    ? dot + "playing"
                    : dot + "playing " + slotLetter (currentVariation) + ", " + slotLetter (editSlot) + " next";
    }
    return line;
}

juce::String stepTitle (const Kit* kit, int editSlot, int selectedStep)
{
    auto title = "Step " + juce::String (selectedStep + 1);
    // Without a kit or an edit slot, only the step number is known.
    if (kit == nullptr || editSlot < 0)
        return title;

    const auto& step = kit->patterns[(size_t) juce::jlimit (0, numSlots - 1, editSlot)]
                                    [(size_t) juce::jlimit (0, stepsPerPattern - 1, selectedStep)];
    // step.slice is looked up in the kit's slice list, and the title gives its position from one:
    // position 2 shows as "slice 3"; not found shows as a rest.
    const auto position = step.slice >= 0 ? sliceIndexOf (kit->slices, step.slice) : -1;
    return title + dot + (position >= 0 ? "slice " + juce::String (position + 1) : juce::String ("rest"));
}

juce::String generated (int style, int slot)
{
    return "New " + patternStyleName (style).toLowerCase() + " pattern in " + slotLetter (slot) + ".";
}

juce::String varied (int slot) { return "Variation in " + slotLetter (slot) + "."; }

juce::String filled (int slot) { return "The other slots are now variations of " + slotLetter (slot) + "."; }

juce::String stepEdited (int index, const Step& step)
{
    const auto name = "Step " + juce::String (index + 1);
    if (! step.isSet())
        return name + " is a rest.";
    // A repeat of 1 reads "once", anything else "N times".
    const auto times = step.repeat == 1 ? juce::String ("once") : juce::String (step.repeat) + " times";
    return name + " plays " + times + (step.reverse ? ", backwards." : ", forwards.");
}

juce::String stepPitch (double semitones, bool keepLength)
{
    const auto n = juce::roundToInt (semitones);
    // Rounded to whole semitones with a plus sign when positive: 2.6 with keep length gives "+3 st
    // KL"; zero never shows KL.
    return (n > 0 ? "+" : "") + juce::String (n) + (keepLength && n != 0 ? " st KL" : " st");
}

juce::String stepPitchTooltip (bool keepLength)
{
    const auto head = keepLength ? juce::String ("Pitch of the selected step. KL: KEEP LENGTH is on, the slice keeps its "
                                                 "length and voice")
                                 : juce::String ("Pitch of the selected step");
    return head + juce::String::fromUTF8 ("  \xc2\xb7  drag or scroll  \xc2\xb7  double-click resets");
}

juce::String redone (const Kit& before, const Kit& after)
{
    // The sound is checked first, then the slices, then each pattern, so the largest change is the
    // one named.
    if (before.sample != after.sample)
        return "Redone: the sound " + (after.sample != nullptr ? after.sample->name : juce::String()) + " is back.";
    if (before.slices != after.slices)
        return "Redone: the slices (" + juce::String ((int) after.slices.size()) + ") are back.";

    juce::StringArray slots;
    for (int i = 0; i < numSlots; ++i)
        if (before.patterns[(size_t) i] != after.patterns[(size_t) i])
            slots.add (slotLetter (i));
    if (slots.isEmpty())
        return "Redone.";
    if (slots.size() == 1)
        return "Redone: the change to pattern " + slots[0] + ".";
    // Slots A, C and D give "patterns A, C and D".
    const auto last = slots[slots.size() - 1];
    slots.remove (slots.size() - 1);
    return "Redone: the changes to patterns " + slots.joinIntoString (", ") + " and " + last + ".";
}
} // namespace cwl::EditorTexts
