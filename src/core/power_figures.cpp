#include "core/power_figures.h"

#include <algorithm>
#include <cmath>

namespace {

struct RmsAndPeak {
    double rms = 0;
    double peak = 0;
};

// The squares are summed as fractions of the largest magnitude, which is the
// peak: no overflow or underflow whatever the scale.
RmsAndPeak rmsAndPeak(std::span<const double> x) {
    if (x.empty()) return {};
    double largest = 0;
    for (double v : x) largest = std::max(largest, std::fabs(v));
    if (largest == 0 || !std::isfinite(largest)) return {largest, largest};
    double sum = 0;
    for (double v : x) {
        const double r = v / largest;
        sum += r * r;
    }
    return {largest * std::sqrt(sum / static_cast<double>(x.size())), largest};
}

}  // namespace

double rmsOf(std::span<const double> x) { return rmsAndPeak(x).rms; }

std::optional<double> thdFundamental(std::span<const double> peaks) {
    if (peaks.empty()) return std::nullopt;
    const double fundamental = peaks[0];
    if (fundamental == 0) return std::nullopt;
    double largest = 0;
    for (std::size_t k = 1; k < peaks.size(); ++k) largest = std::max(largest, std::fabs(peaks[k]));
    if (largest == 0) return 0.0;
    double sum = 0;
    for (std::size_t k = 1; k < peaks.size(); ++k) {
        const double r = peaks[k] / largest;
        sum += r * r;
    }
    const double ratio = largest * std::sqrt(sum) / std::fabs(fundamental);
    if (!std::isfinite(ratio)) return std::nullopt;
    return ratio;
}

namespace {

// THD-R from THD-F: the harmonics against the whole RMS instead of the fundamental.
std::optional<double> thdRmsOf(std::optional<double> thdF) {
    if (!thdF) return std::nullopt;
    return *thdF / std::hypot(1.0, *thdF);
}

}  // namespace

std::optional<double> thdRms(std::span<const double> peaks) { return thdRmsOf(thdFundamental(peaks)); }

WaveformFigures waveformFigures(std::span<const double> samples, std::span<const double> peaks) {
    WaveformFigures w;
    const RmsAndPeak r = rmsAndPeak(samples);
    w.rms = r.rms;
    w.peak = r.peak;
    if (w.rms > 0 && std::isfinite(w.rms)) w.crestFactor = w.peak / w.rms;
    w.thdF = thdFundamental(peaks);
    w.thdR = thdRmsOf(w.thdF);
    return w;
}

PowerFigures powerFigures(std::span<const double> v, std::span<const double> i, std::span<const double> vPeaks,
                          std::span<const double> iPeaks, double vPhase1, double iPhase1) {
    PowerFigures f;
    f.voltage = waveformFigures(v, vPeaks);
    f.current = waveformFigures(i, iPeaks);
    const std::size_t n = std::min(v.size(), i.size());
    double sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum += v[k] * i[k];
    f.activePowerW = n > 0 ? sum / static_cast<double>(n) : 0;
    f.apparentPowerVA = f.voltage.rms * f.current.rms;
    if (f.apparentPowerVA > 0 && std::isfinite(f.apparentPowerVA)) f.powerFactor = f.activePowerW / f.apparentPowerVA;
    if (!vPeaks.empty() && !iPeaks.empty() && vPeaks[0] != 0 && iPeaks[0] != 0)
        f.displacementFactor = std::cos(vPhase1 - iPhase1);
    return f;
}
