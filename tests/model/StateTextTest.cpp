// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/StateText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace cwl
{
TEST (StateText, PatternTextRoundTripsAndReadsTheDefaultStep)
{
    Pattern p {};
    EXPECT_TRUE (patternToText (p).startsWith ("-1,1.000,1.000,0,0,1;-1,1.000,1.000,0,0,1;"));
    p[0] = { 3, 0.0625f, 0.4375f, -7, 4, true }; // exact binary halves
    p[15] = { 16, 0.05f, 1.0f, 12, 2, false };
    const auto text = patternToText (p);
    EXPECT_TRUE (text.startsWith ("3,0.063,0.438,-7,1,4;")) << text; // half away from zero
    const auto back = patternFromText (text);
    EXPECT_EQ (back[0].slice, 3);
    EXPECT_FLOAT_EQ (back[0].gate, 0.063f);
    EXPECT_EQ (back[0].pitch, -7);
    EXPECT_TRUE (back[0].reverse);
    EXPECT_EQ (back[0].repeat, 4);
    EXPECT_EQ (back[15], p[15]);
    EXPECT_EQ (patternToText (back), text);
}

TEST (StateText, PatternTextClampsHostileFields)
{
    struct Case
    {
        const char* item;
        Step expected;
    };
    const Case cases[] = {
        { "5,2.5,-0.2,30,1,9", { 5, 1.0f, 0.0f, 12, 4, true } },
        { "-4,nan,inf,-99,0,0", { -1, 1.0f, 1.0f, -12, 1, false } },
        { "2,1e308,-1e308,99999999999,7,-3", { 2, 1.0f, 0.0f, 12, 1, true } },
        { "x,y,z,w,v,u", { 0, 1.0f, 1.0f, 0, 1, false } },
        { "1,0.5,0.5", defaultStep },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        EXPECT_EQ (patternFromText (c.item)[0], c.expected);
    }

    // Four items: the rest are rests. Forty items: only the first sixteen count.
    const auto four = patternFromText ("1,1,1,0,0,1;2,1,1,0,0,1;3,1,1,0,0,1;4,1,1,0,0,1");
    EXPECT_EQ (four[3].slice, 4);
    for (int k = 4; k < 16; ++k)
        EXPECT_EQ (four[(size_t) k], defaultStep);
    juce::StringArray forty;
    for (int i = 0; i < 40; ++i)
        forty.add (juce::String (i + 1) + ",1,1,0,0,1");
    const auto cut = patternFromText (forty.joinIntoString (";"));
    EXPECT_EQ (cut[15].slice, 16);
}

TEST (StateText, SliceListTextKeepsOnlyConsistentLists)
{
    const std::vector<Slice> two { { 1, 0, 24000 }, { 2, 24000, 48000 } };
    EXPECT_EQ (sliceListToText (two), "1:0:24000,2:24000:48000");
    EXPECT_EQ (sliceListFromText ("1:0:24000,2:24000:48000", 48000), two);
    EXPECT_EQ (sliceListFromText ("1:0:10,5:20:30", 100).size(), 2u) << "gaps are fine";

    for (const char* bad : { "3:500:400", "0:0:100", "1:0:100,2:50:150", "2:100:200,1:0:100", "1:0:48001",
                             "1:-5:100", "1:0:1", "1:0", "1:0:10:5", "a:b:c", "1:0:100,,2:100:200",
                             "1:0:100,1:100:200" })
    {
        SCOPED_TRACE (bad);
        EXPECT_TRUE (sliceListFromText (bad, 48000).empty());
    }

    juce::StringArray many;
    for (int i = 0; i < 1000; ++i)
        many.add (juce::String (i + 1) + ":" + juce::String (i * 10) + ":" + juce::String (i * 10 + 10));
    const auto cut = sliceListFromText (many.joinIntoString (","), 1000000);
    ASSERT_EQ (cut.size(), 16u);
    EXPECT_EQ (cut.back().id, 16);
}

TEST (StateText, AudioTextRoundTripsAtSixteenBits)
{
    juce::AudioBuffer<float> audio (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        audio.setSample (0, i, std::sin ((float) i * 0.05f) * 0.9f);
        audio.setSample (1, i, i % 2 == 0 ? 1.5f : -1.5f); // clipped to the 16-bit range
    }
    const auto text = encodeAudio (audio, 44100.0);
    juce::AudioBuffer<float> back;
    double rate = 0.0;
    ASSERT_TRUE (decodeAudio (text, back, rate));
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
    {
        const auto stored = std::lround (audio.getSample (0, i) * 32767.0);
        ASSERT_EQ (back.getSample (0, i), (float) stored / 32767.0f);
        ASSERT_EQ (back.getSample (1, i), i % 2 == 0 ? 1.0f : -1.0f);
    }
    EXPECT_EQ (encodeAudio (back, rate), text);
}

namespace
{
    juce::String compressToText (const juce::MemoryBlock& raw)
    {
        juce::MemoryBlock compressed;
        {
            juce::MemoryOutputStream sink (compressed, false);
            juce::GZIPCompressorOutputStream zlib (sink, 9);
            zlib.write (raw.getData(), raw.getSize());
        }
        return compressed.toBase64Encoding();
    }

    juce::MemoryBlock header (double rate, int channels, int n)
    {
        juce::MemoryOutputStream out;
        out.writeDouble (rate);
        out.writeInt (channels);
        out.writeInt (n);
        return out.getMemoryBlock();
    }
} // namespace

TEST (StateText, DamagedAudioTextIsRefused)
{
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    const auto good = encodeAudio (audio, 48000.0);

    juce::MemoryBlock garbage (5000);
    juce::Random rng (42);
    rng.fillBitsRandomly (garbage.getData(), garbage.getSize());

    juce::MemoryBlock shortData = header (48000.0, 2, 1000); // claims more samples than it holds
    juce::MemoryBlock badRate = header (7000.0, 1, 10);
    badRate.setSize (badRate.getSize() + 20, true);
    juce::MemoryBlock badChannels = header (48000.0, 3, 10);
    badChannels.setSize (badChannels.getSize() + 60, true);

    // Highly compressible: a few kilobytes of text that would inflate past the largest sound.
    juce::MemoryBlock bomb = header (48000.0, 2, 1 << 30);
    bomb.setSize (maxDecodedAudioBytes + 1024 * 1024, true);

    const juce::String cases[] = {
        "", "not base 64 at all!", "99999999999999.abc", "-5.AAAA", "12.AB", good.substring (0, good.length() / 2),
        garbage.toBase64Encoding(), compressToText (shortData), compressToText (badRate),
        compressToText (badChannels), compressToText (bomb),
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 40));
        juce::AudioBuffer<float> out;
        double rate = 0.0;
        EXPECT_FALSE (decodeAudio (text, out, rate));
    }
}
} // namespace cwl

namespace cwl
{
TEST (StateText, ReadersAreSafeOnAnyBytes)
{
    // Text as a damaged attribute can carry it: a lead byte right before the end, which the
    // framework's tokenizer would step past. The buffer is padded so that building the string
    // itself stays inside it.
    auto fromBytes = [] (const std::string& bytes) {
        std::string padded = bytes + std::string (8, '\0');
        return juce::String (juce::CharPointer_UTF8 (padded.data()));
    };
    for (const char* tail : { "\xff", "\xf0", "\xe0", "\xc3", "\xf0\x9f" })
    {
        SCOPED_TRACE (juce::String::toHexString (tail, (int) std::strlen (tail)).toStdString());
        const auto pattern = patternFromText (fromBytes (std::string ("3,0.5,0.25,2,1,2;4,1,1,0,0,1") + tail));
        EXPECT_EQ (pattern[0], (Step { 3, 0.5f, 0.25f, 2, 2, true }));
        EXPECT_EQ (pattern[1].slice, 4);
        EXPECT_EQ (pattern[2], defaultStep);
        EXPECT_EQ (patternFromText (fromBytes (tail))[0], defaultStep);

        const auto slices = sliceListFromText (fromBytes (std::string ("1:0:100,2:100:200") + tail), 1000);
        ASSERT_EQ (slices.size(), 2u);
        EXPECT_EQ (slices[1], (Slice { 2, 100, 200 }));
        EXPECT_TRUE (sliceListFromText (fromBytes (std::string ("1:0:100,") + tail), 1000).empty());
    }
}
} // namespace cwl

namespace cwl
{
TEST (StateText, SliceListIsCutToSixteenBeforeItIsChecked)
{
    auto list = [] (int count) {
        juce::StringArray items;
        for (int i = 0; i < count; ++i)
            items.add (juce::String (i + 1) + ":" + juce::String (i * 10) + ":" + juce::String (i * 10 + 10));
        return items;
    };
    struct Case
    {
        const char* name;
        juce::String text;
    };
    auto withTail = [&] (int count, const juce::String& tail) { return list (count).joinIntoString (",") + "," + tail; };
    const Case cases[] = {
        { "duplicate id as item 17", withTail (16, "1:200:210") },
        { "overlapping item 18", withTail (17, "18:5:6") },
        { "malformed item 20", withTail (19, "x") },
        // Unique ids up to the last item, which repeats the one before it: every pair would be compared.
        { "hundred thousand items", withTail (100000, "100000:2000000:2000010") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto cut = sliceListFromText (c.text, 10000000);
        ASSERT_EQ (cut.size(), 16u);
        EXPECT_EQ (cut.front(), (Slice { 1, 0, 10 }));
        EXPECT_EQ (cut.back(), (Slice { 16, 150, 160 }));
    }
    EXPECT_TRUE (sliceListFromText (list (15).joinIntoString (",") + ",1:500:510", 10000000).empty())
        << "a duplicate among the first sixteen still drops the list";
}

TEST (StateText, AudioTextHoldsAnyLoudnessAndTheLargestNoisySound)
{
    // Samples far beyond full scale are stored at full scale, with their sign.
    juce::AudioBuffer<float> loud (1, 6);
    const float values[] = { 1.0e30f, -1.0e30f, 3.0e38f, -3.0e38f, 2.0f, -70000.0f };
    for (int i = 0; i < 6; ++i)
        loud.setSample (0, i, values[i]);
    juce::AudioBuffer<float> back;
    double rate = 0.0;
    ASSERT_TRUE (decodeAudio (encodeAudio (loud, 48000.0), back, rate));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (back.getSample (0, i), values[i] > 0 ? 1.0f : -1.0f) << values[i];

    // 30 s of stereo noise at 192 kHz: deflate can only store it, a little larger than raw.
    juce::AudioBuffer<float> noise (2, 30 * 192000);
    juce::Random rng (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, rng.nextFloat() * 2.0f - 1.0f);
    ASSERT_TRUE (decodeAudio (encodeAudio (noise, 192000.0), back, rate));
    EXPECT_EQ (rate, 192000.0);
    ASSERT_EQ (back.getNumSamples(), noise.getNumSamples());
    EXPECT_NEAR (back.getSample (1, 5760000 - 1), noise.getSample (1, 5760000 - 1), 1.0f / 32767.0f);
}
} // namespace cwl

namespace cwl
{
namespace
{
    // A text in the framework's form, read back the way every earlier version reads it: the
    // framework's own base-64 reader, then zlib through the framework's stream.
    juce::MemoryBlock readAsEarlierVersionsDo (const juce::String& text)
    {
        juce::MemoryBlock compressed, raw;
        if (! compressed.fromBase64Encoding (text))
            return {};
        juce::MemoryInputStream source (compressed, false);
        juce::GZIPDecompressorInputStream zlib (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
        juce::MemoryOutputStream out (raw, false);
        out.writeFromInputStream (zlib, -1);
        out.flush();
        return raw;
    }
} // namespace

TEST (StateText, FastAudioTextReadsAsTheFrameworksFormWithTheSameSamples)
{
    juce::Random rng (11);
    auto sound = [&] (int channels, int n, float gain) {
        juce::AudioBuffer<float> audio (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                audio.setSample (ch, i, gain * std::sin ((float) i * (0.01f + 0.002f * (float) ch)) + 0.01f * (rng.nextFloat() - 0.5f));
        return audio;
    };
    auto withOddValues = sound (2, 300, 1.0f);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 2.0f, -1.5f, 1.0e-30f, -0.0f,
                          0.5f / 32767.0f, -0.5f / 32767.0f, 1.0f, -1.0f };
    for (size_t i = 0; i < std::size (odd); ++i)
        withOddValues.setSample ((int) i % 2, (int) i * 7, odd[i]);

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double rate;
    };
    Case cases[] = {
        { "one sample", sound (1, 1, 0.5f), 8000.0 },
        // Lengths that leave one, two and no bytes after the last group of three.
        { "mono 777", sound (1, 777, 0.7f), 8000.0 },
        { "stereo 1000", sound (2, 1000, 0.7f), 44100.0 },
        { "stereo 1001", sound (2, 1001, 0.7f), 44100.0 },
        { "out of range and not a number", std::move (withOddValues), 48000.0 },
        { "five seconds stereo", sound (2, 5 * 96000, 0.9f), 96000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = encodeAudio (c.audio, c.rate);
        const auto reference = encodeAudioReference (c.audio, c.rate);
        const auto raw = readAsEarlierVersionsDo (text);
        ASSERT_GT (raw.getSize(), 16u);
        EXPECT_TRUE (raw == readAsEarlierVersionsDo (reference)) << "the same samples as the plain writer stores";
        // Never much larger than what zlib made of it: a sound that deflate cannot shrink by a tenth
        // is stored as it is, so at most a ninth more, and a few bytes of framing.
        EXPECT_LE (text.length(), reference.length() + reference.length() / 9 + 32);

        juce::AudioBuffer<float> back;
        double rate = 0.0;
        ASSERT_TRUE (decodeAudio (text, back, rate));
        EXPECT_EQ (rate, c.rate);
        EXPECT_EQ (back.getNumSamples(), c.audio.getNumSamples());
    }
}

// Sixteen-bit sound with a noise floor barely shrinks, and inflating what deflate made of it is
// most of what reading it back costs: such sound is written in deflate's stored blocks, which every
// zlib reads; sound that does shrink is compressed.
TEST (StateText, StoresSoundThatDeflateCannotShrink)
{
    juce::Random rng (3);
    const int n = 48000;
    juce::AudioBuffer<float> noisy (2, n), quiet (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            noisy.setSample (ch, i, 0.5f * std::sin ((float) i * 0.01f) + 0.05f * (rng.nextFloat() - 0.5f));
            quiet.setSample (ch, i, i % 12000 < 6000 ? 0.3f * std::sin ((float) i * 0.02f) : 0.0f);
        }
    const size_t rawBytes = 16 + (size_t) n * 2 * 2;

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>& audio;
        bool stored;
    };
    for (const auto& c : { Case { "noisy", noisy, true }, Case { "half silent", quiet, false } })
    {
        SCOPED_TRACE (c.name);
        const auto text = encodeAudio (c.audio, 48000.0);
        juce::MemoryBlock compressed;
        ASSERT_TRUE (compressed.fromBase64Encoding (text));
        ASSERT_GT (compressed.getSize(), 3u);
        // The first block's type, in the two bits after its final-block bit: 0 is stored.
        const auto blockType = ((uint8_t) compressed[2] >> 1) & 3;
        EXPECT_EQ (blockType == 0, c.stored);
        if (c.stored)
            EXPECT_LT (compressed.getSize(), rawBytes + rawBytes / 1000 + 16);
        else
            EXPECT_LT (compressed.getSize(), rawBytes * 9 / 10);

        const auto raw = readAsEarlierVersionsDo (text);
        EXPECT_TRUE (raw == readAsEarlierVersionsDo (encodeAudioReference (c.audio, 48000.0)));
        juce::AudioBuffer<float> back;
        double rate = 0.0;
        ASSERT_TRUE (decodeAudio (text, back, rate));
        EXPECT_EQ (encodeAudio (back, rate), text) << "saves back as it was";
    }
}

TEST (StateText, Base64WriterMatchesTheFrameworks)
{
    juce::Random rng (5);
    for (const size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 63u, 64u, 65u, 4096u, 100001u })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        rng.fillBitsRandomly (block.getData(), size);
        EXPECT_EQ (toBase64Text (block.getData(), size), block.toBase64Encoding());
    }
}

TEST (StateText, StoredSampleRoundsAsTheLibraryDoes)
{
    const auto reference = [] (float x) {
        const float clamped = std::isfinite (x) ? juce::jlimit (-1.0f, 1.0f, x) : 0.0f;
        return (int16_t) std::lround ((double) clamped * 32767.0);
    };
    auto check = [&] (float x) {
        ASSERT_EQ (toStoredSample (x), reference (x)) << std::hexfloat << x;
    };
    // Around every value that lies halfway between two stored steps, a few neighbours either side.
    for (int k = -32768; k <= 32767; ++k)
    {
        float x = (float) (((double) k + 0.5) / 32767.0);
        for (int i = 0; i < 4; ++i)
            x = std::nextafter (x, -2.0f);
        for (int i = 0; i < 9; ++i, x = std::nextafter (x, 2.0f))
            check (x);
    }
    // A spread over every magnitude and both signs, with the values that are not numbers.
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 65521)
    {
        float x;
        const auto b = (uint32_t) bits;
        std::memcpy (&x, &b, sizeof (x));
        check (x);
    }
}
} // namespace cwl

namespace cwl
{
// The reader takes the usual text in one call and hands every other to the streaming reader; the
// texts at that border must read exactly as the step-by-step reference reads them.
TEST (StateText, AudioReaderAgreesWithTheReferenceAtTheBorderOfItsOneCallPath)
{
    auto block = [] (double rate, int channels, int n, int samplesWritten, size_t trailing) {
        juce::MemoryOutputStream out;
        out.writeDouble (rate);
        out.writeInt (channels);
        out.writeInt (n);
        juce::Random rng (n);
        for (int i = 0; i < samplesWritten; ++i)
            out.writeShort ((short) rng.nextInt ({ -32768, 32768 }));
        for (size_t i = 0; i < trailing; ++i)
            out.writeByte ((char) i);
        return out.getMemoryBlock();
    };
    auto changedByte = [] (const juce::String& text, int fromEnd) {
        juce::MemoryBlock compressed;
        compressed.fromBase64Encoding (text);
        compressed[compressed.getSize() - (size_t) fromEnd] ^= 0x10;
        return compressed.toBase64Encoding();
    };
    juce::AudioBuffer<float> sound (2, 40000);
    for (int i = 0; i < sound.getNumSamples(); ++i)
    {
        sound.setSample (0, i, 0.6f * std::sin ((float) i * 0.013f));
        sound.setSample (1, i, 0.4f * std::sin ((float) i * 0.021f));
    }
    const auto stereo = encodeAudio (sound, 48000.0);

    const juce::String cases[] = {
        stereo,
        encodeAudioReference (sound, 48000.0),
        compressToText (block (44100.0, 1, 1000, 1000, 0)),
        compressToText (block (44100.0, 2, 7, 14, 0)), // shorter than the one-call layout takes
        compressToText (block (44100.0, 1, 8, 8, 0)),
        compressToText (block (44100.0, 2, 8, 16, 0)),
        compressToText (block (44100.0, 2, 1000, 2000, 1)), // a byte after the samples
        compressToText (block (44100.0, 2, 1000, 1999, 0)), // one sample short
        changedByte (stereo, 1),                           // the checksum
        changedByte (stereo, 2000),                        // the middle of the stream
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 30));
        juce::AudioBuffer<float> fast, reference;
        double fastRate = 0.0, referenceRate = 0.0;
        const bool ok = decodeAudio (text, fast, fastRate);
        ASSERT_EQ (ok, decodeAudioReference (text, reference, referenceRate));
        if (! ok)
            continue;
        EXPECT_EQ (fastRate, referenceRate);
        ASSERT_EQ (fast.getNumSamples(), reference.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (fast.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) fast.getNumSamples()), 0);
    }
}

// Every number of a state goes through the checked readers; the framework's own reader is handed a
// text only when it is plain.
TEST (StateText, NumberReadersNeverOverflow)
{
    struct Case
    {
        const char* text;
        double value; // NaN: not a number
        bool plain;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "80.0", 80.0, true },     { "-4.5", -4.5, true },           { " 2.5e1", 25.0, true },
        { "80.0 ", 80.0, false },   { "12abc", 12.0, false },         { "abc", nan, false },
        { "", nan, false },         { "1e4294967297", inf, false },   { "5e-4294967295", 0.0, false },
        { "-1e99999", -inf, false }, { "1e9999", inf, true },         { "nan", nan, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        bool plain = ! c.plain;
        const double v = readStateNumber (c.text, &plain);
        if (std::isnan (c.value))
        {
            EXPECT_TRUE (std::isnan (v));
        }
        else
        {
            EXPECT_EQ (v, c.value);
        }
        EXPECT_EQ (plain, c.plain);
    }
    EXPECT_EQ (readStateInteger ("4294967298"), std::numeric_limits<int>::max());
    EXPECT_EQ (readStateInteger ("-99999999999999999999"), std::numeric_limits<int>::min());
    EXPECT_EQ (readStateInteger (" -3x"), -3);
}
} // namespace cwl
