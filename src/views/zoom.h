#pragma once
// The zooms of the menu "Zoom": one pane enlarged in a large panel, printable
// from there with its own Stampe item, then the normal desktop rebuilt (marks
// cleared, table at row 1, spectrum cursor off).
// A zoom honours only its own pane's Stampe item (CMD_PRINT_REPORT,
// CMD_PRINT_SPECTRUM or CMD_PRINT_SIGNAL of ui/commands.h).

// Command 9: the spectrum over columns 2-80, rows 3-39; one key event ends it.
void zoomSpectrum();
// Command 15: the signal over columns 2-80, rows 3-39; one key event ends it.
void zoomSignal();
// Command 16: the table over columns 45-80, rows 3-39; the table keys work,
// Esc ends it.
void zoomData();
