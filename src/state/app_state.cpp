#include "state/app_state.h"

AppState app;

const std::array<std::string, 2> printerNames = {"Epson 9 pin", "Hp DeskJet Plus"};

void resetAppState() {
    // The heap blocks of a previous start are dropped; start-up allocates anew.
    app = AppState{};
}

double cyclesToHertz(double cycles) { return cyclesToHertz(app, cycles); }

double rowFrequency(int row) { return cyclesToHertz(row - 1); }
