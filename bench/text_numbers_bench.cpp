// Numbers in and out as text, the two ends of a batch run: a signal file of
// 2000 samples read from its bytes, and the amplitudes and phases of 512
// harmonics written as their shortest texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "core/shortest_number.h"
#include "core/signal_file.h"

namespace {

constexpr int SAMPLES = 2000;
constexpr int HARMONICS = 512;

// The layout of bench/batch_speed.py's files: nine decimals, CR LF.
std::string signalBytes() {
    std::string bytes = "T = 1e-05\r\nx = [\r\n";
    char line[64];
    for (int i = 0; i < SAMPLES; ++i) {
        const double t = 2 * std::numbers::pi * i / SAMPLES;
        const double v = 10 * std::sin(t) + 3 * std::sin(3 * t) + 1.5 * std::sin(5 * t + 0.4) + 0.01 * std::sin(0.37 * i * i);
        std::snprintf(line, sizeof line, "%.9f\r\n", v);
        bytes += line;
    }
    return bytes + "];\r\n";
}

void BM_readSignalBytes(benchmark::State& state) {
    const std::string bytes = signalBytes();
    Signal signal;
    for (auto _ : state) {
        readSignalFile(bytes, false, signal);
        benchmark::DoNotOptimize(signal.samples1.data());
    }
    state.counters["ns_per_number"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * SAMPLES * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_readSignalBytes);

// Amplitudes falling from 10 over many decades, phases in degrees and radians.
void BM_writeShortestNumbers(benchmark::State& state) {
    std::vector<double> values;
    for (int h = 1; h <= HARMONICS; ++h) {
        const double phase = std::remainder(0.731 * h * h, 2 * std::numbers::pi);
        values.push_back(10 * std::exp(-0.05 * h) * (1 + 0.1 * std::sin(h)));
        values.push_back(phase * 180 / std::numbers::pi);
        values.push_back(phase);
    }
    std::vector<char> out(values.size() * SHORTEST_NUMBER_ROOM);
    for (auto _ : state) {
        char* p = out.data();
        for (const double v : values) p = writeShortestNumber(p, v);
        benchmark::DoNotOptimize(p);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_number"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(values.size()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_writeShortestNumbers);

}  // namespace

BENCHMARK_MAIN();
