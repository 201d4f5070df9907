// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever a user drops on the plug-in, loading gives the usual message or a usable sound: never a
// crash, and never more memory than the largest sound the plug-in accepts costs.
#include "sound/SoundLoading.h"
#include "support/AllocationCounter.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace cwl
{
namespace
{
    const juce::File fixtures { CHOPWELL_TEST_FIXTURES };

    std::unique_ptr<juce::AudioFormat> formatFor (const juce::String& extension)
    {
        if (extension == ".wav")
            return std::make_unique<juce::WavAudioFormat>();
        if (extension == ".aiff")
            return std::make_unique<juce::AiffAudioFormat>();
        if (extension == ".flac")
            return std::make_unique<juce::FlacAudioFormat>();
        if (extension == ".ogg")
            return std::make_unique<juce::OggVorbisAudioFormat>();
        return nullptr;
    }

    bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
    {
        auto format = formatFor (file.getFileExtension());
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        if (format == nullptr || out == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
            return false;
        out.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // A short, valid file of each format; MP3 has no writer, so its file is kept in the fixtures.
    juce::MemoryBlock validFileBytes (const juce::String& extension, const test::TempFolder& temp)
    {
        juce::MemoryBlock bytes;
        if (extension == ".mp3")
        {
            fixtures.getChildFile ("audio/short.mp3").loadFileAsData (bytes);
            return bytes;
        }
        const auto file = temp.file ("valid" + extension);
        if (writeAudio (file, test::makePhrases (2, 11025, 44100.0, 2205), 44100.0))
            file.loadFileAsData (bytes);
        return bytes;
    }

    // What readAudioFile may answer: one of the two messages, or a sound inside the accepted range.
    void expectMessageOrUsableSound (const AudioFileResult& r, const juce::File& file)
    {
        const auto name = file.getFileName();
        if (r.sample == nullptr)
        {
            EXPECT_TRUE (r.error == "Could not open " + name + ". Use a " + loadableFormatNames() + " file."
                         || r.error == name + " is not a usable sound.")
                << r.error;
            return;
        }
        EXPECT_EQ (r.error, "");
        const auto& s = *r.sample;
        EXPECT_GE (s.sampleRate, 8000.0);
        EXPECT_LE (s.sampleRate, 192000.0);
        EXPECT_GE (s.numSamples(), 64);
        EXPECT_LE (s.numSamples(), (int64_t) (s.sampleRate * maxSoundSeconds));
        ASSERT_EQ (s.audio.getNumChannels(), 2);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < s.numSamples(); ++i)
                ASSERT_TRUE (std::isfinite (s.audio.getSample (ch, i)));
    }

    // The heap a load takes at its peak, or 0 where the allocator is the sanitizer's.
    template <typename Load>
    size_t peakHeapOf (Load&& load)
    {
        if (! test::allocationCountingAvailable())
        {
            load();
            return 0;
        }
        test::PeakHeapUsage peak;
        load();
        return peak.peakBytes();
    }

    // The largest sound the plug-in takes costs about this much at its peak (30 s, 192 kHz, two
    // channels: the float buffer, the mono mix, the analysis and the 16-bit text form); nothing
    // else may cost more.
    constexpr size_t heapBound = 256u << 20;

    void writeLittleEndian32 (juce::MemoryBlock& bytes, size_t offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + (size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    }

    // Where the body of the first chunk with this name starts (past its id and size).
    size_t chunkBody (const juce::MemoryBlock& bytes, const char* id)
    {
        const auto* p = static_cast<const char*> (bytes.getData());
        for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
            if (std::memcmp (p + i, id, 4) == 0)
                return i + 8;
        ADD_FAILURE() << "no " << id << " chunk";
        return 0;
    }
} // namespace

TEST (BadAudioFiles, TruncatedAndBitFlippedFilesGiveAMessageOrASound)
{
    test::TempFolder temp;
    juce::Random random (20261215);
    size_t worstPeak = 0;
    for (const juce::String extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3" })
    {
        SCOPED_TRACE (extension);
        const auto valid = validFileBytes (extension, temp);
        ASSERT_GT (valid.getSize(), 200u);
        const auto file = temp.file ("damaged" + extension);

        std::vector<juce::MemoryBlock> variants;
        for (const size_t cut : { (size_t) 1, (size_t) 4, (size_t) 8, (size_t) 12, (size_t) 20, (size_t) 36, (size_t) 44,
                                  (size_t) 64, (size_t) 100, valid.getSize() / 3, valid.getSize() / 2, valid.getSize() - 1 })
            variants.emplace_back (valid.getData(), cut);
        for (int v = 0; v < 60; ++v)
        {
            auto flipped = valid;
            // Half the flips hit the header, where the lengths and layouts are.
            const auto span = v % 2 == 0 ? juce::jmin ((int) valid.getSize(), 128) : (int) valid.getSize();
            for (int k = 1 + random.nextInt (8); --k >= 0;)
                flipped[(size_t) random.nextInt (span)] ^= (char) (1 << random.nextInt (8));
            variants.push_back (std::move (flipped));
        }

        for (size_t v = 0; v < variants.size(); ++v)
        {
            SCOPED_TRACE ("variant " + std::to_string (v));
            ASSERT_TRUE (file.replaceWithData (variants[v].getData(), variants[v].getSize()));
            AudioFileResult r;
            worstPeak = std::max (worstPeak, peakHeapOf ([&] { r = readAudioFile (file); }));
            expectMessageOrUsableSound (r, file);
        }
    }
    EXPECT_LT (worstPeak, heapBound);
}

TEST (BadAudioFiles, EmptyFilesFoldersHugeClaimsAndExtremeLengths)
{
    test::TempFolder temp;
    const auto couldNotOpen = [] (const juce::File& f) { return "Could not open " + f.getFileName() + ". Use a " + loadableFormatNames() + " file."; };

    const auto empty = temp.file ("empty.wav");
    ASSERT_TRUE (empty.create().wasOk());
    EXPECT_EQ (readAudioFile (empty).error, couldNotOpen (empty));
    const auto folder = temp.file ("folder.wav");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_EQ (readAudioFile (folder).error, couldNotOpen (folder));
    EXPECT_EQ (readAudioFile (temp.file ("missing.aiff")).error, couldNotOpen (temp.file ("missing.aiff")));

    const auto one = temp.file ("one sample.wav");
    ASSERT_TRUE (writeAudio (one, test::makePhrases (1, 1, 44100.0, 100), 44100.0));
    EXPECT_EQ (readAudioFile (one).error, "one sample.wav is not a usable sound.");

    // Headers that claim gigabytes over a few thousand bytes of audio.
    const auto small = test::makePhrases (2, 4000, 44100.0, 1000);
    struct Claim
    {
        const char* name;
        const char* chunk; // whose length field is overwritten
        int fieldOffset;   // from the chunk's body
        bool bigEndian;
        uint32_t value;
    };
    for (const auto& claim : { Claim { "claims 4 GB.wav", "data", -4, false, 0xfffffff0u },
                               Claim { "claims 2 G frames.aiff", "COMM", 2, true, 0x7ffffff0u } })
    {
        SCOPED_TRACE (claim.name);
        const auto f = temp.file (claim.name);
        ASSERT_TRUE (writeAudio (f, small, 44100.0));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        const auto at = (size_t) ((int) chunkBody (bytes, claim.chunk) + claim.fieldOffset);
        writeLittleEndian32 (bytes, at, claim.bigEndian ? juce::ByteOrder::swap (claim.value) : claim.value);
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        AudioFileResult r;
        EXPECT_LT (peakHeapOf ([&] { r = readAudioFile (f); }), (size_t) 16 << 20);
        expectMessageOrUsableSound (r, f);
    }

    // A file that really is over 2 GB (sparse, so it costs no disk): the first 30 s are read.
    const auto huge = temp.file ("three gigabytes.wav");
    {
        ASSERT_TRUE (writeAudio (huge, small, 44100.0));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (huge.loadFileAsData (bytes));
        const uint32_t dataBytes = 3u << 30;
        const auto data = chunkBody (bytes, "data");
        writeLittleEndian32 (bytes, 4, (uint32_t) data - 8 + dataBytes);
        writeLittleEndian32 (bytes, data - 4, dataBytes);
        ASSERT_TRUE (huge.replaceWithData (bytes.getData(), bytes.getSize()));
        ASSERT_EQ (truncate (huge.getFullPathName().toRawUTF8(), (off_t) data + (off_t) dataBytes), 0);
    }
    AudioFileResult hugeResult;
    EXPECT_LT (peakHeapOf ([&] { hugeResult = readAudioFile (huge); }), heapBound);
    ASSERT_NE (hugeResult.sample, nullptr) << hugeResult.error;
    EXPECT_TRUE (hugeResult.truncated);
    EXPECT_EQ (hugeResult.sample->numSamples(), 30 * 44100);

    // The longest, densest sound accepted: 30 s at 192 kHz, all of it used.
    const auto longest = temp.file ("thirty seconds.wav");
    ASSERT_TRUE (writeAudio (longest, test::makePhrases (2, 30 * 192000, 192000.0, 192000), 192000.0));
    AudioFileResult longestResult;
    const auto longestPeak = peakHeapOf ([&] { longestResult = readAudioFile (longest); });
    ASSERT_NE (longestResult.sample, nullptr) << longestResult.error;
    EXPECT_FALSE (longestResult.truncated);
    EXPECT_EQ (longestResult.sample->numSamples(), 30 * 192000);
    EXPECT_EQ (longestResult.sample->sampleRate, 192000.0);
    EXPECT_LT (longestPeak, heapBound);
    std::cout << "peak heap of a 30 s 192 kHz stereo load: " << (longestPeak >> 20) << " MB\n";
}

// Writes the seed inputs of the audio-file fuzz target (a byte choosing the format, then the
// file): the smallest files of each layout.
//   CHOPWELL_WRITE_FIXTURES=1 chopwell_tests --gtest_filter='BadAudioFiles.WriteFuzzSeeds'
TEST (BadAudioFiles, WriteFuzzSeeds)
{
    if (juce::SystemStats::getEnvironmentVariable ("CHOPWELL_WRITE_FIXTURES", {}).isEmpty())
        GTEST_SKIP() << "set CHOPWELL_WRITE_FIXTURES to rewrite the seeds";

    const auto seeds = fixtures.getChildFile ("fuzz/audio_file");
    ASSERT_TRUE (seeds.createDirectory().wasOk());
    const auto writeSeed = [&] (const juce::File& file) {
        const juce::StringArray order { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };
        juce::MemoryBlock content;
        ASSERT_TRUE (file.loadFileAsData (content));
        juce::MemoryBlock bytes (1);
        bytes[0] = (char) order.indexOf (file.getFileExtension());
        bytes.append (content.getData(), content.getSize());
        ASSERT_TRUE (seeds.getChildFile (file.getFileName()).replaceWithData (bytes.getData(), bytes.getSize()));
    };

    test::TempFolder temp;
    struct Seed
    {
        const char* file;
        int channels, frames, bits;
        double rate;
    };
    for (const auto& s : { Seed { "stereo-16.wav", 2, 100, 16, 44100.0 }, Seed { "mono-24.wav", 1, 80, 24, 8000.0 },
                           Seed { "stereo-float.wav", 2, 64, 32, 96000.0 }, Seed { "stereo-16.aiff", 2, 100, 16, 44100.0 },
                           Seed { "mono-24.aiff", 1, 80, 24, 192000.0 }, Seed { "stereo-16.flac", 2, 200, 16, 44100.0 },
                           Seed { "mono-24.flac", 1, 100, 24, 48000.0 }, Seed { "stereo.ogg", 2, 300, 16, 44100.0 } })
    {
        const auto file = temp.file (s.file);
        ASSERT_TRUE (writeAudio (file, test::makePhrases (s.channels, s.frames, s.rate, s.frames / 2), s.rate, s.bits));
        writeSeed (file);
    }
    writeSeed (fixtures.getChildFile ("audio/short.mp3"));
}
} // namespace cwl
