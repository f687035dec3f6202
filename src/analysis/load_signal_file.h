#pragma once
// Command 4 (Load Segnale, F3): a signal file into the state and the signal pane.

// Asks for a signal file, reads it and redraws the signal pane.
void loadSignalFile();
