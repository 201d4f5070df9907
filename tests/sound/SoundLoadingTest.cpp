// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Processor.h"
#include "sound/SoundLoading.h"
#include "sound/VoiceCatalogue.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace cwl
{
TEST (SoundLoading, BuiltinVoicesAreSharedAndClamped)
{
    // Two separate processors show that the built-in sample is shared between instances rather
    // than rebuilt.
    Processor a, b;
    a.loadBuiltinVoice (2);
    b.loadBuiltinVoice (2);
    // The same built-in index gives the very same sample object, compared by address.
    EXPECT_EQ (a.getKit()->sample.get(), b.getKit()->sample.get());

    // -1 is clamped to index 0 and 9 to index 6. The status gives the voice's description followed
    // by " (synthesized)".
    a.loadBuiltinVoice (-1);
    EXPECT_EQ (a.getKit()->sample->builtinIndex, 0);
    EXPECT_EQ (a.getStatusMessage(), "A soulful ah-oh-yeah line, one voice (synthesized)");
    a.loadBuiltinVoice (9);
    EXPECT_EQ (a.getKit()->sample->builtinIndex, 6);
    EXPECT_EQ (a.getStatusMessage(), builtinVoices()[6].description + " (synthesized)");
    // A built-in voice carries no encoded audio.
    EXPECT_EQ (a.getKit()->sample->encodedAudio.get(), "");
}

TEST (SoundLoading, LongStereoFileIsCutToThirtySeconds)
{
    test::TempFolder temp;
    const auto file = temp.file ("long take.wav");
    // 45 s of two-channel audio at 44.1 kHz; only 30 × 44100 = 1323000 frames are kept, and the
    // message reports the cut.
    ASSERT_TRUE (test::writeWav (file, test::makePhrases (2, 45 * 44100, 44100.0, 44100), 44100.0));
    Processor p;
    EXPECT_EQ (p.loadAudioFile (file), "");
    const auto sample = p.getKit()->sample;
    EXPECT_EQ (sample->numSamples(), 30 * 44100);
    EXPECT_EQ (sample->sampleRate, 44100.0);
    EXPECT_EQ (sample->name, "long take.wav");
    EXPECT_EQ (p.getStatusMessage(), "long take.wav: only the first 30 seconds are used.");
    // Loading is one undo step. Undoing returns to built-in voice 0, the voice a fresh processor
    // starts with.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.getKit()->sample->builtinIndex, 0);
}

TEST (SoundLoading, ChannelsAreMadeIntoStereo)
{
    test::TempFolder temp;
    Processor p;

    const auto mono = temp.file ("mono.wav");
    // One channel, one second at 48 kHz.
    ASSERT_TRUE (test::writeWav (mono, test::makePhrases (1, 48000, 48000.0, 16000), 48000.0));
    ASSERT_EQ (p.loadAudioFile (mono), "");
    auto s = p.getKit()->sample;
    ASSERT_EQ (s->audio.getNumChannels(), 2);
    // A mono file is copied to both channels, and the mono mix is the average of the two.
    for (int i = 0; i < s->numSamples(); ++i)
    {
        ASSERT_EQ (s->audio.getSample (0, i), s->audio.getSample (1, i));
        ASSERT_EQ (s->mono[(size_t) i], s->audio.getSample (0, i) * 0.5f + s->audio.getSample (1, i) * 0.5f);
    }
    // Then what became of steps that named slices the new sound lacks, if any.
    EXPECT_TRUE (p.getStatusMessage().startsWith ("mono.wav loaded: " + juce::String ((int) p.getKit()->slices.size()) + " slices."))
        << p.getStatusMessage();

    // Six channels, each scaled by a different gain from 0.2 up to 1.2, so the loaded channels can
    // be told apart.
    auto six = test::makePhrases (6, 24000, 48000.0, 8000);
    for (int ch = 0; ch < 6; ++ch)
        six.applyGain (ch, 0, 24000, 0.2f * (float) (ch + 1));
    const auto sixFile = temp.file ("six.wav");
    ASSERT_TRUE (test::writeWav (sixFile, six, 48000.0));
    ASSERT_EQ (p.loadAudioFile (sixFile), "");
    s = p.getKit()->sample;
    ASSERT_EQ (s->audio.getNumChannels(), 2);
    // The two loaded channels match the peak levels of source channels 0 and 1.
    EXPECT_NEAR (s->audio.getMagnitude (0, 0, 24000), six.getMagnitude (0, 0, 24000), 1e-3f);
    EXPECT_NEAR (s->audio.getMagnitude (1, 0, 24000), six.getMagnitude (1, 0, 24000), 1e-3f);
}

TEST (SoundLoading, UnusableFilesAreRefusedAndNothingChanges)
{
    test::TempFolder temp;
    Processor p;
    // Generating slot 0 makes one undoable change, so the undo history can be counted at the end.
    p.generateSlot (0, 11u);
    p.setStatusMessage ("before");
    const auto kit = p.getKit();

    const auto empty = temp.file ("empty.wav");
    empty.create();
    const auto text = temp.file ("notes.wav");
    text.replaceWithText ("this is not a sound file, just words");
    const auto lowRate = temp.file ("low.wav");
    // A valid WAV at 7000 Hz, which loading refuses as unusable.
    ASSERT_TRUE (test::writeWav (lowRate, test::makePhrases (1, 7000, 7000.0, 3000), 7000.0));
    const auto tiny = temp.file ("tiny.wav");
    // 40 samples at 48 kHz, too short to be usable.
    ASSERT_TRUE (test::writeWav (tiny, test::makePhrases (1, 40, 48000.0, 20), 48000.0));
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (test::writeWav (good, test::makePhrases (2, 48000, 48000.0, 12000), 48000.0));
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto headerOnly = temp.file ("header.wav");
    // Only the first 40 bytes of a valid WAV.
    headerOnly.replaceWithData (bytes.getData(), 40);

    struct Case
    {
        juce::File file;
        juce::String error;
    };
    // Files that cannot be opened or decoded, including a folder and a missing file, give the open
    // error that lists the formats. Files that decode but are unfit give a separate message.
    const Case cases[] = {
        { empty, "Could not open empty.wav. Use a " + loadableFormatNames() + " file." },
        { text, "Could not open notes.wav. Use a " + loadableFormatNames() + " file." },
        { headerOnly, "Could not open header.wav. Use a " + loadableFormatNames() + " file." },
        { lowRate, "low.wav is not a usable sound." },
        { tiny, "tiny.wav is not a usable sound." },
        { temp.folder, "Could not open " + temp.folder.getFileName() + ". Use a " + loadableFormatNames() + " file." },
        { temp.file ("missing.wav"), "Could not open missing.wav. Use a " + loadableFormatNames() + " file." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        EXPECT_EQ (p.loadAudioFile (c.file), c.error);
        // A refused file leaves both the kit pointer and the status message untouched.
        EXPECT_EQ (p.getKit(), kit);
        EXPECT_EQ (p.getStatusMessage(), "before");
    }
    // Only the generateSlot change is on the undo stack, so no refused load added a step.
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (p.undo());
}

TEST (SoundLoading, DamagedWavLengthsLoadOnlyWhatIsThere)
{
    test::TempFolder temp;
    const auto good = temp.file ("good.wav");
    ASSERT_TRUE (test::writeWav (good, test::makePhrases (2, 48000, 48000.0, 12000), 48000.0));
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    // Cut in the middle of the data.
    const auto truncated = temp.file ("truncated.wav");
    // Keeping half the bytes leaves fewer than 24000 frames of audio, because the header is inside
    // that half.
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    // The data chunk claims about 4 GB.
    auto huge = bytes;
    auto* data = static_cast<uint8_t*> (huge.getData());
    // The scan looks for the "data" chunk id after the 12-byte RIFF header, then overwrites the
    // four-byte size that follows it.
    for (size_t i = 12; i + 8 < huge.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            // The size claims far more data than the file holds, so the reader must stop at the
            // end of the file.
            const uint32_t claimed = 0xfffffff0u;
            std::memcpy (data + i + 4, &claimed, 4);
            break;
        }
    const auto hugeFile = temp.file ("huge.wav");
    hugeFile.replaceWithData (huge.getData(), huge.getSize());

    Processor p;
    ASSERT_EQ (p.loadAudioFile (truncated), "");
    // 64 frames of slack above the data that is actually present.
    EXPECT_LE (p.getKit()->sample->numSamples(), 24000 + 64);
    ASSERT_EQ (p.loadAudioFile (hugeFile), "");
    EXPECT_LE (p.getKit()->sample->numSamples(), 48000 + 64);
    // The damaged file still loads, and its status begins with the normal loaded text.
    EXPECT_EQ (p.getStatusMessage().upToFirstOccurrenceOf (":", false, false), "huge.wav loaded");
}

TEST (SoundLoading, NewSoundKeepsStepsThatStillNameASlice)
{
    Kit kit;
    // Eight 1000-sample slices with ids 1 to 8; steps 0 to 7 of pattern 0 each name one of them.
    kit.sample = builtinSampleData (0);
    kit.slices.clear();
    for (int i = 0; i < 8; ++i)
        kit.slices.push_back ({ i + 1, i * 1000, i * 1000 + 1000 });
    for (int i = 0; i < 8; ++i)
        kit.patterns[0][(size_t) i].slice = i + 1;

    const std::vector<Slice> five { { 1, 0, 10 }, { 2, 10, 20 }, { 3, 20, 30 }, { 4, 30, 40 }, { 5, 40, 50 } };
    Kit adopted = kit;
    // Adopting a sound with five slices keeps the steps that name ids 1 to 5 and sets those naming
    // 6 to 8 to -1. Pattern 1 had no steps and gains none.
    adoptSound (adopted, builtinSampleData (1), five, 0, 0.4f);
    EXPECT_EQ (adopted.slices, five);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (adopted.patterns[0][(size_t) i].slice, i < 5 ? i + 1 : -1);
    EXPECT_FALSE (patternHasSteps (adopted.patterns[1]));

    Kit onlyHigh = kit;
    // Pattern 0 now names only ids 6 to 8, all of which are lost when there are five slices.
    for (auto& s : onlyHigh.patterns[0])
        s.slice = s.slice > 5 ? s.slice : -1;
    adoptSound (onlyHigh, builtinSampleData (1), five, 0, 0.4f);
    // When no step survives, every pattern has steps afterwards, unlike the first case, where
    // pattern 1 stays empty.
    for (const auto& pattern : onlyHigh.patterns)
        EXPECT_TRUE (patternHasSteps (pattern));
}
} // namespace cwl

namespace cwl
{
namespace
{
    // Returns false if the file cannot be opened, no writer is made, or writing fails.
    bool writeWith (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& audio,
                    double rate, int bits, int quality = 0)
    {
        // juce::File::createOutputStream opens an existing file at its end, so the old file is
        // deleted first to write from the start.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        if (out == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
        if (writer == nullptr)
            return false;
        // Ownership now lies with the writer, which deletes the stream when it is destroyed on
        // return.
        out.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // MP3 cannot be written by the framework: the encoder of the system makes it from the WAV.
    bool encodeMp3 (const juce::File& wav, const juce::File& mp3, juce::StringArray extraOptions = {})
    {
        // Constant 160 kbps by default. Extra options follow these defaults and come before the
        // input and output paths.
        juce::StringArray command { "lame", "--quiet", "-b", "160" };
        command.addArray (extraOptions);
        command.add (wav.getFullPathName());
        command.add (mp3.getFullPathName());
        juce::ChildProcess lame;
        // If the encoder is missing, start fails; callers treat that as a reason to skip.
        if (! lame.start (command))
            return false;
        // Reading all the output drains the pipe, so the encoder cannot stall on it before
        // finishing.
        lame.readAllProcessOutput();
        // Success needs the process to end within 60 s with exit code 0 and the output file to
        // exist.
        return lame.waitForProcessToFinish (60000) && lame.getExitCode() == 0 && mp3.existsAsFile();
    }
} // namespace

// The open dialog and the messages name exactly the formats that load: here WAV and AIFF plus
// FLAC, Ogg Vorbis and MP3, and nothing this platform cannot decode.
TEST (SoundLoading, FilterAndMessagesNameTheFormatsThatLoad)
{
    // The open error below uses this exact wording and order.
    EXPECT_EQ (loadableFormatNames(), "WAV, AIFF, FLAC, Ogg Vorbis or MP3");

    juce::StringArray patterns;
    // The wildcard is a semicolon-separated list such as "*.wav;*.aif".
    patterns.addTokens (loadableFileWildcard(), ";", {});
    for (const auto* wanted : { "*.wav", "*.aif", "*.aiff", "*.flac", "*.ogg", "*.mp3" })
        EXPECT_TRUE (patterns.contains (wanted)) << wanted;
    // Formats that the loader does not register must not be offered.
    for (const auto* foreign : { "*.m4a", "*.caf" })
        EXPECT_FALSE (patterns.contains (foreign)) << foreign;

    // Every pattern is one a registered reader claims.
    juce::AudioFormatManager formats;
    registerLoadableFormats (formats);
    // The extension after the dot, for example "flac" from "*.flac", must map to a registered
    // reader.
    for (const auto& pattern : patterns)
        EXPECT_NE (formats.findFormatForFileExtension (pattern.fromFirstOccurrenceOf (".", false, false)), nullptr)
            << pattern;

    test::TempFolder temp;
    // A missing file gives the open error with the format list, even when its extension is
    // accepted.
    EXPECT_EQ (readAudioFile (temp.file ("gone.flac")).error,
               "Could not open gone.flac. Use a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file.");
}

// Every format the plug-in registers loads the whole recording, whatever the reader reports
// about its sample type, and a lossy copy is cut where the original is.
TEST (SoundLoading, EveryFormatLoadsTheWholeRecordingWithTheSameSlices)
{
    test::TempFolder temp;
    constexpr double rate = 44100.0;
    // 5.6 s at 44.1 kHz is 246960 frames, with a phrase every 0.7 s (30870 frames).
    constexpr int length = (int) (rate * 5.6);
    const auto recording = test::makePhrases (2, length, rate, (int) (rate * 0.7));

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::String name;
        juce::AudioFormat* format;
        int bits;
        int quality;
        int lengthTolerance; // a lossy codec's frame padding
    };
    // The lossless cases must match exactly. The Ogg case at quality 5 is lossy, so its cuts may
    // move by up to a hop.
    const Case cases[] = {
        { "take16.wav", &wav, 16, 0, 0 },       { "take24.wav", &wav, 24, 0, 0 },
        { "takefloat.wav", &wav, 32, 0, 0 },   { "take.aiff", &aiff, 16, 0, 0 },
        { "take24.aiff", &aiff, 24, 0, 0 },    { "take.flac", &flac, 16, 0, 0 },
        { "take24.flac", &flac, 24, 0, 0 },    { "take.ogg", &ogg, 16, 5, 0 },
    };

    // The lambda writes the reference WAV and it is read straight away; the same file is later
    // given to the MP3 encoder.
    const auto reference = readAudioFile ([&] {
        const auto f = temp.file ("reference.wav");
        test::writeWav (f, recording, rate, 16);
        return f;
    }());
    ASSERT_NE (reference.sample, nullptr);
    // The reference slices are the baseline each copy must reproduce, and at least six are needed
    // for the comparison to mean anything.
    const auto referenceSlices = sliceSample (*reference.sample, {});
    ASSERT_GE (referenceSlices.size(), 6u);

    auto check = [&] (const juce::File& file, int lengthTolerance, int positionTolerance) {
        SCOPED_TRACE (file.getFileName());
        const auto loaded = readAudioFile (file);
        ASSERT_NE (loaded.sample, nullptr) << loaded.error;
        EXPECT_NEAR (loaded.sample->numSamples(), length, lengthTolerance);
        EXPECT_EQ (loaded.sample->sampleRate, rate);
        // At 5.6 s the file is under the 30 s limit, so nothing may be reported as truncated.
        EXPECT_FALSE (loaded.truncated);
        const auto slices = sliceSample (*loaded.sample, {});
        // The slice counts must be the same before the positions are compared one by one.
        ASSERT_EQ (slices.size(), referenceSlices.size());
        for (size_t i = 0; i < slices.size(); ++i)
        {
            EXPECT_NEAR (slices[i].start, referenceSlices[i].start, positionTolerance) << i;
            EXPECT_NEAR (slices[i].end, referenceSlices[i].end, positionTolerance) << i;
        }
    };

    // One analysis hop at 44.1 kHz: how far a lossy copy may move a cut.
    const int hop = reference.sample->analysis.get().hopSize;
    for (const auto& c : cases)
    {
        const auto file = temp.file (c.name);
        ASSERT_TRUE (writeWith (*c.format, file, recording, rate, c.bits, c.quality)) << c.name;
        // The position tolerance is zero unless the case is lossy, which a nonzero length
        // tolerance or quality shows.
        check (file, c.lengthTolerance, c.lengthTolerance > 0 || c.quality > 0 ? hop : 0);
    }

    // The encoder's delay and last-frame padding are taken off again, so the copy is as long as
    // the original and cut at the same places.
    const auto mp3 = temp.file ("take.mp3");
    // The reference WAV from above is encoded. Without the encoder the MP3 check is skipped, not
    // failed, after the other formats have already run.
    if (! encodeMp3 (temp.file ("reference.wav"), mp3))
        GTEST_SKIP() << "no MP3 fixture: the lame encoder is missing (scripts/setup installs it)";
    // The MP3 must be within 2 frames of the original length, and each cut within a hop.
    check (mp3, 2, hop);
}

namespace
{
    // The lag, in samples, at which `loaded` best matches `original` over their first seconds.
    int bestLag (const std::vector<float>& original, const std::vector<float>& loaded, int maxLag)
    {
        // At most the first 96000 samples are compared, less maxLag, so i + lag never goes past
        // the shorter vector. With both vectors over 96000 samples and maxLag 1500, span is 94500
        // and i + lag runs from 0 to 95999.
        const int span = (int) juce::jmin<size_t> (original.size(), loaded.size(), 96000) - maxLag;
        int best = 0;
        // Any real score beats this starting value, so the first lag tried is always recorded.
        double bestScore = -1.0e30;
        // A brute-force cross-correlation over every lag from -maxLag to +maxLag.
        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double score = 0.0;
            for (int i = maxLag; i < span; ++i)
                score += (double) original[(size_t) i] * (double) loaded[(size_t) (i + lag)];
            // The strict comparison keeps the earliest lag among equal scores.
            if (score > bestScore)
            {
                bestScore = score;
                best = lag;
            }
        }
        // A positive result means `loaded` is late by that many samples.
        return best;
    }
} // namespace

// A LAME file loads sample for sample where its WAV is, whether constant or variable bit rate: the
// tag is found after mono and stereo side information and past an ID3v2 tag, and the low rates of
// MPEG-2 and 2.5 load as well.
TEST (SoundLoading, Mp3LinesUpWithItsWavSampleForSample)
{
    test::TempFolder temp;
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        juce::StringArray options;
    };
    // The cases cover constant and variable rate, mono and stereo, a leading ID3v2 tag, and the
    // low rates of MPEG-2 (24 kHz) and MPEG-2.5 (11.025 kHz).
    const Case cases[] = {
        { "stereo48k", 48000.0, 2, {} },
        { "mono44k", 44100.0, 1, {} },
        { "id3v2", 48000.0, 2, { "--add-id3v2", "--tt", "A take with a title long enough to matter" } },
        { "vbr", 44100.0, 2, { "-V", "2" } },
        { "mpeg2-24k", 24000.0, 1, { "-b", "64" } },
        { "mpeg2.5-11k", 11025.0, 1, { "-b", "32" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // At 48 kHz this is 110400 + 17 = 110417 frames, so the last coded frame is only partly
        // filled.
        const int length = (int) (c.rate * 2.3) + 17; // not a whole number of frames
        const auto recording = test::makePhrases (c.channels, length, c.rate, (int) (c.rate * 0.5));
        const auto wavFile = temp.file (juce::String (c.name) + ".wav");
        const auto mp3File = temp.file (juce::String (c.name) + ".mp3");
        ASSERT_TRUE (test::writeWav (wavFile, recording, c.rate, 16));
        if (! encodeMp3 (wavFile, mp3File, c.options))
            GTEST_SKIP() << "the lame encoder is missing (scripts/setup installs it)";

        const auto wav = readAudioFile (wavFile);
        const auto mp3 = readAudioFile (mp3File);
        ASSERT_NE (wav.sample, nullptr) << wav.error;
        ASSERT_NE (mp3.sample, nullptr) << mp3.error;
        // Being within 2 frames of the WAV length shows that the encoder delay and end padding
        // were removed.
        EXPECT_NEAR (mp3.sample->numSamples(), length, 2);
        // Across ±1500 samples the best match must be at zero lag, meaning no delay is left at the
        // start.
        EXPECT_EQ (bestLag (wav.sample->mono, mp3.sample->mono, 1500), 0);
    }
}

// The gap comes from the file: a tag whose delay and padding leave no sound is ignored, and the
// file loads whole, as one without a tag does.
TEST (SoundLoading, DamagedMp3GapIsIgnored)
{
    test::TempFolder temp;
    constexpr double rate = 48000.0;
    const auto wavFile = temp.file ("short.wav");
    // 3000 frames is 62.5 ms at 48 kHz, only a few MP3 frames.
    ASSERT_TRUE (test::writeWav (wavFile, test::makePhrases (2, 3000, rate, 1500), rate, 16));
    const auto mp3File = temp.file ("short.mp3");
    if (! encodeMp3 (wavFile, mp3File))
        GTEST_SKIP() << "the lame encoder is missing (scripts/setup installs it)";

    const auto intact = readAudioFile (mp3File);
    ASSERT_NE (intact.sample, nullptr) << intact.error;
    // When undamaged, the gap is removed and the length matches to within 2.
    EXPECT_NEAR (intact.sample->numSamples(), 3000, 2);

    // The tag's delay and padding, 12 bits each, follow the Info header by 141 bytes; 4095 + 4095
    // samples cannot lie inside this sound's few frames.
    juce::MemoryBlock data;
    mp3File.loadFileAsData (data);
    auto* raw = static_cast<uint8_t*> (data.getData());
    // The tag sits near the start, so the search is limited to the first 4096 bytes.
    auto* const end = raw + juce::jmin<size_t> (data.getSize(), 4096);
    const uint8_t tagName[] = { 'I', 'n', 'f', 'o' };
    // In this constant bit rate file, the encoder's tag begins with "Info".
    const auto info = std::search (raw, end, std::begin (tagName), std::end (tagName)) - raw;
    // The three bytes to be overwritten must lie inside the searched range.
    ASSERT_LT (info + 144, end - raw);
    // Setting bytes 141 to 143 to 0xff makes both 12-bit fields 4095.
    for (int i = 141; i < 144; ++i)
        raw[info + i] = 0xff;
    const auto damagedFile = temp.file ("damaged.mp3");
    ASSERT_TRUE (damagedFile.replaceWithData (data.getData(), data.getSize()));

    const auto loaded = readAudioFile (damagedFile);
    ASSERT_NE (loaded.sample, nullptr) << loaded.error;
    // Decoded as it stands: the encoder's and decoder's silence stay in, the recording is whole.
    EXPECT_GT (loaded.sample->numSamples(), 3000);
    // More than 3000 shows the gap was not removed. Under 3000 + 4 × 1152 = 7608 shows that at
    // most about four extra frames of silence were decoded.
    EXPECT_LT (loaded.sample->numSamples(), 3000 + 4 * 1152);
}
} // namespace cwl
