// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cwl::test
{
// A folder under the system's temporary directory, deleted with the object.
struct TempFolder
{
    TempFolder() : folder (juce::File::createTempFile ("chopwell-test"))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

// Phrases of a decaying tone separated by silence: something the slicers can cut.
inline juce::AudioBuffer<float> makePhrases (int channels, int numSamples, double rate, int phraseEvery)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* p = b.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const int local = i % phraseEvery;
            const double t = local / rate;
            if (local < phraseEvery * 3 / 4)
                p[i] = (float) (0.5 * std::exp (-t * 6.0) * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 30 * ch) * t));
        }
    }
    return b;
}

// The largest step from one sample to the next: a click shows as a jump far above a note's own.
inline float largestJump (const std::vector<float>& samples)
{
    float jump = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        jump = std::max (jump, std::abs (samples[i] - samples[i - 1]));
    return jump;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 16)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    if (out == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    out.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace cwl::test
