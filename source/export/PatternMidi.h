// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "engine/EngineSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace cwl
{
inline constexpr int midiTicksPerQuarter = 960;
// The note that plays the first slice of the list, live and in exported files (C3).
inline constexpr int firstSliceNote = 60;

// A slot's pattern as a type-1 MIDI file: a conductor track (name, tempo, 4/4) and one note track
// whose notes play the slices by list position, with the hits, note lengths and velocities the
// engine would play. The file is one pattern long.
juce::MidiFile buildPatternMidi (const Kit& kit, int slot, const EngineSettings& settings, double bpm);
} // namespace cwl
