// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/VoiceScore.h"

#include "sound/VoiceCatalogue.h"

namespace cwl
{
namespace
{
// A zero vowelEnd means no glide, so the note ends on its own vowel. Amplitude and coda keep their
// defaults.
ScoreNote note (double start, double duration, float pitch, const char* onset, char vowel, char vowelEnd = 0)
{
    ScoreNote n;
    n.startTime = start;
    n.duration = duration;
    n.pitch = pitch;
    n.onset = onset;
    n.vowel = vowel;
    n.vowelEnd = vowelEnd != 0 ? vowelEnd : vowel;
    return n;
}

// Sets the sound of one part. Detune, pan, gain and start offset stay at their defaults unless a
// score sets them afterwards.
ScorePart solo (int32_t range, float vibratoDepth, float vibratoRate, float breath, float tilt)
{
    ScorePart p;
    p.formantRange = range;
    p.vibratoDepth = vibratoDepth;
    p.vibratoRate = vibratoRate;
    p.breath = breath;
    p.tilt = tilt;
    return p;
}

// Values for formantRange: 0 picks the high range and 1 the low.
constexpr int32_t high = 0;
constexpr int32_t low = 1;

Score soulAhs()
{
    auto p = solo (high, 0.35f, 5.4f, 0.12f, 0.8f);
    // Times are in seconds and pitches are MIDI notes. The last note ends at 3.6 + 1.05 = 4.65 s,
    // and the 5.04 s length leaves room for its release.
    p.notes = { note (0.0, 0.6, 72, "", 'a'),     note (0.6, 0.3, 75, "", 'a'),
                note (0.9, 0.6, 77, "h", 'o'),    note (1.5, 0.3, 75, "y", 'e', 'a'),
                note (1.8, 0.9, 72, "", 'a', 'o'), note (2.7, 0.3, 70, "", 'o'),
                note (3.0, 0.3, 72, "w", 'o'),    note (3.3, 0.3, 75, "", 'a'),
                note (3.6, 1.05, 67, "", 'a') };
    return { { p }, 5.04 };
}

Score heyHey()
{
    auto p = solo (low, 0.12f, 5.8f, 0.08f, 0.6f);
    // Mostly h-onset calls gliding between two vowels, plus one y call. The last note ends at 4.2
    // + 0.36 = 4.56 s of the 4.92 s score.
    p.notes = { note (0.0, 0.27, 62, "h", 'e', 'i'), note (0.6, 0.27, 62, "h", 'e', 'i'),
                note (1.2, 0.3, 60, "h", 'o', 'u'),  note (1.8, 0.18, 65, "h", 'e', 'i'),
                note (2.1, 0.48, 67, "y", 'e', 'a'), note (3.0, 0.27, 62, "h", 'e', 'i'),
                note (3.6, 0.27, 62, "h", 'e', 'i'), note (4.2, 0.36, 58, "h", 'o', 'u') };
    return { { p }, 4.92 };
}

Score oohChoir()
{
    struct Voice
    {
        int32_t range;
        float detune, pan, rate, gain;
    };
    // Each row is one part: range, detune in cents, pan, vibrato rate and gain.
    const Voice voices[4] = { { high, 4, -0.45f, 5.1f, 0.8f },
                              { high, -5, 0.45f, 5.6f, 0.75f },
                              { low, 3, -0.15f, 4.9f, 0.7f },
                              { low, -2, 0.25f, 5.3f, 0.65f } };
    // Rows are chords and columns are the four voices, so voice v sings chordPitches[c][v]. In the
    // first chord, voice 0 sings 70 and voice 3 sings 60.
    const float chordPitches[4][4] = { { 70, 67, 63, 60 }, { 68, 63, 60, 56 }, { 70, 65, 62, 58 }, { 67, 63, 60, 55 } };
    // Each chord glides from its first vowel to its second, and every voice sings the same vowels.
    const char vowels[4][2] = { { 'u', 'u' }, { 'u', 'o' }, { 'o', 'a' }, { 'a', 'a' } };

    Score score;
    score.length = 5.34;
    for (int v = 0; v < 4; ++v)
    {
        auto p = solo (voices[v].range, 0.22f, voices[v].rate, 0.18f, 0.8f);
        p.detuneCents = voices[v].detune;
        p.pan = voices[v].pan;
        p.gain = voices[v].gain;
        // Parts enter 6 ms apart, at 0, 6, 12 and 18 ms.
        p.startOffset = 0.006 * v;
        // Chords start every 1.2 s. The first three last 1.9 × 0.6 = 1.14 s and the last lasts
        // 1.56 s, ending at 5.16 s of the 5.34 s score. Only the first chord has a w onset.
        for (int c = 0; c < 4; ++c)
            p.notes.push_back (note (1.2 * c, (c < 3 ? 1.9 : 2.6) * 0.6, chordPitches[c][v], c == 0 ? "w" : "",
                                     vowels[c][0], vowels[c][1]));
        score.parts.push_back (std::move (p));
    }
    return score;
}

Score laMelody()
{
    auto p = solo (high, 0.3f, 5.5f, 0.1f, 0.8f);
    // The last note ends at 3.9 + 0.84 = 4.74 s of the 5.04 s score.
    p.notes = { note (0.0, 0.27, 70, "l", 'a'),      note (0.3, 0.27, 72, "l", 'a'),
                note (0.6, 0.27, 74, "d", 'i'),      note (0.9, 0.54, 75, "d", 'a'),
                note (1.5, 0.27, 74, "l", 'a'),      note (1.8, 0.27, 72, "d", 'a'),
                note (2.1, 0.27, 70, "d", 'i'),      note (2.4, 0.84, 67, "d", 'a', 'o'),
                note (3.3, 0.27, 70, "n", 'a'),      note (3.6, 0.27, 72, "n", 'a'),
                note (3.9, 0.84, 74, "n", 'i') };
    return { { p }, 5.04 };
}

Score breathyOh()
{
    auto p = solo (high, 0.22f, 4.8f, 0.45f, 1.05f);
    p.gain = 0.85f;
    // The 'm' note is a hum, and the last note glides from o to u, ending at 3.66 s of 4.08.
    p.notes = { note (0.0, 0.84, 67, "h", 'o'), note (0.9, 0.54, 65, "", 'm'),
                note (1.5, 0.84, 63, "h", 'a'), note (2.4, 0.24, 62, "", 'o'),
                note (2.7, 0.96, 60, "", 'o', 'u') };
    return { { p }, 4.08 };
}

Score deepYeah()
{
    auto p = solo (low, 0.3f, 5.2f, 0.1f, 0.75f);
    p.notes = { note (0.0, 0.48, 50, "y", 'e', 'a'), note (0.6, 0.21, 48, "", 'U'),
                note (0.9, 0.21, 48, "", 'U'),       note (1.2, 0.72, 55, "", 'o'),
                note (2.1, 0.42, 53, "y", 'e', 'a'), note (2.7, 0.21, 50, "y", 'a'),
                note (3.0, 0.24, 50, "k", 'U'),      note (3.3, 0.72, 53, "m", 'o') };
    // Only the last note closes towards a hum, via coda n.
    p.notes.back().coda = 'n';
    return { { p }, 4.44 };
}

Score chopSyllables()
{
    auto p = solo (high, 0.1f, 5.6f, 0.1f, 0.75f);
    const float pitches[8] = { 72, 72, 75, 77, 72, 70, 72, 75 };
    const char* onsets[8] = { "t", "k", "d", "m", "t", "k", "t", "k" };
    const char vowels[8] = { 'a', 'a', 'i', 'i', 'a', 'i', 'a', 'a' };
    // The opening run has eight notes 0.15 s apart, each 0.108 s long, so the last ends at 1.158
    // s.
    for (int n = 0; n < 8; ++n)
        p.notes.push_back (note (0.15 * n, 0.108, pitches[n], onsets[n], vowels[n]));

    const ScoreNote rest[] = { note (1.5, 0.24, 79, "sh", 'a'), note (1.8, 0.18, 77, "h", 'a'),
                               note (2.1, 0.12, 75, "t", 'i'),  note (2.25, 0.12, 72, "k", 'a'),
                               note (2.4, 0.6, 70, "", 'a', 'o'), note (3.0, 0.12, 72, "d", 'a'),
                               note (3.15, 0.12, 74, "d", 'i'), note (3.3, 0.12, 75, "d", 'a'),
                               note (3.45, 0.12, 77, "b", 'a'), note (3.6, 0.12, 79, "b", 'i'),
                               note (3.9, 0.6, 77, "h", 'e', 'i') };
    // The rest is appended after the run, which keeps the notes sorted by start time. renderPart's
    // note search depends on that order.
    p.notes.insert (p.notes.end(), std::begin (rest), std::end (rest));
    return { { p }, 4.74 };
}
} // namespace

Score buildScore (int index)
{
    // The index is clamped first, so default serves only index 6. The cases must match the
    // catalogue order.
    switch (clampVoiceIndex (index))
    {
        case 0: return soulAhs();
        case 1: return heyHey();
        case 2: return oohChoir();
        case 3: return laMelody();
        case 4: return breathyOh();
        case 5: return deepYeah();
        default: return chopSyllables();
    }
}
} // namespace cwl
