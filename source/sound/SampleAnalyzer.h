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
// A long sound is measured in two halves on two threads, with exactly the result of one pass;
// inOnePass = true makes that one pass (the plain form the split is tested against).
SampleAnalysis analyzeSample (const std::vector<float>& mono, double sampleRate, bool inOnePass = false);
} // namespace cwl
