/*
 * Looks up mask values for the band loop and interpolates samples at fractional positions. iget
 * clamps the position, fetches the neighbours through Sampler and weights them by mode. Sampler
 * hides which buffer they come from.
 */
#include "QuoPixels.h"

#include <cmath>

int mskVal(const QuoPixels& p, const uint8_t* maskPos, int64_t maskRowBytes, int maskStep, int row, int rowOffset,
           int column, int columnOffset, bool paddingMode) {
    // Padding mode with a mask skips the rectangle test, so the caller must keep the offsets
    // inside the mask buffer. Otherwise row 0 with offset -1 gives 0.
    if (!(paddingMode && !p.noMask)) {
        const int r = row + rowOffset, c = column + columnOffset;
        if (r < 0 || c < 0 || r >= p.Y || c >= p.X) return 0;
        if (p.noMask) return 255;
    }
    if (!maskPos) return 255;
    // maskPos already stands at (column, row), so only the offsets enter the address.
    return maskPos[int64_t(rowOffset) * maskRowBytes + int64_t(columnOffset) * maskStep];
}

namespace {

// Sample reader of one iget source at a position inside 0..X-1, 0..Y-1.
struct Sampler {
    const QuoPixels& p;
    int source, z;
    const int32_t* tile;

    Sampler(const QuoPixels& px, int src, int plane) : p(px), source(src), z(plane), tile(nullptr) {
        static constexpr int kTile[6] = {-1, 0, 1, -1, 2, 3};
        if (source >= 1 && source <= 5 && kTile[source] >= 0) tile = p.tile[kTile[source]];
        // An unknown source or a null tile falls back to the input.
        if (source < 1 || source > 5 || (source != 3 && !tile)) this->source = 0;  // read the input
    }
    int operator()(int x, int y) const {
        if (tile) return tile[(int64_t(y) * p.X + x) * p.Z + z];
        if (source == 3) {
            if (z >= p.outPlanes) return 0;
            return p.outAt(std::clamp(x, p.x0, p.x1 - 1), std::clamp(y, p.y0, p.y1 - 1), z);
        }
        if (z >= p.inPlanes) return 0;
        return p.inAt(p.clampInX(x), p.clampInY(y), z);
    }
};

// Natural cubic spline through four samples one apart, evaluated between t0 and t1. It can
// overshoot them: 0, 100, 100, 0 at t = 0.5 gives 115.
double spline(double tm, double t0, double t1, double t2, double t) {
    const double u = 1 - t;
    const double d0 = t1 - 2 * t0 + tm, d1 = t2 - 2 * t1 + t0;
    return u * t0 + t * t1 + ((d0 - d1 / 4) * (u * u * u - u) + (d1 - d0 / 4) * (t * t * t - t)) / 3.75;
}

}  // namespace

int iget(const QuoPixels& p, double x, double y, int z, int source, int mode) {
    if (z < 0 || z >= p.Z || mode > 4 || p.X < 1 || p.Y < 1) return 0;
    const Sampler at(p, source, z);
    if (mode == 0) {
        // The cast drops the fraction, so x = 2.9 reads column 2.
        const int ix = std::clamp(int(x), 0, p.X - 1), iy = std::clamp(int(y), 0, p.Y - 1);
        return at(ix, iy);
    }
    // Clamping before the split keeps tx and ty from going negative and makes the casts round
    // down.
    x = std::clamp(x, 0.0, double(p.X - 1));
    y = std::clamp(y, 0.0, double(p.Y - 1));
    const int ix = int(x), iy = int(y);
    const double tx = x - ix, ty = y - iy;
    if (mode == 4) {
        double row[4];
        for (int j = 0; j < 4; ++j) {
            const int yy = std::clamp(iy - 1 + j, 0, p.Y - 1);
            auto s = [&](int dx) { return double(at(std::clamp(ix + dx, 0, p.X - 1), yy)); };
            row[j] = spline(s(-1), s(0), s(1), s(2), tx);
        }
        return int(spline(row[0], row[1], row[2], row[3], ty));
    }
    const int ix1 = std::min(ix + 1, p.X - 1), iy1 = std::min(iy + 1, p.Y - 1);
    double wx = tx, wy = ty;
    // At tx = 0.5 mode 1 gives the right neighbour a weight of 0.25, the cosine and linear modes
    // 0.5.
    if (mode == 1) {
        wx = tx * tx, wy = ty * ty;
    } else if (mode == 2) {
        wx = (1 - std::cos(3.1415927 * tx)) / 2, wy = (1 - std::cos(3.1415927 * ty)) / 2;
    }
    const double v = (at(ix, iy) * (1 - wy) + at(ix, iy1) * wy) * (1 - wx) + (at(ix1, iy) * (1 - wy) + at(ix1, iy1) * wy) * wx;
    return int(v);
}
