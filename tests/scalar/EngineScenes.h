// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

// Renders that exercise every vector path of the engine. This file is compiled twice: once as it
// is, and once with the vector paths switched off and the namespace renamed, so that one binary
// holds both engines and can compare what they play.
namespace cwl::scenes
{
enum Scene
{
    PitchedPatternThroughEveryEffect,
    PingPongAndALargeHall,
    ReverbAloneInUnevenBlocks,
    DelayAloneInUnevenBlocks,
    numScenes
};

const char* sceneName (int scene);

// Whether this build of the engine runs its vector paths.
bool vectorPathsOn();

// The left channel followed by the right.
std::vector<float> renderScene (int scene);
} // namespace cwl::scenes
