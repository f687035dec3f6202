#include "state/app_state.h"

#include <cmath>
#include <numbers>

AppState app;

const std::array<std::string, 2> printerNames = {"Epson 9 pin", "Hp DeskJet Plus"};

void resetAppState() {
    // The heap blocks of a previous start are dropped; start-up allocates anew.
    app = AppState{};
}

double cyclesToHertz(double cycles) { return cyclesToHertz(app, cycles); }

double cyclesToHertz(const AppState& state, double cycles) {
    const double span = state.samplePeriod * state.sampleCount;
    if (span == 0) return 0;
    const double f = cycles / span;
    return std::isfinite(f) ? f : 0;
}

double rowFrequency(int row) { return cyclesToHertz(row - 1); }

double phaseDegrees(double phaseRadians) { return phaseRadians * 180 / std::numbers::pi; }
