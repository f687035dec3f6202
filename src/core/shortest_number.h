#pragma once
// The shortest text of a double that reads back as the same double: the
// characters std::to_chars(first, last, value) writes, quicker. Batch results
// hold millions of such numbers.
#include <cstddef>

// Room enough for any double's text ("-2.2250738585072014e-308" is 24).
constexpr std::size_t SHORTEST_NUMBER_ROOM = 32;

// Writes the text of a finite value from out on, at most
// SHORTEST_NUMBER_ROOM characters, and returns its end. (Infinities and NaN
// are written as std::to_chars writes them.)
char* writeShortestNumber(char* out, double value);
