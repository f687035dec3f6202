#pragma once
// Reconstruction: the channel-1 waveform rebuilt from the harmonics (and the
// mean) not marked in the table, drawn in red over the signal curve.
#include <vector>

#include "state/app_state.h"

// The rebuilt value at time indices 0 to N - 1: the mean unless row 1 is
// marked, plus amplitude1[h] x sin(2 pi (h - 1) n / N + phase1[h]) for every
// unmarked row h from 2 to H + 1. Empty when N is below 1.
std::vector<double> reconstructedCurve(const AppState& state);

// Command 8 (Ricostr, F5): without a completed analysis it does nothing;
// otherwise it redraws the signal pane and draws the rebuilt curve on it, N
// points joined by N - 1 red segments, with the signal plot's pixel mapping.
void reconstruct();
