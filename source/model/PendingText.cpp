// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PendingText.h"

namespace cwl
{
namespace
{
    // Wraps a known value in an already-satisfied future, so get() and isReady() treat ready and
    // pending texts alike.
    std::shared_future<juce::String> readyText (juce::String value)
    {
        std::promise<juce::String> promise;
        promise.set_value (std::move (value));
        return promise.get_future().share();
    }
} // namespace

PendingText::PendingText (juce::String ready) : text (readyText (std::move (ready))) {}

// std::launch::async starts make() on its own thread at once, not at the first get().
PendingText::PendingText (std::function<juce::String()> make)
    : text (std::async (std::launch::async, std::move (make)).share())
{
}

PendingText::~PendingText()
{
    // The last owner of an async result waits for it anyway; this says so where it matters.
    if (text.valid())
        text.wait();
}

// Blocks until the other's text is finished, then holds a ready copy of it.
PendingText::PendingText (const PendingText& other) : text (readyText (other.get())) {}

PendingText& PendingText::operator= (const PendingText& other)
{
    if (this != &other)
    {
        // The new value is taken before waiting on this object's own pending text, so a
        // self-assignment is skipped above.
        auto copy = readyText (other.get());
        if (text.valid())
            text.wait();
        text = std::move (copy);
    }
    return *this;
}

const juce::String& PendingText::get() const
{
    static const juce::String empty;
    // A text with no valid future reads as an empty string.
    return text.valid() ? text.get() : empty;
}

bool PendingText::isReady() const
{
    // A zero wait polls without blocking. A text with no future counts as ready.
    return ! text.valid() || text.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}
} // namespace cwl
