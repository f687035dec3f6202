#pragma once
// The number syntax of the analyser's text files: leading spaces, an optional
// sign, digits with an optional '.' (at least one digit in all), an optional
// E or e with an optionally signed exponent. The whole text must be the number.
#include <cstddef>
#include <optional>
#include <string_view>

// The value of a text in this syntax; nullopt for anything else, including a
// trailing blank or a value too large for a double (1e999), which is treated
// as invalid rather than turned into infinity.
std::optional<double> parseNumber(std::string_view text);

// The number at the start of text (no spaces before it) when its value is
// read the quick way, one exact operation on its digits (most samples): the
// count of characters it takes, with its value; 0, and value untouched,
// when there is none or it needs the general way. Whatever follows the
// characters taken is not looked at: parseNumber of exactly those
// characters gives the same value, bit for bit.
std::size_t readQuickNumber(std::string_view text, double& value);
