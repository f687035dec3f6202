// Band-limited interpolation: tones below the cutoff come through at any
// instant, tones above it are filtered out (the anti-alias filter of the
// one-period resampler).
#include "core/band_limited.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct ToneCase {
    const char* name;
    double frequency;  // cycles a sample
    double cutoff;     // of the Nyquist frequency
    double gain;       // expected
    double within;     // of the tone's amplitude, at every instant tried
};

class BandLimitedTones : public ::testing::TestWithParam<ToneCase> {};

TEST_P(BandLimitedTones, GainAtOffGridInstants) {
    const ToneCase& c = GetParam();
    std::vector<double> x(4000);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = std::sin(2 * std::numbers::pi * c.frequency * n + 0.3);
    const BandLimited bl(x, c.cutoff);
    double worst = 0;
    for (double pos = 1000.0; pos < 3000.0; pos += 0.731) {
        ASSERT_TRUE(bl.fits(pos));
        const double want = c.gain * std::sin(2 * std::numbers::pi * c.frequency * pos + 0.3);
        worst = std::max(worst, std::fabs(bl.at(pos) - want));
    }
    EXPECT_LT(worst, c.within);
}

INSTANTIATE_TEST_SUITE_P(Table, BandLimitedTones,
                         ::testing::Values(ToneCase{"LowToneFullBand", 0.013, 1.0, 1.0, 3e-5},
                                           ToneCase{"TenthOfTheRateFullBand", 0.1, 1.0, 1.0, 3e-5},
                                           ToneCase{"PassBandOfAHalfCutoff", 0.1, 0.5, 1.0, 3e-5},
                                           ToneCase{"StopBandOfAHalfCutoff", 0.35, 0.5, 0.0, 1e-4},
                                           ToneCase{"StopBandOfATenthCutoff", 0.1, 0.1, 0.0, 1e-4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BandLimited, SamplesComeBackAtTheirOwnInstantsAndNearTheEnds) {
    std::vector<double> x(300);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = std::cos(0.05 * static_cast<double>(n));
    const BandLimited bl(x, 1.0);
    for (std::size_t n : {0u, 1u, 150u, 298u, 299u}) EXPECT_NEAR(bl.at(static_cast<double>(n)), x[n], 1e-12) << n;
    EXPECT_FALSE(bl.fits(3.0));
    EXPECT_TRUE(bl.fits(150.5));
    EXPECT_EQ(bl.halfWidth(), 32);
}

}  // namespace
