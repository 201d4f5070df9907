// SPDX-License-Identifier: GPL-3.0-or-later
#include "scalar/EngineScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The same scenes, rendered by the engine built with its vector paths switched off.
namespace cwl_scalar::scenes
{
bool vectorPathsOn();
std::vector<float> renderScene (int scene);
} // namespace cwl_scalar::scenes

// The per-sample references compute every value with the same operations in the same order as
// the vector paths, so the two engines play bit for bit the same.
TEST (VectorPaths, PlayExactlyWhatThePlainReferencesPlay)
{
#if defined(__SSE2__)
    EXPECT_TRUE (cwl::scenes::vectorPathsOn());
#endif
    EXPECT_FALSE (cwl_scalar::scenes::vectorPathsOn());

    for (int scene = 0; scene < cwl::scenes::numScenes; ++scene)
    {
        SCOPED_TRACE (cwl::scenes::sceneName (scene));
        const auto vector = cwl::scenes::renderScene (scene);
        const auto plain = cwl_scalar::scenes::renderScene (scene);
        ASSERT_EQ (vector.size(), plain.size());
        float loudest = 0.0f;
        size_t differing = 0, first = vector.size();
        for (size_t i = 0; i < vector.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (vector[i])) << i;
            loudest = std::max (loudest, std::abs (vector[i]));
            if (vector[i] != plain[i])
            {
                first = std::min (first, i);
                ++differing;
            }
        }
        EXPECT_GT (loudest, 0.01f);
        const size_t at = std::min (first, vector.size() - 1);
        EXPECT_EQ (differing, 0u) << "first at " << first << " of " << vector.size() << ": " << vector[at] << " against "
                                  << plain[at];
    }
}
