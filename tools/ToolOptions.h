// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/EngineSettings.h"
#include "sound/SoundLoading.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace cwl::tool
{
// Everything one run of the tool was asked for. Unset values hold the plug-in's parameter defaults.
struct ToolOptions
{
    juce::String command; // "voices", "slice", "render", or empty for the general help
    bool help = false;
    bool json = false;

    int voice = -1;   // built-in voice, or -1 when a file is given
    juce::File file;  // the user's sound when voice is -1
    SlicingSettings slicing;

    int style = 0;
    float amountPercent = 40.0f;
    std::optional<uint32_t> seed;
    int slot = 0;
    EngineSettings engine;
    double bpm = 100.0;

    juce::File outFolder;
    bool writeWav = false;
    bool writeMidi = false;
    bool writeSlices = false;
};

// The outcome of reading the command line: the options, or the message for a usage error.
struct ParsedCommandLine
{
    ToolOptions options;
    juce::String error;
};

ParsedCommandLine parseCommandLine (const juce::StringArray& args, const juce::File& workingFolder);

// Help texts for the general usage and for each subcommand.
juce::String generalHelp();
juce::String commandHelp (const juce::String& command);
} // namespace cwl::tool
