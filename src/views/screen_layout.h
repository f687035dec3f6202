#pragma once
// The main screen: desktop, menu bar, status line and the three empty panes.
// In the views layer because the zooms rebuild it.

// Clears the marks and draws the empty screen; records the three panes'
// viewports and leaves the signal pane's inside as the current viewport.
void drawLayout();
