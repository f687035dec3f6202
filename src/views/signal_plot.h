#pragma once
// The signal pane "Segnale:": curves, grid, zero line and readings; leaves the
// pixel mapping (plotBottom, signalMin, xScale, yScale) in the state.
constexpr int PLOT_LEFT = 10;
constexpr int PLOT_TOP = 12;

void drawSignalPlot();
