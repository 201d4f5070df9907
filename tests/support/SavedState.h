// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plugin/Processor.h"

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
} // namespace cwl::test
