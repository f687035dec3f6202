// The drawing primitives on small cases, read back pixel by pixel.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Point = std::pair<int, int>;  // absolute x, y
using Points = std::set<Point>;

// Every pixel of the screen that is not 0.
Points litPixels() {
    Points p;
    for (int y = 0; y < pc::SCREEN_HEIGHT; ++y)
        for (int x = 0; x < pc::SCREEN_WIDTH; ++x)
            if (pc::screenPixel(x, y) != 0) p.insert({x, y});
    return p;
}

Points rowOf(int x1, int x2, int y) {
    Points p;
    for (int x = x1; x <= x2; ++x) p.insert({x, y});
    return p;
}

Points columnOf(int x, int y1, int y2) {
    Points p;
    for (int y = y1; y <= y2; ++y) p.insert({x, y});
    return p;
}

// The pixels of a glyph drawn upright with its top-left corner at (x, y).
Points uprightGlyph(unsigned char c, int x, int y) {
    Points p;
    const auto& rows = pc::glyph(c);
    for (int gy = 0; gy < 8; ++gy)
        for (int gx = 0; gx < 8; ++gx)
            if (rows[static_cast<std::size_t>(gy)] & (0x80 >> gx)) p.insert({x + gx, y + gy});
    return p;
}

// The same glyph turned a quarter turn counter-clockwise inside the 8 x 8
// box at (x, y): its top row becomes the box's left column, its left column
// the box's bottom row.
Points turnedGlyph(unsigned char c, int x, int y) {
    Points p;
    for (const auto& [ux, uy] : uprightGlyph(c, 0, 0)) p.insert({x + uy, y + 7 - ux});
    return p;
}

Points unite(Points a, const Points& b) {
    a.insert(b.begin(), b.end());
    return a;
}

class GraphicsPrimitives : public ::testing::Test {
protected:
    void SetUp() override { pc::initGraphics(); }
};

TEST_F(GraphicsPrimitives, FreshScreenIsBlackWithWholeScreenViewport) {
    EXPECT_TRUE(litPixels().empty());
    EXPECT_EQ(pc::maxX(), 639);
    EXPECT_EQ(pc::maxY(), 479);
    const pc::ViewportSettings v = pc::getViewport();
    EXPECT_EQ(v.x1, 0);
    EXPECT_EQ(v.y1, 0);
    EXPECT_EQ(v.x2, 639);
    EXPECT_EQ(v.y2, 479);
    EXPECT_TRUE(v.clip);
    EXPECT_EQ(pc::getColor(), 15);
}

TEST_F(GraphicsPrimitives, LinesIncludeBothEndPoints) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        Points want;
    };
    const std::vector<Case> cases = {
        {"horizontal", 2, 3, 6, 3, rowOf(2, 6, 3)},
        {"horizontal reversed", 6, 3, 2, 3, rowOf(2, 6, 3)},
        {"vertical", 4, 1, 4, 5, columnOf(4, 1, 5)},
        {"vertical reversed", 4, 5, 4, 1, columnOf(4, 1, 5)},
        {"single point", 7, 7, 7, 7, {{7, 7}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"anti-diagonal", 3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
    };
    for (const Case& c : cases) {
        pc::initGraphics();
        pc::setColor(12);
        pc::line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(litPixels(), c.want) << c.what;
        for (const Point& p : c.want) EXPECT_EQ(pc::screenPixel(p.first, p.second), 12) << c.what;
    }
}

TEST_F(GraphicsPrimitives, SteepAndShallowLinesHaveOnePixelPerStep) {
    for (const auto& [x2, y2] : std::vector<Point>{{10, 3}, {3, 10}, {-9, 4}, {4, -9}}) {
        pc::initGraphics();
        pc::line(20, 20, 20 + x2, 20 + y2);
        const Points lit = litPixels();
        const int steps = std::max(std::abs(x2), std::abs(y2)) + 1;
        EXPECT_EQ(lit.size(), static_cast<std::size_t>(steps));
        EXPECT_TRUE(lit.count({20, 20}));
        EXPECT_TRUE(lit.count({20 + x2, 20 + y2}));
        // one pixel on every column (shallow) or row (steep)
        std::set<int> along;
        for (const Point& p : lit) along.insert(std::abs(x2) >= std::abs(y2) ? p.first : p.second);
        EXPECT_EQ(along.size(), static_cast<std::size_t>(steps));
    }
}

TEST_F(GraphicsPrimitives, LinesAreRelativeToAndClippedByTheViewport) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        Points want;  // absolute
    };
    // Viewport 100,100 - 109,109.
    const std::vector<Case> cases = {
        {"left edge", -5, 2, 3, 2, rowOf(100, 103, 102)},
        {"right edge", 5, 2, 20, 2, rowOf(105, 109, 102)},
        {"top edge", 2, -5, 2, 3, columnOf(102, 100, 103)},
        {"bottom edge", 2, 5, 2, 30, columnOf(102, 105, 109)},
        {"through both sides", -3, 0, 12, 0, rowOf(100, 109, 100)},
        {"on the last column", 9, 0, 9, 9, columnOf(109, 100, 109)},
        {"wholly outside", 20, 20, 30, 25, {}},
    };
    for (const Case& c : cases) {
        pc::initGraphics();
        pc::setViewport(100, 100, 109, 109, true);
        pc::line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(litPixels(), c.want) << c.what;
    }
}

TEST_F(GraphicsPrimitives, UnclippedViewportStillOffsetsButDrawsOutside) {
    pc::setViewport(100, 100, 109, 109, false);
    pc::line(-5, 2, 3, 2);
    EXPECT_EQ(litPixels(), rowOf(95, 103, 102));
    // The screen's own edge always clips.
    pc::initGraphics();
    pc::setViewport(630, 0, 639, 9, false);
    pc::line(5, 0, 20, 0);
    EXPECT_EQ(litPixels(), rowOf(635, 639, 0));
}

TEST_F(GraphicsPrimitives, DottedLinesAreTwoOnTwoOffRestartingAtEachLine) {
    pc::setLineStyle(pc::LineStyle::Dotted);
    pc::line(0, 0, 19, 0);
    Points want;
    for (int x = 0; x <= 19; ++x)
        if (x % 4 < 2) want.insert({x, 0});
    EXPECT_EQ(litPixels(), want);

    // A second line starts its pattern afresh at its own first point.
    pc::initGraphics();
    pc::setLineStyle(pc::LineStyle::Dotted);
    pc::line(0, 2, 2, 2);
    pc::line(3, 2, 9, 2);
    EXPECT_EQ(litPixels(), (Points{{0, 2}, {1, 2}, {3, 2}, {4, 2}, {7, 2}, {8, 2}}));

    // Drawn the other way round, the pattern starts at the other end.
    pc::initGraphics();
    pc::setLineStyle(pc::LineStyle::Dotted);
    pc::line(0, 5, 0, 0);
    EXPECT_EQ(litPixels(), (Points{{0, 5}, {0, 4}, {0, 1}, {0, 0}}));
    EXPECT_EQ(pc::getLineStyle(), pc::LineStyle::Dotted);
}

TEST_F(GraphicsPrimitives, DottedPatternCountsClippedPixels) {
    // The pattern belongs to the line, not to what is visible of it.
    pc::setViewport(10, 0, 639, 479, true);
    pc::setLineStyle(pc::LineStyle::Dotted);
    pc::line(-3, 0, 6, 0);  // steps 0..9 at absolute x 7..16, visible from x 10 (step 3)
    Points want;
    for (int step = 3; step <= 9; ++step)
        if (step % 4 < 2) want.insert({7 + step, 0});
    EXPECT_EQ(litPixels(), want);
}

TEST_F(GraphicsPrimitives, RectangleIsTheOutlineCornersIncluded) {
    pc::setColor(2);
    pc::setViewport(10, 20, 100, 100, true);
    pc::rectangle(1, 1, 4, 3);
    Points want = unite(rowOf(11, 14, 21), rowOf(11, 14, 23));
    want = unite(want, Points{{11, 22}, {14, 22}});
    EXPECT_EQ(litPixels(), want);
    EXPECT_EQ(pc::screenPixel(12, 22), 0);
    EXPECT_EQ(pc::screenPixel(11, 21), 2);
}

TEST_F(GraphicsPrimitives, BarFillsCornersIncludedWithoutOutline) {
    pc::setColor(14);  // the line colour plays no part in a bar
    pc::setFillStyle(pc::FillStyle::Solid, 4);
    pc::setViewport(30, 40, 100, 100, true);
    pc::bar(5, 4, 2, 3);  // corners in any order
    Points want = unite(rowOf(32, 35, 43), rowOf(32, 35, 44));
    EXPECT_EQ(litPixels(), want);
    for (const Point& p : want) EXPECT_EQ(pc::screenPixel(p.first, p.second), 4);
}

TEST_F(GraphicsPrimitives, BarIsClippedAtEachEdge) {
    pc::setFillStyle(pc::FillStyle::Solid, 9);
    pc::setViewport(100, 100, 109, 109, true);
    pc::bar(-5, -5, 2, 2);
    pc::bar(8, 8, 50, 50);
    Points want;
    for (int y = 100; y <= 102; ++y) want = unite(want, rowOf(100, 102, y));
    for (int y = 108; y <= 109; ++y) want = unite(want, rowOf(108, 109, y));
    EXPECT_EQ(litPixels(), want);
}

TEST_F(GraphicsPrimitives, EmptyFillClearsToBlackWhateverTheColour) {
    pc::setFillStyle(pc::FillStyle::Solid, 7);
    pc::bar(0, 0, 9, 9);
    pc::setFillStyle(pc::FillStyle::Empty, 12);
    pc::bar(2, 2, 7, 7);
    for (int y = 0; y <= 9; ++y)
        for (int x = 0; x <= 9; ++x) {
            const bool inner = x >= 2 && x <= 7 && y >= 2 && y <= 7;
            EXPECT_EQ(pc::screenPixel(x, y), inner ? 0 : 7) << x << "," << y;
        }
}

TEST_F(GraphicsPrimitives, UserPatternIsAlignedToTheScreenNotTheViewport) {
    // A pattern that tells rows and columns apart: row r has bit r and bit 7.
    pc::FillPattern pattern{};
    for (int r = 0; r < 8; ++r) pattern[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>((0x80 >> r) | 0x01);
    pc::setFillStyle(pc::FillStyle::Solid, 6);
    pc::bar(0, 0, 40, 40);  // background shows that clear bits write 0
    pc::setViewport(3, 5, 639, 479, true);
    pc::setFillPattern(pattern, 13);
    pc::bar(0, 0, 20, 20);
    for (int ay = 5; ay <= 25; ++ay)
        for (int ax = 3; ax <= 23; ++ax) {
            const bool set = (ax % 8) == (ay % 8) || (ax % 8) == 7;
            EXPECT_EQ(pc::screenPixel(ax, ay), set ? 13 : 0) << ax << "," << ay;
        }
    EXPECT_EQ(pc::screenPixel(2, 5), 6);  // outside the bar: untouched
    EXPECT_EQ(pc::screenPixel(24, 5), 6);
}

TEST_F(GraphicsPrimitives, HorizontalTextLeftAndCentre) {
    // Only glyph pixels are drawn: the background stays.
    pc::setFillStyle(pc::FillStyle::Solid, 1);
    pc::bar(0, 0, 200, 60);
    pc::setColor(14);
    pc::outTextXY(10, 20, "Ab");
    Points want = unite(uprightGlyph('A', 10, 20), uprightGlyph('b', 18, 20));
    for (int y = 0; y <= 60; ++y)
        for (int x = 0; x <= 200; ++x)
            EXPECT_EQ(pc::screenPixel(x, y), want.count({x, y}) ? 14 : 1) << x << "," << y;

    struct Case {
        pc::HJustify h;
        pc::VJustify v;
        int left, top;  // where the text's box lands for the anchor (100, 40)
    };
    const std::vector<Case> cases = {
        {pc::HJustify::Left, pc::VJustify::Top, 100, 40},
        {pc::HJustify::Centre, pc::VJustify::Top, 100 - 12, 40},
        {pc::HJustify::Centre, pc::VJustify::Centre, 100 - 12, 36},
        {pc::HJustify::Left, pc::VJustify::Centre, 100, 36},
    };
    for (const Case& c : cases) {
        pc::initGraphics();
        pc::setViewport(50, 10, 639, 479, true);
        pc::setTextJustify(c.h, c.v);
        pc::outTextXY(50, 30, "XyZ");
        Points w;
        for (int i = 0; i < 3; ++i) w = unite(w, uprightGlyph(static_cast<unsigned char>("XyZ"[i]), c.left + 8 * i, c.top));
        EXPECT_EQ(litPixels(), w) << "case left " << c.left << " top " << c.top;
    }
}

TEST_F(GraphicsPrimitives, TextIsClippedToTheViewport) {
    pc::setViewport(20, 20, 27, 23, true);  // one glyph wide, half a glyph high
    pc::outTextXY(-4, 0, "\xdb\xdb");       // two solid blocks, the first half outside
    Points want;
    for (int y = 20; y <= 23; ++y)
        for (const Point& p : unite(uprightGlyph(0xDB, 16, 20), uprightGlyph(0xDB, 24, 20)))
            if (p.second == y && p.first >= 20 && p.first <= 27) want.insert(p);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(litPixels(), want);
}

TEST_F(GraphicsPrimitives, VerticalTextReadsUpwardFromTheBottomOfItsBox) {
    struct Case {
        pc::HJustify h;
        pc::VJustify v;
        int left, top;  // the 8 x 16 box of "AB" for the anchor (100, 50)
    };
    const std::vector<Case> cases = {
        {pc::HJustify::Left, pc::VJustify::Top, 100, 50},
        {pc::HJustify::Centre, pc::VJustify::Top, 96, 50},
        {pc::HJustify::Centre, pc::VJustify::Centre, 96, 42},
    };
    for (const Case& c : cases) {
        pc::initGraphics();
        pc::setTextDirection(pc::TextDirection::Vertical);
        pc::setTextJustify(c.h, c.v);
        pc::setColor(3);
        pc::outTextXY(100, 50, "AB");
        // The first character sits at the bottom of the box, the second above it.
        const Points want = unite(turnedGlyph('A', c.left, c.top + 8), turnedGlyph('B', c.left, c.top));
        EXPECT_EQ(litPixels(), want) << "box " << c.left << "," << c.top;
        for (const Point& p : want) {
            EXPECT_GE(p.first, c.left);
            EXPECT_LE(p.first, c.left + 7);
            EXPECT_GE(p.second, c.top);
            EXPECT_LE(p.second, c.top + 15);
        }
    }
}

TEST_F(GraphicsPrimitives, ImageSizeCountsHeaderAndOneBytePerPixel) {
    struct Case {
        int x1, y1, x2, y2;
        unsigned want;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 5},
        {0, 0, 9, 4, 4 + 50},
        {9, 4, 0, 0, 4 + 50},
        {0, 0, 639, 479, 4 + 640 * 480},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::imageSize(c.x1, c.y1, c.x2, c.y2), c.want);
}

TEST_F(GraphicsPrimitives, SavedImageComesBackUnchangedAndClipped) {
    // A small picture of colours 1-15 that differ from place to place.
    pc::setViewport(40, 30, 639, 479, true);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) pc::putPixel(x, y, 1 + (x + 3 * y) % 15);
    std::vector<std::uint8_t> buf(pc::imageSize(0, 0, 6, 4));
    pc::getImage(0, 0, 6, 4, buf.data());

    pc::setFillStyle(pc::FillStyle::Empty, 0);
    pc::bar(0, 0, 6, 4);
    ASSERT_TRUE(litPixels().empty());

    pc::putImage(10, 20, buf.data());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(pc::screenPixel(50 + x, 50 + y), 1 + (x + 3 * y) % 15) << x << "," << y;
    EXPECT_EQ(litPixels().size(), 35u);

    // Put back over a viewport's edge: only the inside changes.
    pc::initGraphics();
    pc::setViewport(100, 100, 103, 102, true);
    pc::putImage(1, 1, buf.data());
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool inside = x >= 100 && x <= 103 && y >= 100 && y <= 102;
            const int px = x - 101, py = y - 101;
            const int want = inside && px >= 0 && py >= 0 ? 1 + (px + 3 * py) % 15 : 0;
            if (pc::screenPixel(x, y) != want) ADD_FAILURE() << x << "," << y;
        }
}

TEST_F(GraphicsPrimitives, GetPixelIsRelativeToTheViewport) {
    pc::putPixel(10, 20, 5);
    pc::putPixel(639, 479, 11);
    pc::setViewport(10, 20, 30, 40, true);
    EXPECT_EQ(pc::getPixel(0, 0), 5);
    EXPECT_EQ(pc::getPixel(1, 0), 0);
    EXPECT_EQ(pc::getPixel(629, 459), 11);
    EXPECT_EQ(pc::getPixel(630, 0), 0);  // off the screen
    EXPECT_EQ(pc::getPixel(-11, -21), 0);
    // putPixel is relative and clipped as well.
    pc::putPixel(2, 3, 9);
    pc::putPixel(21, 3, 9);  // one past the viewport's right edge
    EXPECT_EQ(pc::screenPixel(12, 23), 9);
    EXPECT_EQ(pc::screenPixel(31, 23), 0);
}

TEST_F(GraphicsPrimitives, DrawingCallsAdvanceTheGeneration) {
    // The keyboard relies on this to tell whether anything was drawn.
    std::uint64_t g = pc::drawGeneration();
    const std::vector<void (*)()> calls = {
        [] { pc::line(0, 0, 1, 1); },          [] { pc::rectangle(0, 0, 2, 2); },
        [] { pc::bar(0, 0, 2, 2); },           [] { pc::putPixel(1, 1, 3); },
        [] { pc::outTextXY(0, 0, "a"); },      [] {
            std::uint8_t b[13];
            pc::getImage(0, 0, 2, 2, b);
            pc::putImage(5, 5, b);
        },
    };
    for (auto* call : calls) {
        call();
        EXPECT_GT(pc::drawGeneration(), g);
        g = pc::drawGeneration();
    }
}

}  // namespace
