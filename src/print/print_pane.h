#pragma once
// The hard copies of the screen's panes: the rectangle read from the screen,
// encoded for the printer model chosen and sent through the printer channel.
#include <cstdint>

// The pane background, the paper colour of the two panes' hard copies.
constexpr int PANE_PAPER = 7;

// The rows of the current screen as the whole-screen viewport reads them
// (a RowReader for readInk).
void readScreenRow(int y, int x1, int x2, std::uint8_t* colours);

// The hard copy of a rectangle of the screen (absolute pixels, inclusive)
// with two paper colours, after the printer check with its Retry/Exit box.
void printPaneImage(int x1, int y1, int x2, int y2, int p1, int p2);
// What the spectrum pane / the signal pane shows, paper light grey.
void printSpectrumPane();
void printSignalPane();
