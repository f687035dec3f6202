#pragma once
// An oscilloscope's CSV export (a time column and one or two value columns)
// turned into a signal file that ZELT loads.
#include <string>
#include <string_view>

struct ConvertOptions {
    int every = 1;             // take every k-th sample
    bool first = false;        // above 2047 samples, take the first 2047
    double tolerance = 0.01;   // a time step may differ from the period by this fraction of it
};

struct ConvertResult {
    std::string error;  // one line, "line N: what" where a line is to blame; empty on success
    std::string signalFile;
    int samples = 0;
    int channels = 0;
    double period = 0;
};

// Reads the CSV text: comma or semicolon separated (with semicolons a decimal
// comma is read as a point), fields optionally in double quotes, lines that
// are not numbers allowed before the first row of numbers (header rows),
// blank lines ignored.
ConvertResult convertCsv(std::string_view csv, const ConvertOptions& options);
