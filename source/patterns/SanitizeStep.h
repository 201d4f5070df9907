// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

namespace cwl
{
// Brings every field of a step into the range the engine and the saved state rely on.
// Applied to every generated, varied, restored or edited step.
void sanitizeStep (Step& step) noexcept;

void sanitizePattern (Pattern& pattern) noexcept;
} // namespace cwl
