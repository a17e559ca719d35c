// Operations on the cell store (median, sort, neighbourhood fill, convolutions) and small
// integer helpers.
#pragma once

#include <cstdint>

#include "QuoArrays.h"
#include "QuoPixels.h"

// (oh - ol) * (v - il) / (ih - il) + ol, truncated; 0 when ih == il; held in 32 bits.
int scl(int v, int il, int ih, int ol, int oh);
// Truncated square root; 0 below 1.
int sqr(int v);
// Reseeds the process's generator with its next value plus seed; returns the new seed.
int rst(int seed);
// From min(a, b) to max(a, b) inclusive.
int rnd(int a, int b);

// Cells lo..hi (0..1023, hi > lo), else 0.
int quickMedian(int32_t* cells, int lo, int hi);
int quickSort(int32_t* cells, int lo, int hi);

// Channel z of a numbered source at (column, row): 0 input, 1/2 tile 0/1, 3 output, 10..19 user
// arrays 0..9 (addressed with the band padding). Positions the source does not hold give prev.
int sourceSample(const QuoPixels& px, const QuoArrays& arrays, int source, int column, int row, int z, int prev);

// Cell i * (2r + 1) + j = the source at column x - r + i, row y - r + j; 0 when (2r + 1)^2 > 1024.
int quickFill(int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int x, int y, int z, int source, int r,
              int left, int top, int right, int bottom);

// (sum over i of cell[(c + i) & 1023] * f(...)) / d; 0 when d is 0.
template <class F>
int cnvX(const int32_t* cells, int r, int c, int d, F&& f, int x, int y, int z) {
    if (d == 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i <= 2 * r; ++i) sum += int64_t(cellGet(cells, c + i)) * f(x - r + i, y, z);
    return int(sum / d);
}
template <class F>
int cnvY(const int32_t* cells, int r, int c, int d, F&& f, int x, int y, int z) {
    if (d == 0) return 0;
    int64_t sum = 0;
    for (int i = 0; i <= 2 * r; ++i) sum += int64_t(cellGet(cells, c + i)) * f(x, y - r + i, z);
    return int(sum / d);
}
int cnvX_edge(const int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int r, int c, int d, int source,
              int x, int y, int z, int left, int right);
int cnvY_edge(const int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int r, int c, int d, int source,
              int x, int y, int z, int left, int right, int top, int bottom);
