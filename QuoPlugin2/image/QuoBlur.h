// Gaussian blurs of cell planes in place (recursive and sampled-kernel) and the luma pass.
#pragma once

#include <cstdint>

#include "QuoArrays.h"
#include "QuoPixels.h"
#include "QuoThreads.h"

// Cells to blur: 1-byte (0..255) or 2-byte (0..32768) cells, Z channels per position, X by Y
// positions, rows contiguous.
struct QuoCellPlane {
    void* data = nullptr;
    int cellBytes = 1;
    int X = 0, Y = 0, Z = 1;
};
// The whole array including its padding; data null when the array cannot be blurred (no
// buffer, cells not 1 or 2 bytes).
QuoCellPlane planeOf(const QuoArray* a);

// Recursive Gaussian (Young and van Vliet) for a radius in tenths.
struct QuoGaussCoeffs {
    double B, c1, c2, c3;
};
QuoGaussCoeffs gaussCoeffs(int radius);
// Warm-up length: min(X / 2, Y / 2, radius / 10).
int gaussWarmup(int X, int Y, int radius);

// 0 for an invalid plane (no data, cells not 1 or 2 bytes); 1 otherwise, at once for radius 0.
int fastGauss(const QuoCellPlane& p, int radius, int threads, bool edge);

// Several planes blurred in two runs of the workers in all: every plane's row pass, then every
// column pass, rows and columns handed out as workers come free. Each gives the bytes fastGauss
// gives it alone; planes that cannot be blurred, or have radius 0, are left as they are.
struct QuoBlurJob {
    QuoCellPlane plane;
    int radius = 0;
    bool edge = false;
};
void fastGaussPlanes(const QuoBlurJob* jobs, int count, int threads);

// Row (Y) and column (X) passes, for a caller's own fork/join: worker w of count.
void fastGauss_Y(const QuoCellPlane& p, int radius, bool edge, int worker, int count);
void fastGauss_X(const QuoCellPlane& p, int radius, bool edge, int worker, int count);
// The same passes taking their row groups or column blocks from `items` as each worker comes
// free: every worker of the run calls it with one fresh queue per plane and pass.
void fastGauss_Y(const QuoCellPlane& p, int radius, bool edge, QuoQueue& items);
void fastGauss_X(const QuoCellPlane& p, int radius, bool edge, QuoQueue& items);

// Test hook: true runs the recursive passes eight lines at a time in 128-bit registers (the
// path of processors without AVX2) on any processor; false restores the processor's own choice.
void setBlurNarrowLinesOnly(bool on);

// Rectangle left out of the recursive passes; bottom and right exclusive.
struct QuoExcludedRect {
    int16_t top, left, bottom, right;
};
// The recursive passes with the edge flag clear, leaving `ex` out: the row pass skips rows
// top..bottom entirely and columns left..right of the others (the column pass likewise with
// rows and columns exchanged); a skipped position carries the recursion state over.
void fastGauss_Y2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count);
void fastGauss_X2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count);

// Sampled Gaussian kernel: 2h + 1 weights, weight(0) = 255; mode != 0 drops outer weights < 10.
struct QuoPreciseKernel {
    int h = 0;              // half width kept
    int sum = 0;            // sum of the kept weights
    int weight[255] = {};   // weight[h + i] for i = -h..h
};
// Radii above 625 tenths are treated as 625 (the largest kernel of 255 weights).
QuoPreciseKernel preciseGaussKernel(int radius, int mode);

// Direct convolution blur; `abort` (optional) is asked from the calling thread as each pass
// starts and between the lines and column strips that thread takes; every worker stops at the
// next line once it is raised.
int fastPreciseGauss(const QuoCellPlane& p, int radius, int mode, int threads, QuoAbort* abort = nullptr);

// Luma of the current band (and a ring of dst's padding) into dst (Z 1, 1- or 2-byte cells).
// source null: the band's input; else an array of dst's cell size with at least three channels
// covering the filter rectangle. Returns 0 for an invalid destination or broken constraints,
// 1 when written.
int calcYCC(QuoArray* dst, const QuoArray* source, const QuoPixels& px, int threads);
// Its two halves, for callers that run the workers themselves: the operand check (false: write
// nothing) and worker `worker` of `count`, which fills rows worker, worker + count, ...
bool calcYCCOperands(const QuoArray* dst, const QuoArray* source, const QuoPixels& px);
void calcYCCRows(QuoArray* dst, const QuoArray* source, const QuoPixels& px, int worker, int count);
