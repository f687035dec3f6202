#include "record_signal_file.h"

#include <charconv>

namespace {

std::string shortest(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace

RecordFileResult recordSignalFile(const AnalogRecord& record) {
    RecordFileResult result;
    if (record.values.empty() || record.values.size() > 2) {
        result.error = "a signal file holds one or two channels, not " + std::to_string(record.values.size());
        return result;
    }
    const std::size_t n = record.values[0].size();
    if (n == 0) {
        result.error = "no samples";
        return result;
    }
    if (static_cast<long>(n) > RECORD_FILE_MAX_SAMPLES) {
        result.error = std::to_string(n) + " samples, a signal file holds at most " +
                       std::to_string(RECORD_FILE_MAX_SAMPLES) + " (bring the record to one period with --one-period)";
        return result;
    }
    if (!(record.samplePeriod > 0)) {
        result.error = "no sample period";
        return result;
    }
    std::string& out = result.text;
    out = "T = " + shortest(record.samplePeriod) + "\r\n";
    const char* const heads[] = {"x = [\r\n", "y = [\r\n"};
    for (std::size_t c = 0; c < record.values.size(); ++c) {
        out += heads[c];
        for (double v : record.values[c]) out += shortest(v) + "\r\n";
        out += "];\r\n";
    }
    return result;
}
