// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace cwl
{
// Writes the first two channels of the buffer (a mono buffer on both) as a stereo 24-bit PCM WAV
// file, creating the folder when it is missing and replacing an existing file. False when the
// buffer is empty or anything could not be written; a failed write leaves no file behind.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

// Writes a standard MIDI file of type 1, with the same folder, replacement and failure rules.
bool writeMidiFile (const juce::File& file, const juce::MidiFile& midiFile);
} // namespace cwl
