#include "analysis/reconstruction.h"

#include <cmath>
#include <numbers>

#include "platform/graphics.h"
#include "ui/text_cells.h"
#include "views/pixel_round.h"
#include "views/signal_plot.h"

using views_detail::clampCoordinate;
using views_detail::roundPixel;

std::vector<double> reconstructedCurve(const AppState& state) {
    const int n = std::min<int>(state.sampleCount, MAX_SAMPLES);
    const int rows = std::min<int>(state.harmonicCount, MAX_HARMONICS) + 1;
    std::vector<double> curve;
    if (n < 1) return curve;
    const double mean = state.marked[1] ? 0.0 : state.amplitude1[1];
    curve.assign(static_cast<std::size_t>(n), mean);
    for (int h = 2; h <= rows; ++h) {
        const auto k = static_cast<std::size_t>(h);
        if (state.marked[k]) continue;
        const double step = 2 * std::numbers::pi * (h - 1) / n;
        for (int t = 0; t < n; ++t)
            curve[static_cast<std::size_t>(t)] += state.amplitude1[k] * std::sin(step * t + state.phase1[k]);
    }
    return curve;
}

void reconstruct() {
    if (!app.analysisValid) return;
    // The redraw wipes an earlier rebuilt curve and renews the mapping.
    drawSignalPlot();
    restoreViewport(app.signalView);
    pc::setColor(4);
    pc::setLineStyle(pc::LineStyle::Solid);
    const std::vector<double> y = reconstructedCurve(app);
    // Value n is drawn at the place of sample n + 1; a value far outside the
    // signal's range is held at the 16-bit coordinate range and clipped.
    auto px = [](int i) { return clampCoordinate(PLOT_LEFT + roundPixel(i * app.xScale)); };
    auto py = [](double v) { return clampCoordinate(app.plotBottom - roundPixel((v - app.signalMin) * app.yScale)); };
    for (std::size_t t = 1; t < y.size(); ++t) {
        const int i = static_cast<int>(t);
        pc::line(px(i), py(y[t - 1]), px(i + 1), py(y[t]));
    }
}
