#include "record_capture.h"

#include <cstdio>

Capture captureOf(AnalogRecord record, const std::string& layout) {
    Capture cap;
    cap.layout = layout;
    cap.samplePeriod = record.samplePeriod;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.9g", 1 / record.samplePeriod);
    cap.periodFrom = "sample rate " + std::string(rate) + " Hz";
    for (std::size_t i = 0; i < record.values.size(); ++i) {
        cap.channels.push_back({record.names[i], record.units[i], std::move(record.values[i])});
    }
    return cap;
}
