// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/VoiceSynth.h"

#include "sound/Formants.h"
#include "sound/VoiceCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cwl
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double sr = voiceSampleRate;
// Pitch, level and spectrum are recomputed once per 32-sample block, then interpolated or smoothed
// within it. The harmonic arrays are indexed from 1 to 128.
constexpr int controlBlock = 32;
constexpr int maxHarmonics = 128;
// A new jitter target is drawn every 512 samples. Since 512 is a multiple of the block size, block
// starts land on it exactly.
constexpr int jitterInterval = 512;

double smoothstep (double x)
{
    x = std::clamp (x, 0.0, 1.0);
    // A cubic ease from 0 to 1 with flat ends: 0.25 gives 0.15625 and 0.5 gives 0.5. Input is
    // clamped, so callers pass a shifted and scaled time to ramp between two moments.
    return x * x * (3.0 - 2.0 * x);
}

// Trapezoidal state-variable band-pass; the coefficients can change while the states carry on.
struct BandPass
{
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    // The centre is clamped to 20..21600 Hz before the tan prewarp. Damping works as 1/Q, so
    // larger values widen the band.
    void setup (double centre, double damping)
    {
        const auto g = std::tan (pi * std::clamp (centre, 20.0, 21600.0) / sr);
        a1 = 1.0 / (1.0 + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
    }

    // Returns the band-pass output. s1 and s2 are the integrator states, and they carry across
    // calls to setup, so retuning every block does not reset the filter.
    double process (double x)
    {
        const auto v3 = x - s2;
        const auto v1 = a1 * s1 + a2 * v3;
        const auto v2 = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0 * v1 - s1;
        s2 = 2.0 * v2 - s2;
        return v1;
    }
};

// Uniform noise in -1..1.
double nextBipolar (juce::Random& random) { return 2.0 * (double) random.nextFloat() - 1.0; }
} // namespace

// Adds one part into the first two channels rather than overwriting them, so the caller clears the
// buffer first. It draws random values in a fixed order, so the same seed gives the same sound.
void renderPart (const ScorePart& part, juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || n <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // Part time starts startOffset seconds into the buffer. Before that, t is negative and no note
    // has started.
    const auto s0 = (int64_t) (part.startOffset * sr);
    // Constant-power pan: pan -1 gives angle 0 (left 1, right 0), and pan 0 gives cos(π/4) ≈ 0.707
    // on both sides.
    const double angle = ((double) part.pan + 1.0) * 0.25 * pi;
    const double leftGain = std::cos (angle);
    const double rightGain = std::sin (angle);
    // A per-block one-pole factor for pitch glides, about 0.019. It is applied to log frequency,
    // so a glide moves evenly in semitones.
    const double glideCoefficient = 1.0 - std::exp (-1.0 / 52.5);

    // previousLogFrequency of -1 marks that no pitch has been set yet.
    double theta = 0.0, f0 = 220.0, previousLogFrequency = -1.0;
    double smoothedLevel = 0.0, jitterTarget = 0.0, jitter = 0.0;
    double level = 0.0, breathAmount = 0.0, noiseLevel = 0.0;
    int harmonicCount = 0;
    std::array<double, maxHarmonics + 1> current {}, previous {}, delta {};
    BandPass breathA, breathB, consonant;

    // Per-sample work of one control block, kept so the harmonic sum can run across samples.
    std::array<double, controlBlock> thetas {}, sinPrev {}, sinCur {}, twoCos {}, harmonicSum {}, fraction {};
    for (int j = 0; j < controlBlock; ++j)
        fraction[(size_t) j] = (double) j / controlBlock;

    const auto& notes = part.notes;
    int noteIndex = -1; // the last note that has started
    std::vector<OnsetParams> onsets;
    onsets.reserve (notes.size());
    for (const auto& note : notes)
        onsets.push_back (onsetParams (note.onset));

    for (int i = 0; i < n; i += controlBlock)
    {
        const double t = (double) ((int64_t) i - s0) / sr;
        // Advances to the last note that has started, which requires notes sorted by startTime.
        while (noteIndex + 1 < (int) notes.size() && notes[(size_t) noteIndex + 1].startTime <= t)
            ++noteIndex;
        const bool hasNote = noteIndex >= 0;

        // The previous block's harmonic amplitudes are kept so the new ones can be ramped in
        // sample by sample.
        previous = current;

        if (! hasNote)
        {
            // Before the first note, the targets are zeroed. smoothedLevel still eases towards 0
            // sample by sample.
            current.fill (0.0);
            level = 0.0;
            breathAmount = 0.0;
            noiseLevel = 0.0;
        }
        else
        {
            const auto& note = notes[(size_t) noteIndex];
            const auto& onset = onsets[(size_t) noteIndex];
            const ScoreNote* next = noteIndex + 1 < (int) notes.size() ? &notes[(size_t) noteIndex + 1] : nullptr;
            const bool isH = note.onset == "h";
            const double B = t - note.startTime;
            const double D = note.duration;
            const double A = note.amplitude;
            // V is when voicing begins: after the closure and the consonant noise, where an h
            // counts only 70% of its noise.
            const double V = onset.closure + onset.noiseDuration * (isH ? 0.7 : 1.0);
            // R is the release: the gap to the next note capped at 70 ms, or 90 ms after the last
            // note.
            const double R = next != nullptr ? std::min (next->startTime - (note.startTime + D), 0.07) : 0.09;

            // Each note scoops up from 0.6 semitone flat over 70 ms, so at 35 ms the scoop is
            // -0.3. A note that is neither the first nor has an onset consonant gets 30% of that
            // scoop.
            double scoop = B < 0.07 ? -0.6 * (1.0 - B / 0.07) : 0.0;
            if (! (noteIndex == 0 || ! note.onset.empty()))
                scoop *= 0.3;

            // Vibrato fades in between 220 ms and 570 ms into the note.
            const double vibratoWeight = smoothstep ((B - 0.22) / 0.35);

            if (i % jitterInterval == 0)
                jitterTarget = nextBipolar (random);
            // The jitter eases 3% per block towards its target and adds at most ±0.03 semitone.
            jitter += (jitterTarget - jitter) * 0.03;

            // The vibrato phase is shifted by twice the pan, so parts with different pans do not
            // waver in step. Detune is converted from cents to semitones by the factor 0.01.
            const double pitch = std::sin (twoPi * part.vibratoRate * t + 2.0 * part.pan) * vibratoWeight * part.vibratoDepth
                                 + part.detuneCents * 0.01 + note.pitch + scoop + jitter * 0.03;
            // Converts MIDI pitch to log frequency: pitch 69 is 440 Hz and 81 is 880 Hz.
            double y = std::log (440.0 * std::pow (2.0, (pitch - 69.0) / 12.0));
            // The glide applies only once a pitch exists and the voice is audible (smoothedLevel ≥
            // 0.02). A note starting after silence therefore begins on pitch.
            if (previousLogFrequency != -1.0 && smoothedLevel >= 0.02)
                y = previousLogFrequency + (y - previousLogFrequency) * glideCoefficient;
            previousLogFrequency = y;
            f0 = std::exp (y);

            // Level is A from voicing until the duration ends, then falls linearly over R. With D
            // 0.27 and R 0.07, B 0.305 gives half of A. The 5 ms floor prevents division by zero.
            if (V <= B && B < D)
                level = A;
            else if (D <= B && B < D + R)
                level = A * (1.0 - (B - D) / std::max (R, 0.005));
            else
                level = 0.0;
            if (onset.voiced && B < onset.closure)
                level = 0.12 * A; // the voice bar under a voiced closure

            auto formants = formantsFor (part.formantRange, note.vowel);
            // progress runs from 0 to 1 over the voiced part of the note, from V to D. The span
            // counts as at least 50 ms.
            const double progress = std::clamp ((B - V) / std::max (D - V, 0.05), 0.0, 1.0);
            // A gliding vowel moves to vowelEnd between progress 0.3 and 0.85.
            if (note.vowelEnd != note.vowel)
                formants = formants.blendedTowards (formantsFor (part.formantRange, note.vowelEnd),
                                                    smoothstep ((progress - 0.3) / 0.55));

            // Onsets y, w and l start from the formants of i, u and l, and reach the vowel 85 ms
            // after voicing begins.
            const char glideFrom = note.onset == "y" ? 'i' : note.onset == "w" ? 'u' : note.onset == "l" ? 'l' : 0;
            if (glideFrom != 0)
                formants = formantsFor (part.formantRange, glideFrom)
                               .blendedTowards (formants, smoothstep ((B - V) / 0.085));

            // Nasal onsets hold 'm' formants at 55% level for the first 60 ms, then open to the
            // vowel by 110 ms.
            if (note.onset == "m" || note.onset == "n")
            {
                formants = formantsFor (part.formantRange, 'm').blendedTowards (formants, smoothstep ((B - 0.06) / 0.05));
                if (B < 0.06)
                    level *= 0.55;
            }

            // A hummed 'm' vowel sounds at 60% level.
            if (note.vowel == 'm')
                level *= 0.6;

            // A coda closes towards 'm' between progress 0.72 and 0.90, dropping level by up to
            // 40%.
            if (note.coda != 0)
            {
                const double u = smoothstep ((progress - 0.72) / 0.18);
                formants = formants.blendedTowards (formantsFor (part.formantRange, 'm'), u);
                level *= 1.0 - 0.4 * u;
            }

            const auto& F = formants.formants;
            // Consonant noise sounds only between the end of the closure and closure +
            // noiseDuration. An h rises and falls as a sine arch and is filtered at the vowel's
            // second formant. Other consonants start loud, decay as (1 - x)² and use the onset's
            // own filter frequency and Q.
            if (onset.noiseDuration > 0.0 && onset.closure <= B && B < onset.closure + onset.noiseDuration)
            {
                const double x = (B - onset.closure) / onset.noiseDuration;
                const double envelope = isH ? std::sin (pi * x) : (1.0 - x) * (1.0 - x);
                noiseLevel = onset.noiseLevel * A * envelope;
                consonant.setup (isH ? F[1].frequency : onset.noiseFrequency, 1.0 / onset.noiseQ);
            }
            else
            {
                noiseLevel = 0.0;
            }

            // Breath noise follows the level and is shaped by two band-passes, at the third and
            // second formants.
            breathAmount = level * part.breath * 0.35;
            breathA.setup (F[2].frequency, 1.0 / 3.0);
            breathB.setup (F[1].frequency, 0.4);

            // Harmonics stop below 10.5 kHz and at 128. An f0 of 220 Hz gives 47; 50 Hz would give
            // 210 and is capped at 128.
            harmonicCount = std::min ((int) (10500.0 / f0), maxHarmonics);

            std::array<double, 5> peakGain {}, halfWidth {};
            for (size_t k = 0; k < 5; ++k)
            {
                peakGain[k] = std::pow (10.0, F[k].gain / 20.0);
                halfWidth[k] = 0.5 * std::max (F[k].bandwidth, 0.6 * f0);
            }
            // Each harmonic's amplitude is a 0.002 floor plus five bell curves, one per formant,
            // with gain converted from dB. One half-width from a formant's centre, its curve gives
            // half its gain. Half-widths never drop below 0.3 f0. Finally h^-tilt rolls off the
            // upper harmonics.
            for (int h = 1; h <= maxHarmonics; ++h)
            {
                if (h > harmonicCount)
                {
                    current[(size_t) h] = 0.0;
                    continue;
                }
                double sum = 0.002;
                for (size_t k = 0; k < 5; ++k)
                {
                    const double d = (h * f0 - F[k].frequency) / halfWidth[k];
                    sum += peakGain[k] / (1.0 + d * d);
                }
                current[(size_t) h] = sum * std::pow ((double) h, -(double) part.tilt);
            }
        }

        const int blockLength = std::min (controlBlock, n - i);
        // Between notes f0 keeps its last value, so the phase keeps advancing.
        const double phaseStep = twoPi * f0 / sr;

        // Sets up each sample for the recurrence: sinPrev starts at sin 0θ = 0 and sinCur at sin
        // θ, the first harmonic.
        for (int j = 0; j < blockLength; ++j)
        {
            theta += phaseStep;
            if (theta > twoPi)
                theta -= twoPi;
            const auto s = std::sin (theta);
            thetas[(size_t) j] = theta;
            sinPrev[(size_t) j] = 0.0;
            sinCur[(size_t) j] = s;
            twoCos[(size_t) j] = 2.0 * std::cos (theta);
            harmonicSum[(size_t) j] = 0.0;
        }

        // Harmonic by harmonic across the block's samples: sin((h + 1)θ) from the two before it.
        for (int h = 1; h <= harmonicCount; ++h)
            delta[(size_t) h] = current[(size_t) h] - previous[(size_t) h];
        // Each harmonic's amplitude ramps linearly across the block from the previous block's
        // value to this one's, so at j = 16 it is halfway. The inner loop always runs 32 samples,
        // even for a shorter final block, whose extra entries are never read.
        for (int h = 1; h <= harmonicCount; ++h)
        {
            const double base = previous[(size_t) h];
            const double change = delta[(size_t) h];
            for (int j = 0; j < controlBlock; ++j)
            {
                const auto sj = (size_t) j;
                harmonicSum[sj] += (base + change * fraction[sj]) * sinCur[sj];
                const double next = twoCos[sj] * sinCur[sj] - sinPrev[sj];
                sinPrev[sj] = sinCur[sj];
                sinCur[sj] = next;
            }
        }

        for (int j = 0; j < blockLength; ++j)
        {
            // Level eases 0.4% per sample, which smooths the steps between block-wise level
            // targets.
            smoothedLevel += (level - smoothedLevel) * 0.004;
            const double r = nextBipolar (random);
            // The breath is pulsed once per period: |sin(θ/2)| runs from 0 to 1 to 0 over one
            // cycle, giving a factor between 0.55 and 1.0.
            const double pulse = std::abs (std::sin (thetas[(size_t) j] * 0.5)) * 0.45 + 0.55;
            // The same noise sample feeds both breath filters and the consonant filter.
            const double breathNoise = 0.6 * breathB.process (r) + breathA.process (r);
            const double x = (pulse * (breathNoise * breathAmount) + harmonicSum[(size_t) j] * smoothedLevel * 0.5
                              + consonant.process (r) * noiseLevel)
                             * part.gain;
            left[i + j] += (float) (x * leftGain);
            right[i + j] += (float) (x * rightGain);
        }
    }
}

juce::AudioBuffer<float> renderBuiltinVoice (int index)
{
    index = clampVoiceIndex (index);
    const auto score = buildScore (index);
    // The render runs 0.35 s past the score's length to hold release tails, plus voiceLeadIn
    // samples of silence in front.
    const auto n = (int) ((score.length + 0.35) * sr);
    const int total = n + voiceLeadIn;

    juce::AudioBuffer<float> result (2, total);
    result.clear();

    // The seed depends only on the index, so a voice renders the same each time. All parts share
    // one generator, so part order changes the noise each part receives.
    juce::Random random ((juce::int64) index * 7919 + 20261121);
    juce::AudioBuffer<float> partBuffer (2, n);
    for (const auto& part : score.parts)
    {
        // Each part renders alone and is added into the result after the lead-in.
        partBuffer.clear();
        renderPart (part, partBuffer, random);
        for (int ch = 0; ch < 2; ++ch)
            result.addFrom (ch, voiceLeadIn, partBuffer, ch, 0, n);
    }

    // The additive source has a small DC offset from the breath pulse; take it out before
    // measuring the peak.
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* data = result.getWritePointer (ch);
        double previousIn = 0.0, previousOut = 0.0;
        for (int k = 0; k < total; ++k)
        {
            const double x = data[k];
            // A one-pole DC blocker: y = x - previous x + 0.9995 × previous y. It removes the
            // constant offset and leaves the audio band nearly unchanged.
            const double y = x - previousIn + 0.9995 * previousOut;
            previousIn = x;
            previousOut = y;
            data[k] = (float) y;
        }
    }

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, result.getMagnitude (ch, 0, total));
    if (peak > 0.0f)
    {
        // Scales the loudest sample of either channel to 0.708. A silent render is left as it is.
        const double gain = 0.708 / (double) peak;
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* data = result.getWritePointer (ch);
            for (int k = 0; k < total; ++k)
                data[k] = (float) ((double) data[k] * gain);
        }
    }

    // Applies 480-sample linear fades at both ends. The first sample becomes 0, and the last is
    // scaled by 1 - 479/480, that is 1/480.
    constexpr int fade = 480;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* data = result.getWritePointer (ch);
        for (int k = 0; k < std::min (fade, total); ++k)
        {
            data[k] *= (float) k / (float) fade;
            data[total - 1 - (fade - 1 - k)] *= 1.0f - (float) k / (float) fade;
        }
    }
    return result;
}
} // namespace cwl
