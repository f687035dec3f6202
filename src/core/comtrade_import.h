#pragma once
// COMTRADE records (IEEE C37.111, revisions 1991, 1999 and 2013): a .cfg with
// its .dat (ASCII, BINARY, BINARY32 or FLOAT32), or the single .cff file.
// Analog channels become a x value + b in the units the .cfg names (kV, kA,
// mV, mA scaled to V and A); the sample period is the rate of the longest run
// of one rate, or the timestamps' step (times the time multiplier) where the
// .cfg gives no rate; the nominal line frequency is offered as the fundamental.
#include <string_view>

#include "core/capture_format.h"

bool isComtradeConfig(std::string_view text);      // the second line reads "TT,##A,##D"
bool isComtradeSingleFile(std::string_view text);  // "--- file type: CFG ---" first

ImportResult importComtrade(std::string_view cfg, std::string_view dat, const ImportOptions& options);
ImportResult importComtradeSingleFile(std::string_view cff, const ImportOptions& options);
