#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "core/number_syntax.h"
#include "core/signal_file.h"

namespace {

// A sample line as the signal reader takes it: its number, or 0 when the
// text is not one.
double sampleValue(const char* text) {
    Signal s;
    s.samples1[1] = -1;
    readSignalFile(std::string("T = 1\n[\n") + text + "\n];\n", false, s);
    return s.sampleCount == 1 ? s.samples1[1] : -1;
}

struct NumberCase {
    const char* text;
    std::optional<double> value;
};

class NumberSyntax : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberSyntax, TextGivesItsValueOrNone) {
    const NumberCase& c = GetParam();
    const std::optional<double> got = parseNumber(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value) {
        EXPECT_EQ(*got, *c.value) << '"' << c.text << '"';
        EXPECT_EQ(sampleValue(c.text), *c.value);
    } else {
        EXPECT_EQ(sampleValue(c.text), 0.0) << '"' << c.text << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberSyntax,
    ::testing::Values(NumberCase{"5", 5.0}, NumberCase{"5.", 5.0}, NumberCase{".5", 0.5},
                      NumberCase{"1.5", 1.5}, NumberCase{"   1.5", 1.5}, NumberCase{"-2.5E-3", -0.0025},
                      NumberCase{"+.5e+2", 50.0}, NumberCase{"1e3", 1000.0}, NumberCase{"-0", -0.0},
                      NumberCase{"007.250", 7.25},
                      // Digits whose integer passes 2^64 (here exactly 2^64 and 2^65): no wrap to 0.
                      NumberCase{"18446744073709551616", 18446744073709551616.0},
                      NumberCase{"36893488147419103232.000", 36893488147419103232.0}, NumberCase{"1E0000000000000000003", 1000.0},
                      // Too small to hold reads as 0; too large is no value at all.
                      NumberCase{"1e-999", 0.0}, NumberCase{"1e999", std::nullopt},
                      NumberCase{"-1e999", std::nullopt},
                      NumberCase{"0.0000000000000000000000000000001e340", std::nullopt},
                      NumberCase{"0.0000000000000000000000000000001e300", 1e269},
                      NumberCase{"1.5 ", std::nullopt}, NumberCase{"", std::nullopt},
                      NumberCase{" ", std::nullopt}, NumberCase{".", std::nullopt},
                      NumberCase{"-", std::nullopt}, NumberCase{"+-1", std::nullopt},
                      NumberCase{"e5", std::nullopt}, NumberCase{"5e", std::nullopt},
                      NumberCase{"5e+", std::nullopt}, NumberCase{"5e1.5", std::nullopt},
                      NumberCase{"\t5", std::nullopt}, NumberCase{"1,5", std::nullopt},
                      NumberCase{"0x10", std::nullopt}, NumberCase{"inf", std::nullopt},
                      NumberCase{"nan", std::nullopt}, NumberCase{"1.2.3", std::nullopt},
                      NumberCase{"5 ]", std::nullopt}, NumberCase{"- 5", std::nullopt}));

// Every number text reads to the bits of the correctly rounded value, as
// the C library's strtod gives it: short texts take a quicker way than long
// ones, and the two must never disagree. The texts are drawn around the
// edges of that quicker way (19 and 20 digits, mantissas near 2^53, powers
// of ten near 1e22, leading and trailing zeros, halfway cases).
TEST(NumberSyntax, EveryTextReadsToTheCorrectlyRoundedValue) {
    std::mt19937_64 random(20261225);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* const edges[] = {"9007199254740992", "9007199254740993", "9007199254740991", "18014398509481985",
                                 "9999999999999999999", "10000000000000000000", "4503599627370497",
                                 "123456789012345678901234567890", "5", "25", "0000000000000000000001"};
    for (int n = 0; n < 400000; ++n) {
        std::string digits;
        if (n % 8 == 0) {
            digits = edges[pick(0, std::size(edges) - 1)];
        } else {
            const int count = pick(1, 24);
            for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + pick(0, 9));
            if (pick(0, 3) == 0) digits.insert(0, std::string(static_cast<std::size_t>(pick(1, 5)), '0'));
            if (pick(0, 3) == 0) digits += std::string(static_cast<std::size_t>(pick(1, 6)), '0');
        }
        std::string text = pick(0, 2) == 0 ? "-" : "";
        const int point = pick(-1, static_cast<int>(digits.size()));
        text += point < 0 ? digits : digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                         digits.substr(static_cast<std::size_t>(point));
        int exponent = 0;
        if (pick(0, 2) != 0) {
            exponent = pick(0, 4) == 0 ? pick(-340, 320) : pick(-30, 30);
            text += (pick(0, 1) == 0 ? "e" : "E") + std::to_string(exponent);
        }
        const double expected = std::strtod(text.c_str(), nullptr);
        const std::optional<double> got = parseNumber(text);
        if (!std::isfinite(expected)) {
            EXPECT_FALSE(got.has_value()) << text;
            continue;
        }
        ASSERT_TRUE(got.has_value()) << text;
        // A value too small to hold reads as 0 (strtod gives a subnormal or 0).
        if (expected != 0 && std::abs(expected) < 2.2250738585072014e-308 && *got == 0) continue;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

}  // namespace
