// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Parameters.h"
#include "plugin/Processor.h"
#include "model/StateText.h"
#include "sound/SoundLoading.h"
#include "sound/VoiceSynth.h"

#include <benchmark/benchmark.h>

namespace
{
// Run alone (--benchmark_filter=BM_FirstProcessorInFreshProcess) so the voice cache is cold: the
// figure a host sees for the first instance it scans.
void BM_FirstProcessorInFreshProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        cwl::Processor p;
        benchmark::DoNotOptimize (p.getKit());
    }
}
BENCHMARK (BM_FirstProcessorInFreshProcess)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_ProcessorCreate (benchmark::State& state)
{
    cwl::builtinSampleData (0); // warm cache
    for (auto _ : state)
    {
        cwl::Processor p;
        benchmark::DoNotOptimize (p.getKit());
    }
}
BENCHMARK (BM_ProcessorCreate)->Unit (benchmark::kMillisecond);

void BM_ProcessBlock (benchmark::State& state)
{
    cwl::Processor p;
    p.prepareToPlay (48000.0, 512);
    p.playRequested = true;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        p.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * 512.0 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlock);

// A 30-second stereo take at 48 kHz with a noise floor, which deflate barely shrinks.
juce::AudioBuffer<float> noisyTake30s()
{
    juce::AudioBuffer<float> audio (2, 30 * 48000);
    juce::Random rng (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin ((float) i * (0.01f + 0.003f * (float) ch)) + 0.05f * (rng.nextFloat() - 0.5f));
    return audio;
}

void withUserSound (cwl::Processor& source, const juce::AudioBuffer<float>& audio, double rate)
{
    auto sample = cwl::makeSampleData (audio, rate, "take.wav", -1);
    source.editKit ([&] (cwl::Kit& k) { cwl::adoptSound (k, sample, cwl::sliceSample (*sample, {}), 0, 0.4f); }, true);
}

// Saving a project and reopening it: the figure behind every instance of a session that holds
// its own sound. Process CPU time, so the work handed to other threads counts too.
void BM_StateRoundTripUserAudio30s (benchmark::State& state)
{
    cwl::Processor source, target;
    withUserSound (source, noisyTake30s(), 48000.0);
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        source.getStateInformation (block);
        target.setStateInformation (block.getData(), (int) block.getSize());
    }
}
BENCHMARK (BM_StateRoundTripUserAudio30s)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

// The reopening alone, and its largest steps, to show where the time of the round trip goes.
void BM_StateRestoreUserAudio30s (benchmark::State& state)
{
    cwl::Processor source, target;
    withUserSound (source, noisyTake30s(), 48000.0);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    for (auto _ : state)
        target.setStateInformation (block.getData(), (int) block.getSize());
}
BENCHMARK (BM_StateRestoreUserAudio30s)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

void decodeRepeatedly (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        benchmark::DoNotOptimize (cwl::decodeAudio (text, audio, rate));
    }
}

void BM_DecodeNoisyTake30s (benchmark::State& state) { decodeRepeatedly (state, cwl::encodeAudio (noisyTake30s(), 48000.0)); }
BENCHMARK (BM_DecodeNoisyTake30s)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_MakeSampleData30s (benchmark::State& state)
{
    const auto audio = noisyTake30s();
    const juce::String knownText ("1.A");
    for (auto _ : state)
        benchmark::DoNotOptimize (cwl::makeSampleData (audio, 48000.0, "take.wav", -1, knownText));
}
BENCHMARK (BM_MakeSampleData30s)->Unit (benchmark::kMillisecond)->MeasureProcessCPUTime();

// 30 s of sung stereo material at 44.1 kHz: voice 0 repeated, with the sides a little apart.
juce::AudioBuffer<float> thirtySecondsAt44k()
{
    const auto voice = cwl::renderBuiltinVoice (0);
    juce::AudioBuffer<float> audio (2, 30 * 44100);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, (ch == 0 ? 0.9f : 0.8f) * voice.getSample (ch, (i + 37 * ch) % voice.getNumSamples()));
    return audio;
}

// LOAD FILE as the editor does it, on a processor playing at 48 kHz: the file read, made into the
// sound and analysed, sliced, resampled and installed. The time is what the message thread spends;
// the saved-state text is made meanwhile on a thread of its own, and waited for outside the timing
// so that one load's text does not run into the next load.
void BM_LoadUserFile30s (benchmark::State& state)
{
    const auto wav = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 2, 16, {}, 0));
        const auto audio = thirtySecondsAt44k();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<cwl::Processor>();
        p->prepareToPlay (48000.0, 512);
        state.ResumeTiming();

        const auto message = p->loadAudioFile (wav);

        state.PauseTiming();
        if (message.isNotEmpty())
            state.SkipWithError (message.toRawUTF8());
        benchmark::DoNotOptimize (p->getKit()->sample->encodedAudio.get().length());
        p.reset();
        state.ResumeTiming();
    }
    wav.deleteFile();
}
BENCHMARK (BM_LoadUserFile30s)->Unit (benchmark::kMillisecond);

// The saved-state text of the same 30 s, with the writer in use and with the plain one through
// the framework's streams that it replaced.
void BM_EncodeAudio30s (benchmark::State& state)
{
    const auto audio = thirtySecondsAt44k();
    size_t size = 0;
    for (auto _ : state)
        size = (size_t) cwl::encodeAudio (audio, 44100.0).length();
    state.counters["chars"] = (double) size;
}
BENCHMARK (BM_EncodeAudio30s)->Unit (benchmark::kMillisecond);

void BM_EncodeAudioReference30s (benchmark::State& state)
{
    const auto audio = thirtySecondsAt44k();
    size_t size = 0;
    for (auto _ : state)
        size = (size_t) cwl::encodeAudioReference (audio, 44100.0).length();
    state.counters["chars"] = (double) size;
}
BENCHMARK (BM_EncodeAudioReference30s)->Unit (benchmark::kMillisecond);

// Reading the text back: the reader in use and the step-by-step reference.
void BM_DecodeAudio30s (benchmark::State& state) { decodeRepeatedly (state, cwl::encodeAudio (thirtySecondsAt44k(), 44100.0)); }
BENCHMARK (BM_DecodeAudio30s)->Unit (benchmark::kMillisecond);

void BM_DecodeAudioReference30s (benchmark::State& state)
{
    const auto text = cwl::encodeAudio (thirtySecondsAt44k(), 44100.0);
    for (auto _ : state)
    {
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        benchmark::DoNotOptimize (cwl::decodeAudioReference (text, audio, rate));
    }
}
BENCHMARK (BM_DecodeAudioReference30s)->Unit (benchmark::kMillisecond);
} // namespace
