#include "platform/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Choices where the PC graphics library's behaviour is not pinned down:
// - Dotted lines use the 16-pixel pattern 1100110011001100 (two on, two off),
//   restarted at the first end point of every line.
// - Centred text starts 4 x length pixels left of its anchor (8 x 8 font);
//   vertically centred text starts 4 pixels above it.
// - Vertical text is the font turned a quarter turn counter-clockwise and
//   reads upward: the first character is at the bottom. Its box is 8 pixels
//   wide and 8 x length high; left/top justification puts the box's top-left
//   corner on the anchor (centre moves it 4 left / half its height up).
// - A saved block is 4 bytes (width, height as 16-bit little-endian) followed
//   by one colour byte per pixel, row by row.

namespace pc {

extern const std::array<std::array<std::uint8_t, 8>, 256> FONT_8X8;

namespace {

constexpr std::uint16_t DOTTED_PATTERN = 0xCCCC;

struct GraphState {
    std::array<std::uint8_t, SCREEN_WIDTH * SCREEN_HEIGHT> pixels{};
    ViewportSettings view{};
    int colour = 15;
    LineStyle lineStyle = LineStyle::Solid;
    FillStyle fillStyle = FillStyle::Solid;
    int fillColour = 15;
    FillPattern pattern{};
    HJustify hjust = HJustify::Left;
    VJustify vjust = VJustify::Top;
    TextDirection direction = TextDirection::Horizontal;
    std::uint64_t generation = 0;
    bool active = false;
};

GraphState g;

// Clip rectangle in absolute coordinates.
struct Clip {
    int x1, y1, x2, y2;
};

Clip clipRect() {
    if (!g.view.clip) return {0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1};
    return {std::max(g.view.x1, 0), std::max(g.view.y1, 0), std::min(g.view.x2, SCREEN_WIDTH - 1),
            std::min(g.view.y2, SCREEN_HEIGHT - 1)};
}

inline void plotAbs(const Clip& c, long x, long y, int colour) {
    if (x < c.x1 || x > c.x2 || y < c.y1 || y > c.y2) return;
    g.pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour & 15);
}

int fillColourAt(long ax, long ay) {
    switch (g.fillStyle) {
        case FillStyle::Empty:
            return 0;
        case FillStyle::Solid:
            return g.fillColour;
        case FillStyle::User: {
            const std::uint8_t row = g.pattern[static_cast<std::size_t>(ay & 7)];
            return (row & (0x80 >> (ax & 7))) ? g.fillColour : 0;
        }
    }
    return 0;
}

void drawGlyph(const Clip& c, long ax, long ay, unsigned char ch, bool vertical) {
    const auto& rows = FONT_8X8[ch];
    for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            if (!(rows[static_cast<std::size_t>(gy)] & (0x80 >> gx))) continue;
            if (vertical)
                plotAbs(c, ax + gy, ay + 7 - gx, g.colour);
            else
                plotAbs(c, ax + gx, ay + gy, g.colour);
        }
    }
}

}  // namespace

void initGraphics() {
    g = GraphState{};
    g.active = true;
    ++g.generation;
}

void closeGraphics() { g.active = false; }
bool graphicsActive() { return g.active; }

int maxX() { return SCREEN_WIDTH - 1; }
int maxY() { return SCREEN_HEIGHT - 1; }

void setViewport(int x1, int y1, int x2, int y2, bool clip) { g.view = {x1, y1, x2, y2, clip}; }
ViewportSettings getViewport() { return g.view; }

void setColor(int colour) { g.colour = colour & 15; }
int getColor() { return g.colour; }
void setLineStyle(LineStyle style) { g.lineStyle = style; }
LineStyle getLineStyle() { return g.lineStyle; }

void setFillStyle(FillStyle style, int colour) {
    g.fillStyle = style;
    g.fillColour = colour & 15;
}

void setFillPattern(const FillPattern& pattern, int colour) {
    g.pattern = pattern;
    g.fillStyle = FillStyle::User;
    g.fillColour = colour & 15;
}

void line(int x1, int y1, int x2, int y2) {
    ++g.generation;
    const Clip c = clipRect();
    long x = static_cast<long>(x1) + g.view.x1, y = static_cast<long>(y1) + g.view.y1;
    const long xe = static_cast<long>(x2) + g.view.x1, ye = static_cast<long>(y2) + g.view.y1;
    const long dx = std::labs(xe - x), dy = -std::labs(ye - y);
    const long sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
    long err = dx + dy;
    unsigned step = 0;
    for (;;) {
        const bool on = g.lineStyle == LineStyle::Solid ||
                        (DOTTED_PATTERN & (0x8000u >> (step % 16))) != 0;
        if (on) plotAbs(c, x, y, g.colour);
        ++step;
        if (x == xe && y == ye) break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void rectangle(int x1, int y1, int x2, int y2) {
    line(x1, y1, x2, y1);
    line(x2, y1, x2, y2);
    line(x2, y2, x1, y2);
    line(x1, y2, x1, y1);
}

void bar(int x1, int y1, int x2, int y2) {
    ++g.generation;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const Clip c = clipRect();
    const long ax1 = std::max<long>(static_cast<long>(x1) + g.view.x1, c.x1);
    const long ax2 = std::min<long>(static_cast<long>(x2) + g.view.x1, c.x2);
    const long ay1 = std::max<long>(static_cast<long>(y1) + g.view.y1, c.y1);
    const long ay2 = std::min<long>(static_cast<long>(y2) + g.view.y1, c.y2);
    if (ax1 > ax2 || ay1 > ay2) return;
    // Row by row: the desktop and the panes fill most of the screen at every
    // layout drawing, so this is the hot path of the graphics library.
    const std::size_t width = static_cast<std::size_t>(ax2 - ax1 + 1);
    for (long y = ay1; y <= ay2; ++y) {
        std::uint8_t* row = g.pixels.data() + static_cast<std::size_t>(y) * SCREEN_WIDTH + ax1;
        if (g.fillStyle == FillStyle::User) {
            std::uint8_t period[8];
            for (long x = 0; x < 8; ++x) period[x] = static_cast<std::uint8_t>(fillColourAt(ax1 + x, y));
            for (std::size_t x = 0; x < width; ++x) row[x] = period[x & 7];
        } else {
            std::memset(row, fillColourAt(ax1, y), width);
        }
    }
}

void putPixel(int x, int y, int colour) {
    ++g.generation;
    plotAbs(clipRect(), static_cast<long>(x) + g.view.x1, static_cast<long>(y) + g.view.y1, colour);
}

int getPixel(int x, int y) { return screenPixel(x + g.view.x1, y + g.view.y1); }

void setTextJustify(HJustify h, VJustify v) {
    g.hjust = h;
    g.vjust = v;
}

void setTextDirection(TextDirection d) { g.direction = d; }

void outTextXY(int x, int y, std::string_view text) {
    ++g.generation;
    const Clip c = clipRect();
    const long len = static_cast<long>(text.size());
    long ax = static_cast<long>(x) + g.view.x1, ay = static_cast<long>(y) + g.view.y1;
    if (g.direction == TextDirection::Horizontal) {
        if (g.hjust == HJustify::Centre) ax -= 4 * len;
        if (g.vjust == VJustify::Centre) ay -= 4;
        for (long i = 0; i < len; ++i)
            drawGlyph(c, ax + 8 * i, ay, static_cast<unsigned char>(text[static_cast<std::size_t>(i)]),
                      false);
    } else {
        if (g.hjust == HJustify::Centre) ax -= 4;
        if (g.vjust == VJustify::Centre) ay -= 4 * len;
        for (long i = 0; i < len; ++i)
            drawGlyph(c, ax, ay + 8 * (len - 1 - i),
                      static_cast<unsigned char>(text[static_cast<std::size_t>(i)]), true);
    }
}

unsigned imageSize(int x1, int y1, int x2, int y2) {
    const unsigned w = static_cast<unsigned>(std::abs(x2 - x1)) + 1;
    const unsigned h = static_cast<unsigned>(std::abs(y2 - y1)) + 1;
    return 4 + w * h;
}

void getImage(int x1, int y1, int x2, int y2, std::uint8_t* buf) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    buf[0] = static_cast<std::uint8_t>(w & 0xFF);
    buf[1] = static_cast<std::uint8_t>(w >> 8);
    buf[2] = static_cast<std::uint8_t>(h & 0xFF);
    buf[3] = static_cast<std::uint8_t>(h >> 8);
    std::uint8_t* out = buf + 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *out++ = static_cast<std::uint8_t>(getPixel(x1 + x, y1 + y));
}

void putImage(int x, int y, const std::uint8_t* buf) {
    ++g.generation;
    const int w = buf[0] | (buf[1] << 8), h = buf[2] | (buf[3] << 8);
    const Clip c = clipRect();
    const std::uint8_t* in = buf + 4;
    const long ax = static_cast<long>(x) + g.view.x1, ay = static_cast<long>(y) + g.view.y1;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) plotAbs(c, ax + xx, ay + yy, *in++);
}

const std::uint8_t* frameBuffer() { return g.pixels.data(); }

int screenPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= SCREEN_WIDTH || y >= SCREEN_HEIGHT) return 0;
    return g.pixels[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)];
}

std::uint64_t drawGeneration() { return g.generation; }

const std::array<std::uint8_t, 8>& glyph(unsigned char c) { return FONT_8X8[c]; }

}  // namespace pc
