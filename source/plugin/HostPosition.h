// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin room (top of the audio side): the processor, its parameters, saved state, kit
// editing and undo, and the host's transport. It may include every pure room below it.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cwl
{
// The host's transport as one block sees it.
struct HostTransport
{
    double bpm = 0.0;     // the host's tempo when it gives one strictly between 20 and 400, else 0
    double ppq = 0.0;     // position of the block's first sample in quarter notes
    bool playing = false; // the host plays and gave a position
};

// A VST3 host reports its position with every block. LV2 hosts send time:Position only when the
// transport or the tempo changes, as the LV2 time extension intends, and the framework's LV2 wrapper
// forgets it after the block it came with, so most blocks arrive without any position. This keeps
// the last report: while the host said it plays, the position moves on by each block's length at
// the reported tempo, until a new report (a locate, a tempo change, a stop) replaces it. Blocks
// with a report of their own are taken exactly as reported.
class HostPosition
{
public:
    // reported: what the play head gave for this block, nothing when it gave nothing.
    // hasPlayHead: false when there is no host transport at all, which forgets the last report.
    HostTransport next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported, bool hasPlayHead,
                        int numSamples, double sampleRate);

private:
    HostTransport last;
    bool known = false;
    double reportedBpm = 0.0; // the host's own tempo, used to advance even when it is out of range
    int lastLength = 0;
    double lastRate = 48000.0;
};
} // namespace cwl
