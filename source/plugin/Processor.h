// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include "plugin/Transport.h"
#include "model/KitModel.h"
#include "engine/PlaybackEngine.h"
#include "sound/SoundLoading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace cwl
{
class Processor : public juce::AudioProcessor,
                  public juce::Timer,
                  public juce::AsyncUpdater,
                  public juce::AudioProcessorValueTreeState::Listener
{
public:
    Processor();
    ~Processor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 6.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;
    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Kit access and hand-over (message thread).
    std::shared_ptr<Kit> getKit() const;
    void installKit (std::shared_ptr<Kit> newKit);
    // Frees retired kits older than 2000 ms that the audio thread no longer uses.
    void releaseRetiredKits (double nowMs);
    int numRetiredKits() const;
    // After the playback rate changed: gives the current kit its sound resampled to the new rate
    // and lets the undo history drop copies for the old one (an undone kit gets its copy when it
    // is installed again). Run by prepareToPlay, so that the first block at the new rate already
    // plays the copy.
    void refreshPlaybackCopies();

    // Kit editing and undo (message thread).
    void editKit (const std::function<void (Kit&)>& edit, bool withUndo);
    void pushUndo();
    bool undo();
    bool canUndo() const;
    void resliceKit();
    void generateSlot (int slot, uint32_t seed);
    void varySlot (int slot, uint32_t seed);
    void fillFromSlot (int slot, uint32_t seed);

    // Sound loading (message thread).
    std::vector<Slice> sliceSample (const SampleData& sample) const;
    void loadBuiltinVoice (int index);
    juce::String loadAudioFile (const juce::File& file);

    void setParameterValue (const juce::String& parameterID, float value);
    double currentTempo() const;
    EngineSettings makeEngineSettings() const;

    // Position of the internal PLAY clock after the last block (audio thread's own value).
    double internalClockPosition() const { return transport.internalClockPosition(); }

    juce::String getStatusMessage() const;
    void setStatusMessage (const juce::String& text);

    static constexpr int maxUndoEntries = 64;
    static constexpr float maxOutputLevel = 4.0f;
    static constexpr double retireMs = 2000.0;

    //==============================================================================
    std::function<void()> onKitChanged;
    juce::AudioProcessorValueTreeState parameters;

    std::atomic<bool> playRequested { false };
    std::atomic<bool> sequencerAudible { false };
    std::atomic<bool> hostPlaying { false };
    std::atomic<bool> keysHeld { false };
    std::atomic<double> hostTempo { 0.0 };
    std::atomic<double> tempo { 100.0 };
    std::atomic<int32_t> currentStep { -1 };
    std::atomic<int32_t> currentVariation { 0 };
    std::atomic<int32_t> lastTriggeredSlice { -1 };
    std::atomic<int32_t> triggerCount { 0 };
    std::array<std::atomic<int32_t>, 4> playheadSlice {};
    std::array<std::atomic<float>, 4> playheadPosition {};
    std::array<std::atomic<float>, 4> playheadLevel {};
    std::atomic<float> peakLevel { 0.0f };
    std::atomic<int32_t> auditionRequest { -1 };
    // Blocks in which the mix held a NaN or an infinity: those samples went out as silence and the
    // effects were reset. Stays 0 unless something upstream is broken.
    std::atomic<uint32_t> nonFiniteBlocks { 0 };

private:
    struct RetiredKit
    {
        double timeMs;
        std::shared_ptr<Kit> kit;
    };

    struct PatternSettings
    {
        int style;
        float amount;
    };
    PatternSettings currentPatternSettings() const;
    SlicingSettings currentSlicingSettings() const;
    void pushUndoLocked();
    // Installs newKit after running underLock inside the same locked step, so that undo bookkeeping
    // and the swap are one change for every other thread. When underLock returns false nothing
    // changes and the result is false.
    bool installKit (std::shared_ptr<Kit> newKit, const std::function<bool()>& underLock);
    // Runs the async update's work when a flag for it was raised where no message could be posted.
    void runPendingAsyncUpdate();

    juce::String statusMessage;
    PlaybackEngine engine;
    Transport transport;
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> scratch;

    juce::CriticalSection kitLock;
    std::shared_ptr<Kit> currentKit;
    std::vector<std::shared_ptr<Kit>> undoHistory;
    std::atomic<Kit*> audioKit { nullptr };
    std::atomic<Kit*> kitInUse { nullptr };
    std::vector<RetiredKit> retiredKits;

    std::atomic<int32_t> variationFromEngine { -1 };
    std::atomic<bool> restoringState { false };
    std::atomic<bool> reslicePending { false };
    std::atomic<bool> kitChangedPending { false };
    // The rate the processor is prepared at: every installed kit carries its sound resampled for it.
    std::atomic<double> playbackRate { 48000.0 };
    int32_t lastEngineTriggerCount = 0;
    double lastRetireMs = 0.0;

    // Raw parameter values, looked up once: the audio thread reads them every block.
    struct RawParams
    {
        std::atomic<float>* slot;
        std::atomic<float>* style;
        std::atomic<float>* amount;
        std::atomic<float>* sliceMode;
        std::atomic<float>* sensitivity;
        std::atomic<float>* grid;
        std::atomic<float>* rate;
        std::atomic<float>* swing;
        std::atomic<float>* pitch;
        std::atomic<float>* tone;
        std::atomic<float>* mono;
        std::atomic<float>* keys;
        std::atomic<float>* pattern;
        std::atomic<float>* delayOn;
        std::atomic<float>* delayTime;
        std::atomic<float>* delayFeedback;
        std::atomic<float>* delayMix;
        std::atomic<float>* pingpong;
        std::atomic<float>* reverbOn;
        std::atomic<float>* reverbSize;
        std::atomic<float>* reverbMix;
        std::atomic<float>* volume;
        std::atomic<float>* bpm;
    };
    RawParams raw {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace cwl
