#pragma once
// An instrument's export (any layout the core's importers recognise) turned
// into a signal file that ZELT loads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture_format.h"
#include "core/capture_signal.h"

struct ConvertOptions {
    int every = 1;                       // take every k-th sample (no anti-alias filter)
    bool first = false;                  // above 2047 samples, take the first 2047
    double tolerance = 0.01;             // a time step may differ from the period by this fraction of it
    std::vector<std::string> channels;   // --channel, up to two
    bool onePeriod = false;              // one period averaged out of the record
    std::optional<double> fundamental;   // Hz, with onePeriod: given instead of found
    int samples = 0;                     // with onePeriod: M, 0 for the default
    std::optional<double> samplePeriod;  // s, for files with neither time column nor rate
    double scale = 1;                    // V of full scale, for sound files
};

struct ConvertResult {
    std::string error;  // one line, "line N: what" where a line is to blame; empty on success
    std::string signalFile;
    int samples = 0;
    int channels = 0;
    double period = 0;
    std::vector<std::string> notes;  // what was recognised and done, a line each
};

// The capture's channels into a signal file.
ConvertResult convertCapture(const ImportResult& imported, const SignalRequest& request);

// Bytes recognised by content (CSV layouts, COMTRADE .cff).
ConvertResult convertCsv(std::string_view bytes, const ConvertOptions& options);
