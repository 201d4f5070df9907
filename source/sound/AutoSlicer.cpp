// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AutoSlicer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace cwl
{
namespace
{
// Cuts a mono sound into slices at its onset peaks and at the start of every audible region.
// autoSliceFrames turns durations in seconds into analysis frames. autoSlice gates each frame's
// level against the sound's peak, keeps strong local peaks of the onset strength and thins them by
// strength with a minimum gap. It moves each cut back to the foot of its rise, merges the cuts
// with the region starts, then turns frame ranges into sample ranges snapped by
// quietestSampleNear. Finally it drops slices shorter than 40 ms and closes tiny gaps between
// neighbours.
int roundHalfAway (double x) { return (int) std::round (x); }

// One onset peak: its frame and its onset strength, which ranks it against the others.
struct Candidate
{
    int frame = 0;
    float strength = 0.0f;
};

// One audible run of frames; lastAudible excludes the quiet frames counted while waiting out the
// hold.
struct Region
{
    int first = 0;
    int lastAudible = 0;
};

// A region closes only after hold quiet frames in a row, so shorter dips stay inside it; with hold
// 0 the first quiet frame closes it. A region still open at the last frame is kept. levelDb must
// hold at least numFrames values.
std::vector<Region> findAudibleRegions (const std::vector<float>& levelDb, int numFrames, float gate, int hold)
{
    std::vector<Region> regions;
    bool open = false;
    int quietRun = 0;
    Region current;
    for (int f = 0; f < numFrames; ++f)
    {
        const bool audible = levelDb[(size_t) f] > gate;
        if (audible)
        {
            if (! open)
            {
                open = true;
                current.first = f;
            }
            current.lastAudible = f;
            quietRun = 0;
        }
        else if (open && ++quietRun >= hold)
        {
            regions.push_back (current);
            open = false;
        }
    }
    if (open)
        regions.push_back (current);
    return regions;
}
} // namespace

AutoSliceFrames autoSliceFrames (double sampleRate, int hopSize, float sensitivity)
{
    // NaN or infinite sensitivity counts as 0.
    const double a = std::isfinite (sensitivity) ? std::clamp ((double) sensitivity, 0.0, 1.0) : 0.0;
    const double framesPerSecond = sampleRate / std::max (1, hopSize);
    AutoSliceFrames frames;
    // Example at 48000 Hz and hop 512: 93.75 frames a second, so minGap is 13 frames at
    // sensitivity 0 and 5 at 1, neighbourhood 23, silenceHold 6, backtrack 4 and tail 1.
    frames.minGap = std::max (2, roundHalfAway ((0.14 - 0.09 * a) * framesPerSecond));
    frames.neighbourhood = std::max (3, roundHalfAway (0.25 * framesPerSecond));
    frames.silenceHold = roundHalfAway (0.06 * framesPerSecond);
    frames.backtrack = roundHalfAway (0.04 * framesPerSecond);
    frames.tail = roundHalfAway (0.01 * framesPerSecond);
    return frames;
}

int64_t quietestSampleNear (const std::vector<float>& mono, int64_t position, int radius)
{
    const auto size = (int64_t) mono.size();
    // An empty buffer yields 0.
    if (size == 0)
        return 0;

    // The search grows outwards from the clamped centre, lower side first. The strict comparison
    // keeps the nearest sample on a tie, and a NaN best is replaced by any later sample.
    const auto centre = std::clamp<int64_t> (position, 0, size - 1);
    auto best = centre;
    auto bestValue = std::abs (mono[(size_t) centre]);
    for (int64_t d = 1; d <= radius; ++d)
    {
        for (const auto p : { centre - d, centre + d })
        {
            if (p < 0 || p >= size)
                continue;
            const auto value = std::abs (mono[(size_t) p]);
            if (value < bestValue || std::isnan (bestValue))
            {
                best = p;
                bestValue = value;
            }
        }
    }
    return best;
}

std::vector<Slice> autoSlice (const std::vector<float>& mono, const SampleAnalysis& analysis, float sensitivity)
{
    std::vector<Slice> slices;
    // The shortest of the three counts bounds every index below.
    const int numFrames = std::min ({ analysis.numFrames, (int) analysis.levelDb.size(), (int) analysis.onset.size() });
    // The negated comparison also rejects a NaN peak.
    if (! (analysis.peakDb >= -70.0f) || numFrames < 3)
        return slices;

    const double sr = analysis.sampleRate > 0.0 ? analysis.sampleRate : 48000.0;
    const int hop = std::max (1, (int) analysis.hopSize);
    const float a = std::isfinite (sensitivity) ? std::clamp (sensitivity, 0.0f, 1.0f) : 0.0f;
    const auto frames = autoSliceFrames (sr, hop, a);
    const auto& level = analysis.levelDb;
    const auto& onset = analysis.onset;
    // Audible means more than 45 dB below the peak, but never below -70 dB.
    const float gate = std::max (analysis.peakDb - 45.0f, -70.0f);
    const auto isAudible = [&] (int f) { return level[(size_t) f] > gate; };

    // Candidates: clear peaks of the onset strength over their neighbourhood that start
    // something audible and do not sit on a decaying note.
    std::vector<double> onsetSum ((size_t) numFrames + 1, 0.0);
    // Prefix sums give the mean of any frame range in constant time.
    for (int f = 0; f < numFrames; ++f)
        onsetSum[(size_t) f + 1] = onsetSum[(size_t) f] + onset[(size_t) f];

    std::vector<Candidate> candidates;
    for (int j = 1; j <= numFrames - 2; ++j)
    {
        const auto o = onset[(size_t) j];
        // A local maximum: a flat top passes only at its last frame, where the next frame is
        // lower.
        if (! (onset[(size_t) j - 1] <= o && onset[(size_t) j + 1] < o))
            continue;

        const int lo = std::max (j - frames.neighbourhood, 0);
        const int hi = std::min (j + frames.neighbourhood + 1, numFrames);
        const auto mean = (onsetSum[(size_t) hi] - onsetSum[(size_t) lo]) / (double) (hi - lo);
        // The peak must rise above the local mean by 1.1 at sensitivity 0, down to 0.1 at 1.
        if ((double) o < mean + (1.1 - (double) a))
            continue;

        bool audibleSoon = false;
        for (int f = j; f < std::min (j + 8, numFrames) && ! audibleSoon; ++f)
            audibleSoon = isAudible (f);
        if (! audibleSoon)
            continue;

        // A peak is skipped when the level two frames before is more than 6 dB above the level
        // four frames after.
        if (j >= 2 && j + 4 < numFrames && level[(size_t) j - 2] - 6.0f > level[(size_t) j + 4])
            continue;

        candidates.push_back ({ j, o });
    }

    const auto regions = findAudibleRegions (level, numFrames, gate, frames.silenceHold);

    // Strongest first, ties by earlier frame; each candidate survives only if it is at least
    // minGap from every survivor so far.
    std::stable_sort (candidates.begin(), candidates.end(), [] (const Candidate& x, const Candidate& y)
                      { return x.strength > y.strength || (x.strength == y.strength && x.frame < y.frame); });
    std::vector<Candidate> survivors;
    for (const auto& c : candidates)
    {
        const bool tooClose = std::any_of (survivors.begin(), survivors.end(), [&] (const Candidate& s)
                                           { return std::abs (s.frame - c.frame) < frames.minGap; });
        if (! tooClose)
            survivors.push_back (c);
    }

    // A cut belongs at the foot of its rise, not at the steepest point of it.
    const auto backtrack = [&] (int k)
    {
        // Steps back while the previous frame is no louder and still above gate minus 6 dB, at
        // most frames.backtrack steps.
        for (int steps = 0; k > 0 && steps < frames.backtrack && level[(size_t) k - 1] <= level[(size_t) k]
                            && level[(size_t) k - 1] > gate - 6.0f;
             ++steps)
            --k;
        return k;
    };

    // The set sorts and removes duplicate cuts. Region starts always enter, so it may exceed
    // maxSlices; the resize below keeps the earliest cuts.
    std::set<int> cutSet;
    for (const auto& r : regions)
        cutSet.insert (backtrack (r.first));
    for (const auto& c : survivors)
        if (cutSet.size() < (size_t) maxSlices)
            cutSet.insert (backtrack (c.frame));

    std::vector<int> cuts;
    // 20 ms in samples: at 48000 Hz and hop 512, cuts need two frames (1024 samples) of distance.
    const double minCutDistance = 2.0 * 0.01 * sr;
    for (const auto frame : cutSet)
        if (cuts.empty() || (double) (frame - cuts.back()) * hop >= minCutDistance)
            cuts.push_back (frame);
    if (cuts.size() > (size_t) maxSlices)
        cuts.resize ((size_t) maxSlices);

    const auto numSamples = (int64_t) mono.size();
    const int snapRadius = roundHalfAway (0.002 * sr);
    int32_t nextId = 1;
    for (size_t c = 0; c < cuts.size(); ++c)
    {
        const int s = cuts[c];
        const bool hasNext = c + 1 < cuts.size();
        const int e = hasNext ? cuts[c + 1] : numFrames;

        // A phrase that falls silent inside the slice ends the slice shortly after it.
        int endCandidate = e;
        // The last region that ends before e ends the slice tail frames after its last audible
        // frame, capped at e.
        for (const auto& r : regions)
            if (r.first <= e - 1 && s <= r.lastAudible && r.lastAudible + 1 < e)
                endCandidate = r.lastAudible + 1 + frames.tail;
        const int endFrame = std::min (endCandidate, e);

        const auto start = quietestSampleNear (mono, (int64_t) s * hop, snapRadius);
        int64_t end = 0;
        // Only a slice that runs up to the next cut snaps its end; otherwise the frame boundary is
        // capped at the sound's length.
        if (endFrame == e && hasNext)
            end = quietestSampleNear (mono, (int64_t) e * hop, snapRadius);
        else
            end = std::min ((int64_t) endFrame * hop, numSamples);
        end = std::min (end, numSamples);

        // nextId rises only for kept slices, so the ids stay consecutive.
        if ((double) (end - start) / sr >= 0.04)
            slices.push_back ({ nextId++, (int32_t) start, (int32_t) end });
    }

    // A gap under 4 ms, or an overlap, is closed by moving the earlier slice's end to the next
    // start.
    const double closeGap = 0.004 * sr;
    for (size_t i = 0; i + 1 < slices.size(); ++i)
        if ((double) (slices[i + 1].start - slices[i].end) < closeGap)
            slices[i].end = slices[i + 1].start;

    return slices;
}
} // namespace cwl
