#pragma once
// The results report: plain text in code page 437, lines ending in CR LF,
// the same for both printer models.
#include <string>
#include <string_view>

#include "model/analysis.h"

// The printer's reset (ESC "@") and its line end, sent before the check of
// the printer channel, and again on each Retry.
constexpr std::string_view REPORT_START = "\x1B@\r\n";

// Everything after the reset line: the banner, the title line with the
// analysis file name, the column heads and one line per harmonic (0 to the
// harmonic count), for one channel or, in comparison mode, for both.
std::string reportBody(const Analysis& state, std::string_view analysisFileName);

// A file name as the report prints it: each control byte (below 20h, and
// 7Fh) as "?", so no name can send the printer a command of its own.
std::string printableName(std::string_view name);

// One harmonic line (row 1 the mean), without its line end.
std::string reportLine(const Analysis& state, int row);
