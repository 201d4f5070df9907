// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/KitChanges.h"

namespace cwl
{
bool sameKitContent (const Kit& a, const Kit& b)
{
    // The sample is compared by pointer, so loading an identical sound again still counts as a
    // change.
    return a.sample == b.sample && a.slices == b.slices && a.patterns == b.patterns;
}

PatternLoss patternLoss (const Kit& before, const Kit& after)
{
    PatternLoss loss;
    bool hadSteps = false, anyKept = false;
    for (size_t s = 0; s < before.patterns.size(); ++s)
        for (size_t i = 0; i < before.patterns[s].size(); ++i)
        {
            const auto& step = before.patterns[s][i];
            if (! step.isSet())
                continue;
            hadSteps = true;
            // A single step whose slice still exists is enough to rule out regeneration.
            if (findSlice (after.slices, step.slice).has_value())
                anyKept = true;
            else if (! after.patterns[s][i].isSet())
                ++loss.stepsMadeRests;
        }

    // The kit's rule: when no set step fits the new slices, every slot gets a fresh pattern.
    if (hadSteps && ! anyKept && before.patterns != after.patterns)
    {
        // When the slots were regenerated, the note reports that instead, so the rest count is
        // cleared.
        loss.regenerated = true;
        loss.stepsMadeRests = 0;
    }
    return loss;
}

juce::String patternLossNote (const PatternLoss& loss)
{
    // Regeneration is checked first, because it supersedes any count of rests.
    if (loss.regenerated)
        return " No step fitted the new slices, so every slot has a new pattern; UNDO brings the old ones back.";
    if (loss.stepsMadeRests == 1)
        return " 1 step became a rest; UNDO brings it back.";
    if (loss.stepsMadeRests > 1)
        return " " + juce::String (loss.stepsMadeRests) + " steps became rests; UNDO brings them back.";
    return {};
}
} // namespace cwl
