// Reconstruction: the rebuilt values and the red curve on the signal pane.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/reconstruction.h"
#include "layout_panes.h"
#include "platform/graphics.h"
#include "state/app_state.h"
#include "test_backend.h"
#include "toolkit_reset.h"
#include "ui/windows.h"
#include "views/signal_plot.h"

namespace {

constexpr int N = 12;
constexpr double D = 1.5;   // mean
constexpr double A = 2.0;   // harmonic 1
constexpr double PHI = 0.7;
constexpr double A3 = 0.5;  // harmonic 3
constexpr int RED = 4;

class Reconstruction : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::resetToolkit();
        resetAppState();
        testing_support::usePaneViewportsOfTheLayout();
        // A signal made of exactly the mean, harmonic 1 and harmonic 3, and
        // the analysis of it.
        app.sampleCount = N;
        app.harmonicCount = 4;
        for (int n = 0; n < N; ++n) app.samples1[static_cast<std::size_t>(n + 1)] = value(n, true, true);
        app.amplitude1[1] = D;
        app.amplitude1[2] = A;
        app.phase1[2] = PHI;
        app.amplitude1[4] = A3;
        app.phase1[4] = 0;
        app.analysisValid = true;
    }
    static double value(int n, bool mean, bool third) {
        double v = (mean ? D : 0) + A * std::sin(2 * std::numbers::pi * n / N + PHI);
        if (third) v += A3 * std::sin(2 * std::numbers::pi * 3 * n / N);
        return v;
    }
    static int pixel(int x, int y) { return pc::screenPixel(app.signalView.x1 + x, app.signalView.y1 + y); }
    static long px(int i) { return PLOT_LEFT + std::lrint(i * app.xScale); }
    static long py(double v) { return app.plotBottom - std::lrint((v - app.signalMin) * app.yScale); }
    // Red pixels in the whole screen, and those outside the signal pane.
    static int redPixels(bool outsideOnly = false) {
        int count = 0;
        for (int y = 0; y < pc::SCREEN_HEIGHT; ++y)
            for (int x = 0; x < pc::SCREEN_WIDTH; ++x) {
                const bool inside = x >= app.signalView.x1 && x <= app.signalView.x2 && y >= app.signalView.y1 &&
                                    y <= app.signalView.y2;
                if (pc::screenPixel(x, y) == RED && (!outsideOnly || !inside)) ++count;
            }
        return count;
    }
    // The curve's points: value n at the place of sample n + 1 (those that
    // fall below the pane are clipped away).
    void expectRedAt(bool mean, bool third) {
        int inside = 0;
        for (int n = 0; n < N; ++n) {
            const long y = py(value(n, mean, third));
            if (y > app.signalView.y2 - app.signalView.y1) continue;
            ++inside;
            EXPECT_EQ(pixel(static_cast<int>(px(n + 1)), static_cast<int>(y)), RED) << "n = " << n;
        }
        EXPECT_GE(inside, N / 2);
    }
};

TEST_F(Reconstruction, CurveSumsTheUnmarkedRows) {
    std::vector<double> curve = reconstructedCurve(app);
    ASSERT_EQ(curve.size(), static_cast<std::size_t>(N));
    for (int n = 0; n < N; ++n) EXPECT_NEAR(curve[static_cast<std::size_t>(n)], value(n, true, true), 1e-12);
    app.marked[4] = true;  // harmonic 3 left out
    app.marked[1] = true;  // and the mean
    curve = reconstructedCurve(app);
    for (int n = 0; n < N; ++n) EXPECT_NEAR(curve[static_cast<std::size_t>(n)], value(n, false, false), 1e-12);
    app.sampleCount = 0;
    EXPECT_TRUE(reconstructedCurve(app).empty());
}

TEST_F(Reconstruction, WithoutMarksTheRedCurveCoversTheSignal) {
    reconstruct();
    EXPECT_TRUE(app.signalDrawn);
    expectRedAt(true, true);
    // The red curve lies exactly on the black one: no black curve pixel is
    // left between the first and the last sample away from the grid.
    EXPECT_GT(redPixels(), 0);
    EXPECT_EQ(redPixels(true), 0);
}

TEST_F(Reconstruction, MarkedMeanCentresTheCurveOnZero) {
    app.marked[1] = true;
    reconstruct();
    expectRedAt(false, true);
    // Sample 1 of the signal (value D + A sin PHI) is no longer red.
    EXPECT_NE(pixel(static_cast<int>(px(1)), static_cast<int>(py(value(0, true, true)))), RED);
}

TEST_F(Reconstruction, EveryRowMarkedDrawsAFlatLineAtZero) {
    app.marked.fill(true);
    reconstruct();
    const int y0 = static_cast<int>(py(0));
    for (long x = px(1); x <= px(N); ++x) EXPECT_EQ(pixel(static_cast<int>(x), y0), RED) << x;
    EXPECT_EQ(redPixels(), static_cast<int>(px(N) - px(1) + 1));
}

TEST_F(Reconstruction, NothingWithoutACompletedAnalysis) {
    app.analysisValid = false;  // aborted, or only an analysis file loaded
    const std::vector<std::uint8_t> before = testing_support::screenSnapshot();
    reconstruct();
    EXPECT_FALSE(app.signalDrawn);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc::frameBuffer()));
}

TEST_F(Reconstruction, ValuesFarOutsideTheSignalAreClippedAtThePane) {
    app.amplitude1[2] = 1e6;
    reconstruct();
    EXPECT_EQ(redPixels(true), 0);
    // The steep segments run to the top and the bottom edge of the pane.
    const int h = app.signalView.y2 - app.signalView.y1;
    int top = 0, bottom = 0;
    for (int x = 0; x <= app.signalView.x2 - app.signalView.x1; ++x) {
        top += pixel(x, 0) == RED;
        bottom += pixel(x, h) == RED;
    }
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, 0);
}

TEST_F(Reconstruction, OneSampleOnlyRedrawsThePane) {
    app.sampleCount = 1;
    reconstruct();
    EXPECT_TRUE(app.signalDrawn);
    EXPECT_EQ(redPixels(), 0);
}

}  // namespace
