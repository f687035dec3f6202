#pragma once
// Shared set-up of the pane tests: a fresh screen, the state at its defaults
// and the three panes where the normal desktop puts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "platform/graphics.h"
#include "screen_text.h"
#include "layout_panes.h"
#include "test_backend.h"
#include "toolkit_reset.h"

namespace views_test {

constexpr Viewport NORMAL_SIGNAL{8, 24, 336, 204, true};
constexpr Viewport NORMAL_DATA{352, 24, 632, 204, true};
constexpr Viewport NORMAL_SPECTRUM{8, 228, 632, 456, true};
constexpr Viewport ZOOMED_WIDE{8, 24, 632, 456, true};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        resetAppState();
        testing_support::usePaneViewportsOfTheLayout();
    }
};

inline std::vector<std::uint8_t> snapshot() { return testing_support::screenSnapshot(); }

inline int pixelIn(const std::vector<std::uint8_t>& image, int x, int y) {
    return image[static_cast<std::size_t>(y) * pc::SCREEN_WIDTH + static_cast<std::size_t>(x)];
}

// Pixels of the rectangle (absolute, inclusive) that differ between two images.
inline int differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x1,
                       int y1, int x2, int y2) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pixelIn(a, x, y) != pixelIn(b, x, y)) ++count;
    return count;
}

inline int countColour(int colour, int x1, int y1, int x2, int y2) {
    int count = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (pc::screenPixel(x, y) == colour) ++count;
    return count;
}

namespace detail {
inline char glyphOf(const std::uint8_t rows[8]) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const auto& g = pc::glyph(static_cast<unsigned char>(c));
        bool same = true;
        for (int r = 0; r < 8; ++r) same = same && g[static_cast<std::size_t>(r)] == rows[r];
        if (same) return static_cast<char>(c);
    }
    return '?';
}
}  // namespace detail

// Horizontal graphics text with its top-left corner at absolute (x, y) on a
// known background colour (glyphs with more set than clear pixels defeat a
// guess of the background). A character that matches no glyph reads as '?'.
inline std::string textOn(int x, int y, int count, int background) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::uint8_t rows[8] = {};
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx)
                if (pc::screenPixel(x + 8 * i + gx, y + gy) != background)
                    rows[gy] |= static_cast<std::uint8_t>(0x80 >> gx);
        out += detail::glyphOf(rows);
    }
    return out;
}

// Text written with the font turned a quarter turn counter-clockwise, box
// top-left at absolute (x, y), read upward: the first character is at the
// bottom of the box. A character that matches no glyph reads as '?'.
inline std::string verticalText(int x, int y, int count, int background) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const int top = y + 8 * (count - 1 - i);
        // Glyph pixel (gx, gy) lands at (x + gy, top + 7 - gx).
        std::uint8_t rows[8] = {};
        for (int gy = 0; gy < 8; ++gy)
            for (int gx = 0; gx < 8; ++gx)
                if (pc::screenPixel(x + gy, top + 7 - gx) != background)
                    rows[gy] |= static_cast<std::uint8_t>(0x80 >> gx);
        const char found = detail::glyphOf(rows);
        out += found;
    }
    return out;
}

}  // namespace views_test
