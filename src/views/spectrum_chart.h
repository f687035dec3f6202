#pragma once
// The spectrum pane "Spettro": bars or line graph of the harmonic amplitudes,
// grid and labels; leaves chartWidth, chartHeight, chartBase, barPitch, ampScale.
constexpr int CHART_LEFT = 70;
constexpr int CHART_TOP = 25;

void drawSpectrumChart();
