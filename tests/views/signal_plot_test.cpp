#include "views/signal_plot.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include <ostream>

#include "view_fixture.h"

using namespace views_test;
using testing_support::cellColours;
using testing_support::cellText;
using testing_support::graphicsText;

namespace {

// Absolute pixel of a point given in the signal pane's own coordinates.
int plotPixel(int x, int y) { return pc::screenPixel(app.signalView.x1 + x, app.signalView.y1 + y); }

void loadChannel1(std::initializer_list<double> values) {
    int i = 0;
    for (double v : values) app.samples1[static_cast<std::size_t>(++i)] = v;
    app.sampleCount = static_cast<std::int16_t>(i);
}

void loadChannel2(std::initializer_list<double> values) {
    int i = 0;
    for (double v : values) app.samples2[static_cast<std::size_t>(++i)] = v;
}

class SignalPlotTest : public ViewTest {};

struct GridCase {
    Viewport view;
    int plotWidth, plotHeight, readingRow;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.plotWidth << "x" << c.plotHeight; }

class SignalGridTest : public ViewTest, public ::testing::WithParamInterface<GridCase> {};

// With no signal only the grid and the zero line (on the bottom edge) are
// drawn, so every black pixel of the plot area can be accounted for.
TEST_P(SignalGridTest, DottedGridDividesThePlotSixByFour) {
    const GridCase c = GetParam();
    app.signalView = c.view;
    drawSignalPlot();
    const int cellW = c.plotWidth / 6, cellH = c.plotHeight / 4;
    auto onColumn = [&](int x) { return x >= 10 && (x - 10) % cellW == 0; };
    auto onRow = [&](int y) { return y >= 12 && (y - 12) % cellH == 0; };
    const int bottom = 12 + c.plotHeight;
    for (int y = 12; y <= bottom; ++y) {
        for (int x = 10; x <= 10 + c.plotWidth; ++x) {
            const bool black = plotPixel(x, y) == 0;
            if (y == bottom) {
                ASSERT_TRUE(black) << "zero line at " << x;  // all samples 0: zero on the bottom edge
            } else if (onRow(y) && !onColumn(x)) {
                ASSERT_EQ(black, (x - 10) % 4 < 2) << "grid row " << y << " at x " << x;
            } else if (onColumn(x) && !onRow(y)) {
                ASSERT_EQ(black, (y - 12) % 4 < 2) << "grid column " << x << " at y " << y;
            } else if (!onRow(y) && !onColumn(x)) {
                ASSERT_FALSE(black) << "stray pixel at " << x << "," << y;
            }
        }
    }
    // Nothing of the grid left or right of the plot.
    for (int y = 12; y < bottom; ++y) {
        EXPECT_EQ(plotPixel(9, y), 7);
        EXPECT_EQ(plotPixel(11 + c.plotWidth, y), 7);
    }
    EXPECT_EQ(app.plotBottom, bottom);
    EXPECT_EQ(cellText(c.view.x1, c.view.y1, 2, c.readingRow, 8), "VMax(V)=");
}

INSTANTIATE_TEST_SUITE_P(Layouts, SignalGridTest,
                         ::testing::Values(GridCase{NORMAL_SIGNAL, 306, 152, 15},
                                           GridCase{ZOOMED_WIDE, 600, 404, 36}));

TEST_F(SignalPlotTest, ZeroLineFollowsTheSignalAndTheLineStyleInForce) {
    for (pc::LineStyle style : {pc::LineStyle::Solid, pc::LineStyle::Dotted}) {
        SCOPED_TRACE(style == pc::LineStyle::Solid ? "solid" : "dotted");
        testing_support::startTestScreen();
        loadChannel1({-1, 2});  // yScale 152 / 3: zero 51 pixels above the bottom
        pc::setLineStyle(style);
        drawSignalPlot();
        const int yz = 164 - 51;
        for (int x = 10; x <= 316; ++x) {
            if ((x - 10) % 51 == 0) continue;  // grid columns cross it
            const bool expected = style == pc::LineStyle::Solid || (x - 10) % 4 < 2;
            ASSERT_EQ(plotPixel(x, yz) == 0, expected) << x;
        }
        EXPECT_EQ(plotPixel(9, yz), 7);
        EXPECT_EQ(plotPixel(317, yz), 7);
        EXPECT_EQ(pc::getLineStyle(), pc::LineStyle::Solid);
        EXPECT_EQ(pc::getColor(), 0);
    }
}

TEST_F(SignalPlotTest, ZeroTextSitsBelowTheZeroLineAtTheLeft) {
    loadChannel1({-1, 1});  // zero in the middle: y = 164 - 76 = 88
    drawSignalPlot();
    EXPECT_EQ(graphicsText(8 + 1, 24 + 88 + 2, 1), "0");
    EXPECT_EQ(plotPixel(200, 88), 0);
}

TEST_F(SignalPlotTest, SamplesSitAtTheirMappedPixels) {
    // N = 4: xScale 76.5 (halves round to even: 76, 153, 230, 306);
    // min -1, max 2: yScale 152 / 3.
    loadChannel1({0.25, 2, -1, 1});
    drawSignalPlot();
    EXPECT_DOUBLE_EQ(app.xScale, 76.5);
    EXPECT_DOUBLE_EQ(app.yScale, 152.0 / 3);
    EXPECT_DOUBLE_EQ(app.signalMin, -1);
    EXPECT_EQ(app.plotBottom, 164);
    struct Expected {
        int x, y;
    };
    for (Expected p : {Expected{86, 101}, Expected{163, 12}, Expected{240, 164}, Expected{316, 63}})
        EXPECT_EQ(plotPixel(p.x, p.y), 0) << p.x << "," << p.y;
    // The curve starts at sample 1, one step right of the plot's left edge,
    // and ends on the right edge.
    EXPECT_EQ(plotPixel(85, 101), 7);
    EXPECT_EQ(plotPixel(317, 63), 7);
}

TEST_F(SignalPlotTest, ReadingsShowPeriodCountNameAndRange) {
    loadChannel1({0.25, 2, -1, 1});
    app.samplePeriod = 0.5;
    app.signalFileName = "PROVA.M";
    drawSignalPlot();
    const std::string top = "TCp(S)=    0.50 NCp=   4 PROVA.M";
    const std::string bottom = "VMax(V)=       2 VMin(V)=  -1";
    EXPECT_EQ(cellText(8, 24, 2, 1, static_cast<int>(top.size())), top);
    EXPECT_EQ(cellText(8, 24, 2, 15, static_cast<int>(bottom.size())), bottom);
    const auto colours = cellColours(8, 24, 2, 1);
    EXPECT_EQ(colours.foreground, 0);
    EXPECT_EQ(colours.background, 7);
    EXPECT_TRUE(app.signalDrawn);
}

TEST_F(SignalPlotTest, EmptySignalCountsAsOneSampleAndDrawsNoCurve) {
    drawSignalPlot();
    EXPECT_EQ(app.sampleCount, 1);
    EXPECT_DOUBLE_EQ(app.xScale, 306.0);
    EXPECT_EQ(cellText(8, 24, 2, 1, 24), "TCp(S)=       0 NCp=   1");
    EXPECT_TRUE(app.signalDrawn);
}

TEST_F(SignalPlotTest, SingleSampleDrawsNoSegment) {
    loadChannel1({3});
    drawSignalPlot();
    // yScale = plotHeight; zero lies far below the pane. Inside the plot only
    // grid dots remain: no black pixel off the grid lines.
    int stray = 0;
    for (int y = 13; y < 164; ++y)
        for (int x = 11; x < 316; ++x)
            if ((x - 10) % 51 != 0 && (y - 12) % 38 != 0 && plotPixel(x, y) == 0) ++stray;
    EXPECT_EQ(stray, 0);
    EXPECT_DOUBLE_EQ(app.yScale, 152.0);
    EXPECT_EQ(cellText(8, 24, 2, 15, 29), "VMax(V)=       3 VMin(V)=   3");
    EXPECT_EQ(cellText(8, 24, 2, 1, 24), "TCp(S)=       0 NCp=   1");
}

TEST_F(SignalPlotTest, SecondChannelUsesTheFirstChannelsScaleInBlue) {
    loadChannel1({0.25, 2, -1, 1});
    loadChannel2({1, 1, 1, 1});
    app.compareChannels = true;
    drawSignalPlot();
    // Channel 2 at 1 V: 164 - R(2 x 152 / 3) = 63, from x = 86 to x = 316.
    EXPECT_EQ(plotPixel(100, 63), 1);
    EXPECT_EQ(plotPixel(300, 63), 1);
    EXPECT_DOUBLE_EQ(app.yScale, 152.0 / 3);
    EXPECT_EQ(cellText(8, 24, 2, 15, 29), "VMax(V)=       2 VMin(V)=  -1");
    EXPECT_EQ(pc::getColor(), 0);
}

TEST_F(SignalPlotTest, SecondChannelIgnoredOutsideComparison) {
    loadChannel1({0.25, 2, -1, 1});
    loadChannel2({1, 1, 1, 1});
    drawSignalPlot();
    EXPECT_EQ(countColour(1, 8, 24, 336, 204), 0);
}

class SignalOutOfRangeTest : public ViewTest, public ::testing::WithParamInterface<double> {};

// A channel 2 far beyond channel 1's range has no position in 16-bit
// coordinates; it is held at the edge, clipped to the pane, and never
// disturbs anything outside it.
TEST_P(SignalOutOfRangeTest, HugeSecondChannelIsClippedToThePane) {
    const double v = GetParam();
    loadChannel1({0, 1, 0, 1});
    loadChannel2({v, -v, v, -v});
    app.compareChannels = true;
    drawSignalPlot();
    for (int x = 0; x < pc::SCREEN_WIDTH; ++x) {
        ASSERT_EQ(pc::screenPixel(x, 23), 0) << x;
        ASSERT_EQ(pc::screenPixel(x, 205), 0) << x;
    }
    for (int y = 0; y < pc::SCREEN_HEIGHT; ++y) {
        ASSERT_EQ(pc::screenPixel(7, y), 0) << y;
        ASSERT_EQ(pc::screenPixel(337, y), 0) << y;
    }
    EXPECT_GT(countColour(1, 8, 24, 336, 204), 0);
    EXPECT_DOUBLE_EQ(app.yScale, 152.0);
    EXPECT_EQ(cellText(8, 24, 2, 15, 29), "VMax(V)=       1 VMin(V)=   0");
}

INSTANTIATE_TEST_SUITE_P(Values, SignalOutOfRangeTest,
                         ::testing::Values(1e6, 1e30, std::numeric_limits<double>::max(),
                                           std::numeric_limits<double>::infinity()));

}  // namespace
