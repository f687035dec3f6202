#pragma once
// From a capture to a signal file ZELT loads: the channels asked for, then
// one period averaged out of the record, or every k-th sample, or the first
// 2047; and the lines that say what was done.
#include <string>
#include <vector>

#include "core/capture_format.h"
#include "core/one_period.h"

struct SignalRequest {
    std::vector<std::string> channels;  // --channel, up to two; none: the default choice
    bool onePeriod = false;
    OnePeriodOptions period;  // with onePeriod
    int every = 1;            // take every k-th sample (no anti-alias filter)
    bool first = false;       // above 2047 samples, take the first 2047
};

struct SignalFromCapture {
    std::string error;       // empty on success
    std::string signalFile;  // the text
    int samples = 0;
    int channels = 0;
    double period = 0;               // s
    std::vector<std::string> units;  // of the channels taken, as the capture names them
    std::vector<std::string> notes;  // what was recognised and done, a line each
};

// The line describing a capture: layout, samples, sample period and its source, channels with units.
std::string describeCapture(const Capture& capture);

SignalFromCapture signalFromCapture(const Capture& capture, const SignalRequest& request);
