#include "views/spectrum_chart.h"

#include <cmath>
#include <limits>
#include <vector>

#include <ostream>

#include "view_fixture.h"
#include "views/title_strip.h"

using namespace views_test;

namespace {

constexpr int OX = 8, OY = 228;  // spectrum pane corner in the normal layout
constexpr int BASE = 208;

int chartPixel(int x, int y) { return pc::screenPixel(OX + x, OY + y); }

void setAmplitudes(RowArray& a, const std::vector<double>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) a[i + 1] = values[i];
}

// The frequency label of grid division i (the first one's middle
// characters lie under the top amplitude label, which is drawn later, so
// only its blank start and its last two characters can be read).
std::string frequencyLabel(int i) {
    const int x = OX + 70 + (i * 534) / 8 - 50;
    if (i > 0) return textOn(x, OY + 15, 8, 7);
    return textOn(x, OY + 15, 4, 7) + "  " + textOn(x + 48, OY + 15, 2, 7);
}

class SpectrumChartTest : public ViewTest {};

struct ScaleCase {
    Viewport view;
    int harmonics;
    int width, height, base;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << "n=" << c.harmonics << " h=" << c.height; }

class SpectrumScaleTest : public ViewTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(SpectrumScaleTest, ChartGeometryFollowsThePane) {
    const ScaleCase c = GetParam();
    app.spectrumView = c.view;
    app.harmonicCount = static_cast<std::int16_t>(c.harmonics);
    app.amplitude1[2] = 4;
    drawSpectrumChart();
    EXPECT_EQ(app.chartWidth, c.width);
    EXPECT_EQ(app.chartHeight, c.height);
    EXPECT_EQ(app.chartBase, c.base);
    EXPECT_DOUBLE_EQ(app.barPitch, static_cast<double>(c.width) / c.harmonics);
    EXPECT_DOUBLE_EQ(app.ampScale, c.height / 4.0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpectrumScaleTest,
                         ::testing::Values(ScaleCase{NORMAL_SPECTRUM, 4, 534, 183, 208},
                                           ScaleCase{NORMAL_SPECTRUM, 512, 534, 183, 208},
                                           ScaleCase{ZOOMED_WIDE, 7, 534, 387, 412}));

TEST_F(SpectrumChartTest, AllZeroAmplitudesGiveUnitScale) {
    drawSpectrumChart();
    EXPECT_DOUBLE_EQ(app.ampScale, 183.0);
    EXPECT_EQ(textOn(OX + 1, OY + 21, 8, 7), "       0");
}

// One coloured run of a bar column, in pane coordinates, inclusive.
struct BarRun {
    int x, top, bottom, colour;
};

struct BarCase {
    const char* name;
    bool compare;
    std::vector<double> ch1, ch2;
    std::vector<BarRun> runs;  // later runs overwrite earlier ones
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class SpectrumBarsTest : public ViewTest, public ::testing::WithParamInterface<BarCase> {};

// n = 3: bars at x = 70, 248, 426, 604; the largest amplitude is 183, so one
// volt is one pixel. Every pixel of the chart area must be either a bar pixel
// of the expected colour or what the same chart with all amplitudes 0 shows.
TEST_P(SpectrumBarsTest, BarsHaveTheirHeightsAndColours) {
    const BarCase& c = GetParam();
    app.harmonicCount = 3;
    app.lineGraph = false;
    app.compareChannels = c.compare;
    drawSpectrumChart();
    const auto reference = snapshot();
    setAmplitudes(app.amplitude1, c.ch1);
    setAmplitudes(app.amplitude2, c.ch2);
    drawSpectrumChart();
    for (int y = 25; y <= BASE; ++y) {
        for (int x = 70; x <= 604; ++x) {
            int expected = pixelIn(reference, OX + x, OY + y);
            for (const BarRun& r : c.runs)
                if (x == r.x && y >= r.top && y <= r.bottom) expected = r.colour;
            ASSERT_EQ(chartPixel(x, y), expected) << c.name << " at " << x << "," << y;
        }
    }
    EXPECT_EQ(pc::getColor(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumBarsTest,
    ::testing::Values(
        // Heights 183, 50 (50.5 to even), 52 (51.5 to even), 20 (sign ignored).
        BarCase{"one channel", false, {183, 50.5, -51.5, 20}, {999, 999, 999, 999},
                {{70, 25, 208, 0}, {248, 158, 208, 0}, {426, 156, 208, 0}, {604, 188, 208, 0}}},
        // Shared height magenta, the excess of the taller channel in its own
        // colour, the top pixel of equal bars black.
        BarCase{"two channels",
                true,
                {183, 50, 30, 0},
                {100, 80, 30, -40},
                {{70, 109, 208, 5},
                 {70, 25, 108, 0},
                 {248, 159, 208, 5},
                 {248, 128, 158, 1},
                 {426, 179, 208, 5},
                 {426, 178, 178, 0},
                 {604, 168, 208, 1}}}),
    [](const auto& info) { return info.param.compare ? "TwoChannels" : "OneChannel"; });

struct Point {
    int x, y;
};

// Line graph with n = 4: points at x = 70, 204 (133.5 to even), 337,
// 470 (400.5 to even), 604; one volt per pixel. The points chosen fall where
// the all-zero chart is light grey, so each one shows the curve passes there.
TEST_F(SpectrumChartTest, LineGraphJoinsTheAmplitudes) {
    app.harmonicCount = 4;
    app.lineGraph = true;
    drawSpectrumChart();
    const auto reference = snapshot();
    setAmplitudes(app.amplitude1, {100, 183, 9, -60, 148});
    drawSpectrumChart();
    for (Point p : {Point{70, 108}, Point{204, 25}, Point{337, 199}, Point{470, 148}, Point{604, 60}}) {
        EXPECT_EQ(pixelIn(reference, OX + p.x, OY + p.y), 7) << p.x;
        EXPECT_EQ(chartPixel(p.x, p.y), 0) << p.x;
    }
    // Nothing drawn right of the last point.
    EXPECT_EQ(chartPixel(605, 60), 7);
    EXPECT_EQ(countColour(1, OX + 70, OY + 25, OX + 604, OY + BASE), 0);
}

TEST_F(SpectrumChartTest, ComparisonLineGraphDrawsChannelTwoInBlue) {
    app.harmonicCount = 4;
    app.lineGraph = true;
    app.compareChannels = true;
    drawSpectrumChart();
    const auto reference = snapshot();
    setAmplitudes(app.amplitude1, {100, 183, 9, 60, 148});
    setAmplitudes(app.amplitude2, {40, 0, 80, 120, 20});
    drawSpectrumChart();
    for (Point p : {Point{70, 168}, Point{337, 128}, Point{470, 88}, Point{604, 188}}) {
        EXPECT_EQ(pixelIn(reference, OX + p.x, OY + p.y), 7) << p.x;
        EXPECT_EQ(chartPixel(p.x, p.y), 1) << p.x;
    }
    EXPECT_EQ(chartPixel(204, 25), 0);
    EXPECT_EQ(pc::getColor(), 0);
}

struct NumberCase {
    int harmonics;
    bool lineGraph;
    bool compare;
    int numbered;  // harmonic numbers 0 .. numbered - 1 are written
    int colour;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << "n=" << c.harmonics << (c.lineGraph ? " line" : " bars") << (c.compare ? " two" : " one");
}

class HarmonicNumbersTest : public ViewTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(HarmonicNumbersTest, NumbersStandBelowTheirColumns) {
    const NumberCase c = GetParam();
    app.harmonicCount = static_cast<std::int16_t>(c.harmonics);
    app.lineGraph = c.lineGraph;
    app.compareChannels = c.compare;
    drawSpectrumChart();
    const double pitch = 534.0 / c.harmonics;
    for (int k = 1; k <= c.harmonics + 1; ++k) {
        const int xk = 70 + static_cast<int>(std::lrint((k - 1) * pitch));
        const int bx = OX + xk + 4, by = OY + BASE + 2;
        if (k <= c.numbered) {
            const std::string expected =
                k - 1 < 10 ? " " + std::to_string(k - 1) : std::to_string(k - 1);
            ASSERT_EQ(verticalText(bx, by, 2, 7), expected) << "harmonic " << k - 1;
            ASSERT_GT(countColour(c.colour, bx, by, bx + 7, by + 15), 0) << "harmonic " << k - 1;
        } else {
            ASSERT_EQ(countColour(7, bx, by, bx + 7, by + 15), 8 * 16)
                << "harmonic " << k - 1 << " should carry no number";
        }
    }
    if (c.numbered == 0) {
        EXPECT_EQ(countColour(7, OX + 74, OY + BASE + 2, OX + 624, OY + BASE + 17), 551 * 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HarmonicNumbersTest,
                         ::testing::Values(NumberCase{4, false, false, 5, 0},
                                           NumberCase{4, true, false, 4, 0},
                                           NumberCase{4, true, true, 4, 1},
                                           NumberCase{4, false, true, 5, 0},
                                           NumberCase{64, false, false, 65, 0},
                                           NumberCase{65, false, false, 0, 0}));

TEST_F(SpectrumChartTest, LabelsReadFrequencyAndAmplitude) {
    app.harmonicCount = 8;
    app.samplePeriod = 0.5;
    app.sampleCount = 4;  // fundamental 0.5 Hz: division i reads 0.5 x i
    app.amplitude1[3] = -5;
    drawSpectrumChart();
    const char* freq[] = {"       0", "    0.50", "       1", "    1.50", "       2",
                          "    2.50", "       3", "    3.50", "       4"};
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(frequencyLabel(i), freq[i]) << i;
    }
    for (int i = 0; i <= 5; ++i) {
        const int yi = 25 + (i * 183) / 5;
        EXPECT_EQ(textOn(OX + 1, OY + yi - 4, 8, 7), "       " + std::to_string(5 - i)) << i;
    }
    EXPECT_GT(countColour(4, OX + 20, OY + 15, OX + 83, OY + 22), 0);
    EXPECT_GT(countColour(1, OX + 1, OY + 21, OX + 64, OY + 28), 0);
}

// The label is n / (T x N) / 8 x i, a division by the span: at T = 0.5 ms,
// N = 875 and n = 5 division 7 comes out whole (10 Hz) and shows no decimals,
// where a product with the reciprocal of the span falls a hair short of 10
// and would read 10.00.
TEST_F(SpectrumChartTest, FrequencyLabelDividesByTheSpan) {
    app.harmonicCount = 5;
    app.samplePeriod = 0.0005;
    app.sampleCount = 875;
    drawSpectrumChart();
    EXPECT_EQ(frequencyLabel(7), "      10");
    EXPECT_EQ(frequencyLabel(1), "    1.43");
    EXPECT_EQ(frequencyLabel(8), "    11.4");
}

TEST_F(SpectrumChartTest, AxisTitles) {
    drawSpectrumChart();
    EXPECT_EQ(textOn(OX + 2, OY + 1, 12, 7), "Ampiezza (V)");
    EXPECT_EQ(textOn(OX + 504, OY + 1, 14, 7), "Frequenza (Hz)");
    EXPECT_EQ(textOn(OX + 1, OY + 220, 9, 7), "Armoniche");
    EXPECT_GT(countColour(1, OX + 2, OY + 1, OX + 97, OY + 8), 0);
    EXPECT_GT(countColour(4, OX + 504, OY + 1, OX + 615, OY + 8), 0);
}

struct SpanCase {
    double period;
    int count;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << "T=" << c.period << " N=" << c.count; }

class NoSignalLabelsTest : public ViewTest, public ::testing::WithParamInterface<SpanCase> {};

// Without a usable N x T the fundamental is unknown: every label reads 0,
// never a text of a non-number.
TEST_P(NoSignalLabelsTest, FrequencyLabelsReadZero) {
    app.samplePeriod = GetParam().period;
    app.sampleCount = static_cast<std::int16_t>(GetParam().count);
    drawSpectrumChart();
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(frequencyLabel(i), "       0") << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, NoSignalLabelsTest,
                         ::testing::Values(SpanCase{0, 0}, SpanCase{0, 100}, SpanCase{0.001, 0},
                                           SpanCase{std::numeric_limits<double>::denorm_min(), 1}));

TEST_F(SpectrumChartTest, NonFiniteAmplitudeLeavesTheScaleToTheOthers) {
    app.amplitude1[1] = 5;
    app.amplitude1[2] = std::numeric_limits<double>::infinity();
    app.amplitude1[3] = std::numeric_limits<double>::quiet_NaN();
    app.lineGraph = false;
    drawSpectrumChart();
    EXPECT_DOUBLE_EQ(app.ampScale, 183.0 / 5);
    EXPECT_EQ(textOn(OX + 1, OY + 21, 8, 7), "       5");
}

TEST_F(SpectrumChartTest, EndsWithTheTitleAndPlainTextSettings) {
    app.title = "Prova";
    app.harmonicCount = 4;
    drawSpectrumChart();
    EXPECT_EQ(textOn(OX + 312 - 20, OY + 2, 5, 7), "Prova");
    // Text written next goes left/top and horizontal.
    pc::outTextXY(300, 100, "AB");
    EXPECT_EQ(textOn(OX + 300, OY + 100, 2, 7), "AB");
    EXPECT_EQ(pc::getLineStyle(), pc::LineStyle::Solid);
    EXPECT_EQ(pc::getColor(), 0);
    const auto vp = pc::getViewport();
    EXPECT_EQ(vp.x1, 8);
    EXPECT_EQ(vp.y1, 228);
}

class TitleStripTest : public ViewTest {};

TEST_F(TitleStripTest, StripIsClearedAndTitleCentred) {
    // Paint the pane yellow first so the cleared strip shows.
    restoreViewport(app.spectrumView);
    pc::setFillStyle(pc::FillStyle::Solid, 14);
    pc::bar(0, 0, 624, 228);
    app.title = "ABC";
    drawTitleStrip();
    EXPECT_EQ(textOn(OX + 312 - 12, OY + 2, 3, 7), "ABC");
    EXPECT_EQ(countColour(0, OX + 300, OY + 2, OX + 323, OY + 9), countColour(0, OX + 120, OY + 2, OX + 502, OY + 10));
    EXPECT_GT(countColour(0, OX + 300, OY + 2, OX + 323, OY + 9), 0);
    EXPECT_EQ(countColour(14, OX + 120, OY + 2, OX + 502, OY + 10), 0);
    EXPECT_EQ(chartPixel(119, 5), 14);
    EXPECT_EQ(chartPixel(503, 5), 14);
    EXPECT_EQ(chartPixel(200, 1), 14);
    EXPECT_EQ(chartPixel(200, 11), 14);
    pc::outTextXY(50, 50, "Z");
    EXPECT_EQ(textOn(OX + 50, OY + 50, 1, 14), "Z");
}

TEST_F(TitleStripTest, EmptyTitleLeavesPlainStrip) {
    restoreViewport(app.spectrumView);
    pc::setFillStyle(pc::FillStyle::Solid, 14);
    pc::bar(0, 0, 624, 228);
    drawTitleStrip();
    EXPECT_EQ(countColour(7, OX + 120, OY + 2, OX + 502, OY + 10), 383 * 9);
}

TEST_F(TitleStripTest, LongTitleIsClippedAtThePane) {
    pc::setViewport(0, 0, 639, 479, true);
    pc::setFillStyle(pc::FillStyle::Solid, 14);
    pc::bar(0, 0, 639, 479);
    app.title = std::string(100, 'W');  // 800 pixels centred on 312: from -88 to 711
    drawTitleStrip();
    EXPECT_EQ(textOn(OX, OY + 2, 1, 14), "W");
    EXPECT_EQ(textOn(OX + 616, OY + 2, 1, 14), "W");
    // Nothing outside the pane.
    EXPECT_EQ(countColour(14, 0, OY + 2, OX - 1, OY + 9), OX * 8);
    EXPECT_EQ(countColour(14, 633, OY + 2, 639, OY + 9), 7 * 8);
}

}  // namespace
