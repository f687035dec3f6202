#include "core/report.h"

#include <algorithm>

#include "core/frequency.h"
#include "core/real_text.h"

namespace {

constexpr std::string_view LINE_END = "\r\n";
constexpr int BANNER_WIDTH = 79;

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string bannerName() {
    return "*" + spaces(31) + "ZELT" + spaces(16) + "By X.Tavolozza" + spaces(12) + "*";
}

// The degree sign is the byte F8h of code page 437.
constexpr std::string_view HEADS_ONE = "N.Arm.  Modulo (V)  Argomento (\xF8)  Freq.(Hz)";
constexpr std::string_view HEADS_TWO =
    "N.Arm.  Modulo1 (V)  Argomento1 (\xF8)  Modulo2 (V)  Argomento2 (\xF8)  Freq.(Hz)";

}  // namespace

std::string printableName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return out;
}

std::string reportLine(const Analysis& state, int row) {
    const auto k = static_cast<std::size_t>(row);
    std::string line = realText(row - 1, 4, 2);
    line += spaces(4) + realText(state.amplitude1[k], 8, 3);
    line += spaces(5) + realText(phaseDegrees(state.phase1[k]), 8, 3);
    if (state.compareChannels) {
        line += spaces(8) + realText(state.amplitude2[k], 8, 3);
        line += spaces(7) + realText(phaseDegrees(state.phase2[k]), 8, 3);
    }
    // 0 before any signal has been loaded, as the harmonics table shows it.
    line += spaces(6) + realText(cyclesToHertz(state, row - 1), 8, 3);
    return line;
}

std::string reportBody(const Analysis& state, std::string_view analysisFileName) {
    const std::string stars(BANNER_WIDTH, '*');
    std::string out;
    auto add = [&out](std::string_view line) {
        out += line;
        out += LINE_END;
    };
    add(stars);
    add(bannerName());
    add(stars);
    add("");
    add(spaces(12) + "Risultati dell'analisi della forma d'onda " + printableName(analysisFileName));
    add("");
    add(state.compareChannels ? HEADS_TWO : HEADS_ONE);
    add("");
    // The forms keep the count within 1 to 512; the rows stop at the last one
    // whatever it holds.
    const int n = std::clamp<int>(state.harmonicCount, 0, MAX_HARMONICS);
    for (int row = 1; row <= n + 1; ++row) add(reportLine(state, row));
    return out;
}
