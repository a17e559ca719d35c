/*
 * Backs the integer helpers and the cell store operations with one shared way of reading pixels.
 * The neighbourhood fill and both edge convolutions first bring each coordinate into range with
 * edgeClamp, then ask sourceSample for the value and hand it back as `prev` for the next read. A
 * position the source does not hold therefore repeats the last value read, or 0 at the start. The
 * median and sort work directly on the caller's cells and reorder them.
 */
#include "QuoCellOps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

int scl(int v, int il, int ih, int ol, int oh) {
    if (ih == il) return 0;
    // The quotient truncates toward zero before ol is added, so reversed outputs round the other
    // way: 5 from 0..10 gives 127 on 0..255, but -127 + 255 = 128 on 255..0.
    const int64_t span = int64_t(oh) - ol, offset = int64_t(v) - il, range = int64_t(ih) - il;
    // In 64 bits when the product and the sum fit (both truncate alike), else in 128 bits,
    // wide enough for every int product; the result is held in 32 bits.
    int64_t product, q;
    if (!__builtin_mul_overflow(span, offset, &product) && !__builtin_add_overflow(product / range, int64_t(ol), &q))
        return int(std::clamp<int64_t>(q, INT_MIN, INT_MAX));
    const __int128 wide = __int128(span) * offset / range + ol;
    return int(std::clamp<__int128>(wide, INT_MIN, INT_MAX));
}

int sqr(int v) { return v < 1 ? 0 : int(std::sqrt(double(v))); }

int rst(int seed) {
    // Added as unsigned, so a large seed wraps instead of overflowing a signed int.
    const int s = int(unsigned(std::rand()) + unsigned(seed));
    std::srand(unsigned(s));
    return s;
}

int rnd(int a, int b) {
    // Held in 64 bits because hi - lo + 1 can exceed an int, for instance when a and b are its two
    // extremes.
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    return int(std::rand() % (hi - lo + 1) + lo);
}

namespace {
bool cellRange(int lo, int hi) { return hi > lo && lo >= 0 && hi < QUO_CELLS; }
}  // namespace

int quickMedian(int32_t* cells, int lo, int hi) {
    if (!cellRange(lo, hi)) return 0;
    // An even count takes the lower middle: cells 0..3 give k = 1, the second smallest.
    const int k = (lo + hi) / 2;
    std::nth_element(cells + lo, cells + k, cells + hi + 1);
    return cells[k];
}

int quickSort(int32_t* cells, int lo, int hi) {
    if (!cellRange(lo, hi)) return 0;
    std::sort(cells + lo, cells + hi + 1);
    return 1;
}

int sourceSample(const QuoPixels& px, const QuoArrays& arrays, int source, int column, int row, int z, int prev) {
    switch (source) {
        case 0:
            if (!px.in || z < 0 || z >= px.inPlanes || px.X < 1 || px.Y < 1) return prev;
            return px.inAt(px.clampInX(column), px.clampInY(row), z);
        case 1:
        case 2: {
            const int32_t* t = px.tile[source - 1];
            // Unlike input and output, tiles are not clamped: a position outside gives prev.
            if (!t || z < 0 || z >= px.Z || column < 0 || row < 0 || column >= px.X || row >= px.Y) return prev;
            return t[(int64_t(row) * px.X + column) * px.Z + z];
        }
        case 3:
            if (!px.out || z < 0 || z >= px.outPlanes || px.x1 <= px.x0 || px.y1 <= px.y0) return prev;
            return px.outAt(std::clamp(column, px.x0, px.x1 - 1), std::clamp(row, px.y0, px.y1 - 1), z);
        default: break;
    }
    if (source < 10 || source > 19) return prev;
    const QuoArray* a = arrays.array(source - 10);
    if (!a || a->cellBytes == 8 || z < 0 || z >= a->Z) return prev;
    // The band padding stands in for the array's own; an index outside the cells reads nothing.
    const int64_t i = ((int64_t(row) + px.padding) * a->X + column + px.padding) * a->Z + z;
    if (i < 0 || (i + 1) * a->cellBytes > a->bytes) return prev;
    switch (a->cellBytes) {
        case 1: return a->cells<uint8_t>()[i];
        case 2: return a->cells<uint16_t>()[i];
        default: return a->cells<int32_t>()[i];
    }
}

namespace {

// Column or row of a numbered source kept inside the image (sources up to 9) and the band's
// padded span.
int edgeClamp(int v, int size, int lo, int hi, int pad, int source) {
    if (source <= 9) v = std::clamp(v, 0, std::max(size - 1, 0));
    // The upper bound never drops below the lower one, even for an empty band, as std::clamp
    // requires. With size 100, band 0..50 and pad 2, column 60 becomes 51; column -3 becomes 0 for
    // source 0 but -2 for source 10.
    return std::clamp(v, lo - pad, std::max(hi + pad - 1, lo - pad));
}

}  // namespace

int quickFill(int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int x, int y, int z, int source, int r,
              int left, int top, int right, int bottom) {
    const int64_t wide = 2 * int64_t(r) + 1;
    if (wide * wide > QUO_CELLS) return 0;
    // A negative radius succeeds without writing a cell.
    if (wide < 1) return 1;
    const int side = int(wide);
    int prev = 0;
    for (int i = 0; i < side; ++i) {
        const int col = edgeClamp(x - r + i, px.X, left, right, px.padding, source);
        for (int j = 0; j < side; ++j) {
            const int row = edgeClamp(y - r + j, px.Y, top, bottom, px.padding, source);
            prev = sourceSample(px, arrays, source, col, row, z, prev);
            cells[i * side + j] = prev;
        }
    }
    return 1;
}

int cnvX_edge(const int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int r, int c, int d, int source,
              int x, int y, int z, int left, int right) {
    if (d == 0) return 0;
    int64_t sum = 0;
    int prev = 0;
    // Weight c + i belongs to column x - r + i; a negative r skips the loop and gives 0.
    for (int i = 0; i <= 2 * r; ++i) {
        prev = sourceSample(px, arrays, source, edgeClamp(x - r + i, px.X, left, right, px.padding, source), y, z, prev);
        sum += int64_t(cellGet(cells, c + i)) * prev;
    }
    return int(sum / d);
}

int cnvY_edge(const int32_t* cells, const QuoPixels& px, const QuoArrays& arrays, int r, int c, int d, int source,
              int x, int y, int z, int left, int right, int top, int bottom) {
    if (d == 0) return 0;
    // Other sources get x unchanged, so a tile column outside the tile makes every sample, and the
    // result, 0.
    const int col = source == 0 ? edgeClamp(x, px.X, left, right, px.padding, source) : x;
    int64_t sum = 0;
    int prev = 0;
    for (int i = 0; i <= 2 * r; ++i) {
        prev = sourceSample(px, arrays, source, col, edgeClamp(y - r + i, px.Y, top, bottom, px.padding, source), z, prev);
        sum += int64_t(cellGet(cells, c + i)) * prev;
    }
    return int(sum / d);
}
