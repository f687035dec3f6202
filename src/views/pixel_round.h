#pragma once
// Rounding of computed positions to pixels, shared by the three panes.
#include <cmath>
#include <cstdint>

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

}  // namespace views_detail
