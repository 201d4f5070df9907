// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cwl
{
// The saved state's binary form is the framework's XML wrapper (copyXmlToBinary and
// getXmlFromBinary: a magic number, the length of the text and the text on one line). Nearly all
// of a state with the user's audio is the one long `audio` attribute of its Kit element, which the
// framework's XML writer and parser handle a character at a time; these two functions copy that
// text in whole and hand only the rest to the framework, with exactly the framework's results.

// Writes what copyXmlToBinary writes for xml with audioText as the value of the `audio` attribute
// of its Kit child, which holds an empty one in its place. audioText is base-64 text, which the
// XML writer copies unchanged. Without such an attribute, or with an empty audioText, the xml is
// written as it is.
void writeStateBinary (const juce::XmlElement& xml, const juce::String& audioText, juce::MemoryBlock& dest);

// Reads what getXmlFromBinary reads, or nothing when the text is not valid UTF-8: one flipped byte
// in a project file can leave text that the framework's string code reads past its end. A text in
// the exact form writeStateBinary writes has its audio text cut out before the XML parser sees it;
// any other text goes to the framework's reader whole.
std::unique_ptr<juce::XmlElement> readStateBinary (const void* data, int sizeInBytes);
} // namespace cwl
