// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_core/juce_core.h>

namespace cwl::EditorTexts
{
// The window's own texts that depend on the kit or the play state, kept apart from the painting
// so that they read (and test) as plain functions.

extern const juce::String welcome;
extern const juce::String hint;
// After a drop of several files at once.
extern const juce::String oneFileAtATime;

// "A" for slot 0 up to "H" for slot 7; a slot not chosen yet (-1) reads as A.
juce::String slotLetter (int slot);

// The sound's name, marked when it is the user's own audio.
juce::String soundName (const SampleData* sample);

// "Editing B", with what plays while the sequencer sounds ("  ·  playing", or
// "  ·  playing C, B next" when another slot plays).
juce::String editingLine (int editSlot, bool sequencerAudible, int currentVariation);

// "Step 5", then "  ·  slice 3" (list position) or "  ·  rest" once a kit and a slot are known.
juce::String stepTitle (const Kit* kit, int editSlot, int selectedStep);

juce::String generated (int style, int slot);
juce::String varied (int slot);
juce::String filled (int slot);

// What a step button made of step index: "Step 5 plays 3 times.", "Step 5 plays backwards.",
// "Step 5 is a rest."
juce::String stepEdited (int index, const Step& step);

// The step Pitch knob's value, "+7 st"; in "Keep length" a pitched step reads "+7 st KL", since it
// keeps its length (0 st reads the same in both modes). And its tooltip in either mode.
juce::String stepPitch (double semitones, bool keepLength);
juce::String stepPitchTooltip (bool keepLength);

// What REDO put back, from the kits before and after it: "Redone: the change to pattern B."
juce::String redone (const Kit& before, const Kit& after);
} // namespace cwl::EditorTexts
