// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace cwl
{
// Reads MP3 with the system's mpg123. A file whose LAME tag gives the encoder's delay and padding
// is read gapless: the recording starts at sample 0 and ends where it ended, so an MP3 lines up
// with the WAV it was made from. A tag whose gap leaves no sound is ignored, as if it were absent.
// The length is counted from the frames themselves, never taken from a header. Read only.
class Mp3Format final : public juce::AudioFormat
{
public:
    Mp3Format();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override;
    using juce::AudioFormat::createWriterFor;
};
} // namespace cwl
