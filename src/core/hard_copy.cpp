#include "core/hard_copy.h"

#include <algorithm>


namespace {

constexpr char ESC = '\x1B';
constexpr int EPSON_LINE_SPACING = 25;  // 25/216 inch: 8 dot rows of 1/72 and a gap
constexpr int DESKJET_DPI = 100;

}  // namespace

InkRaster readInk(const PixelReader& pixel, int x1, int y1, int x2, int y2, int p1, int p2) {
    return readInk(
        [&pixel](int y, int from, int to, std::uint8_t* colours) {
            for (int x = from; x <= to; ++x) *colours++ = static_cast<std::uint8_t>(pixel(x, y));
        },
        x1, y1, x2, y2, p1, p2);
}

InkRaster readInk(const RowReader& rows, int x1, int y1, int x2, int y2, int p1, int p2) {
    InkRaster ink;
    if (x2 < x1 || y2 < y1) return ink;
    ink.groups = (x2 - x1) / 8 + 1;
    ink.rows = y2 - y1 + 1;
    ink.bytes.assign(static_cast<std::size_t>(ink.groups) * static_cast<std::size_t>(ink.rows), 0);
    const int width = x2 - x1 + 1;
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(ink.groups) * 8, 0);
    std::uint8_t* out = ink.bytes.data();
    for (int y = y1; y <= y2; ++y, out += ink.groups) {
        rows(y, x1, x2, colours.data());
        // One ink flag a pixel, then eight flags a byte; the pixels right of
        // x2 in the last group are paper (the padding of `flags`).
        for (int i = 0; i < width; ++i) {
            const int c = colours[static_cast<std::size_t>(i)];
            flags[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c != p1 && c != p2);
        }
        for (int g = 0; g < ink.groups; ++g) {
            const std::uint8_t* f = &flags[static_cast<std::size_t>(8 * g)];
            out[g] = static_cast<std::uint8_t>(f[0] << 7 | f[1] << 6 | f[2] << 5 | f[3] << 4 | f[4] << 3 |
                                               f[5] << 2 | f[6] << 1 | f[7]);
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
