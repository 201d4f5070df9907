// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/Processor.h"

#include <string>

namespace cwl::test
{
// A processor's state as a host stores it, and handing it back.
inline juce::MemoryBlock save (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
// The XML text of a saved state, without the framework's header and terminating zero.
inline std::string stateText (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    return std::string (bytes + 8, juce::ByteOrder::littleEndianInt (bytes + 4) - 1);
}

// Wraps raw bytes the way the framework does, whatever they are: a host hands back exactly the
// bytes its project file holds.
inline juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace cwl::test
