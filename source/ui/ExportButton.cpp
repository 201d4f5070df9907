// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ExportButton.h"

namespace cwl
{
// Each press starts as a possible click. Clearing the flag stops a drag from an earlier press from
// swallowing this click.
void ExportButton::mouseDown (const juce::MouseEvent& e)
{
    dragStarted = false;
    juce::TextButton::mouseDown (e);
}

void ExportButton::mouseDrag (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDrag (e);

    // makeDragFile runs at most once per press. If it is unset, a drag just behaves like a normal
    // button press.
    if (dragStarted || e.getDistanceFromDragStart() < dragThreshold || ! makeDragFile)
        return;

    dragStarted = true;
    const auto file = makeDragFile();
    if (file.existsAsFile())
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
}

// A release after a drag still reaches clicked. The saved flag keeps onExport from running then,
// and the reset readies the next press.
void ExportButton::clicked()
{
    const auto wasDrag = dragStarted;
    dragStarted = false;
    if (! wasDrag && onExport)
        onExport();
}
} // namespace cwl
