// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include "model/KitModel.h"

namespace cwl
{
// Text forms of the kit's parts inside a saved state. They are a contract with users' projects:
// a change here must still read every state an earlier version wrote.

// The largest sound a saved state may hold: 30 s at 192 kHz, two channels of 16-bit samples, plus
// the header. Decompression stops past this, so a hostile state cannot exhaust memory.
inline constexpr size_t maxDecodedAudioBytes = (size_t) 30 * 192000 * 2 * 2 + 16;
// The largest compressed form of such a sound: deflate stores what it cannot shrink, with a few
// bytes of framing per block (zlib's compressBound).
inline constexpr size_t maxEncodedAudioBytes = maxDecodedAudioBytes + (maxDecodedAudioBytes >> 12)
                                               + (maxDecodedAudioBytes >> 14) + (maxDecodedAudioBytes >> 25) + 13;

// The saved-state text of a sound: 16-bit samples, zlib-compressed, in the framework's base-64
// form. encodeAudio compresses with libdeflate (in deflate's stored blocks where compressing would
// save less than a tenth: those read back many times faster) and writes the base-64 form directly;
// encodeAudioReference is the same text made through the framework's streams (zlib level 6), kept
// as the plain description the fast writer is tested against. Their compressed bytes may differ,
// but both decode with zlib and the framework's MemoryBlock::fromBase64Encoding, as every earlier
// version reads them.
juce::String encodeAudio (const juce::AudioBuffer<float>& audio, double sampleRate);
juce::String encodeAudioReference (const juce::AudioBuffer<float>& audio, double sampleRate);
// A sample as the saved state holds it: clamped to -1..1 (not a number: 0), times 32767, rounded
// half away from zero.
int16_t toStoredSample (float x) noexcept;
// The framework's MemoryBlock::toBase64Encoding form ("<byte count>.<chars>") of a block of bytes,
// written in one pass instead of bit by bit.
juce::String toBase64Text (const void* data, size_t numBytes);
// A stored sound is held to the limit of a loaded file: only its first maxSoundSeconds are kept,
// and truncatedOut (when given) tells whether anything was dropped. The whole text must still be
// a valid sound, and the memory used is that of the kept part.
bool decodeAudio (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut,
                  bool* truncatedOut = nullptr);
// The same decoding step by step, with a buffer for each stage; decodeAudio streams through them.
// Kept as the plain description that decodeAudio is tested against.
bool decodeAudioReference (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut,
                           bool* truncatedOut = nullptr);

// The checked number readers behind the text forms, for every number a saved state holds. Locale-
// free; an integer out of range is clamped and an exponent of any length reads as infinity or zero,
// where the framework's readers overflow a signed int. readStateNumber gives NaN for a text that
// does not start with a number; `plain` (when given) tells whether the number is all of the text
// with an exponent the framework's reader takes safely, so that the text may be kept as it is.
double readStateNumber (const juce::String& text, bool* plain = nullptr);
int readStateInteger (const juce::String& text);

juce::String sliceListToText (const std::vector<Slice>& slices);
std::vector<Slice> sliceListFromText (const juce::String& text, int64_t numSamples);

juce::String patternToText (const Pattern& pattern);
Pattern patternFromText (const juce::String& text);
} // namespace cwl
