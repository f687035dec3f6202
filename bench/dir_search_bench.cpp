// Directory search over 10,000 files: a whole findFirst/findNext pass, the
// work the file dialogs do for a "*" pattern in a large data directory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/dos_files.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int FILE_COUNT = 10000;

// Builds the directory once per run of the benchmark and removes it after.
class BigDirectory {
public:
    BigDirectory() {
        // Mixed case and extensions so the matcher does real work; names are
        // created out of order so the sort does too.
        for (int i = FILE_COUNT - 1; i >= 0; --i) {
            const std::string name = (i % 3 ? "Sig" : "ANA") + std::to_string((i * 7919) % FILE_COUNT) +
                                     (i % 2 ? ".m" : ".SPE");
            std::ofstream(dir_ / name);
        }
    }
    std::string pattern(const std::string& p) const { return (dir_ / p).string(); }

private:
    testing_support::TempDir tempDir_{"bench"};
    fs::path dir_ = tempDir_.path();
};

void searchAll(benchmark::State& state, const char* pat) {
    const BigDirectory dir;
    const std::string pattern = dir.pattern(pat);
    std::size_t found = 0;
    for (auto _ : state) {
        pc::DirSearch s;
        found = 0;
        for (int code = pc::findFirst(pattern, s); code == pc::DOS_OK; code = pc::findNext(s)) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = static_cast<double>(found);
}

void BM_FindAllOfTenThousand(benchmark::State& state) { searchAll(state, "*.*"); }
void BM_FindHalfOfTenThousand(benchmark::State& state) { searchAll(state, "*.M"); }
void BM_FindOneOfTenThousand(benchmark::State& state) { searchAll(state, "SIG1?.M"); }

}  // namespace

BENCHMARK(BM_FindAllOfTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindHalfOfTenThousand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOneOfTenThousand)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
