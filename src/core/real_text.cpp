#include "core/real_text.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int MAX_SIGNIFICANT = 11;
constexpr int MIN_EXP_DIGITS = 2;
// Every double has an exact decimal expansion of at most 767 significant
// digits; printing that many gives the exact digits, so rounding the digit
// string is rounding the value itself, with no binary error on the way.
constexpr int EXACT_DIGITS = 767;

// |value| as decimal digits d0 d1 d2 ... with value = d0.d1d2... x 10^exponent.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal exactDecimal(double magnitude) {
    char buf[EXACT_DIGITS + 16];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, EXACT_DIGITS - 1);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    Decimal d;
    d.digits.reserve(EXACT_DIGITS);
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits.push_back(text[i]);
    int exp = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exp);
    d.exponent = exp;
    return d;
}

// Keeps `keep` significant digits, rounding half away from zero (the value
// is a magnitude, so "away" is "up": the first dropped digit decides). A
// carry out of the first digit raises the exponent. keep <= 0 means every
// kept place lies left of the first digit: the result is 0 (empty digits)
// or one unit at the place just left of it.
Decimal roundDigits(const Decimal& d, int keep) {
    Decimal r;
    if (keep <= 0) {
        if (keep == 0 && d.digits[0] >= '5') {
            r.digits.push_back('1');
            r.exponent = d.exponent + 1;
        }
        return r;
    }
    const auto k = static_cast<std::size_t>(keep);
    r.digits = d.digits.substr(0, k);
    r.exponent = d.exponent;
    if (k < d.digits.size() && d.digits[k] >= '5') {
        std::size_t i = k;
        while (i > 0) {
            --i;
            if (r.digits[i] == '9') {
                r.digits[i] = '0';
            } else {
                ++r.digits[i];
                break;
            }
            if (i == 0) {  // 99..9 became 00..0: one unit more in the exponent
                r.digits[0] = '1';
                ++r.exponent;
            }
        }
    }
    return r;
}

// The digit at decimal place `place` (weight 10^place) of a rounded value;
// places beyond its digits are 0.
char digitAt(const Decimal& r, int place) {
    const long idx = static_cast<long>(r.exponent) - place;
    if (r.digits.empty() || idx < 0 || idx >= static_cast<long>(r.digits.size())) return '0';
    return r.digits[static_cast<std::size_t>(idx)];
}

std::string fixedForm(double value, const Decimal& exact, int decimals) {
    // Places of weight 10^-decimals and above are kept, at most 11 significant.
    const int keep = std::min(exact.exponent + decimals + 1, MAX_SIGNIFICANT);
    const Decimal r = roundDigits(exact, keep);
    std::string out;
    if (value < 0) out.push_back('-');
    const int top = r.digits.empty() ? 0 : std::max(r.exponent, 0);
    for (int place = top; place >= 0; --place) out.push_back(digitAt(r, place));
    if (decimals > 0) {
        out.push_back('.');
        for (int place = -1; place >= -decimals; --place) out.push_back(digitAt(r, place));
    }
    return out;
}

std::string exponentForm(double value, const Decimal& exact, int width) {
    const int n = std::clamp(width - 6, MIN_EXP_DIGITS, MAX_SIGNIFICANT);
    const Decimal r = roundDigits(exact, n);
    std::string out;
    out.push_back(value < 0 ? '-' : ' ');
    out.push_back(r.digits[0]);
    out.push_back('.');
    out.append(r.digits, 1, std::string::npos);
    out.push_back('E');
    out.push_back(r.exponent < 0 ? '-' : '+');
    // Two exponent digits hold every value the analyser measures; the
    // extremes of a double (1E+100 and beyond) get a third digit rather
    // than a wrong exponent.
    std::string expDigits = std::to_string(std::abs(r.exponent));
    if (expDigits.size() < MIN_EXP_DIGITS) expDigits.insert(0, MIN_EXP_DIGITS - expDigits.size(), '0');
    out += expDigits;
    return out;
}

std::string padLeft(std::string text, int width) {
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// The decimal logarithm of |value| truncated toward zero, worked out as
// ln|value| / ln 10, so that values a few units in the last place from a
// power of ten fall on the side that division puts them. At the double
// nearest a power of ten itself the division may land on the integer or a
// hair off it; there we take 10 up to 100 as 1 and 0.01 up to 0.1 as -1 (so
// 1000 is 3 and 0.01 is -1) on every machine.
int magnitudeOf(double magnitude) {
    const long k = std::lrint(std::log10(magnitude));
    char power[16];
    std::snprintf(power, sizeof power, "1e%ld", k);
    if (std::strtod(power, nullptr) == magnitude) return static_cast<int>(k >= 0 ? k : k + 1);
    return static_cast<int>(std::trunc(std::log(magnitude) / std::log(10.0)));
}

std::string formatFinite(double value, int width, int precision) {
    if (value == 0) return "0";
    const Decimal exact = exactDecimal(std::fabs(value));
    const int magnitude = magnitudeOf(std::fabs(value));
    if (magnitude < 0) {
        const int decimals = precision - magnitude;
        // A negative count of decimals cannot be written in the fixed form.
        if (decimals >= 0 && decimals <= width - 3) return fixedForm(value, exact, decimals);
        return exponentForm(value, exact, width);
    }
    if (magnitude + 1 > width) return exponentForm(value, exact, width);
    if (value - std::trunc(value) == 0) return fixedForm(value, exact, 0);
    const int decimals = precision - magnitude;
    if (decimals >= 0) return fixedForm(value, exact, decimals);
    return exponentForm(value, exact, width);
}

}  // namespace

// Non-finite inputs never show as "nan" or "inf": an infinity is shown as the
// largest finite value of its sign (a reading at full scale, in the exponent
// form it would take), and a NaN, which has no digits at all, as 0, the value
// the analyser gives to any number it cannot make sense of.
std::string realText(double value, int width, int precision) {
    if (std::isnan(value)) value = 0;
    if (std::isinf(value)) value = value > 0 ? DBL_MAX : -DBL_MAX;
    return padLeft(formatFinite(value, width, precision), width);
}
