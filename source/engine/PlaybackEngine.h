// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/KitModel.h"
#include "engine/EngineEvents.h"
#include "engine/EngineSettings.h"
#include "engine/OutputStage.h"
#include "engine/SliceVoice.h"
#include "engine/StepTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace cwl
{
// Turns a kit into stereo audio, one block at a time: schedules the pattern against the musical
// position, follows variation keys and slice keys, plays slices on a fixed pool of voices and
// passes the mix through the output stage. render() allocates nothing, locks nothing and keeps no
// reference to the kit between calls.
class PlaybackEngine
{
public:
    static constexpr int numVoices = 24;
    static constexpr int numPlayheads = 4;
    static constexpr int maxKeyEvents = 64;
    static constexpr int maxEvents = 512;

    PlaybackEngine();

    // Sizes every buffer for blocks of up to maxBlockSize (at least 64) samples, then resets. A rate
    // that is not finite, not positive or above maxSampleRate is refused: the engine prepares for
    // 48000 Hz instead and returns false.
    bool prepare (double sampleRate, int maxBlockSize);
    void reset();

    // Writes numSamples samples into both arrays. ppq is the position of the first sample in quarter
    // notes; slot is the selected variation (clamped to 0..7); kit and midi may be null.
    void render (float* outLeft, float* outRight, int numSamples, double ppq, double bpm, bool isRunning, int slot,
                 const Kit* kit, const juce::MidiBuffer* midi, bool hostPlaying);

    // --- written by the caller before render ---
    EngineSettings settings;
    int32_t pendingAudition = -1; // slice identifier to audition in the next block

    // --- results of the last render, read by the caller ---
    int32_t currentVariation = 0;
    int32_t currentStep = -1;
    int32_t pendingVariation = -1; // the caller resets it to -1 after reading
    int32_t lastTriggeredSlice = -1;
    int32_t triggerCount = 0;
    uint32_t heldKeys = 0;
    std::array<Playhead, numPlayheads> playheads {};

    // --- inspection ---
    double getSampleRate() const { return sampleRate; }
    int getMaxBlock() const { return maxBlock; }
    const std::array<SliceVoice, numVoices>& getVoices() const { return voices; }
    int activeVoiceCount() const;
    // The trigger events of the last block (of the last chunk of a long block), in sample order.
    const std::vector<TriggerEvent>& getBlockEvents() const { return events; }
    const OutputStage& getOutputStage() const { return output; }

private:
    void renderBlock (float* outLeft, float* outRight, int numSamples, double ppq, double bpm, bool isRunning,
                      int slot, const Kit* kit, const juce::MidiBuffer* midi, bool hostPlaying);
    void queueVariationKeys (const juce::MidiBuffer& midi, int numSamples);
    void applyVariationKeys (int upTo);
    void scheduleSteps (int numSamples, double ppq, double bpm, int slot, const Kit& kit, bool hostPlaying);
    void collectMidiKeys (const juce::MidiBuffer& midi, int numSamples, bool isRunning, const Kit& kit);
    void addEvent (const TriggerEvent& e);
    void dispatchEvents (const Kit* kit, int numSamples);
    void startVoice (const Kit& kit, int32_t sliceId, float volume, double gate, int semitones, bool reverse, int note);
    void renderVoices (int from, int to);
    void renderVoice (SliceVoice& v, const float* chL, const float* chR, int lastIndex, int from, int to);
    void updatePlayheads();

    double sampleRate = 48000.0;
    int maxBlock = 512;
    EngineSettings active; // sanitized copy of settings for the block in progress

    const SampleData* lastSound = nullptr;
    std::array<SliceVoice, numVoices> voices {};
    uint32_t voiceCounter = 0;

    bool freshKeyPress = false;
    bool wasAudible = false;
    std::array<VariationKeyEvent, maxKeyEvents> keyQueue {};
    int keyCount = 0;
    int keyRead = 0;

    std::vector<TriggerEvent> events;
    std::vector<float> mix[2];
    OutputStage output;

    float attackStep = 0.0f, releaseStep = 0.0f, keyReleaseStep = 0.0f;
    double endGuard = 0.0;
};
} // namespace cwl
