#include "views/spectrum_cursor.h"

#include "state/app_state.h"
#include "platform/graphics.h"
#include "views/harmonics_table.h"
#include "views/pixel_round.h"
#include "views/spectrum_chart.h"

namespace {

// The cursor stands on the column of the current row's harmonic.
int cursorLineX() {
    app.cursorX = static_cast<std::int16_t>(views_detail::clampCoordinate(
        CHART_LEFT + views_detail::roundPixel((app.tableRow - 1) * app.barPitch)));
    return app.cursorX;
}

int cursorTop() { return app.chartBase - app.chartHeight; }

void saveColumn(int x) {
    const unsigned size = pc::imageSize(x, cursorTop(), x, app.chartBase);
    app.cursorImage.resize(size);
    app.cursorImageSize = static_cast<std::uint16_t>(size);
    pc::getImage(x, cursorTop(), x, app.chartBase, app.cursorImage.data());
}

void restoreColumn(int x) {
    if (app.cursorImage.empty()) return;
    pc::putImage(x, cursorTop(), app.cursorImage.data());
}

}  // namespace

void toggleSpectrumCursor() {
    if (app.barPitch == 0) return;  // no chart drawn yet
    restoreViewport(app.spectrumView);
    const int x = cursorLineX();
    if (app.cursorOn) {
        restoreColumn(x);
        app.cursorImage.clear();
        app.cursorImage.shrink_to_fit();
        app.cursorImageSize = 0;
        app.cursorOn = false;
    } else {
        saveColumn(x);
        pc::setLineStyle(pc::LineStyle::Dotted);
        pc::setColor(4);
        pc::line(x, app.chartBase, x, cursorTop());
        app.cursorOn = true;
    }
    drawTableRows();
}

void eraseSpectrumCursor() {
    if (!app.cursorOn) return;
    restoreViewport(app.spectrumView);
    restoreColumn(cursorLineX());
}

void drawSpectrumCursor() {
    if (!app.cursorOn) return;
    // Always paired with eraseSpectrumCursor, which made the spectrum pane
    // current; set again so a lone call cannot draw into another pane.
    restoreViewport(app.spectrumView);
    const int x = cursorLineX();
    saveColumn(x);
    pc::setColor(app.marked[app.tableRow] ? 5 : 4);
    pc::line(x, app.chartBase, x, cursorTop());
}
