// The import of a one-million-row two-column export (a time column and one
// value column, as a scope writes it): the file's bytes read as zelt-convert
// reads them and turned into a capture. With --once FILE it reads FILE once and prints the milliseconds,
// for bench/capture_import_vs_pandas.sh, which times pandas.read_csv on the
// same file in turn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/capture_import.h"
#include "exact_files.h"
#include "temp_dir.h"

namespace {

void writeExport(const std::string& path, int rows) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("Time,CH1\n", f);
    for (int i = 0; i < rows; ++i) std::fprintf(f, "%.9e,%.6f\n", i * 2e-5, ((i * 37) % 2001 - 1000) / 1000.0);
    std::fclose(f);
}

double importOnce(const std::string& path, std::size_t& samples) {
    const auto start = std::chrono::steady_clock::now();
    std::string bytes;
    std::string why;
    if (!tools::readWholeFile(path, bytes, why, std::size_t{1} << 30)) return -1;
    const ImportResult r = importCapture(bytes, {});
    const auto end = std::chrono::steady_clock::now();
    samples = r.error.empty() ? r.capture.samples() : 0;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void BM_importMillionRows(benchmark::State& state) {
    const testing_support::TempDir dir("capture_bench");
    const std::string path = (dir.path() / "export.csv").string();
    writeExport(path, 1000000);
    std::size_t samples = 0;
    for (auto _ : state) benchmark::DoNotOptimize(importOnce(path, samples));
    if (samples != 1000000) state.SkipWithError("the export did not import whole");
}
BENCHMARK(BM_importMillionRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        writeExport(argv[2], std::atoi(argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--once") == 0) {
        std::size_t samples = 0;
        const double ms = importOnce(argv[2], samples);
        std::printf("%.2f %zu\n", ms, samples);
        return ms < 0 || samples == 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
