#pragma once
// The figures of one period of a waveform, and of a voltage and a current
// recorded together: active and apparent power, power factor and
// displacement factor. Samples cover exactly one period of the fundamental.
#include <optional>
#include <span>

// RMS of the samples, sqrt((x1^2 + ... + xn^2) / n), scaled by the largest
// magnitude first so that no square overflows or underflows; 0 when empty.
double rmsOf(std::span<const double> samples);

// THD-F: sqrt(A2^2 + ... + AH^2) / A1 over peaks[k - 1] = A_k. 0 when H = 1;
// none when A1 is 0 or the ratio is not finite.
std::optional<double> thdFundamental(std::span<const double> peaks);
// THD-R, the harmonics against the whole: sqrt(A2^2 + ... + AH^2) /
// sqrt(A1^2 + ... + AH^2), that is THD-F / sqrt(1 + THD-F^2).
std::optional<double> thdRms(std::span<const double> peaks);

struct WaveformFigures {
    double rms = 0;
    double peak = 0;                    // the largest magnitude of a sample
    std::optional<double> crestFactor;  // peak / RMS; none when the RMS is 0
    std::optional<double> thdF;
    std::optional<double> thdR;
};
WaveformFigures waveformFigures(std::span<const double> samples, std::span<const double> peaks);

struct PowerFigures {
    double activePowerW = 0;     // P = mean(v x i)
    double apparentPowerVA = 0;  // S = Vrms x Irms
    std::optional<double> powerFactor;         // lambda = P / S; none when S is 0
    std::optional<double> displacementFactor;  // cos(phi1), phi1 between the fundamentals
    WaveformFigures voltage, current;
};

// v and i: the samples of one period (the same count); vPeaks, iPeaks: the
// peak amplitude of each harmonic from 1; vPhase1, iPhase1: the phases of the
// fundamentals in radians.
PowerFigures powerFigures(std::span<const double> v, std::span<const double> i, std::span<const double> vPeaks,
                          std::span<const double> iPeaks, double vPhase1, double iPhase1);
