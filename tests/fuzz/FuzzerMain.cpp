// SPDX-License-Identifier: GPL-3.0-or-later
// One libFuzzer binary per target; the build names the target with CHOPWELL_FUZZ_TARGET.
#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    cwl::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto* target = [] {
        const auto* t = cwl::fuzz::findTarget (CHOPWELL_FUZZ_TARGET);
        if (t == nullptr)
        {
            std::fprintf (stderr, "no fuzz target named %s\n", CHOPWELL_FUZZ_TARGET);
            std::abort();
        }
        return t;
    }();
    target->run (data, size);
    return 0;
}
