#pragma once
// Reads texts back from the framebuffer: the character of each 8 x 12 text
// cell is found by matching its glyph pixels against the 8 x 8 font.
#include <cstdint>
#include <string>

namespace testing_support {

// Characters of `count` cells starting at text column/row (from 1) of a
// viewport whose top-left corner is (originX, originY) in screen pixels.
// A cell whose pixels match no glyph reads as '?'.
std::string cellText(int originX, int originY, int column, int row, int count);

// Same on a caller's 640 x 480 image of colour numbers (a screenshot).
std::string cellTextIn(const std::uint8_t* pixels, int originX, int originY, int column, int row,
                       int count);

// Text drawn with the graphics font (not in cells) with its top-left corner
// at absolute (x, y), `count` characters.
std::string graphicsText(int x, int y, int count);
std::string graphicsTextIn(const std::uint8_t* pixels, int x, int y, int count);

// Foreground and background colour of a text cell (the colour of its glyph
// pixels, and of the pixel row above the glyph).
struct CellColours {
    int foreground = -1;
    int background = -1;
};
CellColours cellColours(int originX, int originY, int column, int row);

}  // namespace testing_support
