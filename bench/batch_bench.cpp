// zelt-analyse on 10,000 signal files of 2000 samples at H = 512, beside the
// same job done by a short numpy script (numpy.loadtxt, numpy.fft.rfft) on
// the same files in the same run. Each reports files per second.
//
// BM_zeltAnalyse/J runs the tool with --jobs J (0: all cores), its CSV of
// every harmonic written to /dev/null; BM_numpy/W runs bench/numpy_analyse.py
// on one core, which computes the same figures and with W = 1 writes them as
// CSV rows too (W = 0: computed only, the FFT alone).
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 10000;
constexpr int N = 2000;
constexpr int H = 512;

// The files, made once per run in a fresh directory, removed at exit.
struct Files {
    testing_support::TempDir tempDir{"batch-bench"};
    fs::path dir = tempDir.path();
    std::string names;  // the argument list
    Files() {
        for (int f = 0; f < FILES; ++f) {
            // Appended piece by piece: GCC 12 sees a false overlap in "w" + string.
            std::string name = "w";
            name += std::to_string(f);
            name += ".m";
            std::FILE* out = std::fopen((dir / name).c_str(), "w");
            if (out == nullptr) std::abort();
            std::fprintf(out, "T = 1e-05\r\nx = [\r\n");
            for (int i = 0; i < N; ++i) {
                const double t = 2 * std::numbers::pi * i / N;
                const double v = 10 * std::sin(t + 0.001 * f) + 3 * std::sin(3 * t) + 1.5 * std::sin(5 * t + 0.4) +
                                 0.01 * std::sin(0.37 * i * i);
                std::fprintf(out, "%.9f\r\n", v);
            }
            std::fprintf(out, "];\r\n");
            std::fclose(out);
            names += " " + name;
        }
        // The new files' pages written out before any timing, so no run
        // shares the processor and the disk with their writeback.
        if (std::system("sync") != 0) std::abort();
    }
};

const Files& files() {
    static const Files made;
    return made;
}

void runIn(benchmark::State& state, const std::string& command) {
    std::string line = "cd '";
    line += files().dir.string();
    line += "' && ";
    line += command;
    for (auto _ : state) {
        const int status = std::system(line.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError(("failed: " + command).c_str());
    }
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(FILES) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_zeltAnalyse(benchmark::State& state) {
    const std::string jobs = state.range(0) == 0 ? "" : " --jobs " + std::to_string(state.range(0));
    runIn(state, std::string(ZELT_ANALYSE) + " --harmonics " + std::to_string(H) + jobs +
                     " --format csv --output /dev/null" + files().names);
}
BENCHMARK(BM_zeltAnalyse)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The first Python on the path that has numpy, else Debian's own (a Python
// of a version manager may stand first on the path without it).
std::string pythonWithNumpy() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (std::system((std::string(python) + " -c 'import numpy' 2>/dev/null").c_str()) == 0) return python;
    }
    return "";
}

void BM_numpy(benchmark::State& state) {
    const std::string python = pythonWithNumpy();
    if (python.empty()) {
        state.SkipWithError("python3-numpy is not installed (scripts/install-deps --test)");
        return;
    }
    const std::string csv = state.range(0) == 1 ? " --csv " : " ";
    runIn(state, python + " " ZELT_BENCH_DIR "/numpy_analyse.py" + csv + std::to_string(H) + files().names + " >/dev/null");
}
BENCHMARK(BM_numpy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
