// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/KitModel.h"

#include <gtest/gtest.h>

namespace cwl
{
TEST (KitModel, FreshPatternAndKitHoldDefaultSteps)
{
    // Value-initialised, so every step holds whatever Step's default members are.
    Pattern p {};
    EXPECT_FALSE (patternHasSteps (p));
    Kit kit;
    EXPECT_EQ (kit.sample, nullptr);
    EXPECT_TRUE (kit.slices.empty());
    for (const auto& pattern : kit.patterns)
        for (const auto& step : pattern)
            EXPECT_EQ (step, defaultStep);
}

TEST (KitModel, SetStepWithZeroVolumeCountsButDoesNotSound)
{
    Pattern p {};
    // Only the slice is set; a step counts as set by its slice alone, while sounding also needs a
    // volume above zero.
    p[3].slice = 2;
    p[3].volume = 0.0f;
    EXPECT_TRUE (patternHasSteps (p));
    EXPECT_TRUE (p[3].isSet());
    EXPECT_FALSE (p[3].sounds());
}

TEST (KitModel, ClearMissingSlicesKeepsOtherFields)
{
    const std::vector<Slice> slices { { 1, 0, 100 }, { 2, 100, 200 } };
    Pattern p {};
    p[0].slice = 1;
    p[1].slice = 2;
    // Slice 5 is not in the list, so only its slice becomes -1 and every other field is kept.
    p[2] = { 5, 0.5f, 0.7f, 3, 2, true };
    clearMissingSlices (p, slices);
    EXPECT_EQ (p[0].slice, 1);
    EXPECT_EQ (p[1].slice, 2);
    const Step expected { -1, 0.5f, 0.7f, 3, 2, true };
    EXPECT_EQ (p[2], expected);
}

TEST (KitModel, SliceLookups)
{
    const std::vector<Slice> slices { { 4, 0, 100 }, { 2, 150, 200 }, { 7, 200, 300 } };
    EXPECT_EQ (sliceIndexOf (slices, 2), 1);
    EXPECT_EQ (sliceIndexOf (slices, 3), -1);
    ASSERT_TRUE (findSlice (slices, 7).has_value());
    EXPECT_EQ (findSlice (slices, 7)->start, 200);
    EXPECT_FALSE (findSlice (slices, 9).has_value());

    struct Case { int64_t position; int index; };
    // Slices cover start up to but not including end: 100 falls in the gap before 150, 200 belongs
    // to the third slice, and 300 and -1 match none.
    for (auto c : { Case { 0, 0 }, Case { 99, 0 }, Case { 100, -1 }, Case { 120, -1 },
                    Case { 150, 1 }, Case { 200, 2 }, Case { 299, 2 }, Case { 300, -1 }, Case { -1, -1 } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (sliceIndexAt (slices, c.position), c.index);
    }
}

TEST (KitModel, CopyingAKitCopiesStepsAndSharesTheSound)
{
    Kit a;
    a.sample = std::make_shared<SampleData>();
    a.patterns[0][0].slice = 1;
    // Copying keeps the shared_ptr pointing at the same sound, while the patterns are copied by
    // value.
    Kit b = a;
    b.patterns[0][0].slice = 2;
    EXPECT_EQ (a.patterns[0][0].slice, 1);
    EXPECT_EQ (a.sample.get(), b.sample.get());
}
} // namespace cwl
