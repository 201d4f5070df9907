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
    double rate = 0.0;    // the tempo the position moves at while playing, whatever its value
    double ppq = 0.0;     // position of the block's first sample in quarter notes
    bool playing = false; // the host plays and gave a position
};

// A VST3 host reports its position with every block. LV2 hosts send time:Position only when the
// transport or the tempo changes, as the LV2 time extension intends, and the framework's LV2 wrapper
// forgets it after the block it came with, so most blocks arrive without any position. This keeps
// the last report: while the host said it plays, the position moves on by each block's length at
// the tempo it moves at, until a new report (a locate, a tempo change, a stop) replaces it. Blocks
// with a report of their own are taken exactly as reported.
//
// What a report may lack:
// - A tempo: the position goes on at the last tempo known (the host's earlier one, or the caller's
//   fallback, the Tempo knob), so it never stands still while the host plays.
// - A beat position: the framework's LV2 wrapper takes it only from time:beat, which Ardour does
//   not send (it sends time:frame, time:bar and time:barBeat). A report that continues the
//   transport where it was (a tempo change: its sample position is where this one had got to)
//   keeps the position carried so far. Any other (a start, a locate) has it derived from the
//   sample position and the tempo, and put in the bar the host names.
// A tempo outside 20..400 is not taken as the host's tempo (bpm stays 0), but the position still
// moves at it and steps are laid at it (rate), or four steps in five would fall between blocks.
class HostPosition
{
public:
    // reported: what the play head gave for this block, nothing when it gave nothing.
    // hasPlayHead: false when there is no host transport at all, which forgets the last report.
    // fallbackBpm: the tempo a position moves at before the host has named any.
    HostTransport next (const juce::Optional<juce::AudioPlayHead::PositionInfo>& reported, bool hasPlayHead,
                        int numSamples, double sampleRate, double fallbackBpm);

    // The beat position of a report that gives none: the sample position at the given tempo, moved
    // into the reported bar when the report names one (tempo changes earlier in the song would
    // otherwise put it bars away). Nothing when the report has no sample position either.
    static juce::Optional<double> derivedPpq (const juce::AudioPlayHead::PositionInfo& info, double bpm,
                                              double sampleRate);

private:
    HostTransport last;
    bool known = false;
    juce::int64 frame = 0;     // the host's sample position of the current block, when framesKnown
    bool framesKnown = false;
    double acceptedBpm = 0.0; // the host's last tempo inside 20..400, 0 when none
    double knownRate = 0.0;   // the host's last tempo of any value, 0 before it named one
    int lastLength = 0;
    double lastRate = 48000.0;
};
} // namespace cwl
