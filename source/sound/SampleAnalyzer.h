// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/KitModel.h"

#include <vector>

namespace cwl
{
// Bins of the 1024-point transform whose rise counts as spectral flux (about 80 Hz to 8 kHz).
struct FluxBand
{
    int lowBin = 2;
    int highBin = 171;
};

int analysisHopSize (double sampleRate);
FluxBand fluxBandFor (double sampleRate);

// Frame-wise level (dB, floored at -100) and onset strength of a sound. Samples that are not
// finite are read as silence, so a damaged file cannot poison the whole analysis.
SampleAnalysis analyzeSample (const std::vector<float>& mono, double sampleRate);
} // namespace cwl
