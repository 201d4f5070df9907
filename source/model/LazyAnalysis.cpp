// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/LazyAnalysis.h"

namespace cwl
{
namespace
{
    std::shared_future<SampleAnalysis> readyAnalysis (SampleAnalysis value)
    {
        std::promise<SampleAnalysis> promise;
        promise.set_value (std::move (value));
        return promise.get_future().share();
    }
} // namespace

LazyAnalysis::LazyAnalysis() : analysis (readyAnalysis ({})) {}

LazyAnalysis::LazyAnalysis (SampleAnalysis ready) : analysis (readyAnalysis (std::move (ready))) {}

// A deferred result runs its function once, on the first thread that waits for it; the others
// wait for that one.
LazyAnalysis::LazyAnalysis (std::function<SampleAnalysis()> make)
    : analysis (std::async (std::launch::deferred, std::move (make)).share())
{
}

LazyAnalysis::LazyAnalysis (const LazyAnalysis& other) : analysis (readyAnalysis (other.get())) {}

LazyAnalysis& LazyAnalysis::operator= (const LazyAnalysis& other)
{
    if (this != &other)
        analysis = readyAnalysis (other.get());
    return *this;
}

const SampleAnalysis& LazyAnalysis::get() const { return analysis.get(); }
} // namespace cwl
