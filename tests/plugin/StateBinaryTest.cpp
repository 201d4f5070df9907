// SPDX-License-Identifier: GPL-3.0-or-later
// The fast state writer and reader against the framework's own, and the streaming audio decoder
// against its step-by-step reference.
#include "plugin/Processor.h"
#include "plugin/StateBinary.h"
#include "model/StateText.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace cwl
{
namespace
{
    // Builds a block in the binary layout the framework uses: a fixed header int, the declared
    // text length, the text and a closing zero byte. declaredExtra 1 counts that zero byte, so a
    // negative value declares fewer bytes than are stored.
    juce::MemoryBlock wrapBytes (const std::string& text, int declaredExtra = 1)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size() + declaredExtra);
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    std::string textOf (const juce::MemoryBlock& block)
    {
        // Skips the two 4-byte header ints and drops the closing zero byte, hence size - 9.
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    std::string replaced (std::string text, const std::string& from, const std::string& to)
    {
        const auto at = text.find (from);
        // Only the first match is replaced. If from is not found, the text comes back unchanged.
        return at == std::string::npos ? text : text.replace (at, from.size(), to);
    }

    // Loading a 9000-frame stereo take makes the saved Kit carry a non-empty audio attribute,
    // which the reader cases below rely on.
    juce::MemoryBlock userAudioState()
    {
        test::TempFolder temp;
        const auto file = temp.file ("take.wav");
        test::writeWav (file, test::makePhrases (2, 9000, 44100.0, 3000), 44100.0);
        Processor p;
        p.loadAudioFile (file);
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
} // namespace

TEST (StateBinary, WritesWhatTheFrameworkWrites)
{
    juce::XmlElement xml ("KavoChopwell");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "cwl_swing");
    param->setAttribute ("value", 12.5);
    auto* kit = xml.createNewChildElement ("Kit");
    kit->setAttribute ("builtin", -1);
    // Quotes, angle brackets, an ampersand, a non-ASCII letter and a lookalike audio="" attribute
    // all test whether the fast writer escapes text the same way as the framework.
    kit->setAttribute ("name", juce::String::fromUTF8 ("a \"quoted\" <name> & \xc3\xa9 audio=\"\""));
    kit->setAttribute ("audio", "");
    kit->setAttribute ("slices", "1:0:100");
    const juce::String audio = encodeAudio (test::makePhrases (2, 3000, 48000.0, 1000), 48000.0);

    juce::MemoryBlock fast;
    fast.setSize (5, true); // whatever the block held before is replaced
    // The writer gets the xml with an empty audio attribute plus the audio text separately. It
    // must produce the same bytes as the framework writing the xml with that attribute filled in.
    writeStateBinary (xml, audio, fast);
    auto full = xml;
    full.getChildByName ("Kit")->setAttribute ("audio", audio);
    juce::MemoryBlock reference;
    juce::AudioProcessor::copyXmlToBinary (full, reference);
    EXPECT_TRUE (fast == reference);

    // Without audio text (a built-in voice) the xml is written as it is.
    kit->removeAttribute ("audio");
    writeStateBinary (xml, {}, fast);
    juce::AudioProcessor::copyXmlToBinary (xml, reference);
    EXPECT_TRUE (fast == reference);
}

TEST (StateBinary, ReadsWhatTheFrameworkReads)
{
    const auto canonical = textOf (userAudioState());
    // Adding 8 skips the eight characters of ` audio="`, so audioStart is the index of the first
    // audio character.
    const auto audioStart = canonical.find (" audio=\"") + 8;
    const auto firstAudioChar = canonical.substr (audioStart, 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // Each case changes the canonical text so that a shortcut scan for the audio attribute could
    // misread it. The cases cover a character reference, fake attributes inside single quotes,
    // spaces around '=', an earlier nested Kit, a shortened declared length, an embedded zero
    // byte, a leading comment and text that is not a state at all.
    const Case cases[] = {
        { "as written", wrapBytes (canonical) },
        { "entity in the audio text", wrapBytes (canonical.substr (0, audioStart) + "&#" + std::to_string ((int) firstAudioChar[0]) + ";" + canonical.substr (audioStart + 1)) },
        { "second audio attribute in a single-quoted value",
          wrapBytes (replaced (canonical, " slices=\"", " x=' audio=\"1.A\"' slices=\"")) },
        { "only a fake audio attribute", wrapBytes (replaced (replaced (canonical, " audio=\"", " x=' audio=\"1.A\"' audio='"), "\" slices=", "' slices=")) },
        { "spaces around the equals sign", wrapBytes (replaced (canonical, " audio=\"", " audio = \"")) },
        { "nested Kit with audio first", wrapBytes (replaced (replaced (canonical, "<PARAM ", "<PARAM><Kit audio=\"4.ABCDEF\"/></PARAM><PARAM "), " audio=\"", " audio=\"")) },
        { "declared length cuts the text", wrapBytes (canonical, -40) },
        { "zero byte inside the text", wrapBytes (replaced (canonical, "</KavoChopwell>", std::string ("</Kav\0oChopwell>", 16))) },
        { "comment before the root", wrapBytes (replaced (canonical, "<KavoChopwell>", "<!-- x --><KavoChopwell>")) },
        { "not a state", wrapBytes ("hello") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fast = readStateBinary (c.block.getData(), (int) c.block.getSize());
        const auto reference = juce::AudioProcessor::getXmlFromBinary (c.block.getData(), (int) c.block.getSize());
        // Both readers must agree on failure before the result is dereferenced. Passing false to
        // isEquivalentTo makes attribute order count as well.
        ASSERT_EQ (fast == nullptr, reference == nullptr);
        if (fast != nullptr)
        {
            EXPECT_TRUE (fast->isEquivalentTo (reference.get(), false));
        }
    }
}

TEST (StateBinary, StreamingAudioDecoderAgreesWithTheReference)
{
    // The inner scope destroys the compressor stream, so the compressed data is complete before
    // the base64 encoding.
    auto compress = [] (const juce::MemoryBlock& raw) {
        juce::MemoryBlock compressed;
        {
            juce::MemoryOutputStream sink (compressed, false);
            juce::GZIPCompressorOutputStream zlib (sink, 6);
            zlib.write (raw.getData(), raw.getSize());
        }
        return compressed.toBase64Encoding();
    };
    // Builds a raw payload: the rate as a double, the channel count, the declared frame count,
    // then samplesWritten 16-bit samples and trailing filler bytes. The generator is seeded with
    // n, so the same arguments always give the same bytes.
    auto block = [] (double rate, int channels, int n, int samplesWritten, size_t trailing) {
        juce::MemoryOutputStream out;
        out.writeDouble (rate);
        out.writeInt (channels);
        out.writeInt (n);
        juce::Random rng (n);
        for (int i = 0; i < samplesWritten; ++i)
            out.writeShort ((short) rng.nextInt ({ -32767, 32768 }));
        for (size_t i = 0; i < trailing; ++i)
            out.writeByte ((char) i);
        return out.getMemoryBlock();
    };
    const auto stereo = encodeAudio (test::makePhrases (2, 20000, 44100.0, 5000), 44100.0);
    // For example, 30 * 8000 + 1 = 240001 frames at 8000 Hz is one frame past 30 seconds. The last
    // three entries are corrupt or short base64 and empty text.
    const juce::String cases[] = {
        stereo,
        encodeAudio (test::makePhrases (1, 777, 8000.0, 300), 8000.0),
        compress (block (48000.0, 2, 5000, 10000, 123)),              // data after the samples
        compress (block (48000.0, 2, 100, 200, maxDecodedAudioBytes)), // ... more than the bound allows
        compress (block (48000.0, 2, 5000, 9999, 0)),                 // one sample short
        compress (block (7999.0, 1, 100, 100, 0)),
        compress (block (48000.0, 3, 100, 300, 0)),
        compress (block (48000.0, 1, 0, 0, 0)),
        compress (block (48000.0, 2, 1 << 29, 100, 0)),
        compress (block (8000.0, 2, 30 * 8000 + 1, 2 * (30 * 8000 + 1), 7)), // longer than 30 s: cut
        compress (block (8000.0, 1, 20 * 60 * 8000, 20 * 60 * 8000, 0)),
        compress (block (8000.0, 2, 30 * 8000 + 1, 2 * (30 * 8000 + 1) - 1, 0)), // ... and one sample short
        stereo.substring (0, stereo.length() - 1) + "!",               // a bad last character
        stereo.substring (0, stereo.length() / 2),
        "12.ABCDEFGHIJKLMNOP",
        "",
    };
    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 30));
        juce::AudioBuffer<float> fast, reference;
        double fastRate = 0.0, referenceRate = 0.0;
        bool fastCut = false, referenceCut = false;
        // The two decoders must agree on whether the text is valid. Rates, cut flags and samples
        // are compared only when both succeed.
        const bool ok = decodeAudio (text, fast, fastRate, &fastCut);
        ASSERT_EQ (ok, decodeAudioReference (text, reference, referenceRate, &referenceCut));
        if (! ok)
            continue;
        EXPECT_EQ (fastRate, referenceRate);
        EXPECT_EQ (fastCut, referenceCut);
        // The cut flag must be set exactly when the decoded length equals rate × maxSoundSeconds,
        // and no decode may be longer than that.
        EXPECT_EQ (fastCut, fast.getNumSamples() == (int) (fastRate * maxSoundSeconds));
        EXPECT_LE (fast.getNumSamples(), (int) (fastRate * maxSoundSeconds));
        ASSERT_EQ (fast.getNumSamples(), reference.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (fast.getReadPointer (ch), reference.getReadPointer (ch), sizeof (float) * (size_t) fast.getNumSamples()), 0);
    }
}
} // namespace cwl
