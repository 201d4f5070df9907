// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "patterns/PatternRandom.h"

#include <cstdint>
#include <vector>

namespace cwl
{
// A variation of source: a few operators at a subtle amount, up to six at a wild one, the
// stronger operators unlocked by the amount. Pure and deterministic like generatePattern. Without
// slices the sanitised source comes back unchanged; with slices the result always has a set step.
Pattern varyPattern (const Pattern& source, const std::vector<Slice>& slices, int style, float amount,
                     uint32_t seed, double sampleRate);

// The variation's operators, in the order of their table index. Each takes the slices sorted by
// start (not empty) and draws from the variation's random source. They are exposed so their
// rules can be checked one by one; varyPattern is the only caller in the plug-in.
namespace variation
{
    enum Operator : int
    {
        opReplaceSlice = 0,
        opJitterLevels,
        opFillEnding,
        opRotatePattern,
        opReverseRun,
        opToggleStep,
        opShiftPitch,
        opRegenerateSection,
        numOperators
    };

    // The lowest intensity at which an operator is allowed to run.
    double minimumIntensity (int op) noexcept;

    void replaceSlice (Pattern&, PatternRandom&, const std::vector<Slice>& sortedSlices);
    void jitterLevels (Pattern&, PatternRandom&);
    void fillEnding (Pattern&, PatternRandom&, const std::vector<Slice>& sortedSlices);
    void rotatePattern (Pattern&, PatternRandom&);
    void reverseRun (Pattern&, PatternRandom&);
    void toggleStep (Pattern&, PatternRandom&, const std::vector<Slice>& sortedSlices);
    void shiftPitch (Pattern&, PatternRandom&);
    void regenerateSection (Pattern&, PatternRandom&, const std::vector<Slice>& slices, int style,
                            double intensity, double sampleRate);
} // namespace variation
} // namespace cwl
