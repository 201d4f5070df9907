// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/Transport.h"

namespace cwl
{
BlockTransport Transport::next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported, bool hasPlayHead,
                                int numSamples, double sampleRate, double knobBpm, bool playRequested)
{
    const auto host = hostPosition.next (reported, hasPlayHead, numSamples, sampleRate, knobBpm);

    BlockTransport block;
    block.hostBpm = host.bpm;
    // While the host plays, steps are laid at the pace its position moves, even at a tempo that is
    // not taken as the host's: at any other pace some steps would fall between two blocks.
    if (host.playing && host.rate > 0.0)
        block.bpm = host.rate;
    else
        block.bpm = host.bpm > 0.0 ? host.bpm : knobBpm;
    block.ppq = host.ppq;
    block.hostPlaying = host.playing;

    if (host.playing)
    {
        block.running = true;
        internalClockRunning = false;
    }
    else if (playRequested)
    {
        if (! internalClockRunning)
        {
            internalPpq = 0.0;
            internalClockRunning = true;
        }
        block.ppq = internalPpq;
        block.running = true;
        internalPpq = block.ppq + numSamples * block.bpm / 60.0 / sampleRate;
    }
    else
    {
        internalClockRunning = false;
    }
    return block;
}

void Transport::resetInternalClock() noexcept
{
    internalPpq = 0.0;
    internalClockRunning = false;
}
} // namespace cwl
