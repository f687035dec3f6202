#pragma once
// The graphics library of our stand-in PC: a 640 x 480 framebuffer of colour
// numbers 0-15 and the drawing calls the screen toolkit and the views use.
// Every coordinate given to a drawing call is relative to the current
// viewport's top-left corner and everything drawn is clipped to it.
#include <array>
#include <cstdint>
#include <string_view>

namespace pc {

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

// Standard VGA palette, 0xRRGGBB, indexed by colour number.
constexpr std::array<std::uint32_t, 16> VGA_PALETTE = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

enum class LineStyle { Solid, Dotted };
enum class FillStyle { Empty, Solid, User };
enum class HJustify { Left, Centre };
enum class VJustify { Top, Centre };
enum class TextDirection { Horizontal, Vertical };

using FillPattern = std::array<std::uint8_t, 8>;

struct ViewportSettings {
    int x1 = 0, y1 = 0, x2 = SCREEN_WIDTH - 1, y2 = SCREEN_HEIGHT - 1;
    bool clip = true;
};

// Start (or restart) the graphics screen: all pixels 0, viewport the whole
// screen, colour 15, solid lines, solid fill in colour 15, left/top text.
void initGraphics();
// Leave graphics mode (the backends stop presenting).
void closeGraphics();
bool graphicsActive();

int maxX();  // 639
int maxY();  // 479

void setViewport(int x1, int y1, int x2, int y2, bool clip);
ViewportSettings getViewport();

void setColor(int colour);
int getColor();
void setLineStyle(LineStyle style);
LineStyle getLineStyle();
// Empty fills with colour 0 whatever the colour argument; Solid with colour.
void setFillStyle(FillStyle style, int colour);
// User pattern: set bits in colour, clear bits in 0; aligned to the screen.
void setFillPattern(const FillPattern& pattern, int colour);

// Line with both end points drawn, in the current colour and line style.
void line(int x1, int y1, int x2, int y2);
// Outline of the rectangle, corners included, in the current colour/style.
void rectangle(int x1, int y1, int x2, int y2);
// Filled rectangle, corners included, in the current fill; no outline.
void bar(int x1, int y1, int x2, int y2);
void putPixel(int x, int y, int colour);
// Colour of a pixel (viewport-relative); 0 outside the screen.
int getPixel(int x, int y);

void setTextJustify(HJustify h, VJustify v);
void setTextDirection(TextDirection d);
// Text in the 8 x 8 font in the current colour; only set glyph pixels drawn.
void outTextXY(int x, int y, std::string_view text);

// Bytes needed to save the rectangle (x1, y1)-(x2, y2).
unsigned imageSize(int x1, int y1, int x2, int y2);
// Save the rectangle (viewport-relative) into buf, which holds imageSize bytes.
void getImage(int x1, int y1, int x2, int y2, std::uint8_t* buf);
// Copy a saved block back with its top-left corner at (x, y).
void putImage(int x, int y, const std::uint8_t* buf);

// Whole-screen access for the display backends and the tests (absolute
// coordinates, row-major, one colour number a byte).
const std::uint8_t* frameBuffer();
int screenPixel(int x, int y);
// Increased by every call that may change a pixel; lets the keyboard tell
// whether anything was drawn since the program last asked for a key.
std::uint64_t drawGeneration();

// The 8 x 8 glyph of a code page 437 character: eight row bytes, bit 7 left.
const std::array<std::uint8_t, 8>& glyph(unsigned char c);

}  // namespace pc
