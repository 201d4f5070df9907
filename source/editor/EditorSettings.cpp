// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorSettings.h"

#include "plugin/Processor.h"

#include <juce_data_structures/juce_data_structures.h>

namespace cwl::EditorSettings
{
namespace
{
    const char* const windowScaleKey = "windowScale";

    // Empty until useFile sets it, and an empty File means the default location.
    juce::File& overridingFile()
    {
        static juce::File f;
        return f;
    }

    juce::PropertiesFile open()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Chopwell";
        options.filenameSuffix = ".settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // Written at once: a plug-in window may close, and the host unload the module, any time.
        options.millisecondsBeforeSaving = -1;
        // Each call opens the file anew, so every read sees what any instance last wrote.
        return juce::PropertiesFile (file(), options);
    }
} // namespace

juce::File file()
{
    if (overridingFile() != juce::File())
        return overridingFile();
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS the user application-data folder is Library, so settings go one level deeper.
    folder = folder.getChildFile ("Application Support");
#endif
    return folder.getChildFile ("Kavotone").getChildFile ("Chopwell.settings");
}

void useFile (const juce::File& other)
{
    overridingFile() = other;
}

float defaultWindowScale()
{
    const auto scale = open().getDoubleValue (windowScaleKey, 1.0);
    // A hand-edited or damaged value that is not finite falls back to 1.
    if (! std::isfinite (scale))
        return 1.0f;
    // Clamped to the range the processor accepts for the editor scale.
    return juce::jlimit (Processor::minEditorScale, Processor::maxEditorScale, (float) scale);
}

void setDefaultWindowScale (float scale)
{
    auto settings = open();
    settings.setValue (windowScaleKey, (double) scale);
    // Saved before returning rather than later.
    settings.saveIfNeeded();
}
} // namespace cwl::EditorSettings
