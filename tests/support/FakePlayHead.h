// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cwl::test
{
// A host transport the test sets directly.
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm (bpm);
        if (hasPpq)
            info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true;
    bool hasPpq = true;
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};

// What a host's play head reports for one block: a position, a tempo and the playing flag.
inline juce::AudioPlayHead::PositionInfo positionReport (double ppq, double bpm, bool playing)
{
    juce::AudioPlayHead::PositionInfo p;
    p.setPpqPosition (ppq);
    p.setBpm (bpm);
    p.setIsPlaying (playing);
    return p;
}
} // namespace cwl::test
