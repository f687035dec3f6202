// The 1 ms step with the window kept alive in it: a run of pc::delayMs(1)
// must still last 1 ms a step on average, with the backend's events pumped
// and the screen presented at the frame pace. Real time per step, against a
// plain 1 ms sleep. The window case needs a display (run under Xvfb:
// xvfb-run -a build-test/bench/wait_bench).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/headless/headless_backend.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"
#include "platform/sdl/sdl_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int STEPS = 1000;

// Runs STEPS delays of 1 ms per iteration, drawing a pixel before each one
// when drawing is set (so a present is due every frame), and reports the
// mean length of a step.
void runSteps(benchmark::State& state, bool drawing) {
    double totalMs = 0;
    long steps = 0;
    int colour = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < STEPS; ++i) {
            if (drawing) pc::putPixel(i % 640, 0, ++colour % 16);
            pc::delayMs(1);
        }
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        steps += STEPS;
    }
    state.counters["ms_per_step"] = totalMs / static_cast<double>(steps);
}

void BM_plainSleep1ms(benchmark::State& state) {
    double totalMs = 0;
    long steps = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < STEPS; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        steps += STEPS;
    }
    state.counters["ms_per_step"] = totalMs / static_cast<double>(steps);
}
BENCHMARK(BM_plainSleep1ms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_delayStepHeadless(benchmark::State& state) {
    pc::initGraphics();
    pc::clearKeyQueue();
    pc::setBackend(pc::makeHeadlessBackend(pc::parseScript("sleep 3600000\n").commands, "bench"));
    runSteps(state, state.range(0) != 0);
    pc::setBackend(nullptr);
}
BENCHMARK(BM_delayStepHeadless)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_delayStepWindow(benchmark::State& state) {
    pc::initGraphics();
    pc::clearKeyQueue();
    std::string error;
    auto window = pc::makeSdlBackend(error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    pc::setBackend(std::move(window));
    runSteps(state, state.range(0) != 0);
    pc::setBackend(nullptr);
}
BENCHMARK(BM_delayStepWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
