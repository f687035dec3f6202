#pragma once
// Oscilloscope CSV exports written for the converter's tests (header only).
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace testing_support {

// Rows "t<sep>v1[<sep>v2]" of a 50 Hz wave sampled n times over one period.
inline std::string csvText(int n, char sep, bool two, bool decimalComma, const std::string& header = "") {
    std::string out = header;
    for (int i = 0; i < n; ++i) {
        char row[128];
        const double t = i * (0.02 / n);
        const double v = std::sin(2 * std::numbers::pi * i / n);
        if (two) std::snprintf(row, sizeof row, "%.9e%c%.6f%c%.6f\n", t, sep, v, sep, 2 * v);
        else std::snprintf(row, sizeof row, "%.9e%c%.6f\n", t, sep, v);
        std::string r = row;
        if (decimalComma) {
            for (char& c : r) {
                if (c == '.') c = ',';
            }
        }
        out += r;
    }
    return out;
}

}  // namespace testing_support
