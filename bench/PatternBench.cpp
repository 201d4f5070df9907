// SPDX-License-Identifier: GPL-3.0-or-later
#include "patterns/PatternGenerator.h"
#include "patterns/PatternRandom.h"
#include "patterns/PatternVariation.h"
#include "patterns/SlotPatterns.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Sixteen slices of 30 ms to 2 s at 48 kHz, with gaps, as the automatic slicer leaves them.
std::vector<cwl::Slice> benchSlices (int count)
{
    static constexpr double lengths[] = { 0.03, 0.08, 0.25, 0.5, 2.0, 0.1, 0.45, 0.7 };
    std::vector<cwl::Slice> slices;
    int32_t position = 0;
    for (int i = 0; i < count; ++i)
    {
        // The eight lengths repeat every eight slices, so sixteen slices use each length twice;
        // 0.03 s becomes 1440 samples and 2.0 s becomes 96000.
        const auto length = static_cast<int32_t> (lengths[i % 8] * 48000.0);
        slices.push_back ({ i + 1, position, position + length });
        // Each slice is followed by a 480-sample gap, 10 ms at 48 kHz: the first slice spans 0 to
        // 1440, so the second starts at 1920.
        position += length + 480;
    }
    return slices;
}

void BM_GeneratePattern (benchmark::State& state, int style)
{
    const auto slices = benchSlices (16);
    // The seed advances every iteration, so each call draws a different pattern.
    uint32_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::generatePattern (slices, style, 0.6f, seed++, 48000.0));
}
// The style number is passed as the extra argument, from 0 to 4, one benchmark per capture.
BENCHMARK_CAPTURE (BM_GeneratePattern, Chopped, 0);
BENCHMARK_CAPTURE (BM_GeneratePattern, Rhythmic, 1);
BENCHMARK_CAPTURE (BM_GeneratePattern, Stutter, 2);
BENCHMARK_CAPTURE (BM_GeneratePattern, Sparse, 3);
BENCHMARK_CAPTURE (BM_GeneratePattern, Glitch, 4);

void BM_VaryPattern (benchmark::State& state)
{
    const auto slices = benchSlices (16);
    // The source pattern is made once, outside the timing, so only the variation is measured.
    const auto source = cwl::generatePattern (slices, 0, 0.6f, 7, 48000.0);
    uint32_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::varyPattern (source, slices, 0, 1.0f, seed++, 48000.0));
}
BENCHMARK (BM_VaryPattern);

void BM_BuildSlotPatterns (benchmark::State& state)
{
    const auto slices = benchSlices (16);
    int style = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (cwl::buildSlotPatterns (slices, style, 0.4f, 48000.0));
        // Cycles through styles 0 to 4, so the figure averages the five.
        style = (style + 1) % 5;
    }
}
BENCHMARK (BM_BuildSlotPatterns)->Unit (benchmark::kMicrosecond);

// Reference for the figures above: the cost of the random draws alone.
void BM_PatternRandomThousandDraws (benchmark::State& state)
{
    cwl::PatternRandom random (1);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (int i = 0; i < 1000; ++i)
            sum += random.next();
        // Consuming the sum keeps the thousand draws from being optimised away.
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_PatternRandomThousandDraws);
} // namespace
