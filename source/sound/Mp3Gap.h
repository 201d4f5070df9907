// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace cwl
{
// The silence an MP3 encoder put around the recording: LAME writes it into the tag frame at the
// start of the file, because MP3 frames hold a fixed 1152 samples and the encoder's filterbank
// starts late.
struct Mp3EncoderGap
{
    int delay = 0;   // samples the encoder added before the recording
    int padding = 0; // samples it added after, to fill the last frame
};

// Reads the gap from the bytes of the file's first MPEG frame (any ID3v2 tag already skipped).
// Empty when the frame carries no Xing/Info tag with a LAME extension, or the bytes are too short
// to hold one. The values are the file's own claims: the caller checks them against the length
// it actually decodes.
std::optional<Mp3EncoderGap> mp3EncoderGap (const uint8_t* bytes, size_t size);

// Where the first frame starts in a file whose first bytes are given: past an ID3v2 tag, if any.
// The tag's size comes from the file, so the result may lie past the bytes given.
uint64_t mp3FirstFrameOffset (const uint8_t* bytes, size_t size);

// The delay of the framework's own MP3 decoder: a LAME file's recording starts this many samples
// after the encoder delay in what the reader outputs (measured on its output, and the same as
// the mpg123 family's 529).
inline constexpr int mp3DecoderDelay = 529;
} // namespace cwl
