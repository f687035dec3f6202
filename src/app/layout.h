#pragma once
// The main screen: desktop, menu bar, status line and the three empty panes.

// Clears the marks and draws the empty screen; leaves the signal pane's
// inside as the current viewport.
void drawLayout();
// The title editor (menu Opzioni > Titolo).
void editTitle();
