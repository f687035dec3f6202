#include "harmonic_figures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double signalRms(const SampleArray& x, int n) {
    if (n < 1) return 0;
    double largest = 0;
    for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(x[i]));
    if (largest == 0 || !std::isfinite(largest)) return largest;
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        const double r = x[i] / largest;
        sum += r * r;
    }
    return largest * std::sqrt(sum / n);
}

std::optional<double> thdF(const RowArray& amplitude, int harmonics) {
    const double fundamental = amplitude[2];
    if (fundamental == 0) return std::nullopt;
    double largest = 0;
    for (int k = 2; k <= harmonics; ++k) largest = std::max(largest, std::fabs(amplitude[k + 1]));
    if (largest == 0) return 0.0;
    double sum = 0;
    for (int k = 2; k <= harmonics; ++k) {
        const double r = amplitude[k + 1] / largest;
        sum += r * r;
    }
    const double ratio = largest * std::sqrt(sum) / std::fabs(fundamental);
    if (!std::isfinite(ratio)) return std::nullopt;
    return ratio;
}

std::optional<double> classALimit(int harmonic) {
    switch (harmonic) {
        case 2: return 1.08;
        case 3: return 2.30;
        case 4: return 0.43;
        case 5: return 1.14;
        case 6: return 0.30;
        case 7: return 0.77;
        case 9: return 0.40;
        case 11: return 0.33;
        case 13: return 0.21;
        default: break;
    }
    if (harmonic < 8 || harmonic > 40) return std::nullopt;
    if (harmonic % 2 == 1) return harmonic <= 39 ? std::optional<double>(0.15 * 15 / harmonic) : std::nullopt;
    return 0.23 * 8 / harmonic;
}

double peakToRms(double peak) { return peak / std::numbers::sqrt2; }
