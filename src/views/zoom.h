#pragma once
// The zooms of the menu "Zoom": one pane enlarged in a large panel, printable
// from there with its own Stampe item, then the normal desktop rebuilt (marks
// cleared, table at row 1, spectrum cursor off).
#include "ui/menus.h"

// The Stampe items that a zoom honours (the application's command numbers).
constexpr CommandId ZOOM_PRINT_REPORT = 11;    // Stampe > Dati
constexpr CommandId ZOOM_PRINT_SPECTRUM = 12;  // Stampe > Spettro
constexpr CommandId ZOOM_PRINT_SIGNAL = 17;    // Stampe > Segnale

// Command 9: the spectrum over columns 2-80, rows 3-39; one key event ends it.
void zoomSpectrum();
// Command 15: the signal over columns 2-80, rows 3-39; one key event ends it.
void zoomSignal();
// Command 16: the table over columns 45-80, rows 3-39; the table keys work,
// Esc ends it.
void zoomData();
