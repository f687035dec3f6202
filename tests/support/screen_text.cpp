#include "screen_text.h"

#include "platform/graphics.h"

namespace testing_support {

namespace {

int pixelOf(const std::uint8_t* pixels, int x, int y) {
    if (x < 0 || y < 0 || x >= pc::SCREEN_WIDTH || y >= pc::SCREEN_HEIGHT) return -1;
    return pixels[y * pc::SCREEN_WIDTH + x];
}

// The glyph whose set pixels are exactly the pixels that differ from the
// background; printable ASCII is tried first, since several codes share a
// blank or identical bitmap.
char matchGlyph(const std::uint8_t* pixels, int gx, int gy, int background) {
    std::uint8_t rows[8];
    for (int y = 0; y < 8; ++y) {
        rows[y] = 0;
        for (int x = 0; x < 8; ++x)
            if (pixelOf(pixels, gx + x, gy + y) != background) rows[y] |= static_cast<std::uint8_t>(0x80 >> x);
    }
    auto same = [&](int c) {
        const auto& g = pc::glyph(static_cast<unsigned char>(c));
        for (int y = 0; y < 8; ++y)
            if (g[static_cast<std::size_t>(y)] != rows[y]) return false;
        return true;
    };
    for (int c = 0x20; c < 0x7F; ++c)
        if (same(c)) return static_cast<char>(c);
    for (int c = 0; c < 256; ++c)
        if (same(c)) return static_cast<char>(c);
    return '?';
}

}  // namespace

std::string cellTextIn(const std::uint8_t* pixels, int originX, int originY, int column, int row,
                       int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int x = originX + 8 * (column - 1 + i);
        const int y = originY + 12 * (row - 1);
        // Row y + 1 of a cell lies above the glyph: pure background.
        const int background = pixelOf(pixels, x, y + 1);
        out += matchGlyph(pixels, x, y + 2, background);
    }
    return out;
}

std::string cellText(int originX, int originY, int column, int row, int count) {
    return cellTextIn(pc::frameBuffer(), originX, originY, column, row, count);
}

std::string graphicsText(int x, int y, int count) { return graphicsTextIn(pc::frameBuffer(), x, y, count); }

std::string graphicsTextIn(const std::uint8_t* pixels, int x, int y, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The background of free-standing text: the most common colour of
        // the 8 x 8 box and the ring of pixels around it.
        int counts[16] = {};
        for (int yy = -1; yy < 9; ++yy)
            for (int xx = -1; xx < 9; ++xx) {
                const int p = pixelOf(pixels, x + 8 * i + xx, y + yy);
                if (p >= 0) ++counts[p];
            }
        int background = 0;
        for (int c = 1; c < 16; ++c)
            if (counts[c] > counts[background]) background = c;
        out += matchGlyph(pixels, x + 8 * i, y, background);
    }
    return out;
}

CellColours cellColours(int originX, int originY, int column, int row) {
    const int x = originX + 8 * (column - 1);
    const int y = originY + 12 * (row - 1);
    CellColours c;
    c.background = pc::screenPixel(x, y + 1);
    for (int yy = 0; yy < 8 && c.foreground < 0; ++yy)
        for (int xx = 0; xx < 8; ++xx) {
            const int p = pc::screenPixel(x + xx, y + 2 + yy);
            if (p != c.background) {
                c.foreground = p;
                break;
            }
        }
    return c;
}

}  // namespace testing_support
