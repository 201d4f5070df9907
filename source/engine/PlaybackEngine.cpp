// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PlaybackEngine.h"

#include "engine/Interpolation.h"
#include "engine/SampleRateLimits.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    constexpr int firstVariationKey = 36; // C1
    constexpr int firstSliceKey = 60;     // C3
    // Nudges a position that should be exactly half a sample from rounding down.
    constexpr double roundingNudge = 0.000001;

    struct RawMidi
    {
        int type = 0; // status nibble: 0x80 note-off, 0x90 note-on, 0xb0 controller
        int number = 0;
        int value = 0;
    };

    // Reads the message bytes directly: building a juce::MidiMessage could allocate for long messages.
    inline bool parseMidi (const juce::MidiMessageMetadata& m, RawMidi& out)
    {
        if (m.numBytes < 3 || m.data == nullptr)
            return false;
        out.type = m.data[0] & 0xf0;
        out.number = m.data[1] & 0x7f;
        out.value = m.data[2] & 0x7f;
        return out.type == 0x80 || out.type == 0x90 || out.type == 0xb0;
    }

    inline bool isNoteOn (const RawMidi& m) { return m.type == 0x90 && m.value > 0; }
    inline bool isNoteOff (const RawMidi& m) { return m.type == 0x80 || (m.type == 0x90 && m.value == 0); }
    inline bool isAllOff (const RawMidi& m) { return m.type == 0xb0 && (m.number == 123 || m.number == 120); }

    // The voices' cubic: Catmull-Rom as four weights on the samples p[0..3], t between p[1] and p[2].
    // The four-sample vector version below performs exactly these operations in each lane, so a
    // sample comes out bit for bit the same whichever way it is computed (and however a block is cut).
    inline float voiceCubic (const float* p, float t)
    {
        const float wa = ((-0.5f * t + 1.0f) * t + -0.5f) * t;
        const float wb = ((1.5f * t + -2.5f) * t) * t + 1.0f;
        const float wc = ((-1.5f * t + 2.0f) * t + 0.5f) * t;
        const float wd = ((0.5f * t + -0.5f) * t) * t;
        float s = p[0] * wa;
        s = s + p[1] * wb;
        s = s + p[2] * wc;
        s = s + p[3] * wd;
        return s;
    }

#if CHOPWELL_VECTOR_DSP
    // Four consecutive output samples of one channel; each pointer is the sample before its read point.
    inline __m128 voiceCubic4 (const float* p0, const float* p1, const float* p2, const float* p3, __m128 wa, __m128 wb,
                               __m128 wc, __m128 wd)
    {
        __m128 a = _mm_loadu_ps (p0), b = _mm_loadu_ps (p1), c = _mm_loadu_ps (p2), d = _mm_loadu_ps (p3);
        _MM_TRANSPOSE4_PS (a, b, c, d); // a = first taps of the four samples, and so on
        __m128 s = _mm_mul_ps (a, wa);
        s = _mm_add_ps (s, _mm_mul_ps (b, wb));
        s = _mm_add_ps (s, _mm_mul_ps (c, wc));
        s = _mm_add_ps (s, _mm_mul_ps (d, wd));
        return s;
    }
#endif

    inline int stepInPattern (int64_t k) { return (int) (((k % stepsPerPattern) + stepsPerPattern) % stepsPerPattern); }

    // The kit's resampled sound if it was made from the kit's own sound for this rate.
    inline const ResampledSound* copyFor (const Kit* kit, const SampleData* sound, double rate)
    {
        if (kit == nullptr || sound == nullptr || kit->resampled == nullptr)
            return nullptr;
        const auto& copy = *kit->resampled;
        if (copy.source != sound || copy.sampleRate != rate || copy.audio.getNumChannels() < 2
            || copy.audio.getNumSamples() < 1 || ! (copy.ratio > 0.0))
            return nullptr;
        return &copy;
    }
} // namespace

PlaybackEngine::PlaybackEngine() { prepare (48000.0, 512); }

bool PlaybackEngine::prepare (double rate, int maxBlockSize)
{
    const bool supported = isSupportedSampleRate (rate);
    sampleRate = supported ? rate : 48000.0;
    maxBlock = std::max (maxBlockSize, 64);
    for (auto& channel : mix)
        channel.assign ((size_t) maxBlock, 0.0f);
    if (events.capacity() < (size_t) maxEvents)
        events.reserve ((size_t) maxEvents);
    output.prepare (sampleRate, maxBlock);

    attackStep = (float) (1.0 / (sampleRate * 0.002));
    releaseStep = (float) (1.0 / (sampleRate * 0.004));
    keyReleaseStep = (float) (1.0 / (sampleRate * 0.02));
    endGuard = sampleRate * 0.004;
    keyReleaseSlack = (int) std::llround (sampleRate * 0.001);
    reset();
    return supported;
}

void PlaybackEngine::reset()
{
    for (auto& v : voices)
        v = SliceVoice {};
    heldKeys = 0;
    wasAudible = false;
    freshKeyPress = false;
    keyCount = keyRead = 0;
    events.clear();
    output.reset (settings);
    currentStep = -1;
    for (auto& p : playheads)
        p = Playhead {};
}

void PlaybackEngine::resetEffects()
{
    output.reset (settings);
}

int PlaybackEngine::activeVoiceCount() const
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const SliceVoice& v) { return v.active; });
}

int PlaybackEngine::rendersInUse (const PitchRender** out, int capacity) const noexcept
{
    const int n = std::min (capacity, numVoices);
    for (int i = 0; i < n; ++i)
        out[i] = voices[(size_t) i].active ? voices[(size_t) i].render : nullptr;
    return std::max (n, 0);
}

int PlaybackEngine::MidiPart::positionOf (int samplePosition, int numSamples) const
{
    const int inPart = std::clamp (samplePosition, 0, std::max (blockLength, 1) - 1) - offset;
    return inPart >= 0 && inPart < numSamples ? inPart : -1;
}

void PlaybackEngine::render (float* outLeft, float* outRight, int numSamples, double ppq, double bpm, bool isRunning,
                             int slot, const Kit* kit, const juce::MidiBuffer* midi, bool hostPlaying, int midiOffset,
                             int midiBlockLength)
{
    if (numSamples <= 0 || outLeft == nullptr || outRight == nullptr)
        return;

    slot = std::clamp (slot, 0, numSlots - 1);

    // Old positions must never read a new sound: a changed sound silences everything at once.
    const SampleData* sound = kit != nullptr ? kit->sample.get() : nullptr;
    if (sound != lastSound)
    {
        for (auto& v : voices)
            v.active = false;
        lastSound = sound;
    }
    // A voice on a copy the new kit no longer carries could outlive that copy: it stops at once.
    // (A copy only comes or goes for one sound when the playback rate changes, so this is rare.)
    const ResampledSound* copy = copyFor (kit, sound, sampleRate);
    if (copy != lastCopy)
    {
        for (auto& v : voices)
            if (v.resampled)
                v.active = false;
        lastCopy = copy;
    }
    // A new set of renders (another global pitch, the other mode, an evicted render) changes
    // nothing for the voices already sounding: each reads the render it started with to its end,
    // since a jump to the resampled slice in mid-note would click. The caller keeps those renders
    // alive (rendersInUse).

    const int blockLength = midiBlockLength > 0 ? midiBlockLength : midiOffset + numSamples;
    if (numSamples <= maxBlock)
    {
        renderBlock (outLeft, outRight, numSamples, ppq, bpm, isRunning, slot, kit,
                     MidiPart { midi, midiOffset, blockLength }, hostPlaying);
        return;
    }

    // Each chunk takes the messages that fall in it, so a key keeps its sample in a long block.
    for (int offset = 0; offset < numSamples; offset += maxBlock)
    {
        const int n = std::min (maxBlock, numSamples - offset);
        const double chunkPpq = ppq + (double) offset * bpm / 60.0 / sampleRate;
        renderBlock (outLeft + offset, outRight + offset, n, chunkPpq, bpm, isRunning, slot, kit,
                     MidiPart { midi, midiOffset + offset, blockLength }, hostPlaying);
    }
}

void PlaybackEngine::renderBlock (float* outLeft, float* outRight, int numSamples, double ppq, double bpm,
                                  bool isRunning, int slot, const Kit* kit, const MidiPart& midi,
                                  bool hostPlaying)
{
    active = sanitizedSettings (settings);

    events.clear();
    if (! isRunning)
    {
        currentVariation = slot;
        currentStep = -1;
    }
    keyCount = keyRead = 0;
    lastKeyRelease = -1;
    freshKeyPress = false;

    if (midi.messages != nullptr)
        queueVariationKeys (midi, numSamples);

    if (! (isRunning && hostPlaying))
        applyVariationKeys (numSamples);

    const bool haveSlices = kit != nullptr && kit->sample != nullptr && ! kit->slices.empty();
    if (isRunning && active.patternOn && haveSlices && bpm > 0.0 && std::isfinite (bpm) && std::isfinite (ppq)
        && std::abs (ppq) < 1.0e12)
        scheduleSteps (numSamples, ppq, bpm, slot, *kit, hostPlaying);
    applyVariationKeys (numSamples);

    // The release on losing audibility below reaches only the voices sounding when the block
    // began. Hits that started in this block before the last key went up would ring on to the
    // end of their gate or slice (a whole step or more), so they stop at the key's own sample.
    if (isRunning && hostPlaying && heldKeys == 0 && lastKeyRelease >= 0)
    {
        TriggerEvent e;
        e.offset = lastKeyRelease;
        e.kind = TriggerEvent::PatternRelease;
        addEvent (e);
    }

    const bool audible = isRunning && (! hostPlaying || heldKeys != 0);
    if (wasAudible && ! audible)
        for (auto& v : voices)
            if (v.active && v.note == SliceVoice::patternNote)
                v.stage = SliceVoice::Release;
    wasAudible = audible;

    if (midi.messages != nullptr && kit != nullptr)
        collectMidiKeys (midi, numSamples, isRunning, *kit);

    if (pendingAudition >= 0 && kit != nullptr)
    {
        TriggerEvent e;
        e.offset = 0;
        e.kind = TriggerEvent::Audition;
        e.slice = pendingAudition;
        e.volume = 0.9f;
        addEvent (e);
        pendingAudition = -1;
    }

    dispatchEvents (kit, numSamples);
    updatePlayheads();
    output.process (mix[0].data(), mix[1].data(), outLeft, outRight, numSamples, bpm, active);
}

void PlaybackEngine::queueVariationKeys (const MidiPart& midi, int numSamples)
{
    for (const auto metadata : *midi.messages)
    {
        if (keyCount >= maxKeyEvents)
            break;
        RawMidi m;
        const int position = midi.positionOf (metadata.samplePosition, numSamples);
        if (position < 0 || ! parseMidi (metadata, m))
            continue;

        if ((isNoteOn (m) || isNoteOff (m)) && m.number >= firstVariationKey && m.number < firstVariationKey + numSlots)
            keyQueue[(size_t) keyCount++] = { position, m.number - firstVariationKey, isNoteOn (m) };
        else if (isAllOff (m))
            for (int s = 0; s < numSlots && keyCount < maxKeyEvents; ++s)
                keyQueue[(size_t) keyCount++] = { position, s, false };
    }
}

void PlaybackEngine::applyVariationKeys (int upTo)
{
    while (keyRead < keyCount && keyQueue[(size_t) keyRead].offset <= upTo)
    {
        const auto& e = keyQueue[(size_t) keyRead++];
        if (e.down)
        {
            if (heldKeys == 0)
            {
                currentVariation = e.slot;
                freshKeyPress = true;
            }
            heldKeys |= 1u << e.slot;
        }
        else
        {
            if (heldKeys != 0 && (heldKeys & ~(1u << e.slot)) == 0)
                lastKeyRelease = e.offset;
            heldKeys &= ~(1u << e.slot);
        }
    }
}

int PlaybackEngine::keysDecidingHitAt (int64_t sample, int numSamples) const
{
    // Hosts round note times to samples, so a key drawn to end (or change) exactly on a step can
    // arrive a few samples after the step's own sample. Up to a millisecond late it still counts
    // as coming before the step, so the step does not start only to be cut at once.
    if (sample < 0)
        return 0;
    return (int) std::min<int64_t> (sample + keyReleaseSlack, numSamples - 1);
}

void PlaybackEngine::scheduleSteps (int numSamples, double ppq, double bpm, int slot, const Kit& kit, bool hostPlaying)
{
    const double h = 4.0 / (double) std::max (active.stepsPerWhole, 1);
    const double b = bpm / 60.0 / sampleRate;
    const int64_t first = floorToInt (ppq / h);
    int64_t last = floorToInt (((double) numSamples * b + ppq) / h);
    // Absurd tempos could ask for millions of steps per block; past this many the event list is
    // full in any pattern that has a sounding step, so the rest could not add anything.
    last = std::min (last, first + (int64_t) stepsPerPattern * (maxEvents + 1));

    for (int64_t k = first - 1; k <= last; ++k)
    {
        const double E = (double) k * h + ((k & 1) != 0 ? (double) active.swing * h / 3.0 : 0.0);
        const int64_t sample = floorToInt ((E - ppq) / b + 0.5 + roundingNudge);

        if (hostPlaying)
        {
            applyVariationKeys (keysDecidingHitAt (sample, numSamples));
            if (heldKeys == 0)
                continue;
        }

        const int m = stepInPattern (k);
        if (m == 0 && sample >= 0 && sample < numSamples && (! hostPlaying || ! freshKeyPress))
            currentVariation = slot;

        const Pattern& pattern = kit.patterns[(size_t) std::clamp (currentVariation, 0, numSlots - 1)];
        const Step& step = pattern[(size_t) m];
        if (! step.sounds())
            continue;

        int count = 1;
        double spacing = h, span = h;
        if (step.repeat >= 2)
        {
            count = std::min (step.repeat, 4);
            spacing = span = h / count;
        }
        else
            span = stepsUntilNextNote (pattern, m) * h;

        const double g = (double) step.gate;
        const double gate = active.monoMode ? g * span * 60.0 / bpm : (g >= 0.999 ? 0.0 : -g);

        for (int j = 0; j < count; ++j)
        {
            const int64_t s = floorToInt (((double) j * spacing + E - ppq) / b + 0.5 + roundingNudge);
            if (s < 0 || s >= numSamples)
                continue;
            if (hostPlaying)
            {
                applyVariationKeys (keysDecidingHitAt (s, numSamples));
                if (heldKeys == 0)
                    continue;
            }
            TriggerEvent e;
            e.offset = (int32_t) s;
            e.kind = TriggerEvent::StepHit;
            e.slice = step.slice;
            e.volume = step.volume;
            e.gate = gate;
            e.pitch = step.pitch;
            e.reverse = step.reverse;
            addEvent (e);
        }
    }

    applyVariationKeys (numSamples);
    currentStep = hostPlaying && heldKeys == 0 ? -1 : stepInPattern (first);
}

void PlaybackEngine::collectMidiKeys (const MidiPart& midi, int numSamples, bool isRunning, const Kit& kit)
{
    for (const auto metadata : *midi.messages)
    {
        RawMidi m;
        const int position = midi.positionOf (metadata.samplePosition, numSamples);
        if (position < 0 || ! parseMidi (metadata, m))
            continue;

        if (isNoteOn (m))
        {
            if (m.number >= firstVariationKey && m.number < firstVariationKey + numSlots)
            {
                pendingVariation = m.number - firstVariationKey;
                if (! isRunning)
                    currentVariation = pendingVariation;
            }
            else if (m.number >= firstSliceKey && m.number < firstSliceKey + maxSlices
                     && (size_t) (m.number - firstSliceKey) < kit.slices.size())
            {
                TriggerEvent e;
                e.offset = position;
                e.kind = TriggerEvent::KeyOnBase + m.number;
                e.slice = kit.slices[(size_t) (m.number - firstSliceKey)].id;
                e.volume = (float) std::pow (m.value / 127.0, 0.7);
                addEvent (e);
            }
        }
        else if (isNoteOff (m))
        {
            TriggerEvent e;
            e.offset = position;
            e.kind = TriggerEvent::KeyOff;
            e.slice = m.number;
            addEvent (e);
        }
        else if (isAllOff (m))
        {
            TriggerEvent e;
            e.offset = position;
            e.kind = TriggerEvent::AllOff;
            addEvent (e);
        }
    }
}

void PlaybackEngine::addEvent (const TriggerEvent& e)
{
    // The capacity was reserved in prepare; a full list drops events rather than growing.
    if (events.size() < (size_t) maxEvents)
        events.push_back (e);
}

void PlaybackEngine::dispatchEvents (const Kit* kit, int numSamples)
{
    // Stable insertion sort: same-sample events keep steps, then MIDI, then the audition.
    for (size_t i = 1; i < events.size(); ++i)
    {
        const TriggerEvent e = events[i];
        size_t j = i;
        while (j > 0 && events[j - 1].offset > e.offset)
        {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = e;
    }

    std::fill (mix[0].begin(), mix[0].begin() + numSamples, 0.0f);
    std::fill (mix[1].begin(), mix[1].begin() + numSamples, 0.0f);

    int cursor = 0;
    for (const auto& e : events)
    {
        renderVoices (cursor, e.offset);
        cursor = e.offset;

        if (e.kind == TriggerEvent::StepHit)
        {
            if (kit != nullptr)
                startVoice (*kit, e.slice, e.volume, e.gate, e.pitch, e.reverse, SliceVoice::patternNote);
        }
        else if (e.isKeyOn())
        {
            if (kit != nullptr)
                startVoice (*kit, e.slice, e.volume, 0.0, 0, false, e.keyOnNote());
        }
        else if (e.kind == TriggerEvent::KeyOff)
        {
            if (active.keysGate)
                for (auto& v : voices)
                    if (v.active && v.note == e.slice)
                        v.stage = SliceVoice::Release;
        }
        else if (e.kind == TriggerEvent::PatternRelease)
        {
            for (auto& v : voices)
                if (v.active && v.note == SliceVoice::patternNote)
                    v.stage = SliceVoice::Release;
        }
        else if (e.kind == TriggerEvent::AllOff)
        {
            for (auto& v : voices)
                if (v.active)
                    v.stage = SliceVoice::Release;
        }
        else if (e.kind == TriggerEvent::Audition)
        {
            if (kit != nullptr)
                startVoice (*kit, e.slice, e.volume, 0.0, 0, false, SliceVoice::auditionNote);
        }
    }
    renderVoices (cursor, numSamples);
}

void PlaybackEngine::startVoice (const Kit& kit, int32_t sliceId, float volume, double gate, int semitones,
                                 bool reverse, int note)
{
    const SampleData* sound = lastSound;
    if (sound == nullptr || sound->audio.getNumChannels() < 1 || sound->audio.getNumSamples() < 1)
        return;

    const Slice* slice = nullptr;
    for (const auto& s : kit.slices)
        if (s.id == sliceId)
        {
            slice = &s;
            break;
        }
    if (slice == nullptr)
        return;
    const int64_t length = (int64_t) slice->end - (int64_t) slice->start;
    if (length < 4 || length > INT32_MAX)
        return;

    if (active.monoMode)
        for (auto& v : voices)
            if (v.active)
                v.stage = SliceVoice::Release;

    SliceVoice* voice = nullptr;
    for (auto& v : voices)
        if (! v.active)
        {
            voice = &v;
            break;
        }
    if (voice == nullptr)
    {
        voice = &voices[0];
        for (auto& v : voices)
            if (v.serial < voice->serial)
                voice = &v;
    }

    // Slice edges in the copy are rounded to its nearest samples (a shift of at most half a sample)
    // so that an unpitched read stays on whole samples.
    const auto span = playbackSpan (*slice, lastCopy);
    const int64_t start = span.start;
    const int64_t readLength = span.length;

    auto& v = *voice;
    v.active = true;
    v.render = nullptr;
    v.resampled = span.resampled;
    v.start = (int32_t) start;
    v.length = (int32_t) readLength;
    v.reverse = reverse;
    v.position = 0.0;
    v.envelope = 0.0f;
    v.stage = SliceVoice::Attack;
    v.volume = volume;
    v.note = note;
    v.slice = sliceId;
    v.serial = ++voiceCounter;

    // The copy is already at the engine's rate: only the pitch is left to interpolate.
    const double soundRate = sound->sampleRate > 0.0 && std::isfinite (sound->sampleRate) ? sound->sampleRate : sampleRate;
    const double semis = std::clamp ((double) semitones + (double) active.pitch, -48.0, 48.0);
    v.rate = std::pow (2.0, semis / 12.0) * (v.resampled ? 1.0 : soundRate / sampleRate);

    // "Keep length": the same span already shifted, read sample for sample.
    if (active.keepLength && pitchRenders != nullptr && semis != 0.0 && semis == std::floor (semis)
        && (v.resampled || soundRate == sampleRate) && start <= INT32_MAX)
    {
        const PitchRenderKey key { sound, sampleRate, (int32_t) start, (int32_t) readLength, (int32_t) semis };
        if (const PitchRender* render = pitchRenders->find (key);
            render != nullptr && render->audio.getNumSamples() == readLength && render->audio.getNumChannels() >= 1)
        {
            v.plainStart = v.start;
            v.plainResampled = v.resampled;
            v.render = render;
            v.resampled = false;
            v.start = 0;
            v.rate = 1.0;
        }
    }

    if (gate > 0.0)
        v.gateRemaining = std::llround (std::min (gate, 3600.0) * sampleRate);
    else if (gate < 0.0)
        v.gateRemaining = std::llround ((double) readLength * std::min (-gate, 1.0e6) / v.rate);
    else
        v.gateRemaining = -1;

    ++triggerCount;
    lastTriggeredSlice = sliceId;
}

void PlaybackEngine::renderVoices (int from, int to)
{
    if (from >= to || lastSound == nullptr)
        return;
    const auto& audio = lastSound->audio;
    if (audio.getNumChannels() < 1 || audio.getNumSamples() < 1)
        return;
    const float* chL = audio.getReadPointer (0);
    const float* chR = audio.getNumChannels() > 1 ? audio.getReadPointer (1) : chL;
    const int lastIndex = audio.getNumSamples() - 1;

    const float* copyL = chL;
    const float* copyR = chR;
    int copyLastIndex = lastIndex;
    if (lastCopy != nullptr)
    {
        copyL = lastCopy->audio.getReadPointer (0);
        copyR = lastCopy->audio.getReadPointer (1);
        copyLastIndex = lastCopy->audio.getNumSamples() - 1;
    }

    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        if (v.render != nullptr)
        {
            const auto& shifted = v.render->audio;
            renderVoice (v, shifted.getReadPointer (0), shifted.getReadPointer (std::min (1, shifted.getNumChannels() - 1)),
                         shifted.getNumSamples() - 1, from, to);
            continue;
        }
        renderVoice (v, v.resampled ? copyL : chL, v.resampled ? copyR : chR,
                     v.resampled ? copyLastIndex : lastIndex, from, to);
    }
}

void PlaybackEngine::renderVoice (SliceVoice& v, const float* chL, const float* chR, int lastIndex, int from, int to)
{
    float* mixL = mix[0].data();
    float* mixR = mix[1].data();
    const float fall = v.note >= 0 && active.keysGate ? keyReleaseStep : releaseStep;
    const double length = (double) v.length;

    int i = from;
    while (i < to)
    {
        if (v.stage == SliceVoice::Hold)
        {
            // Fast path: a stretch in which the envelope stays at 1, neither the gate nor the end
            // guard can fire and every read lies inside the sound, so nothing is checked per sample.
            int64_t n = to - i;
            if (v.gateRemaining >= 0)
                n = std::min (n, v.gateRemaining);
            const double room = (length - v.position) / v.rate - endGuard;
            n = std::min (n, (int64_t) room - 2);
            if (n > 0)
            {
                const double travel = (double) n * v.rate + 1.0;
                const double near = v.reverse ? (double) v.start + length - 1.0 - v.position - travel
                                              : (double) v.start + v.position;
                const double far = near + travel;
                if (near >= 1.0 && far + 2.0 <= (double) lastIndex)
                {
                    const float gain = v.volume;
                    const double rate = v.rate;
                    double position = v.position;
                    const int end = i + (int) n;
                    const double base = v.reverse ? (double) v.start + length - 1.0 : (double) v.start;
                    const double direction = v.reverse ? -1.0 : 1.0;
                    if (rate == 1.0 && position == (double) (int64_t) position)
                    {
                        // Unpitched playback of a sound at the engine's rate lands on whole samples,
                        // where the cubic gives the sample itself: copy instead of interpolating.
                        const auto first = (int) (base + direction * position);
                        const int stride = v.reverse ? -1 : 1;
                        const float* srcL = chL + first;
                        const float* srcR = chR + first;
                        for (int k = 0; k < end - i; ++k)
                        {
                            mixL[i + k] += srcL[k * stride] * gain;
                            mixR[i + k] += srcR[k * stride] * gain;
                        }
                        position += (double) (end - i);
                    }
                    else
                    {
                        int k = i;
#if CHOPWELL_VECTOR_DSP
                        const __m128 gainV = _mm_set1_ps (gain);
                        for (; k + 4 <= end; k += 4)
                        {
                            int idx[4];
                            alignas (16) float frac[4];
                            for (int q = 0; q < 4; ++q)
                            {
                                const double x = base + direction * position;
                                idx[q] = (int) x;
                                frac[q] = (float) (x - (double) idx[q]);
                                position += rate;
                            }
                            const __m128 t = _mm_load_ps (frac);
                            const auto c = [] (float value) { return _mm_set1_ps (value); };
                            const __m128 wa = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c (-0.5f), t), c (1.0f)), t), c (-0.5f)), t);
                            const __m128 wb = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c (1.5f), t), c (-2.5f)), t), t), c (1.0f));
                            const __m128 wc = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c (-1.5f), t), c (2.0f)), t), c (0.5f)), t);
                            const __m128 wd = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (c (0.5f), t), c (-0.5f)), t), t);
                            const __m128 l = voiceCubic4 (chL + idx[0] - 1, chL + idx[1] - 1, chL + idx[2] - 1, chL + idx[3] - 1, wa, wb, wc, wd);
                            const __m128 r = voiceCubic4 (chR + idx[0] - 1, chR + idx[1] - 1, chR + idx[2] - 1, chR + idx[3] - 1, wa, wb, wc, wd);
                            _mm_storeu_ps (mixL + k, _mm_add_ps (_mm_loadu_ps (mixL + k), _mm_mul_ps (l, gainV)));
                            _mm_storeu_ps (mixR + k, _mm_add_ps (_mm_loadu_ps (mixR + k), _mm_mul_ps (r, gainV)));
                        }
#endif
                        // The plain per-sample read: the whole stretch where the vector path is
                        // off, and what is left of it after the groups of four where it is on.
                        for (; k < end; ++k)
                        {
                            const double x = base + direction * position;
                            const int idx = (int) x;
                            const float t = (float) (x - (double) idx);
                            mixL[k] += voiceCubic (chL + idx - 1, t) * gain;
                            mixR[k] += voiceCubic (chR + idx - 1, t) * gain;
                            position += rate;
                        }
                    }
                    v.position = position;
                    if (v.gateRemaining >= 0)
                        v.gateRemaining -= n;
                    i = end;
                    continue;
                }
            }
        }

        // One sample with every rule checked.
        const bool releasing = v.stage == SliceVoice::Release;
        if (v.stage == SliceVoice::Attack)
        {
            v.envelope += attackStep;
            if (v.envelope >= 1.0f)
            {
                v.envelope = 1.0f;
                v.stage = SliceVoice::Hold;
            }
        }
        if (v.stage != SliceVoice::Release)
        {
            if (v.gateRemaining >= 0)
            {
                --v.gateRemaining;
                if (v.gateRemaining < 0)
                    v.stage = SliceVoice::Release;
            }
            if ((length - v.position) / v.rate <= endGuard)
                v.stage = SliceVoice::Release;
        }
        if (releasing)
        {
            v.envelope -= fall;
            if (v.envelope <= 0.0f)
            {
                v.envelope = 0.0f;
                v.active = false;
                return;
            }
        }

        const double x = v.reverse ? (double) v.start + length - 1.0 - v.position : (double) v.start + v.position;
        const int64_t idx = floorToInt (x);
        const auto t = (float) (x - (double) idx);
        float tapsL[4], tapsR[4];
        for (int d = 0; d < 4; ++d)
        {
            const auto at = (size_t) std::clamp<int64_t> (idx - 1 + d, 0, lastIndex);
            tapsL[d] = chL[at];
            tapsR[d] = chR[at];
        }
        const float l = voiceCubic (tapsL, t);
        const float r = voiceCubic (tapsR, t);
        mixL[i] += l * v.envelope * v.volume;
        mixR[i] += r * v.envelope * v.volume;

        v.position += v.rate;
        if (v.position >= length)
        {
            v.active = false;
            return;
        }
        ++i;
    }
}

void PlaybackEngine::updatePlayheads()
{
    uint32_t below = UINT32_MAX; // serials newer than the previous pick are taken already
    for (auto& p : playheads)
    {
        const SliceVoice* best = nullptr;
        for (const auto& v : voices)
            if (v.active && v.serial < below && (best == nullptr || v.serial > best->serial))
                best = &v;
        if (best == nullptr)
        {
            p = Playhead {};
            continue;
        }
        below = best->serial;
        p.slice = best->slice;
        const bool rendered = best->render != nullptr;
        const double start = rendered ? (double) best->plainStart : (double) best->start;
        const bool inCopy = rendered ? best->plainResampled : best->resampled;
        const double read = best->reverse ? start + best->length - best->position : start + best->position;
        // The editor draws positions in the sound's own samples.
        p.position = (float) (inCopy && lastCopy != nullptr ? read / lastCopy->ratio : read);
        p.level = best->envelope * best->volume;
    }
}
} // namespace cwl
