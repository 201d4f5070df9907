// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolOptions.h"

#include "plugin/Parameters.h"
#include "patterns/PatternStyle.h"
#include "sound/SoundLoading.h"
#include "sound/VoiceCatalogue.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace cwl::tool
{
namespace
{
    // Command names must match exactly, including case, both as the first argument and after help.
    const juce::StringArray commands { "voices", "slice", "render" };

    // Accepts only text that strtod reads to its very end after trimming. "12" and " 1e2 " pass.
    // "", "12abc", "inf" and "nan" fail, the last two because non-finite values are refused.
    std::optional<double> parseNumber (const juce::String& text)
    {
        const auto s = text.trim();
        if (s.isEmpty())
            return std::nullopt;
        const auto utf8 = s.toStdString();
        char* end = nullptr;
        const double v = std::strtod (utf8.c_str(), &end);
        if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (v))
            return std::nullopt;
        return v;
    }

    // Values are snapped to the parameter's own step, as the plug-in's knobs do.
    std::optional<double> parseInRange (const juce::String& text, double lo, double hi, double step)
    {
        // The range is checked on the raw value, which is then snapped to the step. With step 1,
        // 12.6 becomes 13; with step 0.1, -3.04 becomes -3.0; step 0 keeps the value as it is.
        auto v = parseNumber (text);
        if (! v.has_value() || *v < lo || *v > hi)
            return std::nullopt;
        return step > 0.0 ? std::round (*v / step) * step : *v;
    }

    // The text is trimmed but the choices are not, and case is ignored, so " a " picks slot A. The
    // first match wins, and -1 means no choice matched.
    int indexOfIgnoringCase (const juce::StringArray& choices, const juce::String& text)
    {
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].equalsIgnoreCase (text.trim()))
                return i;
        return -1;
    }

    juce::String rangeError (const juce::String& option, const juce::String& allowed, const juce::String& value)
    {
        // For example, ("--bpm", "a tempo from 60 to 180", "200") gives: --bpm must be a tempo
        // from 60 to 180 (got "200").
        return option + " must be " + allowed + " (got \"" + value + "\").";
    }

    using Setter = std::function<juce::String (ToolOptions&, const juce::String&)>; // returns an error text

    // A numeric option in [lo, hi], snapped to step, handed to apply.
    Setter number (const juce::String& option, double lo, double hi, double step, const juce::String& allowed,
                   std::function<void (ToolOptions&, double)> apply)
    {
        // Everything is captured by value so the setter can live on in the option map after this
        // call. apply runs only once the value has passed, so a bad value leaves the options
        // untouched.
        return [=] (ToolOptions& o, const juce::String& value) -> juce::String
        {
            const auto v = parseInRange (value, lo, hi, step);
            if (! v.has_value())
                return rangeError (option, allowed, value);
            apply (o, *v);
            return {};
        };
    }

    // A whole-number option in [lo, hi]; fractions are refused rather than rounded.
    Setter wholeNumber (const juce::String& option, double lo, double hi, const juce::String& allowed,
                        std::function<void (ToolOptions&, double)> apply)
    {
        return [=] (ToolOptions& o, const juce::String& value) -> juce::String
        {
            // Step 0 keeps the parsed value exact, so 2.5 fails the floor test instead of being
            // rounded to 3, while 1e3 passes as 1000.
            const auto v = parseInRange (value, lo, hi, 0.0);
            if (! v.has_value() || std::floor (*v) != *v)
                return rangeError (option, allowed, value);
            apply (o, *v);
            return {};
        };
    }

    Setter choice (const juce::String& option, const juce::StringArray& choices, const juce::String& allowed,
                   std::function<void (ToolOptions&, int)> apply)
    {
        // apply receives the position of the match in choices, not its text; each option's lambda
        // maps that position to its setting.
        return [=] (ToolOptions& o, const juce::String& value) -> juce::String
        {
            const int index = indexOfIgnoringCase (choices, value);
            if (index < 0)
                return rangeError (option, allowed, value);
            apply (o, index);
            return {};
        };
    }

    struct OptionSpec
    {
        // Decides whether the parser takes a value from "=text" or from the next argument, or
        // refuses any value at all.
        bool takesValue;
        Setter set; // for flags, called with an empty value
    };

    // Options shared by slice and render; render starts from this map and adds its own options to
    // it.
    std::map<juce::String, OptionSpec> slicingOptions()
    {
        std::map<juce::String, OptionSpec> m;
        m["--voice"] = { true, wholeNumber ("--voice", 0, numBuiltinVoices - 1, "a voice number from 0 to 6",
                                       [] (ToolOptions& o, double v) { o.voice = (int) v; }) };
        m["--mode"] = { true, choice ("--mode", { "auto", "grid" }, "auto or grid",
                                      [] (ToolOptions& o, int i) { o.slicing.mode = i; }) };
        m["--sensitivity"] = { true, number ("--sensitivity", 0, 100, 1, "a number from 0 to 100",
                                             [] (ToolOptions& o, double v) { o.slicing.sensitivity = (float) v * 0.01f; }) };
        m["--grid"] = { true, choice ("--grid", { "4", "8", "12", "16" }, "4, 8, 12 or 16",
                                      [] (ToolOptions& o, int i) { o.slicing.gridIndex = i; }) };
        m["--json"] = { false, [] (ToolOptions& o, const juce::String&) { o.json = true; return juce::String(); } };
        return m;
    }

    std::map<juce::String, OptionSpec> renderOptions()
    {
        auto m = slicingOptions();
        // Wraps a plain action as a flag setter that ignores its value and reports no error.
        auto flag = [] (std::function<void (ToolOptions&)> apply) {
            return OptionSpec { false, [apply] (ToolOptions& o, const juce::String&) { apply (o); return juce::String(); } };
        };
        m["--style"] = { true, choice ("--style", { "chopped", "rhythmic", "stutter", "sparse", "glitch" },
                                       "chopped, rhythmic, stutter, sparse or glitch",
                                       [] (ToolOptions& o, int i) { o.style = i; }) };
        m["--amount"] = { true, number ("--amount", 0, 100, 1, "a number from 0 to 100",
                                        [] (ToolOptions& o, double v) { o.amountPercent = (float) v; }) };
        // The range spans all of uint32_t and fractions are refused, so every accepted value
        // converts to uint32_t exactly.
        m["--seed"] = { true, wholeNumber ("--seed", 0, 4294967295.0, "a whole number from 0 to 4294967295",
                                      [] (ToolOptions& o, double v) { o.seed = (uint32_t) v; }) };
        m["--slot"] = { true, choice ("--slot", { "A", "B", "C", "D", "E", "F", "G", "H" }, "a letter from A to H",
                                      [] (ToolOptions& o, int i) { o.slot = i; }) };
        m["--rate"] = { true, choice ("--rate", { "1/8", "1/16", "1/32" }, "1/8, 1/16 or 1/32",
                                      [] (ToolOptions& o, int i) { o.engine.stepsPerWhole = 8 << i; }) };
        m["--swing"] = { true, number ("--swing", 0, 100, 1, "a number from 0 to 100",
                                       [] (ToolOptions& o, double v) { o.engine.swing = (float) v * 0.01f; }) };
        // Step 0 means no snapping, so --bpm 97.5 stays 97.5.
        m["--bpm"] = { true, number ("--bpm", 60, 180, 0, "a tempo from 60 to 180",
                                     [] (ToolOptions& o, double v) { o.bpm = v; }) };
        m["--pitch"] = { true, number ("--pitch", -12, 12, 1, "a number of semitones from -12 to 12",
                                       [] (ToolOptions& o, double v) { o.engine.pitch = (float) v; }) };
        // keepLength is true only for the second choice, "keep-length".
        m["--pitch-mode"] = { true, choice ("--pitch-mode", { "resample", "keep-length" }, "resample or keep-length",
                                            [] (ToolOptions& o, int i) { o.engine.keepLength = i == 1; }) };
        m["--tone"] = { true, number ("--tone", 200, 20000, 1, "a frequency from 200 to 20000 Hz",
                                      [] (ToolOptions& o, double v) { o.engine.toneHz = (float) v; }) };
        // The level is snapped to tenths of a decibel.
        m["--volume"] = { true, number ("--volume", -24, 6, 0.1, "a level from -24 to 6 dB",
                                        [] (ToolOptions& o, double v) { o.engine.volumeDb = (float) v; }) };
        // --mono and --poly may each be given here; giving both is refused after the argument
        // loop.
        m["--mono"] = flag ([] (ToolOptions& o) { o.engine.monoMode = true; });
        m["--poly"] = flag ([] (ToolOptions& o) { o.engine.monoMode = false; });
        m["--delay"] = flag ([] (ToolOptions& o) { o.engine.delayOn = true; });
        m["--reverb"] = flag ([] (ToolOptions& o) { o.engine.reverbOn = true; });
        m["--wav"] = flag ([] (ToolOptions& o) { o.writeWav = true; });
        m["--midi"] = flag ([] (ToolOptions& o) { o.writeMidi = true; });
        m["--slices"] = flag ([] (ToolOptions& o) { o.writeSlices = true; });
        // --out has no setter, and calling an empty std::function throws std::bad_function_call.
        // The parser therefore handles --out by name before it reaches set.
        m["--out"] = { true, Setter() }; // resolved against the working folder below
        return m;
    }
} // namespace

// Reads the command, picks that command's option table, then walks the remaining arguments left to
// right and stops at the first error. On an error, the partly filled options come back with the
// message, so main can still name the command in its hint. Checks that need the whole line (the
// sound source, mono against poly, the default outputs) run after the loop.
ParsedCommandLine parseCommandLine (const juce::StringArray& args, const juce::File& workingFolder)
{
    ParsedCommandLine result;
    auto& o = result.options;
    // Without --out, render writes into the working folder.
    o.outFolder = workingFolder;

    if (args.isEmpty())
        return { o, "No command given." };

    const auto& first = args[0];
    // Leading help takes a second argument as the command only if it exactly matches a known name.
    // "help foo" shows the general help and is not an error.
    if (first == "--help" || first == "-h" || first == "help")
    {
        o.help = true;
        if (args.size() > 1 && commands.contains (args[1]))
            o.command = args[1];
        return result;
    }
    if (! commands.contains (first))
        return { o, "Unknown command \"" + first + "\"." };
    o.command = first;

    std::map<juce::String, OptionSpec> specs;
    // voices accepts only --json, so every other option is reported as unknown for it.
    if (o.command == "voices")
        specs["--json"] = { false, [] (ToolOptions& t, const juce::String&) { t.json = true; return juce::String(); } };
    else if (o.command == "slice")
        specs = slicingOptions();
    else
        specs = renderOptions();

    bool haveFile = false;
    bool haveVoice = false;
    bool monoGiven = false, polyGiven = false;
    for (int i = 1; i < args.size(); ++i)
    {
        auto arg = args[i];
        // Returns at once with help set, ignoring later arguments and skipping the final checks,
        // so "render --help" succeeds without a sound.
        if (arg == "--help" || arg == "-h")
        {
            o.help = true;
            return result;
        }
        // Anything not starting with "--" is taken as the sound file, and so is a bare "--"; a
        // single-dash argument such as "-v" counts as a file too. The path is resolved against the
        // working folder.
        if (! arg.startsWith ("--") || arg == "--")
        {
            if (o.command == "voices")
                return { o, "voices takes no file." };
            if (haveFile)
                return { o, "Give only one sound file." };
            o.file = workingFolder.getChildFile (arg);
            haveFile = true;
            continue;
        }

        juce::String value;
        bool inlineValue = false;
        // "--bpm=120" is split at the first '=' into the name "--bpm" and the value "120". The
        // value may itself contain '=' or be empty; "--bpm=" then fails in the setter.
        if (arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
            inlineValue = true;
        }
        const auto spec = specs.find (arg);
        if (spec == specs.end())
            return { o, "Unknown option " + arg + " for " + o.command + "." };
        if (spec->second.takesValue && ! inlineValue)
        {
            // The next argument is taken as the value as it stands, even if it starts with "--":
            // "--out --wav" uses a folder named "--wav".
            if (i + 1 >= args.size())
                return { o, arg + " needs a value." };
            value = args[++i];
        }
        else if (! spec->second.takesValue && inlineValue)
            return { o, arg + " takes no value." };

        // Repeats are allowed, and the last value of a repeated option wins; these flags only
        // record that the option was seen.
        if (arg == "--voice")
            haveVoice = true;
        monoGiven |= arg == "--mono";
        polyGiven |= arg == "--poly";

        if (arg == "--out")
        {
            // Both "--out=" and an empty next argument are refused here.
            if (value.isEmpty())
                return { o, "--out needs a folder." };
            o.outFolder = workingFolder.getChildFile (value);
            continue;
        }
        // A setter's error text aborts the parse with that message.
        if (auto error = spec->second.set (o, value); error.isNotEmpty())
            return { o, error };
    }

    // voices needs no sound, so the source checks and the output defaults are skipped.
    if (o.command == "voices")
        return result;
    // One comparison covers both cases: neither a file nor a voice, or both given.
    if (haveFile == haveVoice)
        return { o, haveFile ? "Give either --voice or a sound file, not both." : "Give a sound: --voice N or a file." };
    if (monoGiven && polyGiven)
        return { o, "Give either --mono or --poly, not both." };
    if (! haveVoice)
        o.voice = -1;
    // With no output flag, render writes the WAV and the MIDI file. The fields are set for slice
    // too, but runSlice does not read them.
    if (! o.writeWav && ! o.writeMidi && ! o.writeSlices)
        o.writeWav = o.writeMidi = true;
    return result;
}

juce::String generalHelp()
{
    return "chopwell - chop a vocal sound and export its patterns, as the Kavo Chopwell plug-in does\n"
           "\n"
           "Usage:\n"
           "  chopwell voices [--json]\n"
           "  chopwell slice (--voice N | FILE) [slicing options] [--json]\n"
           "  chopwell render (--voice N | FILE) [slicing options] [pattern and sound options] [--out DIR]\n"
           "                  [--wav] [--midi] [--slices] [--json]\n"
           "\n"
           "Run 'chopwell COMMAND --help' for the options of a command.\n"
           "Exit codes: 0 done, 1 a file could not be read or written, 2 bad usage.\n";
}

// An empty or unknown command gets the general help. The slicing block is shared by the slice and
// render texts, and its format list comes from loadableFormatNames each time this runs.
juce::String commandHelp (const juce::String& command)
{
    const juce::String slicing =
        "Sound (one of):\n"
        "  --voice N            built-in voice 0-6 (see 'chopwell voices')\n"
        "  FILE                 your own " + loadableFormatNames() + " file (the first 30 seconds are used)\n"
        "Slicing:\n"
        "  --mode auto|grid     slice at transients or into equal pieces (default auto)\n"
        "  --sensitivity 0-100  transient sensitivity for auto (default 50)\n"
        "  --grid 4|8|12|16     number of slices for grid (default 8)\n";

    if (command == "voices")
        return "Usage: chopwell voices [--json]\n"
               "\n"
               "Lists the seven built-in voices (synthesized, no recordings) with their descriptions.\n"
               "  --json               print them as JSON\n";

    if (command == "slice")
        return "Usage: chopwell slice (--voice N | FILE) [--mode auto|grid] [--sensitivity 0-100]\n"
               "                      [--grid 4|8|12|16] [--json]\n"
               "\n"
               "Prints the sound (name, sample rate, channels, length) and the slices the plug-in makes\n"
               "from it with these settings.\n"
               "\n"
               + slicing + "Output:\n"
               "  --json               print as JSON\n";

    // The render text lists the defaults a user sees; the values themselves come from ToolOptions
    // and the settings types it holds.
    if (command == "render")
        return "Usage: chopwell render (--voice N | FILE) [options]\n"
               "\n"
               "Builds the kit as the plug-in does and writes the pattern of one slot as a loop WAV\n"
               "(stereo, 24-bit, 48000 Hz), as a MIDI file (slice 1 = C3) and/or every slice as a WAV\n"
               "file, with the plug-in's file names. Prints the paths written.\n"
               "\n"
               + slicing +
               "Pattern:\n"
               "  --style NAME         chopped, rhythmic, stutter, sparse or glitch (default chopped)\n"
               "  --amount 0-100       Subtle / Wild (default 40)\n"
               "  --seed N             generate slot A from this seed and fill B-H from it, as GENERATE\n"
               "                       then FILL A-H do; without it the plug-in's first kit is used\n"
               "  --slot A-H           the slot to export (default A)\n"
               "Playback:\n"
               "  --rate 1/8|1/16|1/32 step rate (default 1/16)\n"
               "  --swing 0-100        swing (default 0)\n"
               "  --bpm 60-180         tempo (default 100)\n"
               "  --pitch -12..12      pitch in semitones (default 0)\n"
               "  --pitch-mode resample|keep-length\n"
               "                       keep-length shifts pitched slices without changing their\n"
               "                       length or the singer's formants (default resample)\n"
               "  --tone HZ            tone low-pass, 200-20000 Hz (default 20000, open)\n"
               "  --mono | --poly      each hit cuts the one before, or slices ring out (default mono)\n"
               "  --delay              tempo-synced ping-pong delay on\n"
               "  --reverb             hall reverb on\n"
               "  --volume DB          output volume, -24 to 6 dB (default -3)\n"
               "Output:\n"
               "  --out DIR            folder to write into (default the current folder; created if missing)\n"
               "  --wav                the pattern as a loop WAV\n"
               "  --midi               the pattern as a MIDI file\n"
               "  --slices             every slice as a WAV file\n"
               "                       (with none of these three: the WAV and the MIDI file)\n"
               "  --json               print the written files as JSON\n";

    // Reached for an empty command, such as bare "--help", and for any other name not matched
    // above.
    return generalHelp();
}
} // namespace cwl::tool
