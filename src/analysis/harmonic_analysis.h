#pragma once
// The harmonic analysis: a discrete Fourier transform evaluated at the
// harmonic numbers 1 to harmonicCount, the whole record taken as one period.
#include "state/app_state.h"

// Command 7: analyses the signal with a progress window; any key aborts it.
void analyseSignal();

// Row h (2 <= h <= H + 1, harmonic h - 1) of one channel, by the plain table
// walk: one harmonic, one channel per pass. Uses app.dftSin, app.dftCos and
// app.sampleCount.
void harmonicTerm(const SampleArray& x, RowArray& amplitude, RowArray& phase, int h);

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

// The tables in the layout the fast kernel walks; built from app.dftSin and
// app.dftCos (entries 1 to n) by prepareHarmonicKernel, once per analysis.
void prepareHarmonicKernel(const SampleArray& x1, const SampleArray* x2, int n);

// The sums of harmonics first .. first + count - 1 (count <= HARMONIC_BLOCK)
// for channel 1 into sums1 and, when prepared with a second channel, for
// channel 2 into sums2, in one pass over the samples. Each sum is accumulated
// in the same order as harmonicTerm does, so the results are identical.
void harmonicBlock(int first, int count, HarmonicSums* sums1, HarmonicSums* sums2);

// harmonicBlock takes the wide walk (AVX2) when the processor has it, unless
// plain is set; both give the same bits. Returns whether the wide walk is in
// use from now on.
bool usePlainHarmonicWalk(bool plain);
