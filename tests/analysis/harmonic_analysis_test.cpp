#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/analyse_signal.h"
#include "core/harmonic_analysis.h"
#include "analysis_fixture.h"
#include "platform/graphics.h"

namespace {

using analysis_test::AnalysisTest;
constexpr double PI = std::numbers::pi;

// The transform written out independently, in long double, with the angles
// computed directly instead of from tables.
struct Reference {
    long double amplitude;
    long double s, c;
};
Reference reference(const SampleArray& x, int n, int m) {
    long double s = 0, c = 0;
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 1; i <= n; ++i) {
        const long double angle = 2 * pi * static_cast<long double>((static_cast<long>(m) * (i - 1)) % n) / n;
        s += x[i] * std::sin(angle);
        c += x[i] * std::cos(angle);
    }
    s = s * 2 / n;
    c = c * 2 / n;
    return {std::sqrt(s * s + c * c), s, c};
}

class Analysis : public AnalysisTest {
protected:
    void SetUp() override {
        AnalysisTest::SetUp();
        app.signalDrawn = true;
    }
    // A signal with the given (harmonic, amplitude, phase) terms and a mean.
    static void makeSignal(SampleArray& x, int n, double mean, std::initializer_list<std::array<double, 3>> terms) {
        for (int i = 1; i <= n; ++i) {
            double v = mean;
            for (const auto& t : terms) v += t[1] * std::sin(2 * PI * t[0] * (i - 1) / n + t[2]);
            x[i] = v;
        }
    }
};

TEST_F(Analysis, KnownHarmonicsAndPhasesMatchTheReference) {
    const int n = 2000;
    app.sampleCount = n;
    app.harmonicCount = 40;
    app.compareChannels = true;
    app.channel2Valid = true;
    makeSignal(app.samples1, n, 0.25, {{1, 10, 0.3}, {3, 2, -1.2}, {5, 1, 2.5}, {7, 0.5, PI / 2}});
    makeSignal(app.samples2, n, -1, {{1, 3, 4.0}, {2, 1, 0}, {39, 0.125, 1}});
    analyseSignal();
    ASSERT_TRUE(app.analysisValid);
    EXPECT_NEAR(app.amplitude1[1], 0.25, 1e-12);
    EXPECT_NEAR(app.amplitude2[1], -1, 1e-12);
    // Known values for the terms put in (phases brought into -pi/2 .. 3pi/2).
    EXPECT_NEAR(app.amplitude1[2], 10, 1e-9);
    EXPECT_NEAR(app.phase1[2], 0.3, 1e-9);
    EXPECT_NEAR(app.amplitude1[4], 2, 1e-9);
    EXPECT_NEAR(app.phase1[4], -1.2, 1e-9);
    EXPECT_NEAR(app.amplitude1[6], 1, 1e-9);
    EXPECT_NEAR(app.phase1[6], 2.5, 1e-9);
    EXPECT_NEAR(app.phase1[8], PI / 2, 1e-9);
    EXPECT_NEAR(app.amplitude2[2], 3, 1e-9);
    EXPECT_NEAR(app.phase2[2], 4.0, 1e-9);
    EXPECT_NEAR(app.amplitude2[40], 0.125, 1e-9);
    for (int h = 2; h <= 41; ++h) {
        const Reference r1 = reference(app.samples1, n, h - 1);
        const Reference r2 = reference(app.samples2, n, h - 1);
        EXPECT_NEAR(app.amplitude1[h], static_cast<double>(r1.amplitude), 1e-9) << h;
        EXPECT_NEAR(app.amplitude2[h], static_cast<double>(r2.amplitude), 1e-9) << h;
        if (r1.amplitude > 1e-6) {
            double expected = static_cast<double>(std::atan2(r1.c, r1.s));
            if (expected < -PI / 2) expected += 2 * PI;
            EXPECT_NEAR(app.phase1[h], expected, 1e-9) << h;
        }
    }
}

TEST_F(Analysis, SineWithThreePeriodsGivesRowFour) {
    const int n = 360;
    app.sampleCount = n;
    app.harmonicCount = 8;
    makeSignal(app.samples1, n, 0, {{3, 1, 0}});
    analyseSignal();
    for (int h = 1; h <= 9; ++h) EXPECT_NEAR(app.amplitude1[h], h == 4 ? 1 : 0, 1e-12) << h;
    EXPECT_NEAR(app.phase1[4], 0, 1e-12);
}

// Sums whose squares overflow (near 1e200) or underflow (near 1e-200) a
// double still give the amplitude the signal has.
TEST_F(Analysis, ExtremeAmplitudesGiveTheRightFirstHarmonic) {
    const int n = 400;
    for (double size : {1e200, 1e-200, 1e-160, 1e160}) {
        app.sampleCount = n;
        app.harmonicCount = 3;
        makeSignal(app.samples1, n, 0, {{1, size, 0.4}});
        analyseSignal();
        EXPECT_NEAR(app.amplitude1[2] / size, 1, 1e-12) << size;
        EXPECT_NEAR(app.phase1[2], 0.4, 1e-12) << size;
        EXPECT_LT(app.amplitude1[3] / size, 1e-12) << size;
    }
}

TEST_F(Analysis, SingleSampleGivesTwiceItsSizeAndAQuarterTurn) {
    app.sampleCount = 1;
    app.harmonicCount = 5;
    app.samples1[1] = -1.5;
    analyseSignal();
    EXPECT_EQ(app.amplitude1[1], -1.5);
    for (int h = 2; h <= 6; ++h) {
        EXPECT_EQ(app.amplitude1[h], 3.0) << h;
        EXPECT_EQ(app.phase1[h], -PI / 2) << h;
    }
}

TEST_F(Analysis, HarmonicsBeyondNRepeatModuloN) {
    const int n = 5;
    app.sampleCount = n;
    app.harmonicCount = 17;
    for (int i = 1; i <= n; ++i) app.samples1[i] = i * i - 3.0 * i;
    analyseSignal();
    for (int m = n; m <= 16; ++m) {
        if (m % n != 0) {
            EXPECT_EQ(app.amplitude1[m + 1], app.amplitude1[m % n + 1]) << m;
        }
        const Reference r = reference(app.samples1, n, m);
        EXPECT_NEAR(app.amplitude1[m + 1], static_cast<double>(r.amplitude), 1e-12) << m;
    }
}

TEST_F(Analysis, AllZeroSamplesKeepTheOldPhases) {
    app.sampleCount = 64;
    app.harmonicCount = 10;
    for (int h = 1; h <= MAX_ROWS; ++h) app.phase1[h] = 0.5 + h;
    app.amplitude1.fill(7);
    analyseSignal();
    for (int h = 2; h <= 11; ++h) {
        EXPECT_EQ(app.amplitude1[h], 0.0) << h;
        EXPECT_EQ(app.phase1[h], 0.5 + h) << h;
    }
    EXPECT_EQ(app.amplitude1[12], 7);  // rows past H + 1 untouched
    EXPECT_EQ(app.phase1[1], 1.5);     // the mean's phase is never written
}

TEST_F(Analysis, PlainWalkWithoutSamplesLeavesTheRow) {
    app.sampleCount = 0;
    RowArray amplitude{}, phase{};
    amplitude[3] = 4;
    phase[3] = 1;
    harmonicTerm(app.samples1, 0, app.dftSin, app.dftCos, amplitude, phase, 3);
    EXPECT_EQ(amplitude[3], 4);
    EXPECT_EQ(phase[3], 1);
}

TEST_F(Analysis, SecondMeanIsClearedOutsideComparison) {
    app.sampleCount = 4;
    app.harmonicCount = 1;
    app.amplitude2[1] = 5;
    app.amplitude2[2] = 6;
    app.phase2[2] = 7;
    for (int i = 1; i <= 4; ++i) app.samples2[i] = 100;
    analyseSignal();
    EXPECT_EQ(app.amplitude2[1], 0);
    EXPECT_EQ(app.amplitude2[2], 6);
    EXPECT_EQ(app.phase2[2], 7);
}

struct RefusalCase {
    bool signalDrawn;
    bool compare;
    bool channel2Valid;
    int n;
};

class Refusal : public AnalysisTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, MissingPreconditionDoesNothingAtAll) {
    app.signalDrawn = GetParam().signalDrawn;
    app.compareChannels = GetParam().compare;
    app.channel2Valid = GetParam().channel2Valid;
    app.sampleCount = static_cast<std::int16_t>(GetParam().n);
    app.samples1.fill(1);
    app.amplitude1.fill(3);
    app.amplitude2.fill(4);
    app.analysisValid = true;
    const std::vector<std::uint8_t> before = testing_support::screenSnapshot();
    const std::uint64_t generation = pc::drawGeneration();
    analyseSignal();
    EXPECT_EQ(pc::drawGeneration(), generation);  // not even the window
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc::frameBuffer()));
    EXPECT_EQ(app.amplitude1[1], 3);
    EXPECT_EQ(app.amplitude2[1], 4);
    EXPECT_TRUE(app.analysisValid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal,
                         ::testing::Values(RefusalCase{false, false, false, 10}, RefusalCase{true, true, false, 10},
                                           RefusalCase{true, false, false, 0}, RefusalCase{true, true, true, 0}));

// A backend that, the first time the busy analysis collects events, looks
// at the progress bar and presses a key.
class WatchingBackend : public pc::DisplayBackend {
public:
    int redWidth = -1;
    int redBelow = -1;
    void pumpEvents(int, bool idle) override {
        if (idle) throw testing_support::OutOfKeys();
        if (redWidth >= 0) return;
        redWidth = 0;
        for (int x = 193; x <= 433; ++x) redWidth += pc::screenPixel(x, 237) == 4;
        redBelow = 0;
        for (int x = 193; x <= 433; ++x) redBelow += pc::screenPixel(x, 238) == 4;
        pc::queueKey(KEY_F1, false);
    }
    void present() override {}
};

TEST_F(Analysis, ProgressBarShowsTheHarmonicsDoneWhenAKeyArrives) {
    app.sampleCount = 2048;
    app.harmonicCount = 512;
    app.compareChannels = true;
    app.channel2Valid = true;
    for (int i = 1; i <= 2048; ++i) app.samples1[i] = app.samples2[i] = (i % 7) - 3.0;
    app.amplitude1.fill(-1);
    auto owned = std::make_unique<WatchingBackend>();
    WatchingBackend* watch = owned.get();
    pc::setBackend(std::move(owned));
    // While busy, events are collected at most once a millisecond, and the
    // whole analysis may take less than that: start with that time passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    analyseSignal();
    ASSERT_GE(watch->redWidth, 0) << "the analysis never collected events";
    EXPECT_FALSE(app.analysisValid);
    EXPECT_EQ(lastKey, KEY_F1);
    int done = 1;
    while (done + 1 <= 513 && app.amplitude1[done + 1] != -1) ++done;
    ASSERT_GE(done, 2);
    // Bar from x = 0 to R(W / H x (h - 1)) inclusive, W = 240, rows 0 to 8.
    EXPECT_EQ(watch->redWidth, std::lrint(240.0 / 512 * (done - 1)) + 1) << "aborted after row " << done;
    EXPECT_EQ(watch->redBelow, 0);
    EXPECT_EQ(windowTop, nullptr);
}

TEST_F(Analysis, KeyAbortsLeavingTheKeyAndTheLaterRowsOld) {
    app.sampleCount = 50;
    app.harmonicCount = 20;
    for (int i = 1; i <= 50; ++i) app.samples1[i] = std::sin(0.7 * i) + 2;
    app.amplitude1.fill(-1);
    app.phase1.fill(-2);
    app.analysisValid = true;
    const std::vector<std::uint8_t> before = testing_support::screenSnapshot();
    pc::queueKey(KEY_DOWN, false);
    analyseSignal();
    EXPECT_FALSE(app.analysisValid);
    EXPECT_EQ(lastKey, KEY_DOWN);
    EXPECT_EQ(windowTop, nullptr);
    // Nothing redrawn: the screen is as it was before the window opened.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc::frameBuffer()));
    const Reference r = reference(app.samples1, 50, 1);
    EXPECT_NEAR(app.amplitude1[2], static_cast<double>(r.amplitude), 1e-12);  // harmonic 1 done
    EXPECT_NEAR(app.amplitude1[1], 2, 0.1);                                    // the mean too
    for (int h = 3; h <= 21; ++h) {
        EXPECT_EQ(app.amplitude1[h], -1) << h;
        EXPECT_EQ(app.phase1[h], -2) << h;
    }
}

}  // namespace
