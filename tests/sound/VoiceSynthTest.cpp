// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/VoiceCatalogue.h"
#include "sound/VoiceScore.h"
#include "sound/VoiceSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace cwl
{
namespace
{
// Each voice takes a few tens of milliseconds; render each once for the whole suite.
const juce::AudioBuffer<float>& renderedVoice (int index)
{
    // Static, so each voice index is rendered once per test process and every later test reuses
    // that buffer.
    static std::map<int, juce::AudioBuffer<float>> voices;
    auto it = voices.find (index);
    if (it == voices.end())
        it = voices.emplace (index, renderBuiltinVoice (index)).first;
    return it->second;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Buffers of different shape are unequal; checking this first keeps the memcmp below within
    // both buffers.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// Amplitude of the component at frequency over samples [from, to) of channel 0.
double amplitudeAt (const juce::AudioBuffer<float>& buffer, double frequency, int from, int to)
{
    double re = 0.0, im = 0.0;
    for (int k = from; k < to; ++k)
    {
        const double phase = 2.0 * M_PI * frequency * k / voiceSampleRate;
        re += buffer.getSample (0, k) * std::cos (phase);
        im += buffer.getSample (0, k) * std::sin (phase);
    }
    // A sine of amplitude A over N samples correlates to about A·N/2, so 2·|sum|/N gives back
    // roughly A, whatever the sine's phase.
    return 2.0 * std::hypot (re, im) / (to - from);
}

ScorePart sustainedVowel (char vowel)
{
    ScorePart part;
    part.vibratoDepth = 0.0f;
    part.breath = 0.0f;
    part.tilt = 0.8f;
    ScoreNote note;
    note.startTime = 0.0;
    note.duration = 0.9;
    // Under the usual MIDI mapping, 57 is twelve semitones below 69 (440 Hz), so 440 / 2 = 220.
    note.pitch = 57.0f; // 220 Hz
    note.vowel = note.vowelEnd = vowel;
    part.notes.push_back (note);
    return part;
}
} // namespace

TEST (VoiceSynth, CatalogueHasSevenVoicesInOrder)
{
    const auto& voices = builtinVoices();
    // Asserted rather than expected, so indexing voices[6] below cannot run past a shorter
    // catalogue.
    ASSERT_EQ (voices.size(), (size_t) numBuiltinVoices);
    EXPECT_EQ (voices[0].name, "Soul Ahs");
    EXPECT_EQ (voices[0].description, "A soulful ah-oh-yeah line, one voice");
    EXPECT_EQ (voices[2].name, "Ooh Choir");
    EXPECT_EQ (voices[6].name, "Chop Syllables");
    EXPECT_EQ (voices[6].description, "Fast ta-ka-di-mi syllables, made for chopping");
}

TEST (VoiceSynth, EveryVoiceHasItsLengthLeadInPeakAndFades)
{
    // Exact sample counts per catalogue index; any change to a score's length or the render's tail
    // changes them.
    const int lengths[numBuiltinVoices] = { 260159, 254399, 274560, 260159, 214080, 231360, 245760 };
    for (int v = 0; v < numBuiltinVoices; ++v)
    {
        SCOPED_TRACE (v);
        const auto& audio = renderedVoice (v);
        ASSERT_EQ (audio.getNumChannels(), 2);
        ASSERT_EQ (audio.getNumSamples(), lengths[v]);
        const int n = audio.getNumSamples();

        float interiorPeak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int k = 0; k < voiceLeadIn; ++k)
                ASSERT_EQ (audio.getSample (ch, k), 0.0f) << k;
            // Skips 480 samples at each end (from 480 for n − 960 samples) and keeps the largest
            // magnitude over both channels.
            interiorPeak = std::max (interiorPeak, audio.getMagnitude (ch, 480, n - 960));
            // The fade ends in silence and the singing is long over by the end.
            EXPECT_LT (std::abs (audio.getSample (ch, n - 1)), 1.0e-4f);
            EXPECT_LT (audio.getMagnitude (ch, n - 4800, 4800), 0.01f);
            for (int k = 0; k < n; ++k)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, k))) << k;
        }
        // Compared exactly, so the render must reach this level to the bit.
        EXPECT_EQ (interiorPeak, 0.708f);
    }
}

TEST (VoiceSynth, RenderingIsDeterministicAndIndicesAreClamped)
{
    EXPECT_TRUE (identical (renderBuiltinVoice (0), renderedVoice (0)));
    // Out-of-range indices clamp: −3 renders voice 0 and 9 renders voice 6.
    EXPECT_TRUE (identical (renderBuiltinVoice (-3), renderedVoice (0)));
    EXPECT_TRUE (identical (renderBuiltinVoice (9), renderedVoice (6)));
    // Guards against identical() passing trivially for any two renders.
    EXPECT_FALSE (identical (renderedVoice (0), renderedVoice (3)));
}

TEST (VoiceSynth, OnlyTheChoirIsSpreadAcrossTheStereoField)
{
    for (int v = 0; v < numBuiltinVoices; ++v)
    {
        SCOPED_TRACE (v);
        const auto& audio = renderedVoice (v);
        double difference = 0.0, total = 0.0;
        for (int k = 0; k < audio.getNumSamples(); ++k)
        {
            const double l = audio.getSample (0, k), r = audio.getSample (1, k);
            difference += (l - r) * (l - r);
            total += l * l + r * r;
        }
        // The ratio is the L−R energy over the total; equal channels give 0, and only voice 2 must
        // exceed 5%.
        if (v == 2)
            EXPECT_GT (difference / total, 0.05);
        else
            EXPECT_LT (difference / total, 1.0e-10); // centred: equal gains up to rounding
    }
}

TEST (VoiceSynth, ScoresAreInTimeOrderAndFitTheirLength)
{
    for (int v = 0; v < numBuiltinVoices; ++v)
    {
        SCOPED_TRACE (v);
        const auto score = buildScore (v);
        ASSERT_FALSE (score.parts.empty());
        EXPECT_EQ (score.parts.size(), v == 2 ? 4u : 1u);
        for (size_t p = 0; p < score.parts.size(); ++p)
        {
            const auto& part = score.parts[p];
            // Part p starts 6 ms after part p − 1: 0, 0.006, 0.012, 0.018 s for the four choir
            // parts.
            EXPECT_DOUBLE_EQ (part.startOffset, 0.006 * (double) p);
            ASSERT_FALSE (part.notes.empty());
            for (size_t i = 0; i < part.notes.size(); ++i)
            {
                if (i > 0)
                {
                    // Strictly increasing, so two notes with the same start time fail.
                    EXPECT_GT (part.notes[i].startTime, part.notes[i - 1].startTime);
                }
                // Each note's end plus 0.09 s must fit within the score length plus 0.35 s.
                EXPECT_LE (part.startOffset + part.notes[i].startTime + part.notes[i].duration + 0.09, score.length + 0.35);
            }
        }
    }
}

TEST (VoiceSynth, HarmonicsFollowTheVowelFormants)
{
    // At 220 Hz the first formant of a high 'a' (800 Hz) lifts the fourth harmonic above all
    // others; the 'i' has its first formant on the fundamental and its second (2140 Hz) lifts
    // the tenth harmonic over the seventh. A broken sine recurrence or table shows up here.
    const auto harmonics = [] (char vowel)
    {
        juce::AudioBuffer<float> buffer (2, 48000);
        buffer.clear();
        // Fixed seed, so both vowel renders repeat exactly.
        juce::Random random (42);
        renderPart (sustainedVowel (vowel), buffer, random);
        std::vector<double> amplitude (13, 0.0);
        for (int h = 1; h <= 12; ++h)
            amplitude[(size_t) h] = amplitudeAt (buffer, 220.0 * h, 19200, 43200);
        return amplitude;
    };

    const auto a = harmonics ('a');
    const auto i = harmonics ('i');
    // Slot 0 is unused and slot h holds harmonic h, so skipping begin() and subtracting begin()
    // yields the harmonic number itself.
    EXPECT_EQ (std::max_element (a.begin() + 1, a.end()) - a.begin(), 4);
    EXPECT_EQ (std::max_element (i.begin() + 1, i.end()) - i.begin(), 1);
    EXPECT_GT (i[10], i[7] * 2.0);
    EXPECT_GT (a[4], a[1] * 4.0);
}

TEST (VoiceSynth, RandomDrawsComeInTheFixedOrder)
{
    // One draw per sample of the buffer, plus one jitter draw for every block starting at a
    // multiple of 512 samples while a note sounds.
    ScorePart part = sustainedVowel ('o');
    part.notes[0].startTime = 0.1; // blocks from sample 4800 on have a note
    juce::AudioBuffer<float> buffer (2, 20000);
    buffer.clear();
    juce::Random used (777), reference (777);
    renderPart (part, buffer, used);

    int jitterDraws = 0;
    // Steps of 32 from 4800; the first multiple of 512 reached is 5120 and the last 19968, giving
    // 30 jitter draws.
    for (int i = 4800; i < 20000; i += 32)
        if (i % 512 == 0)
            ++jitterDraws;
    for (int k = 0; k < 20000 + jitterDraws; ++k)
        reference.nextFloat();
    // The two generators agree here only if renderPart made exactly the counted number of draws.
    EXPECT_EQ (used.nextInt(), reference.nextInt());
}

TEST (VoiceSynth, LatePartsStartLate)
{
    ScorePart part = sustainedVowel ('a');
    // 0.018 s is 864 samples at 48 kHz, the boundary both checks below use.
    part.startOffset = 0.018;
    juce::AudioBuffer<float> buffer (2, 4800);
    buffer.clear();
    juce::Random random (1);
    renderPart (part, buffer, random);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 864), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 864, 4800 - 864), 0.0f);
}
} // namespace cwl
