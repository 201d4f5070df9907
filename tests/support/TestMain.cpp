// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/EditorSettings.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    // One framework initialiser for the whole binary: message manager, fonts and the like.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // Windows opened by the tests neither read nor change the user's own settings.
    const juce::TemporaryFile settings ("settings");
    cwl::EditorSettings::useFile (settings.getFile());
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
