#pragma once
// The figures the batch tool adds to the analysis: RMS, THD-F and the
// harmonic current limits of IEC 61000-3-2, Class A.
#include <optional>
#include <span>

#include "model/analysis.h"

// RMS of samples 1 to n: sqrt((x1^2 + ... + xn^2) / n), scaled by the largest
// magnitude first so that no square overflows or underflows. 0 for n < 1.
double signalRms(const SampleArray& x, int n);

// THD-F: sqrt(A2^2 + ... + AH^2) / A1, Ak the peak amplitude of harmonic k
// (row k + 1). 0 when H = 1; none when A1 is 0 or the ratio is not finite.
std::optional<double> thdF(const RowArray& amplitude, int harmonics);

// Harmonics 1 to H of a channel's rows, as the cores take them.
std::span<const double> harmonicPeaks(const RowArray& amplitude, int harmonics);

// The Class A limit of harmonic n as an RMS current in amperes (IEC 61000-3-2,
// table 1, for harmonics 2 to 40); none for harmonic 1 and above 40.
std::optional<double> classALimit(int harmonic);

// A peak amplitude as ZELT gives it, turned into the RMS value the limits name.
double peakToRms(double peak);
