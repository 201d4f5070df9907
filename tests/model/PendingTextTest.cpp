// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PendingText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace cwl
{
TEST (PendingText, AskersWaitForTheTextAndTheOwnerOutlivesTheMaking)
{
    std::atomic<bool> release { false }, finished { false };
    auto slow = [&] {
        while (! release.load())
            std::this_thread::yield();
        finished.store (true);
        return juce::String ("made");
    };

    {
        PendingText text (slow);
        EXPECT_FALSE (text.isReady());
        // Several threads ask at once; all of them get the whole text once it is made.
        std::vector<std::thread> askers;
        std::atomic<int> complete { 0 };
        for (int i = 0; i < 3; ++i)
            askers.emplace_back ([&] { complete += text.get() == "made" ? 1 : 0; });
        release.store (true);
        for (auto& t : askers)
            t.join();
        EXPECT_EQ (complete.load(), 3);
        EXPECT_TRUE (text.isReady());
    }

    // Dropped before it is made: the destructor waits, so the making never outlives what it reads.
    release.store (false);
    finished.store (false);
    std::thread releaser;
    {
        PendingText text (slow);
        releaser = std::thread ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            release.store (true);
        });
    }
    EXPECT_TRUE (finished.load());
    releaser.join();

    // A copy holds the finished text on its own; the empty and ready forms need no thread.
    release.store (true);
    std::optional<PendingText> original (std::in_place, slow);
    const PendingText copy (*original);
    original.reset();
    EXPECT_EQ (copy.get(), "made");
    EXPECT_EQ (PendingText().get(), "");
    EXPECT_EQ (PendingText (juce::String ("given")).get(), "given");
}
} // namespace cwl
