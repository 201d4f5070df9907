// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cwl
{
// Exports on a click; dragged 8 pixels or more it writes the export to a file instead and drags
// that file out to the host. A press that became a drag never also counts as a click.
class ExportButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    // Writes the export and returns the file; called once, when a drag actually starts.
    std::function<juce::File()> makeDragFile;
    // The click action.
    std::function<void()> onExport;

    static constexpr int dragThreshold = 8;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

protected:
    using juce::TextButton::clicked;
    void clicked() override;

private:
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportButton)
};
} // namespace cwl
