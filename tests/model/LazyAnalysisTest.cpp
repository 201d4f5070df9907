// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/LazyAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace cwl
{
namespace
{
    SampleAnalysis framesOf (int count)
    {
        SampleAnalysis a;
        a.numFrames = count;
        a.levelDb.assign ((size_t) count, -20.0f);
        return a;
    }
} // namespace

// Made once, by whichever thread asks first, however many ask at once; nobody sees it half made.
TEST (LazyAnalysis, IsMadeOnceOnFirstUseWhoeverAsks)
{
    std::atomic<int> made { 0 };
    LazyAnalysis lazy ([&] {
        made.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return framesOf (500);
    });
    EXPECT_EQ (made.load(), 0) << "nothing is analysed before it is asked for";

    const SampleAnalysis* seen[4] {};
    std::thread askers[4];
    for (int i = 0; i < 4; ++i)
        askers[i] = std::thread ([&, i] { seen[i] = &lazy.get(); });
    for (auto& t : askers)
        t.join();

    EXPECT_EQ (made.load(), 1);
    for (const auto* s : seen)
    {
        EXPECT_EQ (s, seen[0]);
        EXPECT_EQ (s->levelDb.size(), 500u);
    }
}

// A copy is complete in itself: it outlives what the original's function reads.
TEST (LazyAnalysis, CopyKeepsTheAnalysisAfterItsSourceIsGone)
{
    auto frames = std::make_unique<int> (300);
    auto original = std::make_unique<LazyAnalysis> ([count = frames.get()] { return framesOf (*count); });
    const LazyAnalysis copy (*original);
    LazyAnalysis assigned;
    assigned = *original;
    original.reset();
    frames.reset();
    EXPECT_EQ (copy.get().numFrames, 300);
    EXPECT_EQ (assigned.get().levelDb.size(), 300u);
    EXPECT_EQ (LazyAnalysis().get().numFrames, 0) << "the default is ready and empty";
}
} // namespace cwl
