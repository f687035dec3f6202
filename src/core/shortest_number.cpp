#include "core/shortest_number.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// fmt's headers carry Dragonbox, the quickest known way to the shortest
// digits; compiled here from the headers alone, so nothing is linked. Its
// full table of powers of ten (10 KB) instead of the compressed one, whose
// entries are worked out again at each call: the same digits, in half the
// time (11 against 21 ns a number). No other file takes fmt.
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#define FMT_USE_FULL_CACHE_DRAGONBOX 1
#include <fmt/format.h>

namespace {

constexpr char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t POWERS_OF_TEN[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};

int decimalDigits(std::uint64_t v) {
    const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;  // log10(2) ~ 1233 / 4096
    return t + (v >= POWERS_OF_TEN[t] ? 1 : 0);
}

void putPair(char* at, unsigned v) { std::memcpy(at, PAIRS + 2 * v, 2); }

// Exactly eight digits of v < 10^8 at `at`, leading zeros kept: worked out
// side by side in one 64-bit word (two halves of four digits, then four
// quarters of two, then eight bytes of one) and stored at once. The
// multiplications divide exactly here: x * 10486 >> 20 is x / 100 for
// x < 10^4, x * 103 >> 10 is x / 10 for x < 100.
[[gnu::always_inline]] inline void putEight(char* at, std::uint32_t v) {
    if constexpr (std::endian::native != std::endian::little) {
        const std::uint32_t high = v / 10000, low = v % 10000;
        putPair(at, high / 100);
        putPair(at + 2, high % 100);
        putPair(at + 4, low / 100);
        putPair(at + 6, low % 100);
    } else {
        std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
        const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
        x = hundreds | ((x - hundreds * 100) << 16);
        const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
        x = tens | ((x - tens * 10) << 8);
        x += 0x3030303030303030;
        std::memcpy(at, &x, sizeof x);
    }
}

// The 17 digits of v < 10^17 from t on, leading zeros kept: the two groups
// of eight worked out side by side, neither waiting on the other.
[[gnu::always_inline]] inline void putSeventeen(char* t, std::uint64_t v) {
    const std::uint64_t high = v / 100000000;  // < 10^9
    const auto low = static_cast<std::uint32_t>(v - high * 100000000);
    const auto top = static_cast<std::uint32_t>(high / 100000000);  // < 10
    const auto middle = static_cast<std::uint32_t>(high - std::uint64_t{top} * 100000000);
    t[0] = static_cast<char>('0' + top);
    putEight(t + 1, middle);
    putEight(t + 9, low);
}

}  // namespace

char* writeShortestNumber(char* out, double value) {
    if (!std::isfinite(value)) return std::to_chars(out, out + SHORTEST_NUMBER_ROOM, value).ptr;
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // value = digits x 10^e, the digits the fewest that read back as value
    // (ties to the nearer, then to even, as std::to_chars chooses).
    const auto decimal = fmt::detail::dragonbox::to_decimal(value);
    const std::uint64_t digits = decimal.significand;
    const int e = decimal.exponent;
    const int n = decimalDigits(digits);  // at most 17
    // The digits are worked out once, 17 wide, then copied where the form
    // puts them in pieces of a fixed size: a copy of 16 costs no more than
    // one of 3, and never waits on a count. What a piece takes past the
    // digits is overwritten or lies past the end, within the room.
    char t[48];
    putSeventeen(t, digits);
    std::memset(t + 17, '0', sizeof t - 17);
    const char* const d = t + 17 - n;  // the n digits
    // std::to_chars writes whichever of the fixed and the scientific forms
    // is shorter, the fixed one when they are as long.
    const int exponent10 = e + n - 1;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (std::abs(exponent10) >= 100 ? 3 : 2);
    const int fixedLength = e >= 0 ? n + e : n + e > 0 ? n + 1 : 2 - e;
    if (fixedLength <= scientificLength) {
        if (e >= 0) {
            // A whole number. From 2^53 on std::to_chars writes the double's
            // exact value, not the digits padded with zeros: its way then.
            if (value >= 9007199254740992.0) return std::to_chars(out, out + SHORTEST_NUMBER_ROOM - 1, value).ptr;
            std::memcpy(out, d, 16);  // n <= 16 below 2^53
            std::memset(out + n, '0', static_cast<std::size_t>(e));
            return out + n + e;
        }
        const int whole = n + e;  // digits before the point, at most 16
        if (whole > 0) {
            std::memcpy(out, d, 16);
            out[whole] = '.';
            // The at most 16 digits after the point; a piece of 16 would run
            // past the room after a long whole part, so those go one by one.
            if (whole <= 14) {
                std::memcpy(out + whole + 1, d + whole, 16);
            } else {
                for (int i = whole; i < n; ++i) out[i + 1] = d[i];
            }
            return out + n + 1;
        }
        // 0.000ddd: no more than four zeros, or the other form is shorter.
        std::memcpy(out, "0.000000", 8);
        std::memcpy(out + 2 - whole, d, 17);
        return out + 2 - whole + n;
    }
    // d.ddde+XX
    out[0] = d[0];
    out[1] = '.';
    std::memcpy(out + 2, d + 1, 16);
    char* p = out + (n > 1 ? n + 1 : 1);
    *p++ = 'e';
    int x = exponent10;
    *p++ = x < 0 ? '-' : '+';
    x = std::abs(x);
    if (x >= 100) {
        *p++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    putPair(p, static_cast<unsigned>(x));
    return p + 2;
}
