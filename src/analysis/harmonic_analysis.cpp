#include "analysis/harmonic_analysis.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "platform/graphics.h"
#include "ui/text_cells.h"
#include "ui/windows.h"
#include "views/harmonics_table.h"
#include "views/spectrum_chart.h"

namespace {

// The one way a sum becomes S or C, shared by the plain walk and the kernel
// so that both give the same bits.
double scaled(double sum, int n) { return sum * 2 / n; }

// The kernel's layout: the tables as (sin, cos) pairs, spread to
// (sin, cos, sin, cos) by one broadcast load, and the samples already spread
// to (x1, x1, x2, x2); one multiply and one add then serve both channels and
// both sums of a harmonic.
struct KernelData {
    alignas(64) double pairs[MAX_SAMPLES][2];
    alignas(64) double samples[MAX_SAMPLES][4];
    int n = 0;
    bool twoChannels = false;
};
KernelData kernel;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZELT_WIDE __attribute__((target("avx2")))
#define ZELT_HAVE_WIDE 1
#else
#define ZELT_WIDE
#define ZELT_HAVE_WIDE 0
#endif

// One pass over the samples for HARMONIC_BLOCK harmonics. Every lane keeps
// its own running sum, added to in sample order exactly as the plain walk
// adds, so the harmonics and both channels are independent chains that the
// processor overlaps. The table positions of all the harmonics advance
// together, each by its own step with a wrap-around past the end.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void walkBlock(int first, double (*out)[4]) {
    typedef double Lanes __attribute__((vector_size(32)));
    // Positions are byte offsets into the pair table, one 16-bit lane per
    // harmonic: one register holds the positions of a whole block.
    typedef std::uint16_t Offsets __attribute__((vector_size(32)));
    constexpr int B = HARMONIC_BLOCK;
    constexpr int LANES = sizeof(Offsets) / sizeof(std::uint16_t);
    static_assert(B <= LANES);
    constexpr int PAIR = sizeof kernel.pairs[0];
    // A position plus a step must not overflow the lane.
    static_assert(2 * MAX_SAMPLES * PAIR <= 65536);
    const int n = kernel.n;
    // Four positions per harmonic run side by side, each for every fourth
    // sample, so working them out is not one long chain of dependent steps.
    constexpr int CHAINS = 4;
    Offsets k[CHAINS]{};
    Offsets step{};
    Offsets stepLessEnd{};
    for (int j = 0; j < LANES; ++j) {
        const int m = (first + std::min(j, B - 1)) % n;
        step[j] = static_cast<std::uint16_t>(CHAINS * m % n * PAIR);
        stepLessEnd[j] = static_cast<std::uint16_t>(step[j] - n * PAIR);
        for (int c = 0; c < CHAINS; ++c) k[c][j] = static_cast<std::uint16_t>(c * m % n * PAIR);
    }
    Lanes acc[B];
    for (int j = 0; j < B; ++j) acc[j] = Lanes{0, 0, 0, 0};
    const char* table = reinterpret_cast<const char*>(kernel.pairs);
    // The positions of a stretch of samples are worked out first, all the
    // harmonics at once, and then read back as plain numbers for the sums;
    // a short stretch keeps them in the fastest cache next to the tables.
    constexpr int STRETCH = 64;
    static_assert(STRETCH % CHAINS == 0);
    alignas(32) std::uint16_t at[STRETCH][LANES];
    for (int i0 = 0; i0 < n; i0 += STRETCH) {
        const int len = std::min(STRETCH, n - i0);
        for (int i = 0; i < len; i += CHAINS) {
#pragma GCC unroll 4
            for (int c = 0; c < CHAINS; ++c) {
                std::memcpy(at[i + c], &k[c], sizeof at[i + c]);
                // Advance by the step and, past the end, take the table's
                // length off once. The lanes are unsigned: before the end the
                // subtraction wraps round to above ahead, so the smaller of
                // the two is always the right position.
                const Offsets ahead = k[c] + step;
                const Offsets wrapped = k[c] + stepLessEnd;
                k[c] = wrapped < ahead ? wrapped : ahead;
            }
        }
        for (int i = 0; i < len; ++i) {
            Lanes x;
            std::memcpy(&x, kernel.samples[i0 + i], sizeof x);
#pragma GCC unroll 16
            for (int j = 0; j < B; ++j) {
                double pair[2];
                std::memcpy(pair, table + at[i][j], sizeof pair);
                const Lanes t = {pair[0], pair[1], pair[0], pair[1]};
                acc[j] += x * t;
            }
        }
    }
    for (int j = 0; j < B; ++j) std::memcpy(out[j], &acc[j], sizeof acc[j]);
}

ZELT_WIDE void walkBlockWide(int first, double (*out)[4]) { walkBlock(first, out); }

bool wideAvailable() {
#if ZELT_HAVE_WIDE
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

bool plainOnly = false;

}  // namespace

void storeHarmonic(double s, double c, RowArray& amplitude, RowArray& phase, int h) {
    amplitude[h] = std::sqrt(s * s + c * c);
    if (s == 0 && c == 0) return;  // no angle: the old phase stays
    if (c == 0) {
        phase[h] = 0;
    } else if (s == 0) {
        phase[h] = c < 0 ? -std::numbers::pi / 2 : std::numbers::pi / 2;
    } else {
        phase[h] = std::atan(c / s);
    }
    if (s < 0) phase[h] += std::numbers::pi;
}

void harmonicTerm(const SampleArray& x, RowArray& amplitude, RowArray& phase, int h) {
    const int n = app.sampleCount;
    if (n < 1) return;  // no samples: nothing to sum (and no step to take modulo N)
    const int m = (h - 1) % n;  // a step of m or of m mod N walks the same entries
    double s = 0;
    double c = 0;
    int k = 1;
    for (int i = 1; i <= n; ++i) {
        s = s + x[i] * app.dftSin[k - 1];
        c = c + x[i] * app.dftCos[k - 1];
        k += m;
        if (k > n) k -= n;
    }
    storeHarmonic(scaled(s, n), scaled(c, n), amplitude, phase, h);
}

void prepareHarmonicKernel(const SampleArray& x1, const SampleArray* x2, int n) {
    kernel.n = n;
    kernel.twoChannels = x2 != nullptr;
    for (int i = 1; i <= n; ++i) {
        kernel.pairs[i - 1][0] = app.dftSin[i - 1];
        kernel.pairs[i - 1][1] = app.dftCos[i - 1];
        const double b = x2 != nullptr ? (*x2)[i] : 0.0;
        kernel.samples[i - 1][0] = x1[i];
        kernel.samples[i - 1][1] = x1[i];
        kernel.samples[i - 1][2] = b;
        kernel.samples[i - 1][3] = b;
    }
}

bool usePlainHarmonicWalk(bool plain) {
    plainOnly = plain;
    return !plain && wideAvailable();
}

void harmonicBlock(int first, int count, HarmonicSums* sums1, HarmonicSums* sums2) {
    const int n = kernel.n;
    if (n <= 0) return;
    count = std::min(count, HARMONIC_BLOCK);
    // Always a whole block: the harmonics past count cost little and are dropped.
    double out[HARMONIC_BLOCK][4] = {};
    if (wideAvailable() && !plainOnly) walkBlockWide(first, out);
    else walkBlock(first, out);
    for (int j = 0; j < count; ++j) {
        sums1[j] = {scaled(out[j][0], n), scaled(out[j][1], n)};
        if (sums2 != nullptr && kernel.twoChannels) sums2[j] = {scaled(out[j][2], n), scaled(out[j][3], n)};
    }
}

void analyseSignal() {
    if (!app.signalDrawn) return;
    if (app.compareChannels && !app.channel2Valid) return;
    const int n = app.sampleCount;
    const int harmonics = app.harmonicCount;
    // No samples (a signal file that failed to open after an earlier drawing)
    // or a count outside the rows: there is nothing sound to compute.
    if (n < 1 || n > MAX_SAMPLES || harmonics < 1 || harmonics > MAX_HARMONICS) return;
    if (app.dftSin.size() < MAX_SAMPLES) app.dftSin.resize(MAX_SAMPLES);
    if (app.dftCos.size() < MAX_SAMPLES) app.dftCos.resize(MAX_SAMPLES);

    openWindow(25, 20, 55, 21, "Elaborazione in corso", 7, 0);
    const pc::ViewportSettings inside = pc::getViewport();
    const double step = static_cast<double>(inside.x2 - inside.x1) / harmonics;
    pc::setFillStyle(pc::FillStyle::Solid, 4);

    const double w = 2 * std::numbers::pi / n;
    app.amplitude1[1] = 0;
    app.amplitude2[1] = 0;
    for (int i = 1; i <= n; ++i) {
        app.amplitude1[1] += app.samples1[i] / n;
        app.dftSin[i - 1] = std::sin(w * (i - 1));
        app.dftCos[i - 1] = std::cos(w * (i - 1));
    }
    const bool both = app.compareChannels;
    if (both) {
        for (int i = 1; i <= n; ++i) app.amplitude2[1] += app.samples2[i] / n;
    }

    prepareHarmonicKernel(app.samples1, both ? &app.samples2 : nullptr, n);
    HarmonicSums sums1[HARMONIC_BLOCK];
    HarmonicSums sums2[HARMONIC_BLOCK];
    for (int block = 2; block <= harmonics + 1; block += HARMONIC_BLOCK) {
        const int count = std::min(HARMONIC_BLOCK, harmonics + 2 - block);
        harmonicBlock(block - 1, count, sums1, both ? sums2 : nullptr);
        // Rows are stored one harmonic at a time with the bar and the key test
        // after each, so an abort leaves every later row as it was.
        for (int j = 0; j < count; ++j) {
            const int h = block + j;
            storeHarmonic(sums1[j].s, sums1[j].c, app.amplitude1, app.phase1, h);
            if (both) storeHarmonic(sums2[j].s, sums2[j].c, app.amplitude2, app.phase2, h);
            pc::bar(std::lrint(step * (h - 2)), 0, std::lrint(step * (h - 1)), 8);
            if (pollKey()) {
                pc::setFillStyle(pc::FillStyle::Solid, 0);
                closeWindow();
                app.analysisValid = false;
                return;
            }
        }
    }
    pc::setFillStyle(pc::FillStyle::Solid, 0);
    closeWindow();
    drawSpectrumChart();
    drawTablePane();
    app.analysisValid = true;
}
