// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace cwl
{
// The slicing parameters as plain values, read by the caller at the moment it slices.
struct SlicingSettings
{
    int mode = 0;             // 0 Auto, 1 Grid
    float sensitivity = 0.5f; // 0..1
    int gridIndex = 1;        // index into gridSliceCounts
};

// Builds complete sample data (two channels, mono mix, analysis, and for user audio its saved-state
// text) from a buffer it takes over. A restore passes the text it decoded the audio from, which
// already is that text form, so the sound is not compressed a second time.
std::shared_ptr<const SampleData> makeSampleData (juce::AudioBuffer<float> audio, double sampleRate,
                                                  const juce::String& name, int builtinIndex,
                                                  const juce::String& knownEncodedAudio = {});

// The process-wide cache of synthesized voices: each is built at most once per process and every
// instance shares it. The index is clamped into the catalogue.
std::shared_ptr<const SampleData> builtinSampleData (int index);

// Cuts a sound with the given slicing settings; falls back to one slice over the whole sound.
std::vector<Slice> sliceSample (const SampleData& sample, const SlicingSettings& settings);

// The kit edit behind every load: new sound and slices; the patterns keep what still fits, and
// all eight slots are generated anew when nothing set is left.
void adoptSound (Kit& kit, std::shared_ptr<const SampleData> sample, const std::vector<Slice>& slices,
                 int style, float amount);

// A user file read into sample data, or the message explaining why it could not be.
struct AudioFileResult
{
    std::shared_ptr<const SampleData> sample;
    bool truncated = false; // longer than 30 seconds; only the start was read
    juce::String error;
};

AudioFileResult readAudioFile (const juce::File& file);

// The formats readAudioFile opens: WAV and AIFF plus whatever this platform decodes (here FLAC,
// Ogg Vorbis and MP3 too). The open dialog's filter ("*.wav;*.bwf;*.aiff;...") and the texts that
// name the formats ("WAV, AIFF, FLAC, Ogg Vorbis or MP3") are made from the same list.
void registerLoadableFormats (juce::AudioFormatManager& formats);
juce::String loadableFileWildcard();
juce::String loadableFormatNames();
} // namespace cwl
