// A spectrum hard copy in each printer model, bytes into memory: the pane
// read from the screen and encoded, as printSpectrumPane does (a printer then takes seconds to a minute
// to print it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/startup.h"
#include "platform/backend.h"
#include "quiet_backend.h"
#include "platform/graphics.h"
#include "core/hard_copy.h"
#include "print/print_pane.h"
#include "state/app_state.h"
#include "views/spectrum_chart.h"

namespace {

// The normal layout with a 512-harmonic spectrum drawn as bars.
void prepare() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    pc::initGraphics();
    pc::setBackend(std::make_unique<QuietBackend>());
    startApplication();
    app.sampleCount = 2048;
    app.samplePeriod = 1e-5;
    app.harmonicCount = 512;
    app.lineGraph = false;
    for (int k = 1; k <= MAX_ROWS; ++k) app.amplitude1[static_cast<std::size_t>(k)] = 10.0 / k + std::fabs(std::sin(k));
    app.analysisValid = true;
    drawSpectrumChart();
}

void hardCopy(benchmark::State& state, std::uint8_t model) {
    prepare();
    const Viewport v = app.spectrumView;
    std::size_t size = 0;
    for (auto _ : state) {
        const InkRaster ink = readInk(RowReader(readScreenRow), v.x1, v.y1, v.x2, v.y2, PANE_PAPER, PANE_PAPER);
        const std::string bytes = hardCopyBytes(model, ink);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_epsonSpectrum(benchmark::State& state) { hardCopy(state, EPSON_9_PIN); }
void BM_deskjetSpectrum(benchmark::State& state) { hardCopy(state, 2); }
BENCHMARK(BM_epsonSpectrum)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_deskjetSpectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
