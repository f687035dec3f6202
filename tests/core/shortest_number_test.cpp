#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "core/shortest_number.h"

namespace {

std::string reference(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Written into exactly the room it is given, so the sanitizers see any
// byte put past it.
std::string written(double v) {
    const auto buf = std::make_unique<char[]>(SHORTEST_NUMBER_ROOM);
    char* end = writeShortestNumber(buf.get(), v);
    EXPECT_LE(static_cast<std::size_t>(end - buf.get()), SHORTEST_NUMBER_ROOM);
    return std::string(buf.get(), end);
}

struct NumberText {
    double value;
    const char* text;
};

// The forms and their edges: fixed against scientific at equal length,
// whole numbers padded with zeros and, past 2^53, the double's own digits;
// three-digit exponents; subnormals; signed zero.
TEST(ShortestNumber, EachFormAtItsEdges) {
    const NumberText cases[] = {
        {0.0, "0"}, {-0.0, "-0"}, {1.0, "1"}, {-2.5, "-2.5"}, {0.1, "0.1"}, {1e-05, "1e-05"},
        {0.0001, "1e-04"}, {0.00012, "0.00012"}, {1.5e-07, "1.5e-07"}, {123456.0, "123456"},
        {1500000.0, "1500000"}, {1e+16, "1e+16"}, {1e+22, "1e+22"}, {9007199254740993.0, "9007199254740992"},
        {1.2345678901234568e+20, "123456789012345683968"}, {5e-324, "5e-324"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"}, {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {0.30000000000000004, "0.30000000000000004"}, {-123.45678901234568, "-123.45678901234568"},
        {1e+100, "1e+100"}, {1.5e-100, "1.5e-100"}};
    for (const NumberText& c : cases) {
        EXPECT_EQ(written(c.value), c.text);
        EXPECT_EQ(written(c.value), reference(c.value));  // the table itself is std::to_chars's
    }
    EXPECT_EQ(written(std::numeric_limits<double>::infinity()), reference(std::numeric_limits<double>::infinity()));
}

// Every value gives std::to_chars's characters: doubles of every exponent
// (random bits), short decimals at every scale (the figures of a batch),
// whole numbers around 2^53 and every power of two down to the subnormals.
TEST(ShortestNumber, TheSameCharactersAsToChars) {
    std::mt19937_64 random(20261225);
    int differing = 0;
    auto check = [&differing](double v) {
        if (!std::isfinite(v)) return;
        const std::string got = written(v), want = reference(v);
        if (got != want && ++differing <= 5) ADD_FAILURE() << want << " written as " << got;
    };
    for (int i = 0; i < 1000000; ++i) check(std::bit_cast<double>(random()));
    for (int i = 0; i < 300000; ++i) {
        const double digits = static_cast<double>(random() % 100000000);
        check(digits * std::pow(10.0, static_cast<double>(static_cast<int>(random() % 60) - 40)));
    }
    for (int e = -330; e <= 308; ++e) {
        for (int m = 1; m < 200; ++m) check(-m * std::pow(10.0, e));
    }
    for (std::int64_t i = 0; i < 20000; ++i) {
        check(static_cast<double>(i));
        check(std::nextafter(9007199254740992.0 * static_cast<double>(1 + i % 64), 0.0) + static_cast<double>(i));
    }
    for (int e = -1074; e <= 1023; ++e) check(std::ldexp(1.0, e));
    EXPECT_EQ(differing, 0);
}

}  // namespace
