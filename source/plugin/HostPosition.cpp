// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin/HostPosition.h"

#include <cmath>
#include <cstdlib>

namespace cwl
{
namespace
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    bool usableTempo (double bpm) { return std::isfinite (bpm) && bpm > 0.0; }

    // How far a position may stray past its bar's edges and still count as inside it: the host
    // rounds its sample position, and at 400 bpm and 8 kHz one sample is 0.0008 quarter notes.
    constexpr double barEdgeTolerance = 1.0e-3;

    // A report whose sample position is this close to where the carried one had got to continues
    // the transport rather than moving it.
    constexpr juce::int64 frameTolerance = 2;

    struct Bar
    {
        double start, length;
    };

    // The bar a report names, in quarter notes; nothing when it names none (or an unusable metre).
    juce::Optional<Bar> reportedBar (const PositionInfo& info)
    {
        const auto bar = info.getBarCount();
        if (! bar.hasValue())
            return {};
        const auto signature = info.getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature {});
        if (signature.numerator <= 0 || signature.denominator <= 0)
            return {};
        const double length = signature.numerator * 4.0 / signature.denominator;
        return Bar { (double) *bar * length, length };
    }

    bool insideBar (const juce::Optional<Bar>& bar, double ppq)
    {
        return ! bar.hasValue()
               || (ppq >= bar->start - barEdgeTolerance && ppq < bar->start + bar->length + barEdgeTolerance);
    }
} // namespace

juce::Optional<double> HostPosition::derivedPpq (const PositionInfo& info, double bpm, double sampleRate)
{
    const auto samples = info.getTimeInSamples();
    if (! samples.hasValue() || ! usableTempo (bpm) || ! (sampleRate > 0.0))
        return {};

    const double ppq = (double) *samples / sampleRate * bpm / 60.0;
    const auto bar = reportedBar (info);
    if (! bar.hasValue())
        return ppq;

    // The sample position assumes one tempo since the song's start; the bar count does not. When
    // they disagree the bar wins, and the position keeps its place within a bar.
    double within = ppq - bar->start;
    if (! insideBar (bar, ppq))
        within = ppq - std::floor (ppq / bar->length) * bar->length;
    within = juce::jlimit (0.0, std::nextafter (bar->length, 0.0), within);
    return bar->start + within;
}

HostTransport HostPosition::next (const juce::Optional<PositionInfo>& reported, bool hasPlayHead, int numSamples,
                                  double sampleRate, double fallbackBpm)
{
    if (! hasPlayHead)
    {
        known = framesKnown = false;
        last = {};
        acceptedBpm = knownRate = 0.0;
        return last;
    }

    // Where the last block's position (and sample position) had got to by the start of this one.
    const bool moving = known && last.playing && last.rate > 0.0 && lastRate > 0.0;
    const double movedPpq = moving ? last.ppq + (double) lastLength * last.rate / 60.0 / lastRate : last.ppq;
    const juce::int64 movedFrame = frame + (known && last.playing ? lastLength : 0);
    const auto movingTempo = [&]
    { return knownRate > 0.0 ? knownRate : (usableTempo (fallbackBpm) ? fallbackBpm : 0.0); };

    if (reported.hasValue())
    {
        if (const auto b = reported->getBpm(); b.hasValue() && usableTempo (*b))
        {
            knownRate = *b;
            acceptedBpm = *b > 20.0 && *b < 400.0 ? *b : 0.0;
        }

        HostTransport now;
        now.bpm = acceptedBpm;
        now.rate = movingTempo();
        const auto samples = reported->getTimeInSamples();
        if (const auto p = reported->getPpqPosition(); p.hasValue() && std::isfinite (*p))
        {
            now.ppq = *p;
            now.playing = reported->getIsPlaying();
        }
        else if (samples.hasValue() && moving && framesKnown && std::abs (*samples - movedFrame) <= frameTolerance
                 && reported->getIsPlaying() && insideBar (reportedBar (*reported), movedPpq))
        {
            now.ppq = movedPpq; // a tempo change on the way: the position goes on from where it was
            now.playing = true;
        }
        else if (const auto d = derivedPpq (*reported, now.rate, sampleRate); d.hasValue() && std::isfinite (*d))
        {
            now.ppq = *d;
            now.playing = reported->getIsPlaying();
        }

        last = now;
        known = true;
        framesKnown = samples.hasValue();
        frame = samples.orFallback (0);
    }
    else if (! known)
    {
        return {};
    }
    else
    {
        last.ppq = movedPpq;
        last.rate = movingTempo();
        frame = movedFrame;
    }

    lastLength = numSamples;
    lastRate = sampleRate;
    return last;
}
} // namespace cwl
