#pragma once
// What a printer puts on paper for a byte stream: the Epson 9-pin commands
// (ESC @, ESC 3 n and the other line spacings, ESC K and the other 8-pin bit
// images, text at 10 characters per inch) and the HP PCL raster commands
// (ESC *t#R, ESC *r#A, ESC *b#W, ESC *rB/C, ESC E). A pure function over
// bytes: the companion program and the tests render its pages, the fuzzer
// feeds it from memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace printview {

// Positions are in units of 1/10800 inch, which every pitch of the two
// printers divides: 60, 72, 80, 90, 120 and 240 dots and 10 characters per
// inch across; 1/72, 1/216 inch and 75, 100, 150, 300, 600 dots per inch.
constexpr int UNITS_PER_INCH = 10800;
// The printable area of a letter or A4 page on both printers, 80 columns of
// 10 characters per inch wide.
constexpr int PAGE_WIDTH = 8 * UNITS_PER_INCH;
constexpr int PAGE_HEIGHT = 11 * UNITS_PER_INCH;
// A stream that feeds more paper than this is drawn up to here.
constexpr int MAX_PAGES = 1000;

// The text cell of 10 characters per inch and 6 lines per inch; the 8 x 8
// glyph's pixels fill its top-left 8/9 by 8/10.
constexpr int TEXT_PITCH = UNITS_PER_INCH / 10;
constexpr int GLYPH_PIXEL_WIDTH = TEXT_PITCH / 9;
constexpr int GLYPH_PIXEL_HEIGHT = UNITS_PER_INCH / 6 / 10;

struct Dot {
    int x, y, w, h;  // relative to the page's top-left corner
};

struct Glyph {
    int x, y;  // top-left corner of the character cell
    unsigned char c;  // code page 437
};

struct Page {
    std::vector<Dot> dots;
    std::vector<Glyph> glyphs;
};

struct Printout {
    std::vector<Page> pages;          // every page fed out, blank ones included
    std::vector<std::string> warnings;  // each distinct one once, in order
    bool truncated = false;           // the stream ended inside a sequence
};

Printout parsePrinterStream(std::string_view bytes);

// A page drawn at dpi dots per inch: one byte a pixel, 0 ink, 1 paper.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

Bitmap renderPage(const Page& page, int dpi);

}  // namespace printview
