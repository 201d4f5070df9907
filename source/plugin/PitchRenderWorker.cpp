// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/PitchRenderWorker.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>

namespace cwl
{
namespace
{
    // The host may move the global Pitch or the mode from its own threads without telling anyone:
    // the worker looks this often. A look is a few atomic reads.
    constexpr auto pollInterval = std::chrono::milliseconds (20);
    // While a kit is being rendered, the renders made so far are handed over at least this often,
    // so the voices take each up as soon as possible without a new set for every slice.
    constexpr double publishEveryMs = 50.0;
} // namespace

PitchRenderWorker::PitchRenderWorker (const std::atomic<double>& playbackRate, const std::atomic<float>& globalPitch,
                                      const std::atomic<float>& pitchMode)
    : rate (playbackRate), pitch (globalPitch), mode (pitchMode)
{
    thread = std::thread ([this] { run(); });
}

PitchRenderWorker::~PitchRenderWorker()
{
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        stopping.store (true);
    }
    wakeUp.notify_all();
    thread.join();
    published.store (nullptr);
}

void PitchRenderWorker::setKit (std::shared_ptr<const Kit> newKit)
{
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        kit = std::move (newKit);
    }
    wakeUp.notify_all();
}

PitchRenderWorker::Inputs PitchRenderWorker::readInputs() const
{
    Inputs in;
    {
        const std::lock_guard<std::mutex> lock (inputMutex);
        in.kit = kit;
    }
    in.sampleRate = rate.load();
    in.globalPitch = pitch.load();
    in.keepLength = mode.load() > 0.5f;
    return in;
}

bool PitchRenderWorker::isCurrent() const
{
    const auto in = readInputs();
    const std::lock_guard<std::mutex> lock (inputMutex);
    return built.sameAs (in);
}

bool PitchRenderWorker::waitUntilCurrent (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! isCurrent())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

std::shared_ptr<const PitchRenderSet> PitchRenderWorker::currentSet() const
{
    const std::lock_guard<std::mutex> lock (setMutex);
    return current;
}

void PitchRenderWorker::run()
{
    while (! stopping.load())
    {
        auto in = readInputs();
        bool done = true;
        {
            const std::lock_guard<std::mutex> lock (inputMutex);
            done = built.sameAs (in);
        }
        if (! done && (! in.keepLength || in.kit == nullptr))
        {
            // Without "Keep length" nothing plays a render any more, so the last set goes (its
            // renders stay cached while their kits live): the memory is then the cache's alone.
            bool holdsSet = false;
            {
                const std::lock_guard<std::mutex> lock (setMutex);
                holdsSet = current != nullptr;
            }
            if (holdsSet)
                publish (nullptr);
            const std::lock_guard<std::mutex> lock (inputMutex);
            built = Built (in);
            continue;
        }
        if (! done && build (in))
        {
            const std::lock_guard<std::mutex> lock (inputMutex);
            built = Built (in);
            continue;
        }
        if (! done)
            continue; // the inputs changed under the build: start over with the new ones

        // The kit is named weakly while waiting: one replaced meanwhile must not live on here.
        const std::weak_ptr<const Kit> seen = in.kit;
        in.kit.reset();
        std::unique_lock<std::mutex> lock (inputMutex);
        wakeUp.wait_for (lock, pollInterval, [this, &seen] {
            return stopping.load() || seen.owner_before (kit) || kit.owner_before (seen);
        });
    }
}

bool PitchRenderWorker::build (const Inputs& in)
{
    const auto* audio = playbackAudio (*in.kit, in.sampleRate);
    auto set = std::make_shared<PitchRenderSet>();
    set->sound = in.kit->sample;
    set->sampleRate = in.sampleRate;
    if (audio == nullptr)
    {
        // The resampled copy for this rate is not made yet; the next kit will carry it.
        publish (std::move (set));
        return true;
    }

    double lastPublish = juce::Time::getMillisecondCounterHiRes();
    bool unpublished = false;
    for (const auto& key : pitchRenderKeys (*in.kit, in.sampleRate, in.globalPitch))
    {
        if (stopping.load() || ! readInputs().sameAs (in))
        {
            if (unpublished)
                publish (set);
            return false;
        }
        auto render = renderCache.find (key, in.kit->renderClaim);
        if (render == nullptr)
        {
            render = makePitchRender (*audio, key, &stopping);
            if (render == nullptr)
                continue;
            renderCache.insert (in.kit->sample, render, in.kit->renderClaim);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (now - lastPublish >= publishEveryMs)
            {
                set->renders.push_back (std::move (render));
                publish (set);
                // The published set never changes again; the next one starts as its copy.
                set = std::make_shared<PitchRenderSet> (*set);
                lastPublish = now;
                unpublished = false;
                continue;
            }
        }
        set->renders.push_back (std::move (render));
        unpublished = true;
    }
    publish (std::move (set));
    return true;
}

void PitchRenderWorker::publish (std::shared_ptr<const PitchRenderSet> set)
{
    const std::lock_guard<std::mutex> lock (setMutex);
    if (current != nullptr)
        retired.push_back ({ juce::Time::getMillisecondCounterHiRes(), std::move (current) });
    current = std::move (set);
    published.store (current.get(), std::memory_order_release);
}

void PitchRenderWorker::releaseRetired (double nowMs, double retireMs)
{
    std::vector<std::shared_ptr<const PitchRenderSet>> released;
    {
        const std::lock_guard<std::mutex> lock (setMutex);
        // The voices' renders are read after the set in use: the audio thread notes them before it
        // takes up a new set, so a set the audio thread has left is seen with its voices' renders.
        const auto* used = inUse.load (std::memory_order_acquire);
        std::array<const PitchRender*, maxVoiceRenders> playing {};
        for (size_t i = 0; i < playing.size(); ++i)
            playing[i] = voiceRenders[i].load (std::memory_order_relaxed);
        const auto played = [&playing] (const PitchRenderSet& set) {
            return std::any_of (playing.begin(), playing.end(),
                                [&set] (const PitchRender* r) { return r != nullptr && set.holds (r); });
        };
        for (auto it = retired.begin(); it != retired.end();)
        {
            if (nowMs - it->timeMs > retireMs && it->set.get() != used && ! played (*it->set))
            {
                released.push_back (std::move (it->set));
                it = retired.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    // The sets (and renders no other set or the cache holds) are freed here, outside the lock.
}

int PitchRenderWorker::numRetired() const
{
    const std::lock_guard<std::mutex> lock (setMutex);
    return (int) retired.size();
}
} // namespace cwl
