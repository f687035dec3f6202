#pragma once
// Command 7 (Elabora, F4): the harmonic analysis of the loaded signal.

// Analyses the signal with a progress window; any key aborts it.
void analyseSignal();
