// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Mp3Gap.h"

#include <cstring>

namespace cwl
{
uint64_t mp3FirstFrameOffset (const uint8_t* bytes, size_t size)
{
    // ID3v2: "ID3", two version bytes, flags, then a 28-bit size in four 7-bit bytes that counts
    // neither the 10-byte header nor the optional 10-byte footer.
    if (bytes == nullptr || size < 10 || std::memcmp (bytes, "ID3", 3) != 0)
        return 0;
    if (((bytes[6] | bytes[7] | bytes[8] | bytes[9]) & 0x80) != 0)
        return 0;
    const uint64_t tagSize = ((uint64_t) bytes[6] << 21) | ((uint64_t) bytes[7] << 14)
                             | ((uint64_t) bytes[8] << 7) | (uint64_t) bytes[9];
    const bool footer = (bytes[5] & 0x10) != 0;
    return 10 + tagSize + (footer ? 10 : 0);
}

std::optional<Mp3EncoderGap> mp3EncoderGap (const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < 4)
        return std::nullopt;

    // Frame header: 11 sync bits, version (2 bits: 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5), layer
    // (1 = Layer III); the channel mode's top bits say mono (3).
    if (bytes[0] != 0xff || (bytes[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const int version = (bytes[1] >> 3) & 3;
    const int layer = (bytes[1] >> 1) & 3;
    if (version == 1 || layer != 1)
        return std::nullopt;
    const bool mono = ((bytes[3] >> 6) & 3) == 3;

    // The Xing/Info tag sits where the frame's main data would, after the side information.
    const size_t sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    size_t pos = 4 + sideInfo;
    if (size < pos + 8)
        return std::nullopt;
    if (std::memcmp (bytes + pos, "Xing", 4) != 0 && std::memcmp (bytes + pos, "Info", 4) != 0)
        return std::nullopt;
    const uint8_t flags = bytes[pos + 7];
    pos += 8;
    if (flags & 1) pos += 4;   // frame count
    if (flags & 2) pos += 4;   // byte count
    if (flags & 4) pos += 100; // seek table
    if (flags & 8) pos += 4;   // quality

    // The LAME extension: a 9-byte encoder name, then revision, lowpass, peak (4), two replay
    // gains (2 + 2), encoding flags and bitrate, and the delay and padding as two 12-bit numbers.
    constexpr size_t gapOffset = 9 + 1 + 1 + 4 + 2 + 2 + 1 + 1;
    if (size < pos + gapOffset + 3)
        return std::nullopt;
    if (std::memcmp (bytes + pos, "LAME", 4) != 0 && std::memcmp (bytes + pos, "Lavc", 4) != 0
        && std::memcmp (bytes + pos, "Lavf", 4) != 0)
        return std::nullopt;
    const uint8_t* gap = bytes + pos + gapOffset;
    Mp3EncoderGap result;
    result.delay = (gap[0] << 4) | (gap[1] >> 4);
    result.padding = ((gap[1] & 0x0f) << 8) | gap[2];
    return result;
}
} // namespace cwl
