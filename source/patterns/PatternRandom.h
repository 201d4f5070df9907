// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cwl
{
// Mulberry32. Small, fast and fully reproducible across platforms, which matters more here than
// statistical quality: a seed must give the same pattern on every machine and in every version.
class PatternRandom
{
public:
    // Seed 0 would be a valid Mulberry32 state, but 0 also means "no seed" to callers, so it is
    // folded onto 1 to keep "seed 0" and "seed 1" the same pattern everywhere.
    explicit PatternRandom (uint32_t seed) noexcept : state (seed == 0 ? 1u : seed) {}

    // A value in [0, 1).
    double next() noexcept
    {
        state += 0x6D2B79F5u;
        uint32_t z = state;
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        z ^= z >> 14;
        return static_cast<double> (z) * (1.0 / 4294967296.0);
    }

    // A draw u with u < probability.
    bool chance (double probability) noexcept { return next() < probability; }

    // floor(u * count) for count > 0; never reaches count because u < 1.
    int index (int count) noexcept { return static_cast<int> (next() * static_cast<double> (count)); }

private:
    uint32_t state;
};
} // namespace cwl
