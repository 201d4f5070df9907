// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace cwl
{
// Writes the first two channels of the buffer (a mono buffer on both) as a stereo 24-bit PCM WAV
// file, creating the folder when it is missing. The file is written under a temporary name in the
// same folder and renamed over an existing file only once it is complete, so a failed write (a
// full disk, say) leaves the old file as it was. False when the buffer is empty or anything could
// not be written; a failed write leaves no file of its own behind.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

// Writes a standard MIDI file of type 1, with the same folder, replacement and failure rules.
bool writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile);

// A file for one drag of an export, in a folder of its own inside dragFolder (which is created),
// so that no drag overwrites a file that a host may still be reading from an earlier one, and the
// file keeps the export's own name, which hosts show as the clip's name.
juce::File freshDragFile (const juce::File& dragFolder, const juce::String& fileName);

// Removes what earlier drags left in dragFolder and has not changed for longer than maxAge: its
// files, and its folders whose newest content is that old.
void removeStaleDragFiles (const juce::File& dragFolder, juce::RelativeTime maxAge,
                           juce::Time now = juce::Time::getCurrentTime());
} // namespace cwl
