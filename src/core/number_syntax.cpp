#include "core/number_syntax.h"

#include <charconv>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Power of ten of the leading digit of a well-formed unsigned number (digits,
// '.', exponent), saturated far beyond the range of a double.
long decimalOrder(std::string_view number) {
    std::size_t i = 0;
    long order = 0;
    long intDigits = 0;
    bool seen = false;
    for (; i < number.size() && isDigit(number[i]); ++i) {
        if (number[i] != '0') seen = true;
        if (seen) ++intDigits;
    }
    if (intDigits > 0) {
        order = intDigits - 1;
    } else if (i < number.size() && number[i] == '.') {
        long zeros = 0;
        for (++i; i < number.size() && number[i] == '0'; ++i) ++zeros;
        order = -(zeros + 1);
    }
    while (i < number.size() && number[i] != 'E' && number[i] != 'e') ++i;
    if (i < number.size()) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        long exponent = 0;
        for (; i < number.size(); ++i) {
            if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
        }
        order += negative ? -exponent : exponent;
    }
    return order;
}

// Exact powers of ten: every one up to 1e22 is a double.
constexpr double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t EXACT_MANTISSA = std::uint64_t{1} << 53;
constexpr int MANTISSA_DIGITS = 19;  // significant digits an uint64 always holds

// The number eight digit values (0 to 9, one a byte, the first character
// in the lowest byte) write.
inline std::uint64_t eightValue(std::uint64_t v) {
    v = v * 10 + (v >> 8);  // pairs of digits
    // The number is in the low half; the high half holds what is left over.
    return static_cast<std::uint32_t>(((v & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32)) +
                                       ((v >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32))) >>
                                      32);
}

// Eight characters at p as the number they write when all are digits: the
// digits of a sample (nine after the point, most often) go eight at a time.
inline bool eightDigits(const char* p, std::uint64_t& value) {
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        // Every byte 0x30 to 0x39: its high half 3, and adding 6 leaves it 3.
        if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
            0x3333333333333333)
            return false;
        value = eightValue(v - 0x3030303030303030);
        return true;
    }
}

// How many of the eight characters in w (the first in the lowest byte) are
// digits before the first that is not, 8 when all are. A byte that is no
// digit may carry or borrow into the bytes after it, never into those before.
inline int leadingDigits(std::uint64_t w) {
    const std::uint64_t t = w - 0x3030303030303030;
    const std::uint64_t notDigit = (t | (t + 0x7676767676767676)) & 0x8080808080808080;
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The number the first k digits in w write (k <= 8).
inline std::uint64_t leadingValue(std::uint64_t w, int k) {
    if (k == 0) return 0;
    const std::uint64_t digits = (w - 0x3030303030303030) & (~std::uint64_t{0} >> (64 - 8 * k));
    return eightValue(digits << (8 * (8 - k)));
}

constexpr std::uint64_t POWERS_OF_TEN[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The digits of v < 10^8 without leading zeros (0 for 0).
int decimalDigits(std::uint64_t v) {
    int n = 0;
    for (std::uint64_t power = 1; n < 8 && v >= power; power *= 10) ++n;
    return n;
}

}  // namespace

std::size_t readQuickNumber(std::string_view text, double& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The commonest shape first, with no loop: at most seven digits, a point
    // and at most fifteen, no exponent, where 24 bytes may be read.
    if (std::endian::native == std::endian::little && text.size() - i >= 24) {
        const char* const p = text.data() + i;
        std::uint64_t w0, w1 = 0, w2 = 0;
        std::memcpy(&w0, p, sizeof w0);
        const int whole = leadingDigits(w0);
        int k1 = 0, k2 = 0;
        const char* end = p + whole;
        if (whole < 8 && *end == '.') {
            std::memcpy(&w1, end + 1, sizeof w1);
            k1 = leadingDigits(w1);
            if (k1 == 8) {
                std::memcpy(&w2, end + 9, sizeof w2);
                k2 = leadingDigits(w2);
            }
            end += 1 + k1 + k2;
        }
        const int digits = whole + k1 + k2;
        if (whole < 8 && k2 < 8 && *end != 'e' && *end != 'E' && digits <= MANTISSA_DIGITS) {
            if (digits == 0) return 0;
            const std::uint64_t mantissa =
                (leadingValue(w0, whole) * POWERS_OF_TEN[k1] + leadingValue(w1, k1)) * POWERS_OF_TEN[k2] +
                leadingValue(w2, k2);
            if (mantissa > EXACT_MANTISSA) return 0;
            // As below: exact, so rounded once (a zero keeps its sign).
            const double magnitude = static_cast<double>(mantissa) / EXACT_POWERS[k1 + k2];
            value = negative ? -magnitude : magnitude;
            return static_cast<std::size_t>(end - text.data());
        }
    }
    std::size_t digits = 0;
    // The significant digits as an integer while there are few enough; the
    // value is then that integer times a power of ten.
    std::uint64_t mantissa = 0;
    int significant = 0;
    long scale = 0;
    // A run of digits, eight at a time while there are eight; the count of
    // them returned. Leading zeros are not counted as significant; past 19
    // significant digits the integer is of no use (the general way takes
    // over), so it may wrap meanwhile, and nothing is judged by its value.
    auto run = [&]() __attribute__((always_inline)) {
        const std::size_t from = i;
        std::uint64_t eight = 0;
        while (text.size() - i >= 8 && eightDigits(text.data() + i, eight)) {
            significant += significant == 0 ? decimalDigits(eight) : 8;
            mantissa = mantissa * 100000000 + eight;
            i += 8;
        }
        for (; i < text.size() && isDigit(text[i]); ++i) {
            const auto digit = static_cast<std::uint64_t>(text[i] - '0');
            mantissa = mantissa * 10 + digit;
            significant += significant != 0 || digit != 0 ? 1 : 0;
        }
        return i - from;
    };
    digits += run();
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction = run();
        digits += fraction;
        scale -= static_cast<long>(fraction);
    }
    if (digits == 0) return 0;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        std::size_t expDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++expDigits) {
            if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (expDigits == 0) return 0;
        if (negativeExponent) exponent = -exponent;
    }
    // When the digits make an integer a double holds exactly and the power
    // of ten is one too, one multiplication or division, rounded once, is
    // the correctly rounded value: the bits the general conversion gives.
    // Most samples (a dozen digits, no exponent) are read this way. (An
    // exponent held at its bound above is not the text's: the general way.)
    if (significant == 0) {  // no digit but zeros
        value = negative ? -0.0 : 0.0;
        return i;
    }
    scale += exponent;
    if (significant > MANTISSA_DIGITS || mantissa > EXACT_MANTISSA || exponent <= -1000000 || exponent >= 1000000 ||
        scale < -22 || scale > 22)
        return 0;
    const double v = static_cast<double>(mantissa);
    const double magnitude = scale < 0 ? v / EXACT_POWERS[-scale] : v * EXACT_POWERS[scale];
    value = negative ? -magnitude : magnitude;
    return i;
}

std::optional<double> parseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    double quick = 0;
    if (readQuickNumber(text.substr(i), quick) == text.size() - i && i < text.size()) return quick;

    // The general way: the whole form checked first, so the conversion below
    // sees only texts it reads exactly as this syntax means them.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    auto run = [&] {
        const std::size_t from = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        return i - from;
    };
    digits += run();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += run();
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (run() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is as good as 0; too large has no value at all.
        if (decimalOrder(text.substr(start)) > 0) return std::nullopt;
        value = 0;
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    if (!std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}
