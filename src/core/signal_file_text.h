#pragma once
// The text of a signal file: "T = <period>", channel 1 in "x = [" ... "];",
// channel 2 (when there is one) in "y = [" ... "];", CR LF lines, every
// number in its shortest form that reads back to the same double.
#include <span>
#include <string>

std::string signalFileText(double samplePeriod, std::span<const double> channel1,
                           std::span<const double> channel2 = {});
