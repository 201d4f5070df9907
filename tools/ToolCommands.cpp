// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolCommands.h"

#include "export/ExportFiles.h"
#include "export/ExportNames.h"
#include "export/PatternMidi.h"
#include "export/PatternRender.h"
#include "export/SliceRender.h"
#include "patterns/SlotPatterns.h"
#include "sound/VoiceCatalogue.h"

#include <memory>
#include <vector>

namespace cwl::tool
{
namespace
{
    // The editor renders at the host's rate, or at this one when there is no host.
    constexpr double exportSampleRate = 48000.0;

    // Writes the text as UTF-8 bytes through toStdString and ends it with a bare newline, so every
    // message and table row is one line on its stream.
    void printLine (std::ostream& s, const juce::String& text) { s << text.toStdString() << '\n'; }

    // A whole JSON document goes out through printLine, so it ends with a newline like every other
    // line of output.
    void printJson (std::ostream& s, const juce::var& value) { printLine (s, juce::JSON::toString (value)); }

    // Builds a JSON object from name/value pairs in the order given. The var holds the new
    // DynamicObject by reference count, so nothing here deletes it. A repeated name keeps its last
    // value, because setProperty overwrites.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& f : fields)
            o->setProperty (f.first, f.second);
        return juce::var (o);
    }

    // Always three decimals: 0.5 gives "0.500 s" and 2 gives "2.000 s".
    juce::String seconds (double s) { return juce::String (s, 3) + " s"; }

    struct LoadedSound
    {
        std::shared_ptr<const SampleData> sample;
        std::vector<Slice> slices;
    };

    // The sound and its slices as the plug-in makes them; nullptr sample after printing the
    // plug-in's own message when a file cannot be used.
    LoadedSound loadSound (const ToolOptions& options, std::ostream& err)
    {
        LoadedSound loaded;
        // A non-negative voice picks a built-in sound; otherwise the file named on the command
        // line is read.
        if (options.voice >= 0)
            loaded.sample = builtinSampleData (options.voice);
        else
        {
            auto read = readAudioFile (options.file);
            // The reader's own error text is passed on with the tool's prefix. The empty
            // LoadedSound has a null sample, which both callers turn into exitFileError.
            if (read.sample == nullptr)
            {
                printLine (err, "chopwell: " + read.error);
                return {};
            }
            // Truncation is only a warning on err; the shortened sound is still used.
            if (read.truncated)
                printLine (err, "chopwell: " + options.file.getFileName() + ": only the first 30 seconds are used.");
            loaded.sample = std::move (read.sample);
        }
        // Both kinds of sound are sliced with the command line's slicing settings, so slice and
        // render see the same slices for the same options.
        loaded.slices = sliceSample (*loaded.sample, options.slicing);
        return loaded;
    }

    // The kit a fresh plug-in instance holds after loading this sound, optionally followed by
    // GENERATE and FILL A-H in slot A with the given seed.
    Kit buildKit (const ToolOptions& options, const LoadedSound& sound)
    {
        // The command line gives 0-100, which is scaled to 0-1 here: 40 becomes 0.4.
        const float amount = options.amountPercent * 0.01f;
        Kit kit;
        adoptSound (kit, sound.sample, sound.slices, options.style, amount);
        if (options.seed.has_value())
        {
            // Both steps target slot index 0 with the same seed and rate. FILL starts from the
            // patterns GENERATE just produced, so swapping the two calls would change the result.
            const double rate = patternSampleRate (kit);
            kit.patterns = generatedSlotPatterns (kit.slices, kit.patterns, 0, options.style, amount, *options.seed, rate);
            kit.patterns = filledSlotPatterns (kit.slices, kit.patterns, 0, options.style, amount, *options.seed, rate);
        }
        return kit;
    }

    juce::var soundJson (const SampleData& s)
    {
        // seconds is the length divided by the rate: 96000 samples at 48000 Hz gives 2.0.
        return object ({ { "name", s.name },
                         { "builtinIndex", s.builtinIndex },
                         { "sampleRate", s.sampleRate },
                         { "channels", s.audio.getNumChannels() },
                         { "samples", s.numSamples() },
                         { "seconds", (double) s.numSamples() / s.sampleRate } });
    }
} // namespace

// The catalogue is listed in its own order, and each entry's index is its position in that list.
// In text mode, names are padded to 16 characters so the descriptions line up. Both paths return
// exitOk.
int runVoices (const ToolOptions& options, std::ostream& out)
{
    const auto& voices = builtinVoices();
    if (options.json)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < (int) voices.size(); ++i)
            list.add (object ({ { "index", i }, { "name", voices[(size_t) i].name },
                                { "description", voices[(size_t) i].description } }));
        printJson (out, list);
        return exitOk;
    }
    for (int i = 0; i < (int) voices.size(); ++i)
        printLine (out, juce::String (i) + "  " + voices[(size_t) i].name.paddedRight (' ', 16)
                            + voices[(size_t) i].description);
    return exitOk;
}

// Loads and slices the sound, then prints either one JSON object holding the sound and its slices,
// or a text header followed by a table. A sound that cannot be loaded returns exitFileError and
// writes nothing to out.
int runSlice (const ToolOptions& options, std::ostream& out, std::ostream& err)
{
    const auto sound = loadSound (options, err);
    if (sound.sample == nullptr)
        return exitFileError;
    const auto& s = *sound.sample;

    if (options.json)
    {
        juce::Array<juce::var> slices;
        for (const auto& slice : sound.slices)
            slices.add (object ({ { "id", slice.id }, { "start", slice.start }, { "end", slice.end },
                                  { "seconds", (double) (slice.end - slice.start) / s.sampleRate } }));
        printJson (out, object ({ { "sound", soundJson (s) }, { "slices", slices } }));
        return exitOk;
    }

    // The built-in suffix appears only when builtinIndex is non-negative.
    printLine (out, "Sound: " + s.name + (s.builtinIndex >= 0 ? " (built-in voice " + juce::String (s.builtinIndex) + ")" : juce::String()));
    printLine (out, juce::String (s.sampleRate, 0) + " Hz, " + juce::String (s.audio.getNumChannels()) + " channels, "
                        + juce::String (s.numSamples()) + " samples (" + seconds ((double) s.numSamples() / s.sampleRate) + ")");
    printLine (out, juce::String ((int) sound.slices.size()) + " slices:");
    printLine (out, "  #   id     start       end   length");
    // The first column counts rows from 1, while the id column shows the slice's own id.
    int number = 1;
    for (const auto& slice : sound.slices)
        printLine (out, "  " + juce::String (number++).paddedRight (' ', 3) + " " + juce::String (slice.id).paddedLeft (' ', 2)
                            + juce::String (slice.start).paddedLeft (' ', 10) + juce::String (slice.end).paddedLeft (' ', 10)
                            + "  " + seconds ((double) (slice.end - slice.start) / s.sampleRate));
    return exitOk;
}

int runRender (const ToolOptions& options, std::ostream& out, std::ostream& err)
{
    const auto sound = loadSound (options, err);
    if (sound.sample == nullptr)
        return exitFileError;

    // The kit and the base name both come from the same slot and bpm, so every file of one run
    // shares that base name.
    const Kit kit = buildKit (options, sound);
    const auto base = exportBaseName (kit, options.slot, options.bpm);

    struct Written
    {
        juce::String kind;
        juce::File file;
    };
    std::vector<Written> written;

    // All or nothing: when one file cannot be written, the ones this run already wrote go too.
    auto fail = [&] (const juce::File& file)
    {
        // Only files already recorded in written are deleted. The file that just failed is not in
        // that list.
        for (const auto& w : written)
            w.file.deleteFile();
        printLine (err, "chopwell: Could not write " + file.getFullPathName());
        return exitFileError;
    };

    if (options.writeWav)
    {
        const auto file = options.outFolder.getChildFile (base + ".wav");
        // The loop is rendered and written at the fixed export rate, whatever rate the sound
        // itself has.
        const auto audio = renderPatternAudio (kit, options.slot, options.engine, options.bpm, exportSampleRate);
        if (! writeWavFile (file, audio, exportSampleRate))
            return fail (file);
        written.push_back ({ "wav", file });
    }
    if (options.writeMidi)
    {
        const auto file = options.outFolder.getChildFile (base + ".mid");
        if (! writeMidiFile (file, buildPatternMidi (kit, options.slot, options.engine, options.bpm)))
            return fail (file);
        written.push_back ({ "midi", file });
    }
    if (options.writeSlices)
    {
        // Slice files are numbered from 1 in kit order but rendered by slice id. They are written
        // at the sound's own rate, not at exportSampleRate.
        for (size_t i = 0; i < kit.slices.size(); ++i)
        {
            const auto file = options.outFolder.getChildFile (sliceExportFileName (base, options.slot, (int) i + 1));
            if (! writeWavFile (file, renderSliceAudio (kit, kit.slices[i].id), kit.sample->sampleRate))
                return fail (file);
            written.push_back ({ "slice", file });
        }
    }

    if (options.json)
    {
        juce::Array<juce::var> files;
        for (const auto& w : written)
            files.add (object ({ { "kind", w.kind }, { "path", w.file.getFullPathName() } }));
        // The slot index is turned back into its letter: 2 gives "C".
        printJson (out, object ({ { "sound", soundJson (*kit.sample) },
                                  { "slot", juce::String::charToString ((juce::juce_wchar) ('A' + options.slot)) },
                                  { "bpm", options.bpm },
                                  { "sampleRate", exportSampleRate },
                                  { "files", files } }));
        return exitOk;
    }
    // Text output is only the paths, one per line, in the order they were written: WAV, then MIDI,
    // then slices.
    for (const auto& w : written)
        printLine (out, w.file.getFullPathName());
    return exitOk;
}
} // namespace cwl::tool
