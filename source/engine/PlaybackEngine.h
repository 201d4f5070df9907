// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"
#include "engine/EngineEvents.h"
#include "engine/EngineSettings.h"
#include "engine/OutputStage.h"
#include "engine/PitchRenderCache.h"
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
    // Clears the tails and filter states of the output stage only; voices and the sequencer play
    // on. Allocates nothing, so the block callback may call it (after a non-finite sample).
    void resetEffects();

    // Writes numSamples samples into both arrays. ppq is the position of the first sample in quarter
    // notes; slot is the selected variation (clamped to 0..7); kit and midi may be null.
    // A caller that renders a long block in parts passes the whole block's MIDI with every part:
    // midiOffset is where this part starts in the block and midiBlockLength the block's length, and
    // only the messages that fall in this part are taken. By default the call is the whole block.
    void render (float* outLeft, float* outRight, int numSamples, double ppq, double bpm, bool isRunning, int slot,
                 const Kit* kit, const juce::MidiBuffer* midi, bool hostPlaying, int midiOffset = 0,
                 int midiBlockLength = 0);

    // --- written by the caller before render ---
    EngineSettings settings;
    int32_t pendingAudition = -1; // slice identifier to audition in the next block
    // The "Keep length" renders at hand (may be null), looked up when a voice starts. The caller
    // keeps the set alive while it is named here, and every render a voice still reads (see
    // rendersInUse) until the voice is over, whatever set it names by then.
    const PitchRenderSet* pitchRenders = nullptr;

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
    // The renders the sounding voices read, one entry per voice (null for none); real-time safe.
    // Writes at most numVoices entries and returns how many it wrote.
    int rendersInUse (const PitchRender** out, int capacity) const noexcept;
    // The trigger events of the last block (of the last chunk of a long block), in sample order.
    const std::vector<TriggerEvent>& getBlockEvents() const { return events; }
    const OutputStage& getOutputStage() const { return output; }

private:
    // The messages of one render call: those of a longer block whose position, clamped into that
    // block, lies in [offset, offset + numSamples).
    struct MidiPart
    {
        const juce::MidiBuffer* messages = nullptr;
        int offset = 0;
        int blockLength = 0;

        // The message's sample in this part, or -1 when it belongs to another part.
        int positionOf (int samplePosition, int numSamples) const;
    };

    void renderBlock (float* outLeft, float* outRight, int numSamples, double ppq, double bpm, bool isRunning,
                      int slot, const Kit* kit, const MidiPart& midi, bool hostPlaying);
    void queueVariationKeys (const MidiPart& midi, int numSamples);
    void applyVariationKeys (int upTo);
    // The last key event that decides whether a hit at this sample sounds.
    int keysDecidingHitAt (int64_t sample, int numSamples) const;
    void scheduleSteps (int numSamples, double ppq, double bpm, int slot, const Kit& kit, bool hostPlaying);
    void collectMidiKeys (const MidiPart& midi, int numSamples, bool isRunning, const Kit& kit);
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
    // The kit's copy of lastSound resampled to this engine's rate, when the kit brought one; voices
    // started while there is none read the sound itself with the rate folded into their rate.
    const ResampledSound* lastCopy = nullptr;
    std::array<SliceVoice, numVoices> voices {};
    uint32_t voiceCounter = 0;

    bool freshKeyPress = false;
    bool wasAudible = false;
    std::array<VariationKeyEvent, maxKeyEvents> keyQueue {};
    int keyCount = 0;
    int keyRead = 0;
    int lastKeyRelease = -1;  // sample of this block at which the last held key went up, -1 none
    int keyReleaseSlack = 48; // samples: a key up to this late on a step still counts before it

    std::vector<TriggerEvent> events;
    std::vector<float> mix[2];
    OutputStage output;

    float attackStep = 0.0f, releaseStep = 0.0f, keyReleaseStep = 0.0f;
    double endGuard = 0.0;
};
} // namespace cwl
