// The power figures of one period against hand-worked cases.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/power_figures.h"

namespace {

constexpr double PI = std::numbers::pi;

// n samples of sum of peak x sin(2 pi h t / n + phase) over (h, peak, phase).
std::vector<double> wave(int n, std::initializer_list<std::array<double, 3>> terms) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (const auto& t : terms) x[static_cast<std::size_t>(i)] += t[1] * std::sin(2 * PI * t[0] * i / n + t[2]);
    return x;
}

TEST(PowerFigures, SinesOutOfPhase) {
    // 325 V peak and 2 A peak, the current 60 degrees behind: P = Vrms Irms cos 60.
    const int n = 400;
    const std::vector<double> v = wave(n, {{1, 325, 0}});
    const std::vector<double> i = wave(n, {{1, 2, -PI / 3}});
    const double vPeaks[] = {325};
    const double iPeaks[] = {2};
    const PowerFigures f = powerFigures(v, i, vPeaks, iPeaks, 0, -PI / 3);
    const double vrms = 325 / std::sqrt(2.0), irms = 2 / std::sqrt(2.0);
    EXPECT_NEAR(f.voltage.rms, vrms, 1e-9);
    EXPECT_NEAR(f.current.rms, irms, 1e-12);
    EXPECT_NEAR(f.activePowerW, vrms * irms * 0.5, 1e-9);
    EXPECT_NEAR(f.apparentPowerVA, vrms * irms, 1e-9);
    EXPECT_NEAR(*f.powerFactor, 0.5, 1e-12);
    EXPECT_NEAR(*f.displacementFactor, 0.5, 1e-12);
    EXPECT_NEAR(*f.voltage.crestFactor, std::sqrt(2.0), 1e-12);
}

// A distorted current in phase with a sine voltage: only the fundamental
// carries power, so lambda = cos(phi1) / sqrt(1 + THD-F^2).
TEST(PowerFigures, DistortionLowersThePowerFactorNotTheDisplacement) {
    const int n = 1000;
    const std::vector<double> v = wave(n, {{1, 325, 0}});
    const std::vector<double> i = wave(n, {{1, 1, 0.2}, {3, 0.6, 1.0}, {5, 0.3, 2.0}});
    const double vPeaks[] = {325, 0, 0, 0, 0};
    const double iPeaks[] = {1, 0, 0.6, 0, 0.3};
    const PowerFigures f = powerFigures(v, i, vPeaks, iPeaks, 0, 0.2);
    const double thd = std::sqrt(0.36 + 0.09);
    EXPECT_NEAR(*f.current.thdF, thd, 1e-15);
    EXPECT_NEAR(*f.current.thdR, thd / std::sqrt(1 + thd * thd), 1e-15);
    EXPECT_NEAR(*f.displacementFactor, std::cos(0.2), 1e-15);
    EXPECT_NEAR(*f.powerFactor, std::cos(0.2) / std::sqrt(1 + thd * thd), 1e-12);
    EXPECT_NEAR(f.activePowerW, 325 / 2.0 * std::cos(0.2), 1e-9);
}

TEST(PowerFigures, NothingToDivideBy) {
    const std::vector<double> zero(100, 0.0);
    const std::vector<double> v = wave(100, {{1, 1, 0}});
    const double peaks0[] = {0, 0};
    const double peaks1[] = {1, 0};
    const PowerFigures f = powerFigures(v, zero, peaks1, peaks0, 0, 0);
    EXPECT_EQ(f.activePowerW, 0);
    EXPECT_FALSE(f.powerFactor);
    EXPECT_FALSE(f.displacementFactor);
    EXPECT_FALSE(f.current.crestFactor);
    EXPECT_FALSE(f.current.thdF);
    EXPECT_EQ(rmsOf({}), 0);
    // A square wave's crest factor is 1, a triangle's sqrt(3).
    std::vector<double> square(100), triangle(100);
    for (int k = 0; k < 100; ++k) {
        square[static_cast<std::size_t>(k)] = k < 50 ? 2 : -2;
        triangle[static_cast<std::size_t>(k)] = k < 50 ? -1 + k / 25.0 : 3 - k / 25.0;
    }
    EXPECT_NEAR(*waveformFigures(square, peaks1).crestFactor, 1, 1e-15);
    EXPECT_NEAR(*waveformFigures(triangle, peaks1).crestFactor, std::sqrt(3.0), 2e-3);
}

}  // namespace
