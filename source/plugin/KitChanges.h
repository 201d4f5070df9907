// SPDX-License-Identifier: GPL-3.0-or-later
// Comparing kits and telling what a change did to them: whether an edit changed anything at all,
// which steps a new slicing or sound turned into rests, and the gestures that make many changes
// into one undo step.
#pragma once

#include "model/KitModel.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace cwl
{
// Whether two kits hold the same work: the same sound object, slices and patterns. The playback
// copy of the sound is no part of the work.
bool sameKitContent (const Kit& a, const Kit& b);

// What a new slicing or a new sound did to the steps the kit had before.
struct PatternLoss
{
    // Steps that named a slice before and are rests now.
    int stepsMadeRests = 0;
    // No set step fitted the new slices, so every slot got a new pattern.
    bool regenerated = false;
};
PatternLoss patternLoss (const Kit& before, const Kit& after);

// " 3 steps became rests; UNDO brings them back." and the like, with a leading space; empty when
// no step was lost.
juce::String patternLossNote (const PatternLoss& loss);

// A run of changes that is one user action (a knob swept, voices browsed): every change is made
// from the kit as it was when the run began, so going back to the start gives back that kit, and
// the whole run is one undo step. The run ends when reset, or when the kit is changed by anything
// else in between. Used only on the message thread.
class KitGesture
{
public:
    void reset() { *this = {}; }
    bool isOpen() const noexcept { return start != nullptr; }
    // The kit as it was when the run began (null before its first change).
    std::shared_ptr<const Kit> base() const noexcept { return start; }

private:
    friend class Processor;
    std::shared_ptr<Kit> start, last;
    bool undoStored = false;
};
} // namespace cwl
