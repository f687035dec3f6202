#include "print/hard_copy.h"

#include "platform/graphics.h"
#include "print/printer_channel.h"
#include "state/app_state.h"
#include "ui/menus.h"
#include "ui/message_box.h"
#include "ui/text_cells.h"

namespace {

constexpr char ESC = '\x1B';
constexpr int EPSON_LINE_SPACING = 25;  // 25/216 inch: 8 dot rows of 1/72 and a gap
constexpr int DESKJET_DPI = 100;

}  // namespace

InkRaster readInk(const PixelReader& pixel, int x1, int y1, int x2, int y2, int p1, int p2) {
    InkRaster ink;
    if (x2 < x1 || y2 < y1) return ink;
    ink.groups = (x2 - x1) / 8 + 1;
    ink.rows = y2 - y1 + 1;
    ink.bytes.assign(static_cast<std::size_t>(ink.groups) * static_cast<std::size_t>(ink.rows), 0);
    std::size_t i = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int g = 0; g < ink.groups; ++g) {
            std::uint8_t byte = 0;
            for (int j = 0; j < 8; ++j) {
                const int x = x1 + 8 * g + j;
                if (x > x2) break;
                const int c = pixel(x, y);
                if (c != p1 && c != p2) byte |= static_cast<std::uint8_t>(0x80 >> j);
            }
            ink.bytes[i++] = byte;
        }
    }
    return ink;
}

std::string epsonBytes(const InkRaster& ink) {
    std::string out;
    out.reserve(3 + static_cast<std::size_t>(ink.groups) * static_cast<std::size_t>(ink.rows + 6));
    out += {ESC, '3', static_cast<char>(EPSON_LINE_SPACING)};
    for (int g = 0; g < ink.groups; ++g) {
        out += {ESC, 'K', static_cast<char>(ink.rows % 256), static_cast<char>(ink.rows / 256)};
        for (int row = ink.rows - 1; row >= 0; --row) out += static_cast<char>(ink.at(row, g));
        out += "\r\n";
    }
    return out;
}

std::string deskjetBytes(const InkRaster& ink) {
    const std::string rowHead = std::string{ESC} + "*b" + std::to_string(ink.groups) + "W";
    std::string out;
    out.reserve(20 + static_cast<std::size_t>(ink.rows) * (rowHead.size() + static_cast<std::size_t>(ink.groups)));
    out += std::string{ESC} + "*rB" + ESC + "*t" + std::to_string(DESKJET_DPI) + "R" + ESC + "*rA";
    for (int row = 0; row < ink.rows; ++row) {
        out += rowHead;
        out.append(reinterpret_cast<const char*>(ink.bytes.data()) +
                       static_cast<std::size_t>(row) * static_cast<std::size_t>(ink.groups),
                   static_cast<std::size_t>(ink.groups));
    }
    out += std::string{ESC} + "*rB";
    return out;
}

std::string hardCopyBytes(std::uint8_t printerModel, const InkRaster& ink) {
    return printerModel == EPSON_9_PIN ? epsonBytes(ink) : deskjetBytes(ink);
}

void printPaneImage(int x1, int y1, int x2, int y2, int p1, int p2) {
    Viewport remembered;
    saveViewport(remembered);
    remembered.clip = true;
    // Pixels are read at absolute coordinates.
    pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    // The check reports what an earlier printout left. A device that is
    // still missing after Retry is found again here, so the box comes back
    // instead of the hard copy going nowhere.
    while (takePrinterError()) {
        messageBox(PRINTER_ERROR_TEXT);
        if (currentCommand == MSG_EXIT) {
            restoreViewport(remembered);
            return;
        }
        pc::setViewport(0, 0, pc::maxX(), pc::maxY(), true);
    }
    const InkRaster ink = readInk([](int x, int y) { return pc::getPixel(x, y); }, x1, y1, x2, y2, p1, p2);
    printerWrite(hardCopyBytes(app.printerModel, ink));
    endPrintout();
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
