// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/GridSlicer.h"

#include "sound/SliceEdits.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
// Integer division spreads the rounding over the pieces: a span of 1000 samples cut in 3 gives
// [0,333), [333,666) and [666,1000). Ids count up over the kept pieces only, so they stay
// consecutive even where silent pieces were dropped.
std::vector<Slice> gridSlice (const std::vector<float>& mono, const SampleAnalysis& analysis, int count)
{
    std::vector<Slice> slices;
    const int n = std::clamp (count, 1, maxSlices);
    // Written as a negated comparison so that a NaN peak also gives no slices, as does a loudest
    // frame at or below -70 dB.
    if (! (analysis.peakDb >= -70.0f))
        return slices;

    // A peak of -10 dB gives a gate of -55 dB, and a peak of -40 dB gives the floor of -70 dB.
    const float gate = std::max (analysis.peakDb - 45.0f, -70.0f);
    const auto numSamples = (int64_t) mono.size();
    const auto hop = (int64_t) std::max (1, (int) analysis.hopSize);
    const int numFrames = std::min (analysis.numFrames, (int) analysis.levelDb.size());

    int firstAudible = -1;
    int lastAudible = -1;
    for (int f = 0; f < numFrames; ++f)
    {
        if (analysis.levelDb[(size_t) f] > gate)
        {
            if (firstAudible < 0)
                firstAudible = f;
            lastAudible = f;
        }
    }

    // Frame f covers samples f * hop up to (f + 1) * hop; when no frame passes the gate, the span
    // is the whole sound.
    const int64_t spanStart = firstAudible < 0 ? 0 : std::min ((int64_t) firstAudible * hop, numSamples);
    const int64_t spanEnd = lastAudible < 0 ? numSamples : std::min ((int64_t) (lastAudible + 1) * hop, numSamples);
    const int64_t spanLength = spanEnd - spanStart;
    // Every piece must reach the minimum slice length, or no slice is made at all.
    if (spanLength < (int64_t) n * minSliceLength (analysis.sampleRate))
        return slices;

    // The gate less 3 dB, as linear amplitude: a gate of -55 dB gives 10^(-58/20), about 0.00126.
    const auto threshold = (float) std::pow (10.0, (gate - 3.0) / 20.0);
    int32_t nextId = 1;
    for (int i = 0; i < n; ++i)
    {
        const auto start = spanStart + spanLength * i / n;
        const auto end = spanStart + spanLength * (i + 1) / n;
        float peak = 0.0f;
        for (auto p = start; p < end; ++p)
            peak = std::max (peak, std::abs (mono[(size_t) p]));
        if (peak >= threshold)
            slices.push_back ({ nextId++, (int32_t) start, (int32_t) end });
    }
    return slices;
}
} // namespace cwl
