#pragma once
// The title strip at the top of the spectrum pane: a light-grey band with the
// chart title centred on it. Drawn by the layout, the title editor and every
// drawing of the spectrum chart, so the title survives each redraw.
constexpr int TITLE_STRIP_LEFT = 120;
constexpr int TITLE_STRIP_TOP = 2;
constexpr int TITLE_STRIP_BOTTOM = 10;
constexpr int TITLE_STRIP_RIGHT_MARGIN = 122;  // strip ends at W - 122

// Makes spectrumView current and leaves it so.
void drawTitleStrip();
