// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

namespace cwl
{
// The highest rate the engine prepares for. Its delay lines grow with the rate (4.2 s of samples
// for the delay), and far beyond any audio interface's rates their lengths would no longer fit
// the index type; such a rate is refused rather than sized.
inline constexpr double maxSampleRate = 1.0e6;

inline bool isSupportedSampleRate (double rate) { return std::isfinite (rate) && rate > 0.0 && rate <= maxSampleRate; }
} // namespace cwl
