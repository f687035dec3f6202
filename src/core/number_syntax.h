#pragma once
// The number syntax of the analyser's text files: leading spaces, an optional
// sign, digits with an optional '.' (at least one digit in all), an optional
// E or e with an optionally signed exponent. The whole text must be the number.
#include <optional>
#include <string_view>

// The value of a text in this syntax; nullopt for anything else, including a
// trailing blank or a value too large for a double (1e999), which is treated
// as invalid rather than turned into infinity.
std::optional<double> parseNumber(std::string_view text);
