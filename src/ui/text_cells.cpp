#include "ui/text_cells.h"

#include "platform/graphics.h"

namespace {

// Delays of 1 ms between two changes of the blinking cursor.
constexpr int BLINK_STEPS = 100;

constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 12;

}  // namespace

void startGraphics() {
    pc::initGraphics();
    cursorSave.assign(pc::imageSize(1, 1, 9, 9), 0);
}

bool pollKey() {
    if (!pc::keyWaiting()) return false;
    lastKey = pc::readKey();
    return true;
}

void waitKey() {
    while (!pollKey()) {
    }
}

void drawCellText(int x, int y, std::string_view text, int foreground, int background) {
    const int length = static_cast<int>(text.size());
    // The box reaches one pixel left of and above the cells so that a text
    // rewritten in place leaves nothing of the previous colours behind.
    pc::setFillStyle(pc::FillStyle::Solid, background);
    pc::bar(x - 1, y - 1, x + CELL_WIDTH * length - 1, y + CELL_HEIGHT - 1);
    pc::setColor(foreground);
    pc::outTextXY(x, y + 2, text);
    pc::setFillStyle(pc::FillStyle::Empty, 0);
    pc::setColor(foreground);
}

void writeAt(int column, int row, std::string_view text, CellAttr attribute) {
    const int x = CELL_WIDTH * (column - 1);
    const int y = CELL_HEIGHT * (row - 1);
    drawCellText(x, y, text, foregroundOf(attribute), backgroundOf(attribute));
    cursorColumn = static_cast<std::int16_t>(column + static_cast<int>(text.size()));
    cursorRow = static_cast<std::int16_t>(row);
}

void clearCells(int column, int row, int width, CellAttr attribute) {
    if (width < 0) width = 0;
    const int x = CELL_WIDTH * (column - 1) - 1;
    const int y = CELL_HEIGHT * (row - 1);
    pc::setFillStyle(pc::FillStyle::Solid, backgroundOf(attribute));
    pc::bar(x, y - 1, x + CELL_WIDTH * width, y + CELL_HEIGHT - 1);
}

void setCursor(int column, int row) {
    cursorColumn = static_cast<std::int16_t>(column);
    cursorRow = static_cast<std::int16_t>(row);
}

void saveViewport(Viewport& vp) {
    const pc::ViewportSettings v = pc::getViewport();
    vp.x1 = static_cast<std::int16_t>(v.x1);
    vp.y1 = static_cast<std::int16_t>(v.y1);
    vp.x2 = static_cast<std::int16_t>(v.x2);
    vp.y2 = static_cast<std::int16_t>(v.y2);
    vp.clip = v.clip;
}

void restoreViewport(const Viewport& vp) { pc::setViewport(vp.x1, vp.y1, vp.x2, vp.y2, vp.clip); }

void toggleCursor() {
    const int x = CELL_WIDTH * (cursorColumn - 1);
    const int y = CELL_HEIGHT * (cursorRow - 1);
    pc::setFillStyle(pc::FillStyle::Solid, foregroundOf(EDIT_COLOURS));
    if (cursorSave.size() < pc::imageSize(x, y, x + 8, y + 8))
        cursorSave.assign(pc::imageSize(x, y, x + 8, y + 8), 0);
    if (cursorOff) {
        pc::getImage(x, y, x + 8, y + 8, cursorSave.data());
        // Insert mode shows a block five rows high, overwrite a two-row bar.
        pc::bar(x, insertMode ? y + 4 : y + 7, x + 8, y + 8);
        cursorOff = false;
    } else {
        pc::putImage(x, y, cursorSave.data());
        cursorOff = true;
    }
}

void waitKeyBlinking() {
    int counter = 0;
    for (;;) {
        if (pollKey()) {
            if (!cursorOff) toggleCursor();
            return;
        }
        ++counter;
        pc::delayMs(1);
        if (counter == BLINK_STEPS) {
            counter = 0;
            toggleCursor();
        }
    }
}

// There is no text-mode cursor behind the graphics screen on this platform.
void setHardwareCursor() {}
