#include "print/print_pane.h"

#include <algorithm>

#include "core/hard_copy.h"
#include "platform/graphics.h"
#include "print/printer_channel.h"
#include "state/app_state.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"

void readScreenRow(int y, int x1, int x2, std::uint8_t* colours) {
    // The framebuffer row as the whole-screen viewport reads it: a pixel
    // off the screen reads 0, as getPixel gives it.
    const int count = x2 - x1 + 1;
    std::fill(colours, colours + count, std::uint8_t{0});
    if (y < 0 || y >= pc::SCREEN_HEIGHT) return;
    const int from = std::max(x1, 0);
    const int to = std::min(x2, pc::SCREEN_WIDTH - 1);
    if (from > to) return;
    const std::uint8_t* row = pc::frameBuffer() + static_cast<std::size_t>(y) * pc::SCREEN_WIDTH;
    std::copy(row + from, row + to + 1, colours + (from - x1));
}

void printPaneImage(int x1, int y1, int x2, int y2, int p1, int p2) {
    Viewport remembered;
    saveViewport(remembered);
    remembered.clip = true;
    // Pixels are read at absolute coordinates.
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    for (;;) {
        // The check reports what an earlier printout left. A device that is
        // still missing after Retry is found again here, so the box comes
        // back instead of the hard copy going nowhere.
        while (takePrinterError()) {
            messageBox(PRINTER_ERROR_TEXT);
            if (currentCommand == MSG_EXIT) {
                restoreViewport(remembered);
                return;
            }
            pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
        }
        // The screen is read again on each try: the box has been closed.
        const InkRaster ink = readInk(RowReader(readScreenRow), x1, y1, x2, y2, p1, p2);
        printerWrite(hardCopyBytes(app.printerModel, ink));
        endPrintout();
        const bool again = retryFailedPrintout();
        pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
        if (!again) break;
    }
    restoreViewport(remembered);
}

void printSpectrumPane() {
    const Viewport& v = app.spectrumView;
    printPaneImage(v.x1, v.y1, v.x2, v.y2, PANE_PAPER, PANE_PAPER);
}

void printSignalPane() {
    const Viewport& v = app.signalView;
    printPaneImage(v.x1, v.y1, v.x2, v.y2, PANE_PAPER, PANE_PAPER);
}
