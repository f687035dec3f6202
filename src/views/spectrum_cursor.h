#pragma once
// The spectrum cursor: a line over the chart on the table's current harmonic.
void toggleSpectrumCursor();
void eraseSpectrumCursor();
void drawSpectrumCursor();
