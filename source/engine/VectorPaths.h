// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's SSE2 paths run wherever the compiler offers SSE2 (every x86-64 build); elsewhere,
// and when CHOPWELL_NO_VECTOR_DSP is defined, the plain per-sample references run instead. A test
// builds the engine with the switch set and checks that both play the same.
#if defined(__SSE2__) && ! defined(CHOPWELL_NO_VECTOR_DSP)
    #define CHOPWELL_VECTOR_DSP 1
    #include <emmintrin.h>
#else
    #define CHOPWELL_VECTOR_DSP 0
#endif

namespace cwl
{
inline constexpr bool vectorPathsCompiled = CHOPWELL_VECTOR_DSP != 0;
} // namespace cwl
