// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/Formants.h"

namespace cwl
{
namespace
{
// Tables of vowel resonances for a high and a low voice, plus shared sets for 'l' and 'm'.
// formantsFor picks one by range and letter, and blendedTowards interpolates two sets value by
// value. onsetParams maps an onset consonant to its closure and noise settings.
FormantSet set (std::array<Formant, 5> f) { return FormantSet { f }; }

// Sung-vowel resonances for a high and a low voice. 'U' is derived as the mid point of 'a' and 'o'.
const FormantSet highA = set ({ { { 800, 0, 80 }, { 1150, -6, 90 }, { 2900, -32, 120 }, { 3900, -20, 130 }, { 4950, -50, 140 } } });
const FormantSet highE = set ({ { { 400, 0, 60 }, { 1900, -14, 100 }, { 2800, -15, 120 }, { 3600, -34, 150 }, { 4950, -56, 200 } } });
const FormantSet highI = set ({ { { 270, 0, 60 }, { 2140, -12, 90 }, { 2950, -26, 100 }, { 3900, -26, 120 }, { 4950, -44, 120 } } });
const FormantSet highO = set ({ { { 450, 0, 70 }, { 800, -11, 80 }, { 2830, -22, 100 }, { 3800, -22, 130 }, { 4950, -50, 135 } } });
const FormantSet highU = set ({ { { 325, 0, 50 }, { 700, -16, 60 }, { 2700, -35, 170 }, { 3800, -40, 180 }, { 4950, -60, 200 } } });

const FormantSet lowA = set ({ { { 650, 0, 80 }, { 1080, -6, 90 }, { 2650, -7, 120 }, { 2900, -8, 130 }, { 3250, -22, 140 } } });
const FormantSet lowE = set ({ { { 420, 0, 70 }, { 1700, -12, 80 }, { 2600, -12, 100 }, { 3200, -14, 120 }, { 3580, -20, 120 } } });
const FormantSet lowI = set ({ { { 290, 0, 40 }, { 1870, -15, 90 }, { 2800, -18, 100 }, { 3250, -20, 120 }, { 3540, -30, 120 } } });
const FormantSet lowO = set ({ { { 400, 0, 40 }, { 800, -10, 80 }, { 2600, -12, 100 }, { 2800, -12, 120 }, { 3000, -26, 120 } } });
const FormantSet lowU = set ({ { { 350, 0, 40 }, { 600, -20, 60 }, { 2700, -17, 100 }, { 2900, -14, 120 }, { 3300, -26, 120 } } });

// The two sets below serve both ranges; formantsFor ignores range for 'l' and 'm'.
const FormantSet liquidL = set ({ { { 250, 0, 60 }, { 1100, -26, 120 }, { 2300, -32, 200 }, { 3300, -42, 250 }, { 4500, -60, 300 } } });
const FormantSet humM = set ({ { { 360, 0, 70 }, { 1300, -12, 120 }, { 2700, -22, 150 }, { 3500, -30, 200 }, { 4700, -50, 250 } } });
} // namespace

// Formants are paired by index. Weight is not clamped, so values outside 0..1 extrapolate.
FormantSet FormantSet::blendedTowards (const FormantSet& target, double weight) const
{
    FormantSet result;
    for (size_t i = 0; i < formants.size(); ++i)
    {
        const auto& a = formants[i];
        const auto& b = target.formants[i];
        result.formants[i] = { a.frequency + (b.frequency - a.frequency) * weight,
                               a.gain + (b.gain - a.gain) * weight,
                               a.bandwidth + (b.bandwidth - a.bandwidth) * weight };
    }
    return result;
}

FormantSet formantsFor (int range, char letter)
{
    // Only range 0 is high; every other value, negative ones included, takes the low table.
    const bool high = range == 0;
    switch (letter)
    {
        case 'e': return high ? highE : lowE;
        case 'i': return high ? highI : lowI;
        case 'o': return high ? highO : lowO;
        case 'u': return high ? highU : lowU;
        // For the high voice the first formant becomes (800 + 450) / 2 = 625 Hz with bandwidth 75
        // Hz, and the second becomes 975 Hz.
        case 'U': return high ? highA.blendedTowards (highO, 0.5) : lowA.blendedTowards (lowO, 0.5);
        case 'l': return liquidL;
        case 'm': return humM;
        // Letters are case sensitive: 'A' or any unknown letter takes 'a'.
        default: return high ? highA : lowA;
    }
}

// Exact, case-sensitive match; each row fills the fields in their declared order.
OnsetParams onsetParams (const std::string& onset)
{
    // closure, noise duration, noise frequency, Q, level, voiced
    if (onset == "p") return { 0.025, 0.014, 900, 0.7, 0.4, false };
    if (onset == "t") return { 0.03, 0.018, 4200, 0.9, 0.55, false };
    if (onset == "k") return { 0.03, 0.022, 1900, 1.2, 0.5, false };
    // The voiced stops have shorter closures and quieter, shorter bursts than p, t and k.
    if (onset == "b") return { 0.018, 0.006, 800, 0.7, 0.25, true };
    if (onset == "d") return { 0.02, 0.008, 3400, 1.0, 0.3, true };
    if (onset == "g") return { 0.02, 0.01, 1800, 1.2, 0.3, true };
    // The fricatives have no closure, so their noise starts at once and lasts longer.
    if (onset == "s") return { 0.0, 0.11, 6500, 1.2, 0.3, false };
    if (onset == "sh") return { 0.0, 0.12, 2800, 1.5, 0.32, false };
    if (onset == "h") return { 0.0, 0.07, 1600, 0.8, 0.22, false };
    // Default values: zero level and zero duration, so no noise sounds.
    return {};
}
} // namespace cwl
