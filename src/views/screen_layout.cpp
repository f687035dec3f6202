#include "views/screen_layout.h"

#include "state/app_state.h"
#include "ui/menus.h"
#include "ui/windows.h"

namespace {
constexpr int PANE_FILL = 7;
constexpr int PANE_TITLE_COLOUR = 0;
}  // namespace

void drawLayout() {
    app.marked.fill(false);
    drawDesktop();
    drawMenuBar(app.menuBar, 1);
    currentStatusLine = app.statusLine;
    drawStatusLine(currentStatusLine);
    drawPanel(45, 3, 80, 18, "Dati", PANE_FILL, PANE_TITLE_COLOUR);
    saveViewport(app.dataView);
    drawPanel(2, 20, 80, 39, "Spettro", PANE_FILL, PANE_TITLE_COLOUR);
    saveViewport(app.spectrumView);
    drawPanel(2, 3, 43, 18, "Segnale:", PANE_FILL, PANE_TITLE_COLOUR);
    saveViewport(app.signalView);
}
