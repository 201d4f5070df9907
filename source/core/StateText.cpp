// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StateText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace cwl
{
namespace
{
    // The readers take the attribute's bytes as they are and never step through them with the
    // framework's character functions, which run past the end of text that is not valid UTF-8.
    std::string_view bytesOf (const juce::String& text) { return text.toRawUTF8(); }

    // Matches space and the control characters 9 to 13 (tab, line feed, vertical tab, form feed,
    // carriage return).
    bool isAsciiSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Items between separators, at most maxItems of them; what follows is not looked at. A text
    // "a," has two items, the second one empty.
    std::vector<std::string_view> splitBytes (std::string_view text, char separator, size_t maxItems)
    {
        std::vector<std::string_view> items;
        for (size_t start = 0; items.size() < maxItems;)
        {
            const auto end = text.find (separator, start);
            // The last item runs to the end of the text: "1:2:" split on ':' gives "1", "2" and
            // "".
            items.push_back (text.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return items;
    }

    // Leading optional sign and digits; anything else reads as 0. Clamped to the int range
    // instead of overflowing.
    int parseLeadingInt (std::string_view field)
    {
        // Leading whitespace is skipped, then one sign, then digits: " -42x" reads as -42, and
        // "abc" as 0.
        size_t i = 0;
        while (i < field.size() && isAsciiSpace (field[i]))
            ++i;
        bool negative = false;
        if (i < field.size() && (field[i] == '-' || field[i] == '+'))
            negative = field[i++] == '-';
        // The limit is one past INT_MAX, so "-2147483648" still reaches INT_MIN exactly.
        constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
        long long v = 0;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            v = std::min (limit, v * 10 + (field[i] - '0'));
        // A magnitude at the limit with a plus sign clamps to INT_MAX: "+2147483648" gives
        // 2147483647.
        return (int) std::clamp<long long> (negative ? -v : v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    double parseDouble (std::string_view field)
    {
        // The field is copied because strtod needs a terminated string, and a string_view has no
        // terminator.
        const std::string text (field);
        char* end = nullptr;
        const double v = std::strtod (text.c_str(), &end);
        // No number at the start of the field gives NaN. strtod also accepts forms such as "inf",
        // so callers still check isfinite.
        if (end == text.c_str())
            return std::numeric_limits<double>::quiet_NaN();
        return v;
    }

    // Three decimals, rounded half away from zero (the platform's formatting rounds to even).
    juce::String threeDecimals (float value)
    {
        // The sign is handled apart from the magnitude, because -250 / 1000 would lose the minus:
        // -0.25 gives r = -250 and the text "-0.250".
        const long long r = std::llround ((double) value * 1000.0);
        const auto magnitude = r < 0 ? -r : r;
        juce::String text = r < 0 ? "-" : "";
        // The fraction is zero-padded: 1.005 rounds to 1005 and prints "1.005", while 0.05 prints
        // "0.050".
        text << juce::String (magnitude / 1000) << "." << juce::String (magnitude % 1000).paddedLeft ('0', 3);
        return text;
    }

    const char* const base64Chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    // Strict reader for the framework's base-64 form ("<byte count>.<chars>"). The framework's own
    // reader trusts the count and the length, which a damaged state must not be able to exploit.
    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
    {
        // The count must have between 1 and 12 digits before the dot; a missing dot or a leading
        // dot is rejected.
        const auto dot = text.indexOfChar ('.');
        if (dot <= 0 || dot > 12)
            return false;
        const auto countText = text.substring (0, dot);
        if (! countText.containsOnly ("0123456789"))
            return false;
        const auto numBytes = (size_t) countText.getLargeIntValue();
        const auto chars = text.substring (dot + 1);
        const auto numChars = (size_t) chars.length();
        // The size is checked before anything is allocated. The characters must hold exactly
        // enough bits: 10 bytes is 80 bits, which needs (80 + 5) / 6 = 14 characters.
        if (numBytes > maxDecodedAudioBytes || numChars != (numBytes * 8 + 5) / 6)
            return false;

        // Characters outside the 64-character alphabet keep -1 and make the whole text fail.
        int table[128];
        std::fill (std::begin (table), std::end (table), -1);
        for (int i = 0; i < 64; ++i)
            table[(int) base64Chars[i]] = i;

        // The block is sized to the stated byte count and zero-filled before any byte is written.
        out.setSize (numBytes, true);
        auto* bytes = static_cast<uint8_t*> (out.getData());
        // Six bits per character, lowest bit first: gather them in an accumulator and emit whole bytes.
        uint32_t acc = 0;
        int bits = 0;
        size_t written = 0;
        for (auto p = chars.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // A character of 128 or above is rejected before it is used as a table index.
            if (c >= 128 || table[c] < 0)
                return false;
            // Each character's six bits go above the bits already held, and each full byte is
            // taken from the bottom.
            acc |= (uint32_t) table[c] << bits;
            bits += 6;
            if (bits >= 8)
            {
                // Padding bits from the last character never write past numBytes.
                if (written < numBytes)
                    bytes[written++] = (uint8_t) (acc & 0xffu);
                acc >>= 8;
                bits -= 8;
            }
        }
        if (written < numBytes && bits > 0)
            bytes[written] = (uint8_t) (acc & 0xffu);
        return true;
    }

    // Reads in 16 KiB chunks and fails as soon as the running total passes maxDecodedAudioBytes. A
    // read that returns zero or less ends the loop and counts as success, and decodeAudio then
    // checks that the result is large enough.
    bool decompressBounded (const juce::MemoryBlock& compressed, juce::MemoryBlock& out)
    {
        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryOutputStream result (out, false);
        char chunk[16384];
        size_t total = 0;
        for (;;)
        {
            const auto got = zlib.read (chunk, (int) sizeof (chunk));
            if (got <= 0)
                break;
            total += (size_t) got;
            if (total > maxDecodedAudioBytes)
                return false;
            result.write (chunk, (size_t) got);
        }
        // The flush sets out's size to the bytes actually written.
        result.flush();
        return true;
    }
} // namespace

// Layout: an 8-byte rate, a 4-byte channel count and a 4-byte sample count (a 16-byte header),
// then each channel's samples in turn as 16-bit little-endian values. The whole block is
// zlib-compressed and then base-64 encoded.
juce::String encodeAudio (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // At most two channels are stored; any further channels are dropped.
    const int numChannels = juce::jmin (2, audio.getNumChannels());
    const int numSamples = audio.getNumSamples();

    juce::MemoryOutputStream raw;
    raw.writeDouble (sampleRate);
    raw.writeInt (numChannels);
    raw.writeInt (numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* src = audio.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            // NaN and infinite samples are stored as silence.
            const float x = std::isfinite (src[i]) ? src[i] : 0.0f;
            // Samples are scaled by 32767 and rounded: 0.5 gives 16383.5, which rounds to 16384.
            // Values beyond ±1 clamp to ±32767, so -32768 is never written.
            const auto v = std::clamp<long> (std::lround ((double) x * 32767.0), -32767, 32767);
            raw.writeShort ((short) v);
        }
    }

    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        juce::GZIPCompressorOutputStream zlib (sink, 6);
        zlib.write (raw.getData(), raw.getDataSize());
        zlib.flush();
    }
    // The framework writes the "<count>.<chars>" form that decodeBase64 reads back.
    return compressed.toBase64Encoding();
}

bool decodeAudio (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut)
{
    juce::MemoryBlock compressed, raw;
    // A result shorter than the 16-byte header is rejected.
    if (! decodeBase64 (text, compressed) || ! decompressBounded (compressed, raw) || raw.getSize() < 16)
        return false;

    juce::MemoryInputStream in (raw, false);
    const double rate = in.readDouble();
    const int channels = in.readInt();
    const int n = in.readInt();
    // The rate test is written as a negation so that a NaN rate fails it too.
    if ((channels != 1 && channels != 2) || n <= 0 || ! (rate >= 8000.0 && rate <= 192000.0)
        || raw.getSize() < (size_t) channels * (size_t) n * 2 + 16)
        return false;

    // The output always has two channels, whatever was stored.
    audioOut.setSize (2, n, false, false, false);
    const auto* samples = static_cast<const uint8_t*> (raw.getData()) + 16;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dst = audioOut.getWritePointer (ch);
        const auto* src = samples + (size_t) ch * (size_t) n * 2;
        for (int i = 0; i < n; ++i)
        {
            // Bytes 0x00 0x40 give 16384, which decodes to 16384 / 32767, about 0.50002.
            const auto v = (int16_t) (uint16_t) (src[2 * i] | (src[2 * i + 1] << 8));
            dst[i] = (float) v / 32767.0f;
        }
    }
    if (channels == 1)
        audioOut.copyFrom (1, 0, audioOut, 0, 0, n);
    sampleRateOut = rate;
    return true;
}

// Writes id:start:end items joined by commas, for example "1:0:4800,2:4800:9600".
juce::String sliceListToText (const std::vector<Slice>& slices)
{
    juce::StringArray items;
    for (const auto& s : slices)
        items.add (juce::String (s.id) + ":" + juce::String (s.start) + ":" + juce::String (s.end));
    return items.joinIntoString (",");
}

std::vector<Slice> sliceListFromText (const juce::String& text, int64_t numSamples)
{
    std::vector<Slice> result;
    const auto bytes = bytesOf (text);
    // An empty text is an empty list, not an error.
    if (bytes.empty())
        return result;

    int64_t previousEnd = 0;
    for (const auto item : splitBytes (bytes, ',', std::numeric_limits<size_t>::max()))
    {
        // Allowing a fourth field is how an item with too many fields is caught: "1:2:3:4" splits
        // into 4 fields and empties the whole list.
        const auto fields = splitBytes (item, ':', 4);
        if (fields.size() != 3)
            return {};
        const Slice s { parseLeadingInt (fields[0]), parseLeadingInt (fields[1]), parseLeadingInt (fields[2]) };
        // Any bad item empties the whole list. Each slice needs a positive id, must lie within the
        // sound, must be at least 2 samples long, and must not start before the previous slice
        // ends; after a slice ending at 4800, a start of 4700 fails.
        if (s.id <= 0 || s.start < 0 || s.end > numSamples || (int64_t) s.end - s.start < 2 || s.start < previousEnd)
            return {};
        previousEnd = s.end;
        result.push_back (s);
    }
    // Ids must stay unique, or steps could not name slices unambiguously.
    for (size_t i = 0; i < result.size(); ++i)
        for (size_t j = i + 1; j < result.size(); ++j)
            if (result[i].id == result[j].id)
                return {};
    // Lists longer than maxSlices keep their first maxSlices slices.
    if (result.size() > (size_t) maxSlices)
        result.resize ((size_t) maxSlices);
    return result;
}

// Each step is written as slice,gate,volume,pitch,reverse,repeat, and steps are joined by ';': for
// example "3,0.250,1.000,-2,1,2".
juce::String patternToText (const Pattern& pattern)
{
    juce::StringArray steps;
    for (const auto& s : pattern)
        steps.add (juce::String (s.slice) + "," + threeDecimals (s.gate) + "," + threeDecimals (s.volume) + ","
                   + juce::String (s.pitch) + "," + (s.reverse ? "1" : "0") + "," + juce::String (s.repeat));
    return steps.joinIntoString (";");
}

Pattern patternFromText (const juce::String& text)
{
    Pattern pattern {};
    // At most stepsPerPattern steps are read and any later text is ignored; steps that are missing
    // keep their default values.
    const auto items = splitBytes (bytesOf (text), ';', (size_t) stepsPerPattern);
    for (size_t k = 0; k < items.size(); ++k)
    {
        const auto fields = splitBytes (items[k], ',', 6);
        // A step with fewer than six fields keeps its default value; fields after the sixth are
        // ignored.
        if (fields.size() < 6)
            continue;
        Step s;
        // Any negative slice number becomes -1, a rest.
        s.slice = juce::jmax (-1, parseLeadingInt (fields[0]));
        if (s.slice < 0)
            s.slice = -1;
        const double gate = parseDouble (fields[1]);
        const double volume = parseDouble (fields[2]);
        // Gate is limited to 0.05–1 and volume to 0–1, and text that is not a finite number
        // becomes 1. For example, "2.5" stores a gate of 1.
        s.gate = (float) juce::jlimit (0.05, 1.0, std::isfinite (gate) ? gate : 1.0);
        s.volume = (float) juce::jlimit (0.0, 1.0, std::isfinite (volume) ? volume : 1.0);
        s.pitch = juce::jlimit (-12, 12, parseLeadingInt (fields[3]));
        s.reverse = parseLeadingInt (fields[4]) != 0;
        const int repeat = parseLeadingInt (fields[5]);
        // A repeat of 0 or less becomes 1, and anything above 4 becomes 4.
        s.repeat = repeat <= 0 ? 1 : juce::jmin (repeat, 4);
        pattern[k] = s;
    }
    return pattern;
}
} // namespace cwl
