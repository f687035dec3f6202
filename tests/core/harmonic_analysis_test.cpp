// The harmonic kernel: its fast walk against the plain one, bit for bit,
// and the rule that turns the sums into amplitude and phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

#include "core/harmonic_analysis.h"

// A walk by its name in the test list.
void PrintTo(HarmonicWalk walk, std::ostream* os) {
    *os << (walk == HarmonicWalk::Plain ? "plain" : walk == HarmonicWalk::Wide ? "wide" : "widest");
}

namespace {

constexpr double PI = std::numbers::pi;

// The kernel must give the plain walk's results bit for bit, on each of its
// code paths (the wider ones only where the processor has them).
class KernelPaths : public ::testing::TestWithParam<HarmonicWalk> {
protected:
    void TearDown() override { usePlainHarmonicWalk(false); }
    // The signal and tables of one analysis; on the heap, as the program keeps them.
    std::unique_ptr<Signal> signal = std::make_unique<Signal>();
    SampleArray& samples1 = signal->samples1;
    SampleArray& samples2 = signal->samples2;
    std::vector<double> dftSin = std::vector<double>(MAX_SAMPLES);
    std::vector<double> dftCos = std::vector<double>(MAX_SAMPLES);
};

TEST_P(KernelPaths, KernelEqualsThePlainWalk) {
    if (!useHarmonicWalk(GetParam())) GTEST_SKIP() << "this processor has no such walk";
    for (int n : {1, 2, 3, 7, 64, 1000, 2047, 2048}) {
                for (int i = 1; i <= n; ++i) {
            samples1[i] = std::sin(0.37 * i * i) + 0.01 * i;
            samples2[i] = std::cos(1.3 * i) - (i % 5);
            dftSin[i - 1] = std::sin(2 * PI / n * (i - 1));
            dftCos[i - 1] = std::cos(2 * PI / n * (i - 1));
        }
        RowArray a1{}, p1{}, a2{}, p2{}, b1{}, q1{}, b2{}, q2{}, c1{}, r1{};
        const auto both = newHarmonicKernel();
        const auto one = newHarmonicKernel();
        prepareHarmonicKernel(*both, samples1, &samples2, n, dftSin, dftCos);
        prepareHarmonicKernel(*one, samples1, nullptr, n, dftSin, dftCos);
        for (int first = 1; first <= 512; first += HARMONIC_BLOCK) {
            HarmonicSums s1[HARMONIC_BLOCK], s2[HARMONIC_BLOCK], alone[HARMONIC_BLOCK];
            const int count = first == 505 ? 3 : std::min(HARMONIC_BLOCK, 513 - first);  // a short block too
            harmonicBlock(*both, first, count, s1, s2);
            harmonicBlock(*one, first, count, alone, nullptr);
            for (int j = 0; j < count; ++j) {
                const int h = first + j + 1;
                harmonicTerm(samples1, n, dftSin, dftCos, a1, p1, h);
                harmonicTerm(samples2, n, dftSin, dftCos, a2, p2, h);
                storeHarmonic(s1[j].s, s1[j].c, b1, q1, h);
                storeHarmonic(s2[j].s, s2[j].c, b2, q2, h);
                storeHarmonic(alone[j].s, alone[j].c, c1, r1, h);
                ASSERT_EQ(a1[h], c1[h]) << "one channel " << n << " " << h;
                ASSERT_EQ(p1[h], r1[h]) << "one channel " << n << " " << h;
                ASSERT_EQ(a1[h], b1[h]) << n << " " << h;
                ASSERT_EQ(p1[h], q1[h]) << n << " " << h;
                ASSERT_EQ(a2[h], b2[h]) << n << " " << h;
                ASSERT_EQ(p2[h], q2[h]) << n << " " << h;
            }
        }
    }
}

// Many channels walked together give each one the plain walk's bits.
TEST_P(KernelPaths, ChannelsTogetherEqualThePlainWalk) {
    if (!useHarmonicWalk(GetParam())) GTEST_SKIP() << "this processor has no such walk";
    // Pairs, and one beside itself; in vectors of eight channels: one vector
    // partly filled, two, sixteen and one more.
    for (int C : {1, 6, 7, 9, 17}) {
        for (int n : {1, 3, 64, 65, 1000, 2047, 2048}) {
            std::vector<SampleArray> x(C);
            std::vector<RowArray> a(C), p(C), b(C), q(C);
            for (int c = 0; c < C; ++c) {
                for (int i = 1; i <= n; ++i) x[c][i] = std::sin(0.37 * i * i + c) + 0.01 * i * c - (i % (c + 2));
            }
            for (int i = 1; i <= n; ++i) {
                dftSin[i - 1] = std::sin(2 * PI / n * (i - 1));
                dftCos[i - 1] = std::cos(2 * PI / n * (i - 1));
            }
            for (int harmonics : {1, 7, 512}) {
                std::vector<ChannelRows> rows;
                for (int c = 0; c < C; ++c) rows.push_back({&x[c], &b[c], &q[c]});
                analyseChannelsTogether(rows, n, harmonics, dftSin, dftCos);
                for (int c = 0; c < C; ++c) {
                    for (int h = 2; h <= harmonics + 1; ++h) {
                        harmonicTerm(x[c], n, dftSin, dftCos, a[c], p[c], h);
                        ASSERT_EQ(a[c][h], b[c][h]) << C << " " << n << " " << harmonics << " " << c << " " << h;
                        ASSERT_EQ(p[c][h], q[c][h]) << C << " " << n << " " << harmonics << " " << c << " " << h;
                    }
                    if (harmonics < 512) {
                        EXPECT_EQ(b[c][harmonics + 2], 0) << "a row past H + 1 was written";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelPaths,
                         ::testing::Values(HarmonicWalk::Plain, HarmonicWalk::Wide, HarmonicWalk::Widest),
                         [](const ::testing::TestParamInfo<HarmonicWalk>& info) {
                             return info.param == HarmonicWalk::Plain  ? "Plain"
                                    : info.param == HarmonicWalk::Wide ? "Wide"
                                                                       : "Widest";
                         });

struct AxisCase {
    double s, c;
    double oldPhase;
    double phase;
};

class PhaseAxes : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PhaseAxes, PhaseRule) {
    RowArray amplitude{}, phase{};
    phase[2] = GetParam().oldPhase;
    storeHarmonic(GetParam().s, GetParam().c, amplitude, phase, 2);
    EXPECT_DOUBLE_EQ(phase[2], GetParam().phase);
    EXPECT_DOUBLE_EQ(amplitude[2], std::hypot(GetParam().s, GetParam().c));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PhaseAxes,
    ::testing::Values(AxisCase{1, 0, 9, 0}, AxisCase{-1, 0, 9, PI}, AxisCase{0, 2, 9, PI / 2},
                      AxisCase{0, -2, 9, -PI / 2}, AxisCase{0, 0, 9, 9}, AxisCase{1, 1, 9, PI / 4},
                      AxisCase{-1, -1, 9, PI + PI / 4}, AxisCase{-1, 1, 9, PI - PI / 4},
                      AxisCase{1, -1, 9, -PI / 4},
                      // A tiny negative S in place of 0: just below 3pi/2.
                      AxisCase{-1e-300, -1, 9, PI + std::atan(1e300)}));

// Ordinary sums keep the plain formula to the last bit.
TEST(StoreHarmonic, OrdinarySumsUseThePlainFormula) {
    RowArray amplitude{}, phase{};
    for (double s : {0.3, -1e-150, 7e150, 1e-100}) {
        for (double c : {0.7, 1e-150, -3e150, 0.0}) {
            storeHarmonic(s, c, amplitude, phase, 2);
            EXPECT_EQ(amplitude[2], std::sqrt(s * s + c * c)) << s << " " << c;
        }
    }
}

}  // namespace
