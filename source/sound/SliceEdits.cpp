// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SliceEdits.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
// 10 ms rounded, at least 2 samples: 480 at 48000 Hz. A negative or non-finite rate counts as 0,
// which gives 2.
int32_t minSliceLength (double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate < 0.0)
        sampleRate = 0.0;
    return std::max<int32_t> (2, (int32_t) std::round (sampleRate * 0.01));
}

// The slice holding position (start inclusive, end exclusive) keeps its id as the head. The tail
// gets one more than the largest id and goes right after it, so the vector's order is kept.
bool splitSlice (std::vector<Slice>& slices, int64_t position, double sampleRate)
{
    const auto it = std::find_if (slices.begin(), slices.end(), [position] (const Slice& s)
                                  { return s.start <= position && position < s.end; });
    if (it == slices.end() || (int) slices.size() >= maxSlices)
        return false;

    const auto minLength = minSliceLength (sampleRate);
    if (position - it->start < minLength || it->end - position < minLength)
        return false;

    int32_t largestId = 0;
    for (const auto& s : slices)
        largestId = std::max (largestId, s.id);

    // Built before it->end changes, so the tail takes the old end. The insert may invalidate it,
    // so that is its last use.
    const Slice tail { largestId + 1, (int32_t) position, it->end };
    it->end = (int32_t) position;
    slices.insert (it + 1, tail);
    return true;
}

// The last slice is never removed. A previous slice that touches the removed one takes over its
// range; otherwise a gap is left.
bool removeSlice (std::vector<Slice>& slices, int32_t id)
{
    const auto index = sliceIndexOf (slices, id);
    if (index < 0 || slices.size() < 2)
        return false;

    const auto i = (size_t) index;
    if (i > 0 && slices[i - 1].end == slices[i].start)
        slices[i - 1].end = slices[i].end;

    slices.erase (slices.begin() + (std::ptrdiff_t) i);
    return true;
}

bool moveSliceEdge (std::vector<Slice>& slices, int index, bool isStart, int64_t position,
                    double sampleRate, int64_t numSamples)
{
    if (index < 0 || index >= (int) slices.size())
        return false;

    const auto minLength = (int64_t) minSliceLength (sampleRate);
    const auto i = (size_t) index;
    auto& slice = slices[i];

    if (isStart)
    {
        int64_t lower = 0;
        Slice* touching = nullptr;
        if (i > 0)
        {
            auto& previous = slices[i - 1];
            if (previous.end == slice.start)
            {
                // A touching neighbour keeps at least the minimum length, and its end follows the
                // new start below; across a gap, the start may only go back to the neighbour's
                // end.
                lower = previous.start + minLength;
                touching = &previous;
            }
            else
            {
                lower = previous.end;
            }
        }

        // For a slice [1000,2000) with a minimum of 480 and a lower limit of 0, position 1800
        // gives 1520 and position -5 gives 0.
        auto newStart = position < lower ? lower : std::min<int64_t> (position, slice.end - minLength);
        // A slice already shorter than the minimum (a whole tiny sound) must not be pushed
        // below its lower limit, which would overlap its neighbour or leave the sound.
        newStart = std::max (newStart, lower);
        // False when nothing would change or the slice would lose all its length.
        if (newStart == slice.start || newStart >= slice.end)
            return false;

        slice.start = (int32_t) newStart;
        if (touching != nullptr)
            touching->end = slice.start;
        return true;
    }

    // The end's limits mirror the start's, with the end of the sound as the limit when no slice
    // follows.
    int64_t upper = std::max<int64_t> (0, numSamples);
    Slice* touching = nullptr;
    if (i + 1 < slices.size())
    {
        auto& next = slices[i + 1];
        if (next.start == slice.end)
        {
            upper = next.end - minLength;
            touching = &next;
        }
        else
        {
            upper = next.start;
        }
    }

    // For a slice [1000,2000) with a minimum of 480, position 1200 gives 1480.
    auto newEnd = position < slice.start + minLength ? slice.start + minLength
                                                     : std::min<int64_t> (position, upper);
    // Likewise the end never passes its upper limit, which may be the end of the sound.
    newEnd = std::min (newEnd, upper);
    if (newEnd == slice.end || newEnd <= slice.start)
        return false;

    slice.end = (int32_t) newEnd;
    if (touching != nullptr)
        touching->start = slice.end;
    return true;
}
} // namespace cwl
