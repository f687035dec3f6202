// The main screen: a full layout drawing, and start-up to the first idle
// wait for a key (in-process, and as a whole headless process).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/title_editor.h"
#include "views/screen_layout.h"
#include "app/startup.h"
#include "platform/backend.h"
#include "quiet_backend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "temp_dir.h"

namespace {

void BM_drawLayout(benchmark::State& state) {
    pc::initGraphics();
    pc::setBackend(std::make_unique<QuietBackend>());
    startApplication();
    for (auto _ : state) {
        drawLayout();
        benchmark::DoNotOptimize(pc::frameBuffer());
    }
}
BENCHMARK(BM_drawLayout)->Unit(benchmark::kMicrosecond);

void BM_startupToFirstIdlePoll(benchmark::State& state) {
    pc::setBackend(std::make_unique<QuietBackend>());
    for (auto _ : state) {
        startApplication();
        benchmark::DoNotOptimize(pc::keyWaiting());
    }
}
BENCHMARK(BM_startupToFirstIdlePoll)->Unit(benchmark::kMicrosecond);

#ifdef ZELT_BINARY
// The whole headless process with an empty script: start, first idle wait
// (the script is used up there), exit path.
void BM_headlessProcessStartToExit(benchmark::State& state) {
    std::unique_ptr<testing_support::TempDir> dir;
    try {
        dir = std::make_unique<testing_support::TempDir>("bench");
    } catch (const std::runtime_error&) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const auto script = dir->path() / "empty.txt";
    std::ofstream(script) << "# nothing\n";
    const std::string cmd = "ZELT_SCRIPT=" + script.string() + " " ZELT_BINARY;
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("zelt failed");
    }
}
BENCHMARK(BM_headlessProcessStartToExit)->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

}  // namespace

BENCHMARK_MAIN();
