#include <gtest/gtest.h>

#include <optional>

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
                      NumberCase{"007.250", 7.25}, NumberCase{"1E0000000000000000003", 1000.0},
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

}  // namespace
