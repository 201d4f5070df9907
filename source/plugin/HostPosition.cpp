// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/HostPosition.h"

#include <cmath>

namespace cwl
{
HostTransport HostPosition::next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported,
                                  bool hasPlayHead, int numSamples, double sampleRate)
{
    if (! hasPlayHead)
    {
        known = false;
        last = {};
        return last;
    }

    if (reported.hasValue())
    {
        last = {};
        reportedBpm = 0.0;
        if (const auto b = reported->getBpm(); b.hasValue() && std::isfinite (*b) && *b > 0.0)
        {
            reportedBpm = *b;
            if (*b > 20.0 && *b < 400.0)
                last.bpm = *b;
        }
        if (const auto p = reported->getPpqPosition(); p.hasValue() && std::isfinite (*p))
        {
            last.ppq = *p;
            last.playing = reported->getIsPlaying();
        }
        known = true;
    }
    else if (known && last.playing && reportedBpm > 0.0 && lastRate > 0.0)
    {
        last.ppq += (double) lastLength * reportedBpm / 60.0 / lastRate;
    }
    else if (! known)
    {
        return {};
    }

    lastLength = numSamples;
    lastRate = sampleRate;
    return last;
}
} // namespace cwl
