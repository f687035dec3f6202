// One period out of a long record: synthetic currents with known harmonics,
// a record that does not hold a whole number of periods, noise on top.
#include "core/one_period.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double PI = std::numbers::pi;

struct Harmonic {
    int order;
    double amplitude;  // of a fundamental of 1
    double phase;      // rad, against a sine
};

// A distorted current: harmonics 3 to 13 on a fundamental of 10 A.
const std::vector<Harmonic> CURRENT = {{1, 1.0, 0.3},     {3, 0.30, 1.1},   {4, 0.02, -2.0},  {5, 0.18, 2.4},
                                       {6, 0.01, 0.5},    {7, 0.09, -0.7},  {8, 0.008, 1.9},  {9, 0.05, 0.2},
                                       {10, 0.006, -1.2}, {11, 0.035, 2.9}, {12, 0.004, 0.8}, {13, 0.025, -2.6}};
constexpr double AMPLITUDE = 10.0;

std::vector<double> record(double f0, double rate, double periods, double noise, unsigned seed = 1) {
    const std::size_t n = static_cast<std::size_t>(std::round(periods * rate / f0)) + 1;
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal(0.0, noise * AMPLITUDE);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.7;  // an offset
        for (const Harmonic& h : CURRENT) v += AMPLITUDE * h.amplitude * std::sin(2 * PI * h.order * f0 * t + h.phase);
        x[i] = v + (noise > 0 ? normal(gen) : 0.0);
    }
    return x;
}

// Peak amplitude and phase against a sine of harmonic h of one period.
std::complex<double> harmonicOf(const std::vector<double>& period, int h) {
    std::complex<double> sum = 0;
    const double m = static_cast<double>(period.size());
    for (std::size_t j = 0; j < period.size(); ++j) sum += period[j] * std::polar(1.0, -2 * PI * h * j / m);
    // a sin(wt + p) = a cos(wt + p - pi/2): the DFT's phase plus pi/2.
    return std::polar(2 * std::abs(sum) / m, std::arg(sum) + PI / 2);
}

double degreesApart(double a, double b) {
    double d = std::remainder(a - b, 2 * PI);
    return std::fabs(d) * 180 / PI;
}

struct AccuracyCase {
    const char* name;
    double f0, rate, periods;
    int samples;  // 0: the default
    int expectM;
};

class OnePeriodAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(OnePeriodAccuracy, HarmonicsPhasesAndFundamentalHold) {
    const AccuracyCase& c = GetParam();
    const std::vector<std::vector<double>> channels{record(c.f0, c.rate, c.periods, 0.0005)};
    OnePeriodOptions options;
    options.samples = c.samples;
    const OnePeriod p = extractOnePeriod(channels, 1 / c.rate, options);
    ASSERT_TRUE(p.refusal.empty()) << p.refusal;
    EXPECT_NEAR(p.fundamental, c.f0, 1e-4 * c.f0);
    ASSERT_EQ(p.channels.size(), 1u);
    ASSERT_EQ(static_cast<int>(p.channels[0].size()), c.expectM);
    EXPECT_NEAR(p.samplePeriod * c.expectM, 1 / p.fundamental, 1e-12 / c.f0);
    EXPECT_EQ(p.periodsUsed, static_cast<int>(std::floor(c.periods + 1e-9)));
    EXPECT_LT(p.difference, 0.01);

    const std::complex<double> first = harmonicOf(p.channels[0], 1);
    EXPECT_NEAR(std::abs(first), AMPLITUDE, 1e-4 * AMPLITUDE);
    for (const Harmonic& h : CURRENT) {
        const std::complex<double> got = harmonicOf(p.channels[0], h.order);
        EXPECT_NEAR(std::abs(got), AMPLITUDE * h.amplitude, 1e-3 * AMPLITUDE) << "harmonic " << h.order;
        if (h.order == 1 || h.amplitude < 0.02) continue;  // the phase of a tiny harmonic drowns in the noise
        // Against the fundamental: independent of where the period was cut.
        const double relative = std::arg(got) - h.order * std::arg(first);
        const double truth = h.phase - h.order * CURRENT[0].phase;
        EXPECT_LT(degreesApart(relative, truth), 0.5) << "harmonic " << h.order;
    }
    // The mean of the record survives as the period's mean.
    double mean = 0;
    for (double v : p.channels[0]) mean += v;
    EXPECT_NEAR(mean / c.expectM, 0.7, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, OnePeriodAccuracy,
                         ::testing::Values(AccuracyCase{"Hz50_737periods_50kHz", 50, 50000, 7.37, 0, 1000},
                                           AccuracyCase{"Hz60_737periods_50kHz", 60, 50000, 7.37, 0, 833},
                                           AccuracyCase{"Hz400_737periods_50kHz", 400, 50000, 7.37, 0, 125},
                                           AccuracyCase{"Hz50_21periods_50kHz", 50, 50000, 2.1, 0, 1000},
                                           AccuracyCase{"Hz50_100periods_50kHz", 50, 50000, 100, 0, 1000},
                                           AccuracyCase{"Hz50_737periods_48kHz", 50, 48000, 7.37, 0, 960},
                                           AccuracyCase{"Hz60_100periods_48kHz", 60, 48000, 100, 0, 800},
                                           AccuracyCase{"Hz50_fewerSamples_filtered", 50, 50000, 7.37, 256, 256},
                                           AccuracyCase{"Hz50_moreSamples_than_recorded", 50, 20000, 7.37, 1024, 1024},
                                           AccuracyCase{"Hz20_capped_at_2047", 20, 50000, 7.37, 0, 2047},
                                           AccuracyCase{"Hz50_2MHz_searchedOnACoarserCopy", 50, 2e6, 10.3, 0, 2047}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OnePeriod, GivenFundamentalIsTakenAsItIs) {
    const std::vector<std::vector<double>> channels{record(50, 50000, 7.37, 0.0005)};
    OnePeriodOptions options;
    options.fundamental = 50.0;
    const OnePeriod p = extractOnePeriod(channels, 1 / 50000.0, options);
    ASSERT_TRUE(p.refusal.empty()) << p.refusal;
    EXPECT_EQ(p.fundamental, 50.0);
    EXPECT_NEAR(std::abs(harmonicOf(p.channels[0], 3)), 3.0, 1e-2);
}

TEST(OnePeriod, NominalFrequencyNarrowsTheSearch) {
    // A 5 Hz modulation-free record where the nominal says where to look.
    const std::vector<std::vector<double>> channels{record(49.5, 10000, 12.2, 0.0005)};
    OnePeriodOptions options;
    options.nominal = 50.0;
    const OnePeriod p = extractOnePeriod(channels, 1e-4, options);
    ASSERT_TRUE(p.refusal.empty()) << p.refusal;
    EXPECT_NEAR(p.fundamental, 49.5, 49.5e-5);
}

TEST(OnePeriod, TwoChannelsCutAtTheSameInstants) {
    const double rate = 50000, f0 = 50;
    std::vector<std::vector<double>> channels{record(f0, rate, 7.37, 0.0005), {}};
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        channels[1].push_back(325 * std::sin(2 * PI * f0 * static_cast<double>(i) / rate + 1.0));
    const OnePeriod p = extractOnePeriod(channels, 1 / rate, {});
    ASSERT_TRUE(p.refusal.empty()) << p.refusal;
    ASSERT_EQ(p.channels.size(), 2u);
    ASSERT_EQ(p.channels[1].size(), p.channels[0].size());
    const std::complex<double> current = harmonicOf(p.channels[0], 1), voltage = harmonicOf(p.channels[1], 1);
    EXPECT_NEAR(std::abs(voltage), 325, 325e-4);
    EXPECT_LT(degreesApart(std::arg(voltage) - std::arg(current), 1.0 - CURRENT[0].phase), 0.05);
}

struct RefusalCase {
    const char* name;
    std::vector<double> samples;
    std::string says;
};

std::vector<double> noise(std::size_t n) {
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = normal(gen);
    return x;
}

std::vector<double> transient(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = i < n / 5 ? 0.0 : 5 * std::exp(-static_cast<double>(i - n / 5) / 900.0);
    return x;
}

std::vector<double> decaying(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::exp(-static_cast<double>(i) / 1500.0) * std::sin(2 * PI * 50 * static_cast<double>(i) / 50000);
    return x;
}

std::vector<double> part(double periods) {
    std::vector<double> x = record(50, 50000, periods, 0.0);
    return x;
}

class OnePeriodRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OnePeriodRefuses, AndWritesNothing) {
    const std::vector<std::vector<double>> channels{GetParam().samples};
    const OnePeriod p = extractOnePeriod(channels, 1 / 50000.0, {});
    EXPECT_NE(p.refusal.find(GetParam().says), std::string::npos) << p.refusal;
    EXPECT_TRUE(p.channels.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, OnePeriodRefuses,
                         ::testing::Values(RefusalCase{"WhiteNoise", noise(20000), "no stable fundamental"},
                                           RefusalCase{"StepThenDecay", transient(20000), "no stable fundamental"},
                                           RefusalCase{"DecayingOscillation", decaying(20000), "no stable fundamental"},
                                           RefusalCase{"LessThanOnePeriod", part(0.8), "no stable fundamental"},
                                           RefusalCase{"Constant", std::vector<double>(5000, 3.0), "constant"},
                                           RefusalCase{"TooFew", std::vector<double>{1, 2, 3}, "fewer than 8 samples"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OnePeriod, GivenFundamentalLongerThanTheRecordIsRefused) {
    const std::vector<std::vector<double>> channels{record(50, 50000, 1.05, 0.0)};
    OnePeriodOptions options;
    options.fundamental = 50.0;
    const OnePeriod p = extractOnePeriod(channels, 1 / 50000.0, options);
    EXPECT_NE(p.refusal.find("less than the 1.1"), std::string::npos) << p.refusal;
    EXPECT_TRUE(p.channels.empty());
}

TEST(OnePeriod, WrongFundamentalGivenIsRefusedAsUnstable) {
    const std::vector<std::vector<double>> channels{record(50, 50000, 7.37, 0.0005)};
    OnePeriodOptions options;
    options.fundamental = 47.0;
    const OnePeriod p = extractOnePeriod(channels, 1 / 50000.0, options);
    EXPECT_NE(p.refusal.find("the periods differ by"), std::string::npos) << p.refusal;
}

}  // namespace
