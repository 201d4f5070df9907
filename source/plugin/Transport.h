// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include "plugin/HostPosition.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace cwl
{
// Where one block plays: the musical position of its first sample, the tempo it runs at and
// whether the pattern clock runs at all.
struct BlockTransport
{
    double ppq = 0.0;         // position of the block's first sample in quarter notes
    double bpm = 100.0;       // the tempo the block's steps are laid at (while the host plays, the pace of its position)
    double hostBpm = 0.0;     // the host's last tempo inside 20..400, 0 when it gave none
    bool running = false;     // the host plays, or the user's PLAY runs the internal clock
    bool hostPlaying = false; // the host's transport plays and gave a position
};

// The block's transport from one of two clocks. While the host plays, its position (carried
// between reports by HostPosition) wins and the user's PLAY is cancelled. While it is stopped and
// the user pressed PLAY, an internal clock runs from 0 at the Tempo knob (or the host's tempo when
// it gives one). Audio thread only; it allocates nothing.
class Transport
{
public:
    // reported / hasPlayHead: what the host's play head gave for this block (see HostPosition).
    // knobBpm: the Tempo parameter. playRequested: the user's PLAY.
    BlockTransport next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported, bool hasPlayHead,
                         int numSamples, double sampleRate, double knobBpm, bool playRequested);

    // The internal clock starts again from 0 on the next PLAY (after prepareToPlay).
    void resetInternalClock() noexcept;

    // Position of the internal clock after the last block.
    double internalClockPosition() const noexcept { return internalPpq; }

private:
    HostPosition hostPosition;
    double internalPpq = 0.0;
    bool internalClockRunning = false;
};
} // namespace cwl
