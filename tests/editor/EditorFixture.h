// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "editor/Editor.h"
#include "support/TestAudio.h"

#include <gtest/gtest.h>

namespace cwl::test
{
// A real processor with its window, headless: no message loop runs its timer, so each test drives the
// refresh with tick().
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() : editor (std::make_unique<Editor> (processor)) { tick(); }

    void tick() { editor->timerCallback(); }

    void setParam (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float rawParam (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    const Step& step (int slot, int index) const
    {
        kitHeld = processor.getKit();
        return kitHeld->patterns[(size_t) slot][(size_t) index];
    }

    void setStep (int slot, int index, Step s)
    {
        processor.editKit ([=] (Kit& k) { k.patterns[(size_t) slot][(size_t) index] = s; }, false);
    }

    void selectStep (int index)
    {
        editor->stepGrid.selectedStep = index;
        editor->stepGrid.onStepSelected (index);
    }

    // A short user file that the slicers cut into several slices.
    juce::File writeUserFile (const juce::String& name)
    {
        const auto file = temp.file (name);
        writeWav (file, makePhrases (2, 48000, 48000.0, 12000), 48000.0);
        return file;
    }

    TempFolder temp;
    Processor processor;
    std::unique_ptr<Editor> editor;
    mutable std::shared_ptr<Kit> kitHeld;
};
} // namespace cwl::test
