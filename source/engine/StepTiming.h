// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

namespace cwl
{
// Steps from step m to the next sounding step of the same pattern (1..15), or 16 when no other
// step sounds. A single hit lasts this long, so a chop rings until the next one.
int stepsUntilNextNote (const Pattern& pattern, int m);
} // namespace cwl
