#pragma once
// A signal file the tools wrote, read back as F3 loads it: channel 1 and,
// for two, channel 2.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/signal_file.h"
#include "model/signal.h"
#include "zelt_run.h"

struct Loaded {
    SignalReadResult result{};
    double period = 0;
    std::vector<double> x, y;
};

inline Loaded load(const std::filesystem::path& file, bool two) {
    auto state = std::make_unique<Signal>();
    const std::string text = testing_support::fileText(file);
    Loaded l;
    l.result = readSignalFile(text, two, *state);
    l.period = state->samplePeriod;
    for (int i = 1; i <= state->sampleCount; ++i) {
        l.x.push_back(state->samples1[i]);
        if (two) l.y.push_back(state->samples2[i]);
    }
    return l;
}
