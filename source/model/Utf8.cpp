// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Utf8.h"

#include <cstdint>
#include <cstring>

namespace cwl
{
bool isValidUtf8 (const void* bytes, size_t numBytes) noexcept
{
    const auto* p = static_cast<const uint8_t*> (bytes);
    const auto* const end = p + numBytes;
    while (p < end)
    {
        // Saved states are nearly all ASCII (base-64 audio, numbers): skip it eight bytes at a time.
        if (end - p >= 8)
        {
            uint64_t word;
            std::memcpy (&word, p, 8);
            // A word with no byte at or above 0x80 is eight ASCII bytes; memcpy reads it without
            // any alignment requirement. A word holding any other byte falls through, and only its
            // first byte is checked on this pass.
            if ((word & 0x8080808080808080ull) == 0)
            {
                p += 8;
                continue;
            }
        }

        const uint32_t lead = *p;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }

        int extra;
        uint32_t codePoint, smallest;
        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1f;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0f;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07;
            smallest = 0x10000;
        }
        else
        {
            // Continuation bytes (10xxxxxx) and the leads F8..FF start no sequence.
            return false;
        }

        // The lead needs `extra` continuation bytes after it, so fewer than extra + 1 bytes left
        // means the sequence is cut off by the end.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }
        // `smallest` rejects overlong forms, e.g. C0 80 decodes to 0, which is below 0x80; the
        // leads F5..F7 pass the mask but always land above 0x10ffff.
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}
} // namespace cwl
