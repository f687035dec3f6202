#pragma once
// An analog record from libsigrok as the text of a signal file that ZELT
// loads: "T =" with the sample period, then one list per channel (one or two).
#include <string>

#include "instruments/sigrok_acquisition.h"

struct RecordFileResult {
    std::string error;  // one line; empty on success
    std::string text;
};

// At most this many samples a channel: a signal file holds one less than the
// screen program's buffers.
constexpr long RECORD_FILE_MAX_SAMPLES = 2047;

RecordFileResult recordSignalFile(const AnalogRecord& record);
