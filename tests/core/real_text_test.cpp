// realText: the fixed and exponent forms, their rounding and their widths.
#include "core/real_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct Case {
    double value;
    int width, precision;
    std::string want;  // '.' is a decimal point; '_' stands for a space
};

std::string spaces(std::string s) {
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

void checkAll(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(realText(c.value, c.width, c.precision), spaces(c.want))
            << "value " << c.value << " width " << c.width << " precision " << c.precision;
}

// The worked results: every value at the five width/precision pairs callers use.
TEST(RealText, WorkedResults) {
    struct Row {
        double value;
        const char *w8p2, *w4p2, *w10p3, *w8p3, *w2p1;
    };
    const std::vector<Row> rows = {
        {0, "_______0", "___0", "_________0", "_______0", "_0"},
        {50, "______50", "__50", "________50", "______50", "50"},
        {1.5, "____1.50", "1.50", "_____1.500", "___1.500", "1.5"},
        {-1.5, "___-1.50", "-1.50", "____-1.500", "__-1.500", "-1.5"},
        {12.3456, "____12.3", "12.3", "_____12.35", "___12.35", "12"},
        {123.456, "_____123", "_123", "_____123.5", "___123.5", "_1.2E+02"},
        {1234.5, "_1.2E+03", "_1.2E+03", "______1235", "____1235", "_1.2E+03"},
        {123456, "__123456", "_1.2E+05", "____123456", "__123456", "_1.2E+05"},
        {0.5, "____0.50", "0.50", "_____0.500", "___0.500", "0.5"},
        {0.05, "___0.050", "_5.0E-02", "____0.0500", "__0.0500", "_5.0E-02"},
        {0.000123, "_0.00012", "_1.2E-04", "__0.000123", "_1.2E-04", "_1.2E-04"},
        {0.0000123, "_1.2E-05", "_1.2E-05", "_0.0000123", "_1.2E-05", "_1.2E-05"},
        {9.996, "___10.00", "10.00", "_____9.996", "___9.996", "10.0"},
        {0.125, "____0.13", "0.13", "_____0.125", "___0.125", "0.1"},
        {-0.00123, "_-0.0012", "-1.2E-03", "__-0.00123", "-0.00123", "-1.2E-03"},
    };
    std::vector<Case> cases;
    for (const Row& r : rows) {
        cases.push_back({r.value, 8, 2, r.w8p2});
        cases.push_back({r.value, 4, 2, r.w4p2});
        cases.push_back({r.value, 10, 3, r.w10p3});
        cases.push_back({r.value, 8, 3, r.w8p3});
        cases.push_back({r.value, 2, 1, r.w2p1});
    }
    checkAll(cases);
}

TEST(RealText, EdgeCases) {
    checkAll({
        // zero, whatever its sign, is a lone 0
        {0.0, 8, 2, "_______0"},
        {-0.0, 8, 2, "_______0"},
        {0.0, 0, 3, "0"},
        // whole numbers never get decimals; fractional ones that are too long go to exponent form
        {12345, 8, 2, "___12345"},
        {-12345, 8, 2, "__-12345"},
        {12345678, 8, 2, "12345678"},
        {123456789, 8, 2, "_1.2E+08"},
        {1234.5, 8, 2, "_1.2E+03"},
        // carries: into a new integer digit, into the exponent
        {9.996, 8, 2, "___10.00"},
        {-9.996, 8, 2, "__-10.00"},
        {99970.5, 8, 2, "_1.0E+05"},
        {-99970.5, 8, 2, "-1.0E+05"},
        {9.9996e-5, 8, 2, "_1.0E-04"},
        {0.0999, 2, 1, "_1.0E-01"},
        {0.09996, 8, 2, "___0.100"},
        {999.96, 10, 3, "____1000.0"},
        // exact halves round away from zero
        {0.125, 8, 2, "____0.13"},
        {-0.125, 8, 2, "___-0.13"},
        {0.375, 8, 2, "____0.38"},
        {2.5, 8, 0, "_______3"},
        {-2.5, 8, 0, "______-3"},
        {0.5, 8, 0, "_______1"},
        {1.25, 9, 1, "______1.3"},
        {1.5e-5, 7, 1, "_1.5E-05"},
        {2.5e-5, 8, 1, "_0.00003"},
        // the value held is rounded, not its typed text: 0.15 is a hair below 0.15
        {0.15, 2, 1, "0.1"},
        {1.45, 2, 1, "1.4"},
        {2.675, 8, 2, "____2.67"},
        {1.015, 8, 2, "____1.01"},
        // negative values below 0.1: the sign takes the spare column
        {-0.05, 8, 2, "__-0.050"},
        {-0.000123, 8, 2, "-0.00012"},
        {0.000123, 8, 2, "_0.00012"},
        {-0.0000123, 8, 2, "-1.2E-05"},
        {-0.00123, 8, 3, "-0.00123"},
        {0.00123, 8, 3, "_0.00123"},
        // powers of ten; a double 0.01 is a hair above 1/100, so it has the magnitude of 0.05
        {1000, 8, 2, "____1000"},
        {10, 2, 1, "10"},
        {100, 2, 1, "_1.0E+02"},
        {1e5, 4, 2, "_1.0E+05"},
        {0.1, 8, 2, "____0.10"},
        {0.01, 8, 2, "___0.010"},
        {0.001, 8, 2, "__0.0010"},
        {1e-4, 8, 2, "_0.00010"},
        {1e-5, 8, 2, "_1.0E-05"},
        // a few units in the last place from a power of ten: the magnitude is
        // ln|value| / ln 10, whichever side that lands on
        {0.0009999999999999998, 8, 2, "__0.0010"},
        {1.0000000000000003e-05, 10, 3, "_1.000E-05"},
        // widths below 8 cannot hold the exponent form: it comes out 8 wide
        {1234.5, 4, 2, "_1.2E+03"},
        {-1234.5, 2, 1, "-1.2E+03"},
        {1234.5, 0, 2, "_1.2E+03"},
        {-1.5, 4, 2, "-1.50"},  // fixed form of values of 0.1 and more may overrun too
        // wider fields carry more digits in the exponent form, at most 11
        {1234.5, 9, 2, "_1.23E+03"},
        {1234.5, 12, 2, "_1.23450E+03"},
        {-1234.5678, 17, 2, "-1.2345678000E+03"},
        {1234.56789012345, 20, 2, "____1.2345678901E+03"},
        {9.99999999999e10 + 0.5, 17, 0, "_1.0000000000E+11"},
        // at most 11 significant digits; places beyond are written as 0
        {123456789012345.0, 16, 2, "_123456789010000"},
        {123456789015000.0, 16, 2, "_123456789020000"},
        {1.23456789012345, 20, 15, "___1.234567890100000"},
        {-0.000123456789012345, 30, 15, "_________-0.000123456789010000"},
        // the extremes of a double: three exponent digits rather than a wrong exponent
        {1e200, 8, 2, "_1.0E+200"},
        {-2.5e-300, 8, 2, "-2.5E-300"},
        {DBL_MAX, 8, 2, "_1.8E+308"},
        {std::numeric_limits<double>::denorm_min(), 8, 2, "_4.9E-324"},
        // wide fields are padded on the left
        {1.5, 12, 2, "________1.50"},
    });
}

// Not-a-number and infinities never print as "nan" or "inf".
TEST(RealText, NonFiniteValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    checkAll({
        {inf, 8, 2, "_1.8E+308"},
        {-inf, 8, 2, "-1.8E+308"},
        {inf, 10, 3, "_1.798E+308"},
        {nan, 8, 2, "_______0"},
        {-nan, 2, 1, "_0"},
    });
}

// Whatever the value, the text is right-aligned: never shorter than the
// width, and only the documented overruns are longer.
TEST(RealText, TextFillsTheWidthAcrossManyValues) {
    for (int e = -12; e <= 12; ++e) {
        for (double m : {1.0, 1.2345, 4.99999, 5.0, 9.87654, 9.99999}) {
            for (double sign : {1.0, -1.0}) {
                const double v = sign * m * std::pow(10.0, e);
                for (int width : {8, 10, 12}) {
                    const std::string t = realText(v, width, 2);
                    EXPECT_GE(t.size(), static_cast<std::size_t>(width)) << v;
                    // Exponent and small-value forms always fit a field of 8 or more.
                    if (std::fabs(v) < 0.1) {
                        EXPECT_EQ(t.size(), static_cast<std::size_t>(width)) << v << " '" << t << "'";
                    }
                    EXPECT_EQ(t.find_first_not_of(" -0123456789.E+"), std::string::npos) << t;
                    // The text is the value, to the digits it shows.
                    const double back = std::stod(t);
                    const double tolerance = std::fabs(v) * 0.051;
                    EXPECT_NEAR(back, v, tolerance) << v << " -> '" << t << "'";
                }
            }
        }
    }
}

}  // namespace
