// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/StateText.h"

#include "model/LargePages.h"

#include <libdeflate.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

    bool isAsciiSpace (char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    // Items between separators, at most maxItems of them; what follows is not looked at. A text
    // "a," has two items, the second one empty.
    std::vector<std::string_view> splitBytes (std::string_view text, char separator, size_t maxItems)
    {
        std::vector<std::string_view> items;
        for (size_t start = 0; items.size() < maxItems;)
        {
            const auto end = text.find (separator, start);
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
        size_t i = 0;
        while (i < field.size() && isAsciiSpace (field[i]))
            ++i;
        bool negative = false;
        if (i < field.size() && (field[i] == '-' || field[i] == '+'))
            negative = field[i++] == '-';
        constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
        long long v = 0;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
            v = std::min (limit, v * 10 + (field[i] - '0'));
        return (int) std::clamp<long long> (negative ? -v : v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    }

    // Locale-free: a host that switched the process to a decimal-comma locale must still read
    // "0.5" as one half. NaN when the field does not start with a number.
    double parseDouble (std::string_view field, bool* plain = nullptr)
    {
        std::string text (field); // the framework's reader wants terminated text
        // The framework's reader accumulates the exponent in an int: a damaged field with a long
        // exponent would overflow it. Four digits already reach infinity or zero.
        bool capped = false;
        if (const auto e = text.find_first_of ("eE"); e != std::string::npos)
        {
            auto digits = e + 1;
            if (digits < text.size() && (text[digits] == '-' || text[digits] == '+'))
                ++digits;
            auto end = digits;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end - digits > 4)
            {
                text.replace (digits, end - digits, "9999");
                capped = true;
            }
        }
        const auto start = juce::CharPointer_ASCII (text.c_str()).findEndOfWhitespace();
        auto end = start;
        const double v = juce::CharacterFunctions::readDoubleValue (end);
        if (plain != nullptr)
            *plain = end != start && ! capped && *end == 0;
        return end == start ? std::numeric_limits<double>::quiet_NaN() : v;
    }

    // Three decimals, rounded half away from zero (the platform's formatting rounds to even).
    juce::String threeDecimals (float value)
    {
        const long long r = std::llround ((double) value * 1000.0);
        const auto magnitude = r < 0 ? -r : r;
        juce::String text = r < 0 ? "-" : "";
        text << juce::String (magnitude / 1000) << "." << juce::String (magnitude % 1000).paddedLeft ('0', 3);
        return text;
    }

    const char* const base64Chars = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    struct Base64Table
    {
        Base64Table()
        {
            std::fill (std::begin (values), std::end (values), -1);
            for (int i = 0; i < 64; ++i)
                values[(uint8_t) base64Chars[i]] = (int8_t) i;
        }
        int8_t values[256];
    };

    // The bytes of a base-64 text as a stream, decoded as the decompressor asks for them, so the
    // compressed block needs no buffer of its own. A character outside the table sets `failed`.
    class Base64Stream : public juce::InputStream
    {
    public:
        Base64Stream (std::string_view charsToRead, size_t numBytesToProduce)
            : chars (charsToRead), numBytes (numBytesToProduce)
        {
        }

        juce::int64 getTotalLength() override { return (juce::int64) numBytes; }
        bool isExhausted() override { return produced >= numBytes; }
        juce::int64 getPosition() override { return (juce::int64) produced; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            static const Base64Table table;
            const auto* value = table.values;
            auto* out = static_cast<uint8_t*> (destBuffer);
            const auto wanted = (int) std::min<size_t> ((size_t) juce::jmax (0, maxBytesToRead), numBytes - produced);
            int got = 0;
            while (got < wanted && ! failed)
            {
                // Four characters make three whole bytes whenever no bits are left over.
                if (bits == 0 && wanted - got >= 3 && next + 4 <= chars.size())
                {
                    const int a = value[(uint8_t) chars[next]], b = value[(uint8_t) chars[next + 1]];
                    const int c = value[(uint8_t) chars[next + 2]], d = value[(uint8_t) chars[next + 3]];
                    if ((a | b | c | d) < 0)
                    {
                        failed = true;
                        break;
                    }
                    const auto v = (uint32_t) a | (uint32_t) b << 6 | (uint32_t) c << 12 | (uint32_t) d << 18;
                    out[got] = (uint8_t) v;
                    out[got + 1] = (uint8_t) (v >> 8);
                    out[got + 2] = (uint8_t) (v >> 16);
                    got += 3;
                    next += 4;
                    continue;
                }
                if (next >= chars.size())
                {
                    if (bits > 0)
                    {
                        out[got++] = (uint8_t) (acc & 0xffu);
                        bits = 0;
                    }
                    break;
                }
                const int v = value[(uint8_t) chars[next++]];
                if (v < 0)
                {
                    failed = true;
                    break;
                }
                acc |= (uint32_t) v << bits;
                bits += 6;
                if (bits >= 8)
                {
                    out[got++] = (uint8_t) (acc & 0xffu);
                    acc >>= 8;
                    bits -= 8;
                }
            }
            produced += (size_t) got;
            return got;
        }

        // The characters the decompressor did not need must be valid too.
        bool restIsValid()
        {
            static const Base64Table table;
            for (; next < chars.size() && ! failed; ++next)
                failed = table.values[(uint8_t) chars[next]] < 0;
            return ! failed;
        }

        bool failed = false;

    private:
        std::string_view chars;
        size_t numBytes;
        size_t produced = 0, next = 0;
        uint32_t acc = 0;
        int bits = 0;
    };

    // The byte count and the characters of the framework's base-64 form "<byte count>.<chars>".
    bool splitBase64 (const juce::String& text, size_t& numBytes, std::string_view& chars)
    {
        const auto all = bytesOf (text);
        const auto dot = all.find ('.');
        if (dot == 0 || dot == std::string_view::npos || dot > 12)
            return false;
        numBytes = 0;
        for (const char c : all.substr (0, dot))
        {
            if (c < '0' || c > '9')
                return false;
            numBytes = numBytes * 10 + (size_t) (c - '0');
        }
        chars = all.substr (dot + 1);
        return numBytes <= maxEncodedAudioBytes && chars.size() == (numBytes * 8 + 5) / 6;
    }

    int readFully (juce::InputStream& in, void* dest, int numBytes)
    {
        int total = 0;
        while (total < numBytes)
        {
            const auto got = in.read (static_cast<char*> (dest) + total, numBytes - total);
            if (got <= 0)
                break;
            total += got;
        }
        return total;
    }

    // Strict reader for the framework's base-64 form ("<byte count>.<chars>"). The framework's own
    // reader trusts the count and the length, which a damaged state must not be able to exploit.
    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& out)
    {
        size_t numBytes = 0;
        std::string_view chars;
        if (! splitBase64 (text, numBytes, chars))
            return false;

        static const Base64Table table;
        const auto* value = table.values;
        // Every byte is written below (the count of characters was checked against it), so the
        // block is not cleared first: a pass over megabytes saved.
        out.setSize (numBytes, false);
        auto* bytes = static_cast<uint8_t*> (out.getData());
        preferLargePages (bytes, numBytes);

        // Six bits per character, lowest bit first: four characters make three whole bytes.
        size_t i = 0, written = 0;
        for (; i + 4 <= chars.size() && written + 3 <= numBytes; i += 4, written += 3)
        {
            const int a = value[(uint8_t) chars[i]], b = value[(uint8_t) chars[i + 1]];
            const int c = value[(uint8_t) chars[i + 2]], d = value[(uint8_t) chars[i + 3]];
            if ((a | b | c | d) < 0)
                return false;
            const auto v = (uint32_t) a | (uint32_t) b << 6 | (uint32_t) c << 12 | (uint32_t) d << 18;
            bytes[written] = (uint8_t) v;
            bytes[written + 1] = (uint8_t) (v >> 8);
            bytes[written + 2] = (uint8_t) (v >> 16);
        }
        // The last few characters, through an accumulator.
        uint32_t acc = 0;
        int bits = 0;
        for (; i < chars.size(); ++i)
        {
            const int v = value[(uint8_t) chars[i]];
            if (v < 0)
                return false;
            acc |= (uint32_t) v << bits;
            bits += 6;
            if (bits >= 8)
            {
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

    // Reads a decompressing stream to its end, adding what it gives to total, and stops with false
    // as soon as total passes the largest sound: a small text cannot inflate without limit. What
    // is read is kept in `keep` when there is one.
    bool readToEndWithinBound (juce::InputStream& in, size_t& total, juce::MemoryOutputStream* keep)
    {
        char chunk[16384];
        for (;;)
        {
            const auto got = in.read (chunk, (int) sizeof (chunk));
            if (got <= 0)
                return true;
            total += (size_t) got;
            if (total > maxDecodedAudioBytes)
                return false;
            if (keep != nullptr)
                keep->write (chunk, (size_t) got);
        }
    }

    bool decompressBounded (const juce::MemoryBlock& compressed, juce::MemoryBlock& out)
    {
        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryOutputStream result (out, false);
        size_t total = 0;
        if (! readToEndWithinBound (zlib, total, &result))
            return false;
        result.flush();
        return true;
    }

} // namespace

int16_t toStoredSample (float x) noexcept
{
    // Not std::lround, which is a library call per sample: x * 32767 is exact in a double (24 + 15
    // bits), and adding one half to it is exact too wherever the sum can reach a whole number, so
    // truncating the sum rounds half away from zero exactly as lround does.
    const float clamped = x >= -1.0f && x <= 1.0f ? x
                          : x > 1.0f && x <= std::numeric_limits<float>::max()   ? 1.0f
                          : x < -1.0f && x >= -std::numeric_limits<float>::max() ? -1.0f
                                                                                  : 0.0f;
    const double y = (double) clamped * 32767.0;
    return (int16_t) (int) (y + (y < 0.0 ? -0.5 : 0.5));
}

juce::String toBase64Text (const void* data, size_t numBytes)
{
    const auto* in = static_cast<const uint8_t*> (data);
    const size_t numChars = (numBytes * 8 + 5) / 6;
    juce::String text ((unsigned int) numBytes);
    const auto prefix = text.getNumBytesAsUTF8();
    text.preallocateBytes (prefix + 2 + numChars);
    auto* out = text.getCharPointer().getAddress() + prefix;
    *out++ = '.';
    // Six bits per character, lowest bit first, as the framework's getBitRange reads them.
    size_t i = 0;
    for (; i + 3 <= numBytes; i += 3, out += 4)
    {
        const auto v = (uint32_t) in[i] | (uint32_t) in[i + 1] << 8 | (uint32_t) in[i + 2] << 16;
        out[0] = base64Chars[v & 63u];
        out[1] = base64Chars[(v >> 6) & 63u];
        out[2] = base64Chars[(v >> 12) & 63u];
        out[3] = base64Chars[v >> 18];
    }
    if (i < numBytes)
    {
        // One byte left makes two characters, two make three; the missing bits are zeros.
        const auto v = (uint32_t) in[i] | (i + 1 < numBytes ? (uint32_t) in[i + 1] << 8 : 0u);
        for (size_t k = 0; k < numChars - i / 3 * 4; ++k)
            *out++ = base64Chars[(v >> (6 * k)) & 63u];
    }
    *out = 0;
    return text;
}

namespace
{
    // The uncompressed block: rate, channel count and length, then each channel's 16-bit samples,
    // all little-endian.
    std::vector<uint8_t> storedSamples (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        const int numChannels = juce::jmin (2, audio.getNumChannels());
        const int numSamples = audio.getNumSamples();
        std::vector<uint8_t> raw (16 + (size_t) numChannels * (size_t) numSamples * 2);
        uint64_t rateBits;
        std::memcpy (&rateBits, &sampleRate, sizeof (rateBits));
        const auto rateLE = juce::ByteOrder::swapIfBigEndian (rateBits);
        const auto channelsLE = juce::ByteOrder::swapIfBigEndian ((uint32_t) numChannels);
        const auto samplesLE = juce::ByteOrder::swapIfBigEndian ((uint32_t) numSamples);
        std::memcpy (raw.data(), &rateLE, 8);
        std::memcpy (raw.data() + 8, &channelsLE, 4);
        std::memcpy (raw.data() + 12, &samplesLE, 4);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* src = audio.getReadPointer (ch);
            auto* dst = raw.data() + 16 + (size_t) ch * (size_t) numSamples * 2;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = (uint16_t) toStoredSample (src[i]);
                dst[2 * i] = (uint8_t) v;
                dst[2 * i + 1] = (uint8_t) (v >> 8);
            }
        }
        return raw;
    }

    // libdeflate at this level compresses sampled sound at least as tightly as zlib at level 6,
    // several times faster.
    constexpr int deflateLevel = 6;

    // Sixteen-bit sound with any noise in it barely shrinks (a few per cent), and inflating what
    // deflate made of it costs a project's reopening about 25 ms per 30 seconds of sound, where a
    // stored copy costs a fraction of a millisecond. Deflate's own stored blocks, which every zlib
    // reads, are written unless compressing saves at least this share of the bytes.
    constexpr size_t smallestWorthwhileSaving = 10; // one part in ten

    bool compressionPays (size_t compressedSize, size_t rawSize)
    {
        return compressedSize + rawSize / smallestWorthwhileSaving <= rawSize;
    }
} // namespace

double readStateNumber (const juce::String& text, bool* plain) { return parseDouble (bytesOf (text), plain); }

int readStateInteger (const juce::String& text) { return parseLeadingInt (bytesOf (text)); }

juce::String encodeAudio (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto raw = storedSamples (audio, sampleRate);
    std::unique_ptr<libdeflate_compressor, void (*) (libdeflate_compressor*)> compressor (
        libdeflate_alloc_compressor (deflateLevel), libdeflate_free_compressor);
    if (compressor == nullptr)
        return encodeAudioReference (audio, sampleRate);
    std::vector<uint8_t> compressed (libdeflate_zlib_compress_bound (compressor.get(), raw.size()));
    const auto size = libdeflate_zlib_compress (compressor.get(), raw.data(), raw.size(), compressed.data(), compressed.size());
    if (size == 0)
        return encodeAudioReference (audio, sampleRate);
    if (compressionPays (size, raw.size()))
        return toBase64Text (compressed.data(), size);

    std::unique_ptr<libdeflate_compressor, void (*) (libdeflate_compressor*)> storer (
        libdeflate_alloc_compressor (0), libdeflate_free_compressor);
    const auto storedSize = storer == nullptr ? 0
                                              : libdeflate_zlib_compress (storer.get(), raw.data(), raw.size(),
                                                                          compressed.data(), compressed.size());
    if (storedSize == 0)
        return encodeAudioReference (audio, sampleRate);
    return toBase64Text (compressed.data(), storedSize);
}

juce::String encodeAudioReference (const juce::AudioBuffer<float>& audio, double sampleRate)
{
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
            // Clamped before rounding: lround of a value beyond the range of long is undefined.
            const float x = std::isfinite (src[i]) ? juce::jlimit (-1.0f, 1.0f, src[i]) : 0.0f;
            raw.writeShort ((short) std::lround ((double) x * 32767.0));
        }
    }

    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream sink (compressed, false);
        juce::GZIPCompressorOutputStream zlib (sink, 6);
        zlib.write (raw.getData(), raw.getDataSize());
        zlib.flush();
    }
    return compressed.toBase64Encoding();
}

namespace
{
    // Samples per channel that a sound of n samples at this rate keeps.
    int keptSamples (int n, double rate) { return (int) std::min<int64_t> (n, (int64_t) (rate * maxSoundSeconds)); }

    bool skipFully (juce::InputStream& in, size_t numBytes)
    {
        char chunk[16384];
        while (numBytes > 0)
        {
            const auto want = (int) std::min (numBytes, sizeof (chunk));
            if (readFully (in, chunk, want) < want)
                return false;
            numBytes -= (size_t) want;
        }
        return true;
    }
} // namespace

bool decodeAudioReference (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut,
                           bool* truncatedOut)
{
    juce::MemoryBlock compressed, raw;
    if (! decodeBase64 (text, compressed) || ! decompressBounded (compressed, raw) || raw.getSize() < 16)
        return false;

    juce::MemoryInputStream in (raw, false);
    const double rate = in.readDouble();
    const int channels = in.readInt();
    const int n = in.readInt();
    if ((channels != 1 && channels != 2) || n <= 0 || ! (rate >= 8000.0 && rate <= 192000.0)
        || raw.getSize() < (size_t) channels * (size_t) n * 2 + 16)
        return false;

    const int kept = keptSamples (n, rate);
    audioOut.setSize (2, kept, false, false, false);
    const auto* samples = static_cast<const uint8_t*> (raw.getData()) + 16;
    for (int ch = 0; ch < channels; ++ch)
    {
        float* dst = audioOut.getWritePointer (ch);
        const auto* src = samples + (size_t) ch * (size_t) n * 2;
        for (int i = 0; i < kept; ++i)
        {
            const auto v = (int16_t) (uint16_t) (src[2 * i] | (src[2 * i + 1] << 8));
            dst[i] = (float) v / 32767.0f;
        }
    }
    if (channels == 1)
        audioOut.copyFrom (1, 0, audioOut, 0, 0, kept);
    sampleRateOut = rate;
    if (truncatedOut != nullptr)
        *truncatedOut = kept < n;
    return true;
}

namespace
{
    // Characters to compressed bytes to samples in one pass, without a buffer for the compressed
    // or the decompressed block: the same checks as the reference, in the order the data comes.
    // Every text the one-call path below does not take is read here.
    bool decodeAudioStreaming (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut,
                              bool* truncatedOut)
    {
        size_t numBytes = 0;
        std::string_view chars;
        if (! splitBase64 (text, numBytes, chars))
            return false;

        Base64Stream compressed (chars, numBytes);
        juce::GZIPDecompressorInputStream zlib (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        char header[16];
        if (readFully (zlib, header, 16) < 16)
            return false;
        juce::MemoryInputStream in (header, sizeof (header), false);
        const double rate = in.readDouble();
        const int channels = in.readInt();
        const int n = in.readInt();
        if ((channels != 1 && channels != 2) || n <= 0 || ! (rate >= 8000.0 && rate <= 192000.0)
            || (size_t) channels * (size_t) n * 2 + 16 > maxDecodedAudioBytes)
            return false;

        // Only the kept part is held: the samples past it are read through and dropped.
        const int kept = keptSamples (n, rate);
        audioOut.setSize (2, kept, false, false, false);
        preferLargePages (audioOut.getWritePointer (0), (size_t) (audioOut.getWritePointer (1) + kept - audioOut.getWritePointer (0)) * sizeof (float));
        int16_t chunk[8192];
        for (int ch = 0; ch < channels; ++ch)
        {
            float* dst = audioOut.getWritePointer (ch);
            for (int done = 0; done < kept;)
            {
                const int count = juce::jmin (kept - done, (int) std::size (chunk));
                if (readFully (zlib, chunk, count * 2) < count * 2)
                    return false;
                for (int i = 0; i < count; ++i)
                    dst[done + i] = (float) (int16_t) juce::ByteOrder::swapIfBigEndian ((uint16_t) chunk[i]) / 32767.0f;
                done += count;
            }
            if (! skipFully (zlib, (size_t) (n - kept) * 2))
                return false;
        }

        // Whatever follows the samples still counts against the bound, as in the reference.
        size_t total = 16 + (size_t) channels * (size_t) n * 2;
        if (! readToEndWithinBound (zlib, total, nullptr) || ! compressed.restIsValid())
            return false;

        if (channels == 1)
            audioOut.copyFrom (1, 0, audioOut, 0, 0, kept);
        sampleRateOut = rate;
        if (truncatedOut != nullptr)
            *truncatedOut = kept < n;
        return true;
    }

    struct StoredHeader
    {
        double rate = 0.0;
        int channels = 0, n = 0;

        explicit StoredHeader (const void* bytes)
        {
            juce::MemoryInputStream in (bytes, 16, false);
            rate = in.readDouble();
            channels = in.readInt();
            n = in.readInt();
        }

        bool isValid() const
        {
            return (channels == 1 || channels == 2) && n > 0 && rate >= 8000.0 && rate <= 192000.0
                   && (size_t) channels * (size_t) n * 2 + 16 <= maxDecodedAudioBytes;
        }
    };

    // The usual text in one call: the characters into the compressed block, its first bytes
    // through zlib for the header, then the whole block through libdeflate straight into the
    // memory of the two float channels, where the samples are widened in place. Nothing else of
    // the sound's size is allocated or touched. Gives up (false) on anything unusual (a damaged
    // stream or checksum, bytes after the samples) and leaves such texts to the streaming reader,
    // so that both accept exactly the same texts.
    bool decodeAudioInOneCall (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut)
    {
        juce::MemoryBlock compressed;
        if (! decodeBase64 (text, compressed))
            return false;

        char headerBytes[16];
        {
            juce::MemoryInputStream source (compressed, false);
            juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
            if (readFully (zlib, headerBytes, 16) < 16)
                return false;
        }
        const StoredHeader header (headerBytes);
        // Eight samples at least, so that the stored block fits the floats' memory as laid out below.
        // A sound longer than a loaded file may be is cut by the streaming reader, which never
        // holds more than the kept part.
        if (! header.isValid() || header.n < 8 || keptSamples (header.n, header.rate) < header.n)
            return false;

        const auto n = (size_t) header.n;
        const size_t rawSize = 16 + (size_t) header.channels * n * 2;
        juce::AudioBuffer<float> audio (2, header.n);
        // The framework allocates the channels one after the other; the layout below relies on it.
        auto* floats = reinterpret_cast<uint8_t*> (audio.getWritePointer (0));
        if (reinterpret_cast<uint8_t*> (audio.getWritePointer (1)) != floats + 4 * n)
            return false;
        preferLargePages (floats, 8 * n);

        // The stored block ends where the second channel's floats end: its header sits just below
        // the second channel and its first channel's samples at the start of it. Widening the first
        // channel writes below all stored samples; widening the second, in order, writes only over
        // stored samples already read.
        auto* raw = floats + 4 * n - 16;
        const size_t space = 4 * n + 16;
        std::unique_ptr<libdeflate_decompressor, void (*) (libdeflate_decompressor*)> decompressor (
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        size_t inUsed = 0, outSize = 0;
        if (decompressor == nullptr
            || libdeflate_zlib_decompress_ex (decompressor.get(), compressed.getData(), compressed.getSize(), raw, space, &inUsed, &outSize)
                   != LIBDEFLATE_SUCCESS
            || outSize != rawSize || std::memcmp (raw, headerBytes, 16) != 0)
            return false;

        int16_t chunk[4096];
        for (int ch = 0; ch < header.channels; ++ch)
        {
            float* dst = audio.getWritePointer (ch);
            const auto* src = raw + 16 + (size_t) ch * n * 2;
            for (size_t done = 0; done < n;)
            {
                const auto count = std::min (n - done, std::size (chunk));
                std::memcpy (chunk, src + done * 2, count * 2);
                for (size_t i = 0; i < count; ++i)
                    dst[done + i] = (float) (int16_t) juce::ByteOrder::swapIfBigEndian ((uint16_t) chunk[i]) / 32767.0f;
                done += count;
            }
        }
        if (header.channels == 1)
            audio.copyFrom (1, 0, audio, 0, 0, header.n);
        audioOut = std::move (audio);
        sampleRateOut = header.rate;
        return true;
    }
} // namespace

bool decodeAudio (const juce::String& text, juce::AudioBuffer<float>& audioOut, double& sampleRateOut, bool* truncatedOut)
{
    if (decodeAudioInOneCall (text, audioOut, sampleRateOut))
    {
        if (truncatedOut != nullptr)
            *truncatedOut = false;
        return true;
    }
    return decodeAudioStreaming (text, audioOut, sampleRateOut, truncatedOut);
}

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
    if (bytes.empty())
        return result;

    // The list is cut to its first sixteen items before anything is checked: what lies beyond
    // would be dropped anyway, so it can neither cost time nor throw the kept items away.
    int64_t previousEnd = 0;
    for (const auto item : splitBytes (bytes, ',', (size_t) maxSlices))
    {
        const auto fields = splitBytes (item, ':', 4);
        if (fields.size() != 3)
            return {};
        const Slice s { parseLeadingInt (fields[0]), parseLeadingInt (fields[1]), parseLeadingInt (fields[2]) };
        if (s.id <= 0 || s.start < 0 || s.end > numSamples || (int64_t) s.end - s.start < 2 || s.start < previousEnd)
            return {};
        // Ids must stay unique, or steps could not name slices unambiguously.
        for (const auto& earlier : result)
            if (earlier.id == s.id)
                return {};
        previousEnd = s.end;
        result.push_back (s);
    }
    return result;
}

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
    const auto items = splitBytes (bytesOf (text), ';', (size_t) stepsPerPattern);
    for (size_t k = 0; k < items.size(); ++k)
    {
        const auto fields = splitBytes (items[k], ',', 6);
        if (fields.size() < 6)
            continue;
        Step s;
        s.slice = juce::jmax (-1, parseLeadingInt (fields[0]));
        if (s.slice < 0)
            s.slice = -1;
        const double gate = parseDouble (fields[1]);
        const double volume = parseDouble (fields[2]);
        s.gate = (float) juce::jlimit (0.05, 1.0, std::isfinite (gate) ? gate : 1.0);
        s.volume = (float) juce::jlimit (0.0, 1.0, std::isfinite (volume) ? volume : 1.0);
        s.pitch = juce::jlimit (-12, 12, parseLeadingInt (fields[3]));
        s.reverse = parseLeadingInt (fields[4]) != 0;
        const int repeat = parseLeadingInt (fields[5]);
        s.repeat = repeat <= 0 ? 1 : juce::jmin (repeat, 4);
        pattern[k] = s;
    }
    return pattern;
}
} // namespace cwl
