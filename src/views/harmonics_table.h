#pragma once
// The data pane "Dati": the harmonics table, its scrolling and Shift marking.
void drawTablePane();
void drawTableRows();
void handleTableKey();
bool shiftHeld();
