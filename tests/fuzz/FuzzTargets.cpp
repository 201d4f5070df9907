// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/FuzzTargets.h"

#include "plugin/Processor.h"
#include "model/StateText.h"
#include "sound/SoundLoading.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace cwl::fuzz
{
namespace
{
    void require (bool condition, const char* promise)
    {
        if (condition)
            return;
        std::fprintf (stderr, "broken promise: %s\n", promise);
        std::abort();
    }

    // Bytes as the state reader sees them: the framework turns the saved XML into a String with
    // fromUTF8 before anything of ours runs, so the text readers get whatever that makes of them.
    juce::String textOf (const uint8_t* data, size_t size)
    {
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    }

    void requireValidSlices (const std::vector<Slice>& slices, int64_t numSamples)
    {
        require (slices.size() <= (size_t) maxSlices, "at most 16 slices");
        std::set<int32_t> ids;
        int64_t previousEnd = 0;
        for (const auto& s : slices)
        {
            require (s.id > 0, "slice ids are positive");
            require (ids.insert (s.id).second, "slice ids are unique");
            require (s.start >= previousEnd && s.start < s.end && s.end <= numSamples,
                     "slices are ordered, apart and inside the sound");
            previousEnd = s.end;
        }
    }

    void requireSanitizedSteps (const Pattern& pattern)
    {
        for (const auto& s : pattern)
        {
            require (s.slice >= -1, "a step names a slice or is a rest");
            require (s.gate >= 0.05f && s.gate <= 1.0f, "gate within 0.05..1");
            require (s.volume >= 0.0f && s.volume <= 1.0f, "volume within 0..1");
            require (s.pitch >= -12 && s.pitch <= 12, "pitch within -12..12");
            require (s.repeat >= 1 && s.repeat <= 4, "repeat within 1..4");
        }
    }

    void requirePlayableKit (const Kit& kit)
    {
        require (kit.sample != nullptr && kit.sample->numSamples() > 0, "the kit has a sound");
        require (kit.sample->audio.getNumChannels() == 2, "the sound has two channels");
        require (kit.sample->sampleRate >= 8000.0 && kit.sample->sampleRate <= 192000.0, "the sound's rate is usable");
        requireValidSlices (kit.slices, kit.sample->numSamples());
        for (const auto& pattern : kit.patterns)
        {
            requireSanitizedSteps (pattern);
            for (const auto& s : pattern)
                require (! s.isSet() || findSlice (kit.slices, s.slice).has_value(), "steps name existing slices");
        }
    }

    //==============================================================================
    // Built once each: construction synthesizes the first voice, far slower than one input. The
    // second one only ever receives states the first one saved, so it stands for a fresh instance
    // reopening the project: a restore replaces the whole of what a save writes.
    Processor& makeProcessor()
    {
        auto* processor = new Processor();
        processor->prepareToPlay (48000.0, 512);
        return *processor;
    }

    Processor& sharedProcessor()
    {
        static auto& p = makeProcessor();
        return p;
    }

    Processor& reopeningProcessor()
    {
        static auto& p = makeProcessor();
        return p;
    }

    juce::MemoryBlock saveState (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void renderAFewBlocks (Processor& p)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        p.playRequested = true;
        for (int b = 0; b < 3; ++b)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + b, (juce::uint8) 110), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b, (juce::uint8) 90), 100);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    require (std::isfinite (x) && std::abs (x) <= 4.0f, "output finite and within +-4");
                }
        }
        midi.clear();
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        p.processBlock (buffer, midi);
        p.playRequested = false;
    }

    void requireSameKit (const Kit& a, const Kit& b)
    {
        require (a.sample->builtinIndex == b.sample->builtinIndex && a.sample->name == b.sample->name,
                 "a reopened project has the same sound");
        require (a.sample->sampleRate == b.sample->sampleRate && a.sample->numSamples() == b.sample->numSamples()
                     && a.sample->encodedAudio.get() == b.sample->encodedAudio.get(),
                 "a reopened project has the same audio");
        require (a.slices == b.slices, "a reopened project has the same slices");
        // Generated steps are finer than their text form; the kit is the same as far as it is saved.
        for (size_t i = 0; i < a.patterns.size(); ++i)
            require (patternToText (a.patterns[i]) == patternToText (b.patterns[i]), "a reopened project has the same patterns");
    }

    void runState (const uint8_t* data, size_t size)
    {
        if (size > (size_t) std::numeric_limits<int>::max())
            return;
        auto& p = sharedProcessor();
        p.setStateInformation (data, (int) size);
        requirePlayableKit (*p.getKit());
        require (! p.canUndo(), "a restore leaves nothing to undo");
        require (p.getKit()->sample->numSamples() <= (int64_t) (p.getKit()->sample->sampleRate * maxSoundSeconds),
                 "a restored sound is at most 30 seconds long");
        renderAFewBlocks (p);

        // Whatever was read, saving it and reopening that in a fresh instance gives the same kit,
        // read without complaint, and saving again gives the same bytes: a host that saves a
        // project twice must not see it change, nor a project lose its sound on reopening.
        const auto first = saveState (p);
        auto& q = reopeningProcessor();
        q.setStateInformation (first.getData(), (int) first.getSize());
        require (q.getStatusMessage().isEmpty(), "a saved state reopens without a status message");
        requireSameKit (*p.getKit(), *q.getKit());
        const auto second = saveState (q);
        if (first != second)
            std::fprintf (stderr, "first save:\n%s\nsecond save:\n%s\n",
                          juce::String::fromUTF8 ((const char*) first.getData() + 8, (int) first.getSize() - 8).toRawUTF8(),
                          juce::String::fromUTF8 ((const char*) second.getData() + 8, (int) second.getSize() - 8).toRawUTF8());
        require (first == second, "a restored state saves back the same bytes");

        // Nothing runs the timer here, so the replaced kits are let go by hand.
        for (auto* processor : { &p, &q })
            processor->releaseRetiredKits (juce::Time::getMillisecondCounterHiRes() + 1.0e7);
    }

    void runSliceList (const uint8_t* data, size_t size)
    {
        // 30 s at 48 kHz: the longest sound a built-in voice or a 48 kHz file can be.
        constexpr int64_t numSamples = 30 * 48000;
        const auto slices = sliceListFromText (textOf (data, size), numSamples);
        requireValidSlices (slices, numSamples);
        require (sliceListFromText (sliceListToText (slices), numSamples) == slices, "slice list text reads back");
    }

    void runPattern (const uint8_t* data, size_t size)
    {
        const auto pattern = patternFromText (textOf (data, size));
        requireSanitizedSteps (pattern);
        const auto text = patternToText (pattern);
        require (patternToText (patternFromText (text)) == text, "pattern text reads back");
    }

    void runAudioText (const uint8_t* data, size_t size)
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        if (! decodeAudio (textOf (data, size), audio, rate))
            return;
        require (audio.getNumChannels() == 2 && audio.getNumSamples() > 0, "decoded audio has two channels");
        require (rate >= 8000.0 && rate <= 192000.0, "decoded rate is usable");
        require (audio.getMagnitude (0, audio.getNumSamples()) <= 32768.0f / 32767.0f, "decoded samples are 16-bit values");

        juce::AudioBuffer<float> again;
        double rateAgain = 0.0;
        require (decodeAudio (encodeAudio (audio, rate), again, rateAgain), "encoded audio decodes");
        require (rateAgain == rate && again.getNumSamples() == audio.getNumSamples(), "audio text keeps rate and length");
        // The reader takes any 16-bit value; the writer stores -32767 for -32768.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                require (again.getSample (ch, i) == std::max (audio.getSample (ch, i), -1.0f), "audio text keeps every sample");
    }

    //==============================================================================
    juce::File scratchFolder()
    {
        static const struct Folder
        {
            Folder() : folder (juce::File::createTempFile ("chopwell-fuzz")) { folder.createDirectory(); }
            ~Folder() { folder.deleteRecursively(); }
            juce::File folder;
        } scratch;
        return scratch.folder;
    }

    void runAudioFile (const char* extension, const uint8_t* data, size_t size)
    {
        const auto file = scratchFolder().getChildFile (juce::String ("input") + extension);
        require (file.replaceWithData (data, size) || size == 0, "the scratch file is written");
        const auto result = readAudioFile (file);
        const auto name = file.getFileName();
        if (result.sample == nullptr)
        {
            require (result.error == "Could not open " + name + ". Use a " + loadableFormatNames() + " file."
                         || result.error == name + " is not a usable sound.",
                     "a refused file gets one of the two messages");
            return;
        }
        const auto& s = *result.sample;
        require (result.error.isEmpty(), "a loaded file has no error");
        require (s.sampleRate >= 8000.0 && s.sampleRate <= 192000.0, "the file's rate is usable");
        require (s.numSamples() >= 64 && s.numSamples() <= (int64_t) (s.sampleRate * maxSoundSeconds),
                 "at least 64 samples and at most 30 seconds");
        require (s.audio.getNumChannels() == 2 && s.mono.size() == (size_t) s.numSamples(), "two channels and a mono mix");
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* p = s.audio.getReadPointer (ch);
            for (int i = 0; i < s.numSamples(); ++i)
                require (std::isfinite (p[i]), "loaded samples are finite");
        }
    }

    // The format manager picks a reader by the file's extension: the first byte of an input
    // chooses it, the rest is the file.
    constexpr const char* audioExtensions[] = { ".wav", ".aiff", ".flac", ".ogg", ".mp3" };

    void runAudioFileInput (const uint8_t* data, size_t size)
    {
        if (size == 0)
            return;
        runAudioFile (audioExtensions[data[0] % std::size (audioExtensions)], data + 1, size - 1);
    }
} // namespace

const std::vector<Target>& targets()
{
    static const std::vector<Target> all {
        { "state", runState },
        { "slice_list", runSliceList },
        { "pattern", runPattern },
        { "audio_text", runAudioText },
        { "audio_file", runAudioFileInput },
    };
    return all;
}

const Target* findTarget (const std::string& name)
{
    for (const auto& t : targets())
        if (name == t.name)
            return &t;
    return nullptr;
}

namespace
{
    // Kept for the life of the process: libFuzzer leaves through exit(), and the framework must
    // not be torn down under a processor that is still alive. Held where the leak checker sees it.
    juce::ScopedJuceInitialiser_GUI* framework = nullptr;
} // namespace

void initialise()
{
    if (framework == nullptr)
        framework = new juce::ScopedJuceInitialiser_GUI();
}
} // namespace cwl::fuzz
