#pragma once
// One whole analysis as an analysis file and the report hold it: the signal,
// its rows and the settings they were made with.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/harmonics.h"
#include "model/signal.h"

constexpr std::size_t TITLE_LENGTH = 255;

struct Analysis : Signal, Harmonics {
    std::int16_t harmonicCount = 4;
    bool compareChannels = false;  // two channels analysed side by side
    bool lineGraph = true;
    std::string title;
};
