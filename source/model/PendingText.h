// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <future>

namespace cwl
{
// A text that may still be in the making on a thread of its own: a sound's saved-state text takes
// tens of milliseconds to make, which the thread that loads the sound (in the plug-in, the message
// thread) must not spend. Whoever needs the text waits for it; nobody gets it incomplete.
class PendingText
{
public:
    PendingText() = default; // the empty text, ready
    explicit PendingText (juce::String ready);
    // Runs make() on a new thread. Whatever make() reads must outlive this object: the destructor
    // waits for make() to finish.
    explicit PendingText (std::function<juce::String()> make);
    ~PendingText();

    // A copy holds the finished text and does not depend on what the original's make() reads.
    PendingText (const PendingText& other);
    PendingText& operator= (const PendingText& other);
    PendingText (PendingText&&) noexcept = default;
    PendingText& operator= (PendingText&&) noexcept = default;

    // The text, waiting for it to be made if it is not yet. Any thread, concurrently.
    const juce::String& get() const;
    bool isReady() const;

private:
    std::shared_future<juce::String> text;
};
} // namespace cwl
