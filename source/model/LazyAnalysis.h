// SPDX-License-Identifier: GPL-3.0-or-later
// The model room (ground floor): the kit and its value types, their text forms and the small
// utilities every other room builds on. It includes no other room of source/.
#pragma once

#include "model/SampleAnalysis.h"

#include <functional>
#include <future>

namespace cwl
{
// A sound's analysis, made the first time a slicer asks for it. Only cutting a sound anew reads
// it: a restored project brings its slices, and most are never cut again, so reopening one does
// not spend tens of milliseconds per sound on an analysis nobody reads.
class LazyAnalysis
{
public:
    LazyAnalysis(); // the analysis of silence, ready
    explicit LazyAnalysis (SampleAnalysis ready);
    // make() runs on the thread of the first get(). Whatever it reads must outlive this object.
    explicit LazyAnalysis (std::function<SampleAnalysis()> make);

    // A copy holds the finished analysis and does not depend on what the original's make() reads.
    LazyAnalysis (const LazyAnalysis& other);
    LazyAnalysis& operator= (const LazyAnalysis& other);
    LazyAnalysis (LazyAnalysis&&) noexcept = default;
    LazyAnalysis& operator= (LazyAnalysis&&) noexcept = default;

    // The analysis, made now if nobody asked before. Any thread but the audio thread, concurrently.
    const SampleAnalysis& get() const;

private:
    std::shared_future<SampleAnalysis> analysis;
};
} // namespace cwl
