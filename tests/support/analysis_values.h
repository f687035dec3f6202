#pragma once
// Analysis-file texts and values for the tests of the reader and writer and
// of the commands built on them (header only: it needs the model alone).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/analysis.h"

namespace testing_support {

inline const std::string ZERO = " 0.00000000000000E+0000";

inline std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// The value a 15-significant-digit text of v reads back as.
inline double rounded15(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", v);
    return std::strtod(text, nullptr);
}

// Every value of an analysis of n samples and h harmonics drawn at random
// over a wide range of sizes.
inline void fillRandomAnalysis(Analysis& s, int n, int h, bool compare, std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-400, 400);
    std::uniform_int_distribution<int> exponent(-30, 30);
    auto any = [&] { return value(rng) * std::pow(10.0, exponent(rng)); };
    s.sampleCount = static_cast<std::int16_t>(n);
    s.samplePeriod = 1.0 / 3000.0;
    s.harmonicCount = static_cast<std::int16_t>(h);
    s.compareChannels = compare;
    s.lineGraph = false;
    s.title = "Corrente di linea, fase R";
    for (int i = 1; i <= n; ++i) {
        s.samples1[static_cast<std::size_t>(i)] = any();
        s.samples2[static_cast<std::size_t>(i)] = any();
    }
    for (int i = 1; i <= h + 1; ++i) {
        const auto k = static_cast<std::size_t>(i);
        s.amplitude1[k] = any();
        s.phase1[k] = any();
        s.amplitude2[k] = any();
        s.phase2[k] = any();
    }
}

}  // namespace testing_support
