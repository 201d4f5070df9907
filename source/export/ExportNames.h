// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_core/juce_core.h>

namespace cwl
{
// "Kavo-Chopwell-" + the sound's name (without its extension, made a legal file name, spaces as
// "-") + "-" + slot letter + "-" + rounded tempo + "bpm", for example
// Kavo-Chopwell-Soul-Ahs-A-120bpm. No extension: the caller adds ".wav" or ".mid".
juce::String exportBaseName (const Kit& kit, int slot, double bpm);

// The file name of a slice export made from a pattern base name: the part before the slot's
// "-A-" marker, "-slice-", the slice's 1-based list position and ".wav", for example
// Kavo-Chopwell-Soul-Ahs-slice-3.wav.
juce::String sliceExportFileName (const juce::String& baseName, int slot, int sliceNumber);
} // namespace cwl
