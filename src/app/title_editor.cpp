#include "app/title_editor.h"

#include "state/app_state.h"
#include "ui/line_editor.h"
#include "ui/windows.h"
#include "views/title_strip.h"

void editTitle() {
    openWindow(16, 10, 64, 11, "Titolo:", 7, 0);
    bool changed = false;
    app.title = editLine(1, 1, app.title, TITLE_EDIT_LENGTH, false, changed);
    closeWindow();
    restoreViewport(app.spectrumView);
    drawTitleStrip();
}
