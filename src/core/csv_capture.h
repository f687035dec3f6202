#pragma once
// A CSV export of any layout csv_layouts knows, into a capture: the layout
// recognised from the header lines, the rows read, the sample period taken
// from the header or the time column (and the two checked against each other).
#include <string_view>

#include "core/capture_format.h"

ImportResult importCsvCapture(std::string_view text, const ImportOptions& options);
