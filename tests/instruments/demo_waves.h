#pragma once
// The waves of libsigrok's demo device as its driver describes them: analog
// channels of 10 V amplitude, a sine of 20 samples a period and a square that
// starts low and changes every 5 samples.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

inline double demoSine(long k, double amplitude = 10) {
    return amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(k) / 20);
}
inline double demoSquare(long k, double amplitude = 10) { return (k / 5) % 2 == 0 ? -amplitude : amplitude; }

// The peak amplitude of harmonic h of values taken as one period, whatever
// the phase at which the period starts.
inline double harmonicAmplitude(const std::vector<double>& values, int h) {
    double re = 0, im = 0;
    const double n = static_cast<double>(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double a = 2 * std::numbers::pi * h * static_cast<double>(k) / n;
        re += values[k] * std::cos(a);
        im -= values[k] * std::sin(a);
    }
    return 2 * std::hypot(re, im) / n;
}

// The first index where values differ from the wave by more than the float
// the demo computes in allows, or -1.
template <class Wave>
long firstMismatch(const std::vector<double>& values, Wave wave, double amplitude = 10) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (std::fabs(values[k] - wave(static_cast<long>(k), amplitude)) > 2e-6 * amplitude) return static_cast<long>(k);
    }
    return -1;
}
