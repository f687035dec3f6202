#pragma once
// The one real-to-text conversion of the analyser: fixed or exponent form,
// right-aligned in at least `width` columns.
#include <string>

std::string realText(double value, int width, int precision);
