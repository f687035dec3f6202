#pragma once
// The harmonic analysis: a discrete Fourier transform evaluated at the
// harmonic numbers 1 to H, the whole record of N samples taken as one period.
// Everything here works on its arguments only (no screen, no application
// state), so the command, the batch tool, the tests and the benchmarks share
// the very same arithmetic.
#include <memory>
#include <span>

#include "model/harmonics.h"
#include "model/signal.h"

// The sine and cosine tables of an analysis of n samples: entry k - 1 holds
// sin and cos of 2 pi (k - 1) / n, k = 1 to n. Both spans hold at least n
// entries.
void fillDftTables(int n, std::span<double> dftSin, std::span<double> dftCos);

// The mean of samples 1 to n, summed as x[i] / n in sample order.
double signalMean(const SampleArray& x, int n);

// Row h (2 <= h <= H + 1, harmonic h - 1) of one channel of n samples, by the
// plain table walk: one harmonic, one channel per pass. Does nothing when
// n < 1.
void harmonicTerm(const SampleArray& x, int n, std::span<const double> dftSin, std::span<const double> dftCos,
                  RowArray& amplitude, RowArray& phase, int h);

// Amplitude and phase of row h from the scaled sums S and C (S and C already
// multiplied by 2 / N); the phase is left as it was when both are 0.
void storeHarmonic(double s, double c, RowArray& amplitude, RowArray& phase, int h);

// The sine and cosine sums of one harmonic, already multiplied by 2 / N.
struct HarmonicSums {
    double s = 0;
    double c = 0;
};

// Harmonics that the fast kernel walks together in one pass over the samples:
// twelve running sums, the samples and a product fill the vector registers.
constexpr int HARMONIC_BLOCK = 12;

// The tables and samples in the layout the fast kernel walks, for one
// analysis. About 112 KB: keep one per thread and prepare it per analysis.
struct HarmonicKernel {
    // The tables as (sin, cos) pairs, one broadcast load gives
    // (sin, cos, sin, cos).
    alignas(64) double pairs[MAX_SAMPLES][2];
    // Two channels: the samples spread to (x1, x1, x2, x2), so one multiply
    // and one add serve both channels and both sums of a harmonic.
    alignas(64) double samples[MAX_SAMPLES][4];
    // One channel: x1 alone, packed (a quarter of the memory the wide layout
    // walks); the walk takes half the width.
    alignas(64) double single[MAX_SAMPLES];
    int n = 0;
    bool twoChannels = false;
};

// A kernel record on the heap (it is too large for a thread's stack).
std::unique_ptr<HarmonicKernel> newHarmonicKernel();

// Lays out channel 1 (and channel 2 when x2 is given) of n samples
// (1 <= n <= MAX_SAMPLES) with the tables of fillDftTables for n.
void prepareHarmonicKernel(HarmonicKernel& kernel, const SampleArray& x1, const SampleArray* x2, int n,
                           std::span<const double> dftSin, std::span<const double> dftCos);

// The sums of harmonics first .. first + count - 1 (count <= HARMONIC_BLOCK)
// for channel 1 into sums1 and, when prepared with a second channel, for
// channel 2 into sums2, in one pass over the samples. Each sum is accumulated
// in the same order as harmonicTerm does, so the results are identical.
void harmonicBlock(const HarmonicKernel& kernel, int first, int count, HarmonicSums* sums1, HarmonicSums* sums2);

// One channel's samples and the rows its harmonics go to.
struct ChannelRows {
    const SampleArray* x;
    RowArray* amplitude;
    RowArray* phase;
};

// Rows 2 to H + 1 of many channels of n samples each, stored as
// storeHarmonic stores them, bit for bit what harmonicTerm gives. For a batch
// of signals of one length: the table walk is done once for all of them, so
// each channel costs a fraction of a kernel pass. The means are not touched.
void analyseChannelsTogether(std::span<const ChannelRows> channels, int n, int harmonics,
                             std::span<const double> dftSin, std::span<const double> dftCos);

// The code paths of the kernel, all giving the same bits: the plain one, the
// wide one (AVX2) and, for the channels walked together, the widest
// (AVX-512). The widest the processor has is used.
enum class HarmonicWalk { Plain, Wide, Widest };

// Takes walk from now on (a narrower one than the processor has, for a
// comparison); false, and nothing changed, when the processor lacks it. Set it
// before any analysis runs, not during one. harmonicBlock has no widest walk
// and takes the wide one for it.
bool useHarmonicWalk(HarmonicWalk walk);

// harmonicBlock takes the wide walk (AVX2) when the processor has it, unless
// plain is set; both give the same bits. Returns whether the wide walk is in
// use from now on. Set it before any analysis runs, not during one.
bool usePlainHarmonicWalk(bool plain);
