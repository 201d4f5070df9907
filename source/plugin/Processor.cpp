// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Processor.h"

#include "plugin/Parameters.h"
#include "editor/Editor.h"
#include "engine/SoundResampling.h"
#include "patterns/SlotPatterns.h"

#include <algorithm>

namespace cwl
{
namespace
{
    // Flags set on the audio thread are picked up this often; the retire pass runs every 500 ms.
    constexpr int flagPollMs = 25;
    constexpr double retirePassMs = 500.0;
    static_assert (PlaybackEngine::numVoices <= PitchRenderWorker::maxVoiceRenders);

    // What an installed kit carries besides its work: its sound resampled for the playback rate
    // and the claim that keeps its "Keep length" renders cached. A copy when either changes.
    std::shared_ptr<Kit> readyToPlay (std::shared_ptr<Kit> kit, double rate)
    {
        kit = withPlaybackCopy (std::move (kit), rate);
        if (kit == nullptr)
            return kit;
        auto claim = pitchRenderClaimFor (*kit, rate);
        if (claim == kit->renderClaim)
            return kit;
        auto fresh = std::make_shared<Kit> (*kit);
        fresh->renderClaim = std::move (claim);
        return fresh;
    }
} // namespace

Processor::Processor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "KavoChopwell", createParameterLayout())
{
    auto param = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };
    raw = { param (ParamIDs::slot),      param (ParamIDs::style),         param (ParamIDs::amount),
            param (ParamIDs::sliceMode), param (ParamIDs::sensitivity),   param (ParamIDs::grid),
            param (ParamIDs::rate),      param (ParamIDs::swing),         param (ParamIDs::pitch),
            param (ParamIDs::tone),      param (ParamIDs::mono),          param (ParamIDs::keys),
            param (ParamIDs::pattern),   param (ParamIDs::delayOn),       param (ParamIDs::delayTime),
            param (ParamIDs::delayFeedback), param (ParamIDs::delayMix),  param (ParamIDs::pingpong),
            param (ParamIDs::reverbOn),  param (ParamIDs::reverbSize),    param (ParamIDs::reverbMix),
            param (ParamIDs::volume),    param (ParamIDs::bpm),           param (ParamIDs::pitchMode) };
    pitchWorker = std::make_unique<PitchRenderWorker> (playbackRate, *raw.pitch, *raw.pitchMode);

    for (auto& p : playheadSlice)
        p.store (0);
    for (auto& p : playheadPosition)
        p.store (0.0f);
    for (auto& p : playheadLevel)
        p.store (0.0f);

    parameters.addParameterListener (ParamIDs::sliceMode, this);
    parameters.addParameterListener (ParamIDs::sensitivity, this);
    parameters.addParameterListener (ParamIDs::grid, this);
    for (const auto* id : { &ParamIDs::sliceMode, &ParamIDs::sensitivity, &ParamIDs::grid })
        parameters.getParameter (*id)->addListener (&slicingGestureListener);

    auto sample = builtinSampleData (0);
    auto kit = std::make_shared<Kit>();
    const auto pattern = currentPatternSettings();
    adoptSound (*kit, sample, sliceSample (*sample), pattern.style, pattern.amount);
    installKit (std::move (kit));

    scratch.setSize (2, 512);
    engine.settings = makeEngineSettings();
    engine.prepare (48000.0, 512);
    transport.resetInternalClock();

    lastRetireMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (flagPollMs);
}

Processor::~Processor()
{
    stopTimer();
    cancelPendingUpdate();
    pitchWorker.reset(); // stops a render in progress; its kit is its own copy
    parameters.removeParameterListener (ParamIDs::sliceMode, this);
    parameters.removeParameterListener (ParamIDs::sensitivity, this);
    parameters.removeParameterListener (ParamIDs::grid, this);
    for (const auto* id : { &ParamIDs::sliceMode, &ParamIDs::sensitivity, &ParamIDs::grid })
        parameters.getParameter (*id)->removeListener (&slicingGestureListener);

    const juce::ScopedLock lock (kitLock);
    retiredKits.clear();
    undoHistory.clear();
    audioKit.store (nullptr);
    currentKit.reset();
}

const juce::String Processor::getName() const { return JucePlugin_Name; }

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.inputBuses.size() > 0 && ! layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

//==============================================================================
void Processor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    const int n = juce::jmax (maximumBlockSize, 64);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != n)
        scratch.setSize (2, n);
    engine.settings = makeEngineSettings();
    engine.prepare (sampleRate, n);
    transport.resetInternalClock();

    // The kit gets its sound resampled for the new rate here, before any block: an offline bounce
    // that started on the interpolated sound and switched to the copy whenever the message thread
    // made it would differ from the next bounce of the same project. Resampling a long sound takes
    // tens of milliseconds; no host calls this from inside a block callback.
    if (playbackRate.exchange (sampleRate) != sampleRate)
        refreshPlaybackCopies();
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    buffer.clear();
    if (n <= 0)
    {
        midi.clear();
        return;
    }

    // The internal clock plays nothing but the pattern: with PATTERN off it would run without a
    // sound, so a play request ends there, as it does when the host starts.
    const bool patternOn = raw.pattern->load() > 0.5f;
    if (! patternOn)
        playRequested.store (false);

    auto* head = getPlayHead();
    const auto block = transport.next (head != nullptr ? head->getPosition()
                                                           : juce::Optional<juce::AudioPlayHead::PositionInfo> {},
                                           head != nullptr, n, sampleRate, (double) raw.bpm->load(), playRequested.load());
    const double bpm = block.bpm;
    const double ppq = block.ppq;
    const bool running = block.running;
    const bool isHostPlaying = block.hostPlaying;
    hostTempo.store (block.hostBpm);
    if (isHostPlaying)
        playRequested.store (false);

    Kit* kit = audioKit.load();
    kitInUse.store (kit);
    engine.pitchRenders = pitchWorker->acquireForAudio();

    if (const auto a = auditionRequest.exchange (-1); a >= 0)
        engine.pendingAudition = a;

    engine.settings = makeEngineSettings();
    const int slot = (int) raw.slot->load();

    // A host may send a longer block than it promised. Re-preparing here would allocate and cut
    // every sounding voice and tail, so the block is rendered in pieces of the prepared size.
    float* left = scratch.getWritePointer (0);
    float* right = scratch.getWritePointer (1);
    const int piece = scratch.getNumSamples();
    const int channels = buffer.getNumChannels();
    float peak = 0.0f;
    bool blockHadNonFinite = false;
    for (int offset = 0; offset < n; offset += piece)
    {
        const int length = juce::jmin (piece, n - offset);
        const double piecePpq = ppq + (double) offset * bpm / 60.0 / sampleRate;
        engine.render (left, right, length, piecePpq, bpm, running, slot, kit, &midi, isHostPlaying, offset, n);

        // At extreme settings (24 voices stacked, +6 dB, full delay and reverb returns) the mix can
        // sum past +12 dBFS; a host is never handed more than that. Nor a NaN or an infinity: on
        // the host's bus it would latch in the filters of every plug-in after this one. Such
        // samples become silence, the effects (whose state now holds them) start afresh, and the
        // block is counted, so that a fault upstream still shows.
        bool nonFinite = false;
        for (int i = 0; i < length; ++i)
        {
            if (! std::isfinite (left[i]))
            {
                left[i] = 0.0f;
                nonFinite = true;
            }
            if (! std::isfinite (right[i]))
            {
                right[i] = 0.0f;
                nonFinite = true;
            }
            left[i] = std::clamp (left[i], -maxOutputLevel, maxOutputLevel);
            right[i] = std::clamp (right[i], -maxOutputLevel, maxOutputLevel);
            peak = juce::jmax (peak, std::abs (left[i]), std::abs (right[i]));
        }
        if (nonFinite)
        {
            engine.resetEffects();
            blockHadNonFinite = true;
        }

        if (channels == 1)
        {
            auto* out = buffer.getWritePointer (0, offset);
            for (int i = 0; i < length; ++i)
                out[i] = (left[i] + right[i]) * 0.5f;
        }
        else if (channels >= 2)
        {
            buffer.copyFrom (0, offset, left, length);
            buffer.copyFrom (1, offset, right, length);
        }
    }
    midi.clear();
    if (blockHadNonFinite)
        nonFiniteBlocks.fetch_add (1);

    // Renders the voices still play stay alive until the notes are over, in whatever set.
    std::array<const PitchRender*, PlaybackEngine::numVoices> playingRenders;
    pitchWorker->noteVoiceRenders (playingRenders.data(),
                                   engine.rendersInUse (playingRenders.data(), (int) playingRenders.size()));

    for (float seen = peakLevel.load(); peak > seen && ! peakLevel.compare_exchange_weak (seen, peak);)
    {
    }

    if (engine.pendingVariation >= 0)
    {
        // Only a flag here: posting a message from the audio thread may lock or allocate.
        variationFromEngine.store (engine.pendingVariation);
        engine.pendingVariation = -1;
    }

    currentStep.store (engine.currentStep);
    currentVariation.store (engine.currentVariation);
    if (engine.triggerCount != lastEngineTriggerCount)
    {
        lastEngineTriggerCount = engine.triggerCount;
        lastTriggeredSlice.store (engine.lastTriggeredSlice);
        triggerCount.fetch_add (1);
    }
    for (size_t i = 0; i < 4; ++i)
    {
        playheadSlice[i].store (engine.playheads[i].slice);
        playheadPosition[i].store (engine.playheads[i].position);
        playheadLevel[i].store (engine.playheads[i].level);
    }
    sequencerAudible.store (running && patternOn && (! isHostPlaying || engine.heldKeys != 0));
    hostPlaying.store (isHostPlaying);
    keysHeld.store (engine.heldKeys != 0);
    tempo.store (bpm);
}

//==============================================================================
std::shared_ptr<Kit> Processor::getKit() const
{
    const juce::ScopedLock lock (kitLock);
    return currentKit;
}

void Processor::installKit (std::shared_ptr<Kit> newKit)
{
    installKit (std::move (newKit), [] { return true; });
}

bool Processor::installKit (std::shared_ptr<Kit> newKit, const std::function<bool()>& underLock)
{
    // The audio thread only ever receives kits whose resampled sound is already made, for the rate
    // it plays at: when prepareToPlay changes the rate while a copy is being made, it is made again.
    for (;;)
    {
        const double rate = playbackRate.load();
        newKit = readyToPlay (std::move (newKit), rate);
        const juce::ScopedLock lock (kitLock);
        if (playbackRate.load() != rate)
            continue;
        if (! underLock())
            return false;
        // A kit put in from outside the edits (a restore, say) starts a new line of work: what
        // was undone before it cannot be redone on top of it, and its slices are taken to come
        // from the slicing parameters as they are now.
        forgetRedoLocked();
        slicedWith = currentSlicingSettings();
        if (currentKit != nullptr)
            retiredKits.push_back ({ juce::Time::getMillisecondCounterHiRes(), currentKit });
        currentKit = std::move (newKit);
        audioKit.store (currentKit.get());
        pitchWorker->setKit (currentKit);
        break;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (onKitChanged)
            onKitChanged();
    }
    else
    {
        kitChangedPending.store (true);
    }
    return true;
}

std::shared_ptr<Kit> Processor::installOver (const std::shared_ptr<Kit>& expected, std::shared_ptr<Kit> newKit,
                                             const std::function<void()>& underLock)
{
    // Made outside the lock: resampling a long sound takes tens of milliseconds, and a restore
    // may replace the kit meanwhile, which the check below then sees.
    newKit = readyToPlay (std::move (newKit), playbackRate.load());
    {
        const juce::ScopedLock lock (kitLock);
        if (currentKit != expected)
            return nullptr;
        underLock();
        if (currentKit != nullptr)
            retiredKits.push_back ({ juce::Time::getMillisecondCounterHiRes(), currentKit });
        currentKit = newKit;
        audioKit.store (currentKit.get());
        pitchWorker->setKit (currentKit);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (onKitChanged)
            onKitChanged();
    }
    else
    {
        kitChangedPending.store (true);
    }
    return newKit;
}

void Processor::releaseRetiredKits (double nowMs)
{
    std::vector<std::shared_ptr<Kit>> released;
    {
        const juce::ScopedLock lock (kitLock);
        const auto* inUse = kitInUse.load();
        for (auto it = retiredKits.begin(); it != retiredKits.end();)
        {
            if (nowMs - it->timeMs > retireMs && it->kit.get() != inUse)
            {
                released.push_back (std::move (it->kit));
                it = retiredKits.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    // The kits (and possibly their sounds) are freed here, outside the lock; the renders no kit
    // claims any more go with them.
    released.clear();
    pitchWorker->cache().dropUnused();
}

int Processor::numRetiredKits() const
{
    const juce::ScopedLock lock (kitLock);
    return (int) retiredKits.size();
}

void Processor::refreshPlaybackCopies()
{
    const double rate = playbackRate.load();
    {
        // Their renders for the old rate go too, once no kit at hand claims them.
        const juce::ScopedLock lock (kitLock);
        for (auto* history : { &undoHistory, &redoHistory })
            for (auto& kit : *history)
            {
                const bool staleCopy = kit->resampled != nullptr && kit->resampled->sampleRate != rate;
                const bool staleClaim = kit->renderClaim != nullptr && kit->renderClaim->sampleRate != rate;
                if (staleCopy || staleClaim)
                {
                    auto lighter = std::make_shared<Kit> (*kit);
                    if (staleCopy)
                        lighter->resampled = nullptr;
                    if (staleClaim)
                        lighter->renderClaim = nullptr;
                    kit = std::move (lighter);
                }
            }
    }
    // Installing the kit again makes its resampled sound; the work in it stays as it is, so the
    // histories and any gesture go on as before.
    for (;;)
    {
        const auto kit = getKit();
        if (kit == nullptr || (kitPlaysCleanlyAt (*kit, rate) && pitchRenderClaimFor (*kit, rate) == kit->renderClaim))
            return;
        if (const auto installed = installOver (kit, kit, [] {}))
        {
            if (slicingGesture.last == kit)
                slicingGesture.last = installed;
            return;
        }
    }
}

void Processor::timerCallback()
{
    runPendingAsyncUpdate();

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastRetireMs >= retirePassMs)
    {
        lastRetireMs = now;
        releaseRetiredKits (now);
        pitchWorker->releaseRetired (now, retireMs);
    }
}

void Processor::runPendingAsyncUpdate()
{
    if (reslicePending.load() || variationFromEngine.load() >= 0 || kitChangedPending.load())
        handleAsyncUpdate();
}

void Processor::parameterChanged (const juce::String&, float)
{
    if (restoringState.load())
        return;
    noteSlicingActivity (false);
    reslicePending.store (true);
    // The host may change parameters on its audio thread: only there is posting a message unsafe,
    // so the message thread gets the prompt path and every other thread waits for the timer.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void Processor::noteSlicingActivity (bool startsGesture)
{
    // A change, or the start of a gesture, after a pause with no gesture open begins a new undo
    // step; everything closer together continues the one before.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto previous = slicingActivityMs.exchange (now);
    if ((startsGesture || openSlicingGestures.load() == 0) && now - previous >= slicingBurstMs)
        slicingPauseEnded.store (true);
}

void Processor::SlicingGestureListener::parameterGestureChanged (int, bool starting)
{
    // From whatever thread the host or the control uses: only atomics here.
    if (starting)
    {
        if (owner.openSlicingGestures.load() == 0)
            owner.noteSlicingActivity (true);
        owner.openSlicingGestures.fetch_add (1);
        return;
    }
    owner.slicingActivityMs.store (juce::Time::getMillisecondCounterHiRes());
    for (int open = owner.openSlicingGestures.load(); open > 0 && ! owner.openSlicingGestures.compare_exchange_weak (open, open - 1);)
    {
    }
}

void Processor::handleAsyncUpdate()
{
    if (reslicePending.exchange (false))
        resliceForParameters();

    if (const auto v = variationFromEngine.exchange (-1); v >= 0)
        setParameterValue (ParamIDs::slot, (float) v);

    if (kitChangedPending.exchange (false) && onKitChanged)
        onKitChanged();
}

void Processor::setParameterValue (const juce::String& parameterID, float value)
{
    if (auto* p = parameters.getParameter (parameterID))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

double Processor::currentTempo() const
{
    const auto host = hostTempo.load();
    return host > 0.0 ? host : (double) raw.bpm->load();
}

EngineSettings Processor::makeEngineSettings() const
{
    static constexpr int32_t stepRates[] = { 8, 16, 32 };
    EngineSettings s;
    s.stepsPerWhole = stepRates[juce::jlimit (0, 2, (int) raw.rate->load())];
    s.swing = raw.swing->load() * 0.01f;
    s.pitch = raw.pitch->load();
    s.monoMode = raw.mono->load() > 0.5f;
    s.keysGate = (int) raw.keys->load() == 1;
    s.patternOn = raw.pattern->load() > 0.5f;
    s.toneHz = raw.tone->load();
    s.delayOn = raw.delayOn->load() > 0.5f;
    s.delayTimeIndex = (int32_t) raw.delayTime->load();
    s.delayFeedback = raw.delayFeedback->load() * 0.01f;
    s.delayMix = raw.delayMix->load() * 0.01f;
    s.pingPong = raw.pingpong->load() > 0.5f;
    s.reverbOn = raw.reverbOn->load() > 0.5f;
    s.reverbSize = raw.reverbSize->load() * 0.01f;
    s.reverbMix = raw.reverbMix->load() * 0.01f;
    s.volumeDb = raw.volume->load();
    s.keepLength = raw.pitchMode->load() > 0.5f;
    return s;
}

juce::String Processor::getStatusMessage() const
{
    const juce::ScopedLock lock (kitLock);
    return statusMessage;
}

void Processor::setStatusMessage (const juce::String& text)
{
    {
        const juce::ScopedLock lock (kitLock);
        statusMessage = text;
    }
    statusCount.fetch_add (1);
}

Processor::PatternSettings Processor::currentPatternSettings() const
{
    return { (int) raw.style->load(), raw.amount->load() * 0.01f };
}

SlicingSettings Processor::currentSlicingSettings() const
{
    return { (int) raw.sliceMode->load(), raw.sensitivity->load() * 0.01f, (int) raw.grid->load() };
}
} // namespace cwl

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new cwl::Processor();
}
