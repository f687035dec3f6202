#pragma once
// Rounding of computed positions to pixels and the clearing of a pane, shared
// by the three panes.
#include <cmath>
#include <cstdint>

#include "platform/graphics.h"
#include "ui/text_cells.h"

namespace views_detail {

// Nearest integer, halves to the even neighbour. A value that is not a number
// gives 0 and a huge one is held at +/- one thousand million, so that lrint
// always has a result and the sums made with it cannot overflow.
inline long roundPixel(double x) {
    if (std::isnan(x)) return 0;
    constexpr double LIMIT = 1e9;
    if (x > LIMIT) x = LIMIT;
    if (x < -LIMIT) x = -LIMIT;
    return std::lrint(x);
}

// A screen coordinate is 16-bit; anything further out is held at its edge.
inline int clampCoordinate(long v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int>(v);
}

struct PaneSize {
    int w = 0;  // x2 - x1 of the pane's viewport
    int h = 0;  // y2 - y1
};

// Every pane drawing starts so: the pane's viewport made current, its inside
// filled with light grey, the fill left solid black.
inline PaneSize clearPane(const Viewport& pane) {
    restoreViewport(pane);
    const PaneSize size{pane.x2 - pane.x1, pane.y2 - pane.y1};
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(0, 0, size.w, size.h);
    pc::setFillStyle(pc::FillStyle::Solid, 0);
    return size;
}

}  // namespace views_detail
