// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include "plugin/KitChanges.h"
#include "plugin/PitchRenderWorker.h"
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

    // Kit editing, undo and redo (message thread).
    // Applies edit to a copy of the current kit and installs the copy; true when the kit changed.
    // An edit that leaves the kit as it was installs nothing and stores no undo point. When a
    // restore replaces the kit while the edit runs, the edit runs again on the restored kit, so it
    // must compute everything from the kit it is given.
    bool editKit (const std::function<void (Kit&)>& edit, bool withUndo);
    // One change of a gesture: edit is applied to the kit as it was when the gesture began, the
    // gesture's first change stores that kit as its one undo point, and a change back to it takes
    // the undo point away again. True when the kit changed.
    bool editInGesture (KitGesture& gesture, const std::function<void (Kit&)>& edit);
    // Marks the current kit as the undo point of a gesture that is about to start: it is stored
    // with the gesture's first change, so a gesture that changes nothing leaves no undo entry.
    void pushUndo();
    bool undo();
    bool canUndo() const;
    // Puts back the kit the last undo replaced; a new change to the kit empties the redo history.
    bool redo();
    bool canRedo() const;
    void resliceKit();
    void generateSlot (int slot, uint32_t seed);
    void varySlot (int slot, uint32_t seed);
    void fillFromSlot (int slot, uint32_t seed);

    // Sound loading (message thread).
    std::vector<Slice> sliceSample (const SampleData& sample) const;
    // With a gesture, the voice replaces the sound of the kit from before the gesture (see
    // editInGesture), so browsing through voices is one undo step and a voice with more slices
    // gets back the steps an earlier one had to drop.
    void loadBuiltinVoice (int index, KitGesture* gesture = nullptr);
    juce::String loadAudioFile (const juce::File& file);

    void setParameterValue (const juce::String& parameterID, float value);
    double currentTempo() const;
    EngineSettings makeEngineSettings() const;

    // Position of the internal PLAY clock after the last block (audio thread's own value).
    double internalClockPosition() const { return transport.internalClockPosition(); }

    // The "Keep length" renders of the current kit (made off the audio thread) and their cache.
    PitchRenderWorker& pitchRenders() noexcept { return *pitchWorker; }

    juce::String getStatusMessage() const;
    void setStatusMessage (const juce::String& text);
    // Counts the processor's own status messages, so that a window can tell a new one (a re-slice
    // after a slicing parameter changed, say) from the one it already shows.
    int statusMessageCount() const noexcept { return statusCount.load(); }

    // Changes of the slicing parameters closer together than this are one gesture, when no host or
    // control marks the gesture's start and end.
    static constexpr double slicingBurstMs = 500.0;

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

    // The editor window's size as a scale of its layout; 0 until an editor opened or a state was
    // restored (a new instance then opens at the user's default size). Saved with the project when
    // it is not 1, read back by setStateInformation.
    std::atomic<float> editorScale { 0.0f };
    static constexpr float minEditorScale = 0.75f;
    static constexpr float maxEditorScale = 2.0f;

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
    void pushUndoLocked (std::shared_ptr<Kit> kit);
    // A change to the kit that is no undo or redo: the redo history and a pending undo mark go.
    void forgetRedoLocked();
    // Installs newKit when the current kit is still expected, running underLock in the same locked
    // step; returns the kit as installed (with its playback copy), or null when it was not.
    std::shared_ptr<Kit> installOver (const std::shared_ptr<Kit>& expected, std::shared_ptr<Kit> newKit,
                                      const std::function<void()>& underLock);
    // Re-slices after a slicing parameter changed, as one gesture with the changes before it.
    void resliceForParameters();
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
    std::vector<std::shared_ptr<Kit>> redoHistory;
    // The kit marked by pushUndo, stored as an undo point by the next change.
    std::shared_ptr<Kit> markedUndo;
    // The slicing parameters that the current slices were made with (as far as known), guarded by
    // kitLock: a sweep that comes back to them gives back the kit from before it.
    SlicingSettings slicedWith;
    std::atomic<int> statusCount { 0 };

    // The slicing parameters' gestures, from any thread: how many are open, when a change or the
    // end of a gesture was last seen, and whether a change came after a pause (a new gesture).
    // On the message thread: the gesture of re-slices and the settings its starting kit had.
    struct SlicingGestureListener : juce::AudioProcessorParameter::Listener
    {
        explicit SlicingGestureListener (Processor& p) : owner (p) {}
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override;
        Processor& owner;
    };
    SlicingGestureListener slicingGestureListener { *this };
    std::atomic<int> openSlicingGestures { 0 };
    std::atomic<double> slicingActivityMs { -1.0e9 };
    std::atomic<bool> slicingPauseEnded { true };
    void noteSlicingActivity (bool startsGesture);
    KitGesture slicingGesture;
    std::shared_ptr<const Kit> slicingGestureBase;
    SlicingSettings slicingGestureSettings;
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
        std::atomic<float>* pitchMode;
    };
    RawParams raw {};
    // Made after raw (it reads the pitch and mode values) and stopped first on destruction.
    std::unique_ptr<PitchRenderWorker> pitchWorker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace cwl
