#pragma once
// The rows of an analysis: row 1 the mean, row k + 1 harmonic k, amplitude
// and phase (radians) for each of the two channels.
#include "model/array1.h"

constexpr int MAX_ROWS = 513;
constexpr int MAX_HARMONICS = 512;

using RowArray = Array1<double, MAX_ROWS>;

struct Harmonics {
    RowArray amplitude1{};
    RowArray amplitude2{};
    RowArray phase1{};
    RowArray phase2{};
};
