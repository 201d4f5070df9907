// SPDX-License-Identifier: GPL-3.0-or-later
// The playback engine against the same musical work done with the framework's own sampler and reverb.
#include "engine/PlaybackEngine.h"
#include "engine/SoundResampling.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numSlices = 16;
constexpr double bpm = 180.0;
constexpr int stepsPerWhole = 32;
// 1/32 steps at 180 bpm with four hits each: a new hit every 500 samples, while a slice lasts
// 15000, so far more than 24 voices are wanted and the pool stays full (and keeps stealing).
constexpr int hitSpacing = 500;

// Five seconds of a breathy, pitched stereo sound: harmonics under a slow vowel-like sweep.
std::shared_ptr<cwl::SampleData> makeVocalSound (double rate = sampleRate)
{
    auto sound = std::make_shared<cwl::SampleData>();
    const int n = (int) (5.0 * rate);
    sound->audio.setSize (2, n);
    juce::Random random (7);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double f0 = 180.0 + 40.0 * std::sin (2.0 * M_PI * 0.7 * t);
        double v = 0.0;
        for (int h = 1; h <= 12; ++h)
            v += std::sin (2.0 * M_PI * f0 * h * t) / h * (1.0 + std::sin (2.0 * M_PI * (0.3 * h + 0.2 * t)));
        const float noise = random.nextFloat() * 0.02f - 0.01f;
        sound->audio.setSample (0, i, (float) (v * 0.08) + noise);
        sound->audio.setSample (1, i, (float) (v * 0.07) - noise);
    }
    sound->sampleRate = rate;
    return sound;
}

std::shared_ptr<cwl::Kit> makeBenchKit (double soundRate = sampleRate)
{
    auto kit = std::make_shared<cwl::Kit>();
    kit->sample = makeVocalSound (soundRate);
    const int length = kit->sample->numSamples() / numSlices;
    for (int i = 0; i < numSlices; ++i)
        kit->slices.push_back ({ i + 1, i * length, (i + 1) * length });
    for (int m = 0; m < cwl::stepsPerPattern; ++m)
    {
        auto& step = kit->patterns[0][(size_t) m];
        step.slice = m % numSlices + 1;
        step.repeat = 4;
    }
    return kit;
}

// pitch is a global transposition in semitones: 0 is the plain case, anything else makes every
// voice interpolate between samples.
// keepLength plays the pitched voices from their "Keep length" renders, made before the clock starts.
void renderEngine (benchmark::State& state, float pitch, double soundRate = sampleRate, bool resampled = true,
                   bool keepLength = false)
{
    auto kit = makeBenchKit (soundRate);
    if (resampled)
        kit = cwl::withPlaybackCopy (kit, sampleRate);
    cwl::PlaybackEngine engine;
    cwl::PitchRenderCache cache;
    std::shared_ptr<const cwl::PitchRenderSet> renders;
    if (keepLength)
    {
        renders = cwl::makePitchRenderSet (*kit, sampleRate, pitch, cache);
        engine.pitchRenders = renders.get();
    }
    auto& s = engine.settings;
    s.keepLength = keepLength;
    s.pitch = pitch;
    s.stepsPerWhole = stepsPerWhole;
    s.monoMode = false;
    s.toneHz = 2000.0f;
    s.delayOn = true;
    s.reverbOn = true;
    engine.prepare (sampleRate, blockSize);

    std::vector<float> left (blockSize), right (blockSize);
    double ppq = 0.0;
    const auto renderBlock = [&] {
        engine.render (left.data(), right.data(), blockSize, ppq, bpm, true, 0, kit.get(), nullptr, false);
        ppq += blockSize * bpm / 60.0 / sampleRate;
    };
    for (int i = 0; i < 200; ++i) // fill the voice pool first
        renderBlock();
    if (engine.activeVoiceCount() != cwl::PlaybackEngine::numVoices)
        state.SkipWithError ("the voice pool is not full");

    int minVoices = cwl::PlaybackEngine::numVoices;
    for (auto _ : state)
    {
        renderBlock();
        benchmark::DoNotOptimize (left.data());
        minVoices = std::min (minVoices, engine.activeVoiceCount());
    }
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.counters["voices_min"] = minVoices;
}
void BM_EngineRender (benchmark::State& state) { renderEngine (state, 0.0f); }
BENCHMARK (BM_EngineRender)->Unit (benchmark::kMicrosecond);

// The same with every voice transposed by a semitone, so the cubic interpolation runs throughout.
void BM_EngineRenderPitched (benchmark::State& state) { renderEngine (state, 1.0f); }
BENCHMARK (BM_EngineRenderPitched)->Unit (benchmark::kMicrosecond);
// The same pitch in "Keep length": every voice reads its render sample for sample.
void BM_EngineRenderKeepLength (benchmark::State& state) { renderEngine (state, 1.0f, sampleRate, true, true); }
BENCHMARK (BM_EngineRenderKeepLength)->Unit (benchmark::kMicrosecond);

// A 44.1 kHz sound at 48 kHz, unpitched: played from its resampled copy, and (Fallback) the way it
// plays in the moment after a rate change, interpolating the sound itself.
void BM_EngineRenderMismatchedRates (benchmark::State& state) { renderEngine (state, 0.0f, 44100.0); }
BENCHMARK (BM_EngineRenderMismatchedRates)->Unit (benchmark::kMicrosecond);
void BM_EngineRenderMismatchedRatesFallback (benchmark::State& state) { renderEngine (state, 0.0f, 44100.0, false); }
BENCHMARK (BM_EngineRenderMismatchedRatesFallback)->Unit (benchmark::kMicrosecond);

// Serves one slice of the sound to juce::SamplerSound, which reads its sample through a reader.
class SliceReader : public juce::AudioFormatReader
{
public:
    SliceReader (const juce::AudioBuffer<float>& source, int start, int length)
        : juce::AudioFormatReader (nullptr, "slice"), audio (source), first (start)
    {
        sampleRate = ::sampleRate;
        bitsPerSample = 32;
        lengthInSamples = length;
        numChannels = 2;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 startInFile, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (dest[c]) + destOffset;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto pos = startInFile + i;
                out[i] = pos < lengthInSamples ? audio.getSample (std::min (c, 1), first + (int) pos) : 0.0f;
            }
        }
        return true;
    }

private:
    const juce::AudioBuffer<float>& audio;
    int first;
};

void BM_JuceSamplerReference (benchmark::State& state)
{
    const auto kit = makeBenchKit();
    juce::Synthesiser synth;
    for (int i = 0; i < cwl::PlaybackEngine::numVoices; ++i)
        synth.addVoice (new juce::SamplerVoice());
    for (const auto& slice : kit->slices)
    {
        SliceReader reader (kit->sample->audio, slice.start, slice.end - slice.start);
        juce::BigInteger note;
        const int midiNote = 59 + slice.id;
        note.setBit (midiNote);
        synth.addSound (new juce::SamplerSound ("slice", reader, note, midiNote, 0.002, 0.004, 10.0));
    }
    synth.setNoteStealingEnabled (true);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);
    juce::Reverb::Parameters params;
    params.roomSize = 0.55f;
    params.wetLevel = 0.25f;
    params.dryLevel = 1.0f;
    reverb.setParameters (params);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    long long clock = 0;
    int hitIndex = 0;
    const auto renderBlock = [&] {
        midi.clear();
        for (long long t = ((clock + hitSpacing - 1) / hitSpacing) * hitSpacing; t < clock + blockSize; t += hitSpacing)
        {
            // The same slice order as the pattern: each step's slice four times. Each hit goes out on
            // its own channel so that repeats of one slice ring over each other as in the engine.
            const int slice = (hitIndex / 4) % numSlices;
            midi.addEvent (juce::MidiMessage::noteOn (1 + hitIndex % 16, 60 + slice, 1.0f), (int) (t - clock));
            ++hitIndex;
        }
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, blockSize);
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
        clock += blockSize;
    };
    for (int i = 0; i < 200; ++i)
        renderBlock();

    for (auto _ : state)
    {
        renderBlock();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    int sounding = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        sounding += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate, benchmark::Counter::kIsRate);
    state.counters["voices_end"] = sounding;
}
BENCHMARK (BM_JuceSamplerReference)->Unit (benchmark::kMicrosecond);
} // namespace
