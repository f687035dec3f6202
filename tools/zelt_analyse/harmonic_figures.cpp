#include "harmonic_figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/limit_sets.h"

std::span<const double> harmonicPeaks(const RowArray& amplitude, int harmonics) {
    // Row 1 holds the mean, row k + 1 harmonic k.
    return std::span<const double>(amplitude.data() + 1, static_cast<std::size_t>(std::max(harmonics, 0)));
}

std::optional<double> classALimit(int harmonic) { return classAAmperes(harmonic); }

double peakToRms(double peak) { return peak / std::numbers::sqrt2; }
