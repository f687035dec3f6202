#include "core/number_syntax.h"

#include <charconv>
#include <cmath>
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

}  // namespace

std::optional<double> parseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Check the whole form first, so the conversion below sees only texts
    // it reads exactly as this syntax means them.
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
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
