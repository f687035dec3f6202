#pragma once
// One oscilloscope waveform record, its fields in the order the instrument's
// reply fills them. Only the offset, the scale, the sample interval and the
// samples are used; the rest is kept as received.
#include <cstdint>
#include <string>

#include "model/array1.h"

constexpr int SCOPE_SAMPLES = 8192;  // capacity of one oscilloscope record

struct ScopeTrace {
    std::string text1;
    std::string text2;
    std::string text3;
    double verticalOffset = 0;  // volts added to every sample
    double number2 = 0;
    double verticalScale = 0;   // volts per sample unit
    double sampleInterval = 0;  // seconds between samples
    double number5 = 0;
    std::string text4;
    std::string text5;
    double number6 = 0;
    double number7 = 0;
    Array1<std::int16_t, SCOPE_SAMPLES> rawSamples{};
};
