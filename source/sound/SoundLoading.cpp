// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundLoading.h"

#include "model/LargePages.h"
#include "model/StateText.h"
#include "patterns/SlotPatterns.h"
#include "sound/SampleAnalyzer.h"
#include "sound/AutoSlicer.h"
#include "sound/Mp3Format.h"
#include "sound/GridSlicer.h"
#include "sound/VoiceCatalogue.h"
#include "sound/VoiceSynth.h"

#include <map>
#include <mutex>

namespace cwl
{
std::shared_ptr<const SampleData> makeSampleData (juce::AudioBuffer<float> audio, double sampleRate,
                                                  const juce::String& name, int builtinIndex,
                                                  const juce::String& knownEncodedAudio)
{
    auto data = std::make_shared<SampleData>();
    const int n = audio.getNumSamples();
    // Mono input is copied to both channels, and any other channel count is cut or padded with
    // silence to two. Every SampleData therefore holds exactly two channels. A 4-channel buffer
    // keeps channels 0 and 1, and a 0-channel buffer becomes two silent channels.
    if (audio.getNumChannels() == 1)
    {
        juce::AudioBuffer<float> stereo (2, n);
        stereo.copyFrom (0, 0, audio, 0, 0, n);
        stereo.copyFrom (1, 0, audio, 0, 0, n);
        audio = std::move (stereo);
    }
    else if (audio.getNumChannels() != 2)
    {
        juce::AudioBuffer<float> stereo (2, n);
        stereo.clear();
        for (int ch = 0; ch < juce::jmin (2, audio.getNumChannels()); ++ch)
            stereo.copyFrom (ch, 0, audio, ch, 0, n);
        audio = std::move (stereo);
    }

    data->audio = std::move (audio);
    data->sampleRate = sampleRate;
    data->name = name;
    data->builtinIndex = builtinIndex;
    // The text is made while the sound is analysed, and off the loading thread altogether: the
    // audio it reads is never changed after this point, and lives as long as the text does.
    if (builtinIndex < 0)
    {
        // Only user audio gets saved-state text, because built-in voices are identified by their
        // index. Passing known text skips encoding entirely. Otherwise the encoder is wrapped
        // unrun and reads the audio through a pointer into this SampleData.
        if (knownEncodedAudio.isNotEmpty())
            data->encodedAudio = PendingText (knownEncodedAudio);
        else
            data->encodedAudio = PendingText ([audio = &data->audio, sampleRate] { return encodeAudio (*audio, sampleRate); });
    }

    const int channels = data->audio.getNumChannels();
    // Reserving first fixes the buffer's address before large pages are requested. The assign that
    // follows stays within that capacity and does not reallocate, so the request covers the
    // storage that is then filled.
    data->mono.reserve ((size_t) n);
    preferLargePages (data->mono.data(), (size_t) n * sizeof (float));
    data->mono.assign ((size_t) n, 0.0f);
    // The mix averages the channels, so left 0.6 and right 0.2 give 0.4. The audio is always
    // stereo by now, so each sample is divided by 2.
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* src = data->audio.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            data->mono[(size_t) i] += src[i] / (float) channels;
    }

    // Analysis is deferred the same way as the text, and reads the mono mix through a pointer into
    // this object.
    data->analysis = LazyAnalysis ([mono = &data->mono, sampleRate] { return analyzeSample (*mono, sampleRate); });
    return data;
}

std::shared_ptr<const SampleData> builtinSampleData (int index)
{
    const auto& voices = builtinVoices();
    // An out-of-range index is clamped, so -3 gives voice 0 and 99 gives the last voice.
    index = juce::jlimit (0, (int) voices.size() - 1, index);

    // Deliberately leaked: the cache lives until the module unloads, and must not be torn down
    // while a late static destructor of another instance still holds a voice.
    static auto* mutex = new std::mutex();
    static auto* cache = new std::map<int, std::shared_ptr<const SampleData>>();

    // The lock is held through rendering, so a second caller waits for the first render instead of
    // synthesizing the same voice twice. Renders of different voices are serialized too.
    std::lock_guard<std::mutex> lock (*mutex);
    // operator[] creates an empty entry on first use, and the null check below replaces it with
    // the rendered voice.
    auto& entry = (*cache)[index];
    if (entry == nullptr)
        entry = makeSampleData (renderBuiltinVoice (index), 48000.0, voices[(size_t) index].name, index);
    return entry;
}

std::vector<Slice> sliceSample (const SampleData& sample, const SlicingSettings& settings)
{
    std::vector<Slice> slices;
    // Any non-zero mode means grid slicing. The grid index is clamped to 0..3 before indexing
    // gridSliceCounts.
    if (settings.mode != 0)
        slices = gridSlice (sample.mono, sample.analysis.get(), gridSliceCounts[juce::jlimit (0, 3, settings.gridIndex)]);
    else
        slices = autoSlice (sample.mono, sample.analysis.get(), settings.sensitivity);

    const int n = sample.numSamples();
    // When the slicer finds nothing, a sound longer than 16 samples gets one slice with id 1 that
    // starts at sample 0 and spans the sound. Shorter sounds return an empty list.
    if (slices.empty() && n > 16)
        slices.push_back ({ 1, 0, n });
    return slices;
}

void adoptSound (Kit& kit, std::shared_ptr<const SampleData> sample, const std::vector<Slice>& slices,
                 int style, float amount)
{
    kit.sample = std::move (sample);
    kit.slices = slices;
    // Steps that point at slices no longer in the list are cleared first, so the emptiness test
    // below sees only what survives.
    for (auto& pattern : kit.patterns)
        clearMissingSlices (pattern, kit.slices);

    // If any pattern still has a step, all patterns are kept as they are and generation is
    // skipped.
    for (const auto& pattern : kit.patterns)
        if (patternHasSteps (pattern))
            return;

    // With no sample, the generator still gets a rate of 48000.
    const double rate = kit.sample != nullptr ? kit.sample->sampleRate : 48000.0;
    kit.patterns = buildSlotPatterns (kit.slices, style, amount, rate);
}

namespace
{
    // Uncompressed formats cannot hold more frames than the file has bytes for; a damaged header
    // that claims more would otherwise be read as long stretches of silence. Compressed formats
    // (FLAC, Ogg Vorbis, MP3) hold many frames per byte whatever sample type their reader reports,
    // and their readers take the length from the stream itself.
    int64_t framesTheFileCanHold (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        // For 16-bit stereo a frame is 2 × 16 / 8 = 4 bytes, so a 1,000,000-byte file caps the
        // length at 250,000 frames. Header bytes are counted too, so this is an upper bound. Other
        // formats get the int64 maximum, which leaves the reader's own length in charge.
        const auto format = reader.getFormatName();
        const bool uncompressed = format.startsWithIgnoreCase ("WAV") || format.startsWithIgnoreCase ("AIFF");
        if (uncompressed && reader.bitsPerSample > 0 && reader.numChannels > 0)
        {
            const auto bytesPerFrame = (int64_t) reader.numChannels * (int64_t) reader.bitsPerSample / 8;
            if (bytesPerFrame > 0)
                return file.getSize() / bytesPerFrame;
        }
        return std::numeric_limits<int64_t>::max();
    }
} // namespace

void registerLoadableFormats (juce::AudioFormatManager& formats)
{
    // The MP3 reader is added after the basic formats, not as the default format, and the manager
    // takes ownership of it.
    formats.registerBasicFormats();
    formats.registerFormat (new Mp3Format(), false);
}

juce::String loadableFileWildcard()
{
    // Each call builds its own manager with the same registration readAudioFile uses, so the
    // filter matches what can be opened.
    juce::AudioFormatManager formats;
    registerLoadableFormats (formats);
    return formats.getWildcardForAllFormats();
}

juce::String loadableFormatNames()
{
    juce::AudioFormatManager formats;
    registerLoadableFormats (formats);
    juce::StringArray names;
    for (auto* format : formats)
    {
        // Names lose a trailing " file" and their hyphens, so a name like "Ogg-Vorbis file"
        // becomes "Ogg Vorbis".
        auto name = format->getFormatName().upToLastOccurrenceOf (" file", false, true).replaceCharacter ('-', ' ');
        // The system decoders of macOS and Windows go by the names of the files they open.
        if (name.containsIgnoreCase ("CoreAudio") || name.containsIgnoreCase ("Windows Media"))
        {
            // Each extension is listed instead, without its dot and upper-cased, so ".m4a" gives
            // "M4A". addIfNotAlreadyThere drops duplicates across formats.
            for (auto extension : format->getFileExtensions())
                names.addIfNotAlreadyThere (extension.trimCharactersAtStart (".").toUpperCase());
            continue;
        }
        names.addIfNotAlreadyThere (name);
    }
    // Zero names give an empty string, and one name is returned alone.
    if (names.size() < 2)
        return names.joinIntoString ({});
    // All names but the last are joined with commas, then " or " adds the last: WAV, AIFF, MP3
    // gives "WAV, AIFF or MP3".
    return names.joinIntoString (", ", 0, names.size() - 1) + " or " + names[names.size() - 1];
}

AudioFileResult readAudioFile (const juce::File& file)
{
    AudioFileResult result;
    const auto name = file.getFileName();

    juce::AudioFormatManager formats;
    registerLoadableFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader;
    // A missing path and a file no registered format recognises both leave the reader null and get
    // the same message.
    if (file.existsAsFile())
        reader.reset (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        result.error = "Could not open " + name + ". Use a " + loadableFormatNames() + " file.";
        return result;
    }

    const double rate = reader->sampleRate;
    // The negated test also rejects a NaN rate, because NaN fails both comparisons.
    if (! (rate >= 8000.0 && rate <= 192000.0) || reader->lengthInSamples < 64)
    {
        result.error = name + " is not a usable sound.";
        return result;
    }

    const auto limit = (int64_t) (rate * maxSoundSeconds);
    // The length read is the smallest of the time limit, the header's length and what the file
    // size can hold. Fewer than 64 frames after capping is refused, just like a short header.
    const auto available = std::min<int64_t> (reader->lengthInSamples, framesTheFileCanHold (*reader, file));
    const auto n = std::min<int64_t> (limit, available);
    if (n < 64)
    {
        result.error = name + " is not a usable sound.";
        return result;
    }
    // At most two channels are read. A mono read is widened to stereo later by makeSampleData.
    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);

    juce::AudioBuffer<float> buffer (channels, (int) n);
    buffer.clear();
    if (! reader->read (&buffer, 0, (int) n, 0, true, true))
    {
        result.error = "Could not open " + name + ". Use a " + loadableFormatNames() + " file.";
        return result;
    }
    // NaN or infinite samples from a damaged file become 0, so they cannot spread into the mono
    // mix and analysis.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* p = buffer.getWritePointer (ch);
        for (int i = 0; i < (int) n; ++i)
            if (! std::isfinite (p[i]))
                p[i] = 0.0f;
    }
    // The reader is destroyed before makeSampleData runs.
    reader.reset();

    // Truncation is judged against what the file can actually supply, not the header's claim
    // alone.
    result.truncated = available > limit;
    // Index -1 marks user audio, which makeSampleData gives saved-state text.
    result.sample = makeSampleData (std::move (buffer), rate, name, -1);
    return result;
}
} // namespace cwl
