// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PatternMidi.h"

#include "engine/StepTiming.h"

#include <algorithm>
#include <cmath>

namespace cwl
{
namespace
{
    // The shortest note written, in quarter notes (10 ticks): a tiny slice at a high pitch must
    // still be visible and playable in a host's piano roll.
    constexpr double minNoteQuarters = 1.0 / 96.0;

    int velocityFor (float volume)
    {
        return std::clamp ((int) std::lroundf (volume * 112.0f + 8.0f), 1, 127);
    }

    // The length in quarter notes the slice plays for at its natural speed.
    double naturalLength (const Kit& kit, const Slice& slice, const Step& step, double globalPitch, double bpm,
                          double span)
    {
        if (kit.sample == nullptr || ! (kit.sample->sampleRate > 0.0))
            return span;
        const double ratio = std::pow (2.0, ((double) step.pitch + globalPitch) / 12.0);
        return (double) (slice.end - slice.start) / kit.sample->sampleRate / ratio * bpm / 60.0;
    }
} // namespace

juce::MidiFile buildPatternMidi (const Kit& kit, int slot, const EngineSettings& settings, double bpm)
{
    const double q = (double) midiTicksPerQuarter;
    const double d = 4.0 / (double) std::max (settings.stepsPerWhole, 1);
    const double patternTicks = d * stepsPerPattern * q;
    const double swing = std::isfinite (settings.swing) ? (double) settings.swing : 0.0;
    const double globalPitch = std::isfinite (settings.pitch) ? (double) settings.pitch : 0.0;
    const double tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    slot = std::clamp (slot, 0, numSlots - 1);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Kavo Chopwell"), 0.0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent ((int) std::llround (60000000.0 / tempo)), 0.0);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    conductor.addEvent (juce::MidiMessage::endOfTrack(), patternTicks);

    juce::MidiMessageSequence notes;
    const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    notes.addEvent (juce::MidiMessage::textMetaEvent (3, "Slices " + letter), 0.0);

    const auto& pattern = kit.patterns[(size_t) slot];
    for (int i = 0; i < stepsPerPattern; ++i)
    {
        const auto& step = pattern[(size_t) i];
        if (! step.sounds())
            continue;
        const int position = sliceIndexOf (kit.slices, step.slice);
        if (position < 0)
            continue;
        const auto& slice = kit.slices[(size_t) position];

        int count = 1;
        double spacing = d;
        double span = stepsUntilNextNote (pattern, i) * d;
        if (step.repeat >= 2)
        {
            count = std::min (step.repeat, 4);
            spacing = span = d / count;
        }

        const double natural = naturalLength (kit, slice, step, globalPitch, tempo, span);
        const double gate = (double) step.gate;
        const double length = std::max (settings.monoMode ? std::min (natural, gate * span) : natural * gate,
                                        minNoteQuarters);
        const int velocity = velocityFor (step.volume);
        const int note = firstSliceNote + position;
        const double begin = i * d + ((i % 2) == 1 ? swing * d / 3.0 : 0.0);

        for (int j = 0; j < count; ++j)
        {
            double at = j * spacing + begin;
            // Heavy swing pushes the last repeats of step 16 to or past the loop's end, which is
            // where the end-of-track event sits: a note written after it is dropped by strict
            // readers. The loop sounds them at its start (the WAV export's second pass does),
            // so they wrap there; a hit less than a tick before the end has no room for a note
            // that ends by the end and goes to the start as well.
            if (at * q > patternTicks - 1.0)
                at = std::max (at - d * stepsPerPattern, 0.0);
            const double onTick = at * q;
            // Ending a tick early keeps a note-off off the tick of the next note-on, but the
            // shortest note still keeps its full 10 ticks unless the pattern end cuts it.
            double offTick = std::max ((at + length) * q - 1.0, onTick + minNoteQuarters * q);
            offTick = std::min (offTick, patternTicks - 1.0);
            offTick = std::max (offTick, onTick + 1.0);
            notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), onTick);
            notes.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), offTick);
        }
    }
    notes.addEvent (juce::MidiMessage::endOfTrack(), patternTicks);
    notes.updateMatchedPairs();

    file.addTrack (conductor);
    file.addTrack (notes);
    return file;
}
} // namespace cwl
