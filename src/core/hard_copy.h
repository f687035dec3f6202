#pragma once
// Raster hard copies of a screen rectangle in black and white: every pixel
// whose colour is neither paper colour prints as a dot. Epson 9-pin bands
// (the picture turned a quarter turn clockwise) or HP DeskJet raster rows
// at 100 dots per inch.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr std::uint8_t EPSON_9_PIN = 1;  // printerModel; any other value is the DeskJet

// Colour number of the screen pixel at absolute (x, y).
using PixelReader = std::function<int(int x, int y)>;
// The same a row at a time: the colours of (x1, y) to (x2, y) into
// colours[0] to colours[x2 - x1].
using RowReader = std::function<void(int y, int x1, int x2, std::uint8_t* colours)>;

// The ink of a rectangle as rows of 8-pixel groups, top row first, each byte
// with bit 80h for the group's leftmost pixel. Pixels right of the
// rectangle in its last group are paper.
struct InkRaster {
    int groups = 0;  // (x2 - x1) div 8 + 1
    int rows = 0;    // y2 - y1 + 1
    std::vector<std::uint8_t> bytes;  // rows x groups
    std::uint8_t at(int row, int group) const {
        return bytes[static_cast<std::size_t>(row) * static_cast<std::size_t>(groups) +
                     static_cast<std::size_t>(group)];
    }
};

// Reads the rectangle (absolute, inclusive); an empty rectangle gives no rows.
InkRaster readInk(const RowReader& rows, int x1, int y1, int x2, int y2, int p1, int p2);
InkRaster readInk(const PixelReader& pixel, int x1, int y1, int x2, int y2, int p1, int p2);

// ESC 3 25, then per group from the left: ESC K rows (low, high byte), one
// byte per screen row from the bottom row up, CR LF.
std::string epsonBytes(const InkRaster& ink);
// ESC *rB ESC *t100R ESC *rA, per row from the top ESC *b<groups>W and the
// row's bytes, then ESC *rB.
std::string deskjetBytes(const InkRaster& ink);
// The bytes for a printer model.
std::string hardCopyBytes(std::uint8_t printerModel, const InkRaster& ink);
