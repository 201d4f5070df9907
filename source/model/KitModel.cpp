// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/KitModel.h"

#include <algorithm>
#include <ostream>

namespace cwl
{
std::ostream& operator<< (std::ostream& out, const Slice& slice)
{
    return out << "{id " << slice.id << ", " << slice.start << ".." << slice.end << "}";
}

std::ostream& operator<< (std::ostream& out, const Step& step)
{
    return out << "{slice " << step.slice << ", gate " << step.gate << ", volume " << step.volume << ", pitch "
               << step.pitch << ", repeat " << step.repeat << (step.reverse ? ", reverse}" : "}");
}

bool patternHasSteps (const Pattern& pattern)
{
    // Counts steps that name a slice even at volume 0, unlike Step::sounds().
    return std::any_of (pattern.begin(), pattern.end(), [] (const Step& s) { return s.isSet(); });
}

void clearMissingSlices (Pattern& pattern, const std::vector<Slice>& slices)
{
    // Rests stay as they are. A step whose slice id is no longer in the list becomes a rest, and
    // its other fields are kept.
    for (auto& step : pattern)
        if (step.slice >= 0 && sliceIndexOf (slices, step.slice) < 0)
            step.slice = -1;
}

std::optional<Slice> findSlice (const std::vector<Slice>& slices, int32_t id)
{
    const auto index = sliceIndexOf (slices, id);
    if (index < 0)
        return std::nullopt;
    // Returns a copy, so the result stays valid after the vector changes.
    return slices[(size_t) index];
}

int sliceIndexOf (const std::vector<Slice>& slices, int32_t id)
{
    // Linear scan in which the first matching id wins. The result is a list position, which
    // buildPatternMidi adds to firstSliceNote.
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices[i].id == id)
            return (int) i;
    return -1;
}

int sliceIndexAt (const std::vector<Slice>& slices, int64_t position)
{
    // Ranges are half-open, so a position equal to one slice's end falls in the next slice. Where
    // slices overlap, the earlier one in the list wins.
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices[i].start <= position && position < slices[i].end)
            return (int) i;
    return -1;
}
} // namespace cwl
