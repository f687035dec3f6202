#pragma once
// F7 through libsigrok: with ZELT_SCOPE=sigrok:DRIVER[:KEY=VALUE...] the
// ticked channels come from that device (" Canale 1" to " Canale 4" are its
// first four analog channels) instead of the PM3382 link, in the same window
// and with the same "Com Error" box.
#include <optional>
#include <string>
#include <vector>

struct AppState;

// ZELT_SCOPE as it is set; none when unset or empty (F7 is then the PM3382's).
std::optional<std::string> scopeFromEnvironment();

// The channel record as the signal: up to 2048 samples as they are; a longer
// record brought to one period, or its first 2048 samples where it has no
// stable fundamental.
void useAsSignal(AppState& state, const std::vector<double>& values, double samplePeriod);

// The command, with ZELT_SCOPE's value.
void transferFromSigrok(const std::string& scope);
