// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "engine/PitchRenderCache.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cwl
{
// Makes the "Keep length" renders the current kit needs on a thread of its own and hands them to
// the audio thread the way kits are handed over: a set published through an atomic pointer,
// replaced sets retired and freed later on the message thread, never while the audio thread still
// names one or a voice still plays one of its renders. It follows the kit (setKit), and polls the
// rate, the global pitch and the mode, which the host may change on any thread. Nothing is made
// while the mode is "Resample", and no set is published then.
class PitchRenderWorker
{
public:
    PitchRenderWorker (const std::atomic<double>& playbackRate, const std::atomic<float>& globalPitch,
                       const std::atomic<float>& pitchMode);
    ~PitchRenderWorker();

    // Any thread but the audio thread.
    void setKit (std::shared_ptr<const Kit> kit);

    // Audio thread: the set to play this block, announced as in use until the next call.
    const PitchRenderSet* acquireForAudio() noexcept
    {
        auto* set = published.load (std::memory_order_acquire);
        inUse.store (set, std::memory_order_release);
        return set;
    }

    // Audio thread, after each block: the renders its voices still read (see
    // PlaybackEngine::rendersInUse). A retired set holding one of them is kept until they are over.
    static constexpr int maxVoiceRenders = 32;
    void noteVoiceRenders (const PitchRender* const* renders, int count) noexcept
    {
        for (int i = 0; i < maxVoiceRenders; ++i)
            voiceRenders[(size_t) i].store (i < count ? renders[i] : nullptr, std::memory_order_relaxed);
    }

    // Message thread: frees sets replaced more than retireMs ago that the audio thread has left.
    void releaseRetired (double nowMs, double retireMs);
    int numRetired() const;

    // True when the worker has caught up with the current kit, rate, pitch and mode: in "Keep
    // length" every render they need is in the published set, in "Resample" no set is published
    // and no render is under way.
    bool isCurrent() const;
    // Waits (off the audio thread) until isCurrent(), at most timeoutMs; for offline renders and tests.
    bool waitUntilCurrent (int timeoutMs) const;

    std::shared_ptr<const PitchRenderSet> currentSet() const;
    PitchRenderCache& cache() noexcept { return renderCache; }

private:
    struct Inputs
    {
        std::shared_ptr<const Kit> kit;
        double sampleRate = 0.0;
        float globalPitch = 0.0f;
        bool keepLength = false;

        bool sameAs (const Inputs& o) const
        {
            return kit == o.kit && sampleRate == o.sampleRate && globalPitch == o.globalPitch && keepLength == o.keepLength;
        }
    };
    // What a finished build was for. It names its kit weakly: a kit (and the claim on its renders)
    // must not outlive its place in the processor because it was rendered last.
    struct Built
    {
        std::weak_ptr<const Kit> kit;
        double sampleRate = 0.0;
        float globalPitch = 0.0f;
        bool keepLength = false;

        Built() = default;
        explicit Built (const Inputs& in)
            : kit (in.kit), sampleRate (in.sampleRate), globalPitch (in.globalPitch), keepLength (in.keepLength)
        {
        }
        bool sameAs (const Inputs& o) const
        {
            return ! kit.owner_before (o.kit) && ! o.kit.owner_before (kit) && sampleRate == o.sampleRate
                   && globalPitch == o.globalPitch && keepLength == o.keepLength;
        }
    };
    struct Retired
    {
        double timeMs;
        std::shared_ptr<const PitchRenderSet> set;
    };

    Inputs readInputs() const;
    void run();
    // False when the inputs changed or the worker stops before everything was made.
    bool build (const Inputs& in);
    void publish (std::shared_ptr<const PitchRenderSet> set);

    const std::atomic<double>& rate;
    const std::atomic<float>& pitch;
    const std::atomic<float>& mode;
    PitchRenderCache renderCache;

    mutable std::mutex inputMutex;
    std::condition_variable wakeUp;
    std::shared_ptr<const Kit> kit;
    Built built; // the inputs the worker last caught up with (worker thread, read under inputMutex)
    std::atomic<bool> stopping { false };

    mutable std::mutex setMutex;
    std::shared_ptr<const PitchRenderSet> current;
    std::vector<Retired> retired;
    std::atomic<const PitchRenderSet*> published { nullptr };
    std::atomic<const PitchRenderSet*> inUse { nullptr };
    std::array<std::atomic<const PitchRender*>, maxVoiceRenders> voiceRenders {};

    std::thread thread;
};
} // namespace cwl
