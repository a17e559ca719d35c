// Template bodies of AMWorkers.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "QuoThreads.h"

namespace ambrello {

template <class T>
void produceGrain(const Field<T>& f, int C, int seed, int M, int64_t y0, int worker, int count) {
  AMRandom rng;
  const int z0 = C == 100 ? 0 : 1;
  std::vector<int> row(size_t(f.X) * 3);
  for (int y = worker; y < f.Y; y += count) {
    const uint32_t s = rowSeed(seed, y0 + y);
    rng.seed(s);
    if (C < 100) {
      gaussnoiseRow(rng, M, row.data(), f.X);
      for (int x = 0; x < f.X; ++x) f.at(x, y, 0) = T(row[size_t(x)]);
      if (C < 1) continue;
      rng.seed(s);
    }
    gaussnoiseRow(rng, M, row.data(), 3 * f.X);
    for (int x = 0; x < f.X; ++x)
      for (int k = 0; k < 3; ++k) f.at(x, y, z0 + k) = T(row[size_t(3 * x + k)]);
  }
}

template <class T>
void producePattern16bit(const Field<T>& f, int p, int worker, int count) {
  const int cap = sizeof(T) == 1 ? 255 : 65535;
  for (int y = worker; y < f.Y; y += count) {
    const int yy = ((y - f.Y / 2) * 1024) / std::max(1, f.Y);
    for (int x = 0; x < f.X; ++x) {
      int v = 0;
      switch (p) {
        case 1: v = (x % 2 + y % 2) * 255; break;
        case 2: v = ((x % 2) ^ (y % 2) ^ 1) * 255; break;
        case 3: v = (x % 2 + y % 2) * 128; break;
        case 4: v = (x % 2) * (y % 2) * 255; break;
        case 5: {
          const int xx = (1024 * x - 1024 * (f.X / 2)) / std::max(1, f.X);
          const int a = int(std::atan2(double(yy), double(xx)) * 162.97466172610083);
          v = (a < -384 || a > 384 || (a >= -128 && a < 128)) ? (y % 2) * 255 : (x % 2) * 255;
          break;
        }
        default: break;
      }
      f.at(x, y, 0) = T(std::min(v, cap));
    }
  }
}

template <class T>
void contrastStretchArray(const Field<T>& f, int lo, int hi, int worker, int count) {
  if (hi <= lo) return;
  const int M = sizeof(T) == 1 ? 255 : 32768;
  const double inv = 1.0 / (int64_t(hi) - lo);
  for (int y = worker; y < f.Y; y += count) {
    T* row = &f.at(0, y, 0);
    for (int64_t i = 0, n = int64_t(f.X) * f.Z; i < n; ++i) row[i] = T(stretchValue(row[i], lo, inv, M));
  }
}

// The natural cubic spline through p[0..3] between p[1] (t = 0) and p[2] (t = 1).
inline double cubicSpline(const double p[4], double t) {
  const double u = 1 - t;
  const double A = p[0] - 2 * p[1] + p[2], B = p[1] - 2 * p[2] + p[3];
  return ((A - B / 4) * (u * u * u - u) + (B - A / 4) * (t * t * t - t)) / 3.75 + u * p[1] + t * p[2];
}

template <class T>
int igetArrayEx(const Field<T>& f, double x, double y, int z, int mode) {
  if (z < 0 || z >= f.Z || f.X <= 0 || f.Y <= 0) return 0;
  auto cell = [&](int cx, int cy) { return double(f.at(std::clamp(cx, 0, f.X - 1), std::clamp(cy, 0, f.Y - 1), z)); };
  if (mode == 0) {
    return int(cell(int(x), int(y)));
  }
  if (mode < 0 || mode > 4) return 0;
  x = x < 0 ? 0 : (x >= f.X ? f.X - 1 : x);
  y = y < 0 ? 0 : (y >= f.Y ? f.Y - 1 : y);
  const int xi = int(x), yi = int(y);
  const double fx = x - xi, fy = y - yi;
  if (mode <= 3) {
    const int x1 = std::min(xi + 1, f.X - 1), y1 = std::min(yi + 1, f.Y - 1);
    double wx = fx, wy = fy;
    if (mode == 1) wx = fx * fx, wy = fy * fy;
    if (mode == 2) wx = (1 - std::cos(3.1415927 * fx)) / 2, wy = (1 - std::cos(3.1415927 * fy)) / 2;
    const double c00 = cell(xi, yi), c01 = cell(xi, y1), c10 = cell(x1, yi), c11 = cell(x1, y1);
    return int((c11 * wy + c10 * (1 - wy)) * wx + (c01 * wy + c00 * (1 - wy)) * (1 - wx));
  }
  double R[4];
  for (int j = 0; j < 4; ++j) {
    const double p[4] = {cell(xi - 1, yi - 1 + j), cell(xi, yi - 1 + j), cell(xi + 1, yi - 1 + j), cell(xi + 2, yi - 1 + j)};
    R[j] = cubicSpline(p, fx);
  }
  return int(cubicSpline(R, fy));
}

template <class S>
BandRows<S>::BandRows(const Field<S>& src, int bandX, int x0, int y0, int W, int H, bool nearest)
    : src_(src), bandX_(bandX), x0_(x0), y0_(y0), W_(W), H_(H), nearest_(nearest),
      direct_(nearest || src.X <= 0 || src.Y <= 0 || src.Z < 1) {
  if (direct_) return;
  xi_.resize(size_t(bandX)), fx_.resize(size_t(bandX));
  for (int x = 0; x < bandX; ++x) {
    double sx = double(src.X) * (x0 + x) / W;
    sx = sx < 0 ? 0 : (sx >= src.X ? src.X - 1 : sx);
    xi_[size_t(x)] = int(sx), fx_[size_t(x)] = sx - int(sx);
  }
}

// The kept splines along source row r, null when no slot holds them.
template <class S>
const double* BandRows<S>::kept(int r) const {
  for (int k = 0; k < kSlots; ++k)
    if (tag_[k] == r) return along_[k].data();
  return nullptr;
}

template <class S>
template <class D>
void BandRows<S>::row(int y, int xa, int xe, D* out, int cap) {
  if (xa >= xe) return;
  if (direct_) {
    const double sy = double(src_.Y) * (y0_ + y) / H_;
    for (int x = xa; x < xe; ++x) {
      const double sx = double(src_.X) * (x0_ + x) / W_;
      out[x] = D(std::clamp(igetArrayEx(src_, sx, sy, 0, nearest_ ? 0 : 4), 0, cap));
    }
    return;
  }
  const int X = src_.X, Y = src_.Y;
  double sy = double(Y) * (y0_ + y) / H_;
  sy = sy < 0 ? 0 : (sy >= Y ? Y - 1 : sy);
  const int yi = int(sy);
  const double fy = sy - yi;
  int rows[4];
  for (int j = 0; j < 4; ++j) rows[j] = std::clamp(yi - 1 + j, 0, Y - 1);
  const double* R[4];
  for (int j = 0; j < 4; ++j) {
    R[j] = kept(rows[j]);
    if (R[j]) continue;
    // A slot none of this row's four source rows holds.
    int k = 0;
    while (std::find(rows, rows + 4, tag_[k]) != rows + 4) ++k;
    std::vector<double>& a = along_[k];
    a.resize(size_t(bandX_));
    for (int x = 0; x < bandX_; ++x) {
      const int c = xi_[size_t(x)];
      const double p[4] = {double(src_.at(std::clamp(c - 1, 0, X - 1), rows[j])), double(src_.at(std::clamp(c, 0, X - 1), rows[j])),
                           double(src_.at(std::clamp(c + 1, 0, X - 1), rows[j])), double(src_.at(std::clamp(c + 2, 0, X - 1), rows[j]))};
      a[size_t(x)] = cubicSpline(p, fx_[size_t(x)]);
    }
    tag_[k] = rows[j];
    R[j] = a.data();
  }
  sum_.resize(size_t(bandX_));
  cubicAcross(R[0] + xa, R[1] + xa, R[2] + xa, R[3] + xa, fy, sum_.data() + xa, xe - xa);
  for (int x = xa; x < xe; ++x) out[x] = D(std::clamp(sum_[size_t(x)], 0, cap));
}

template <class T>
void histogramCount(const Field<T>& f, int bins, int ya, int ye, int64_t* h) {
  const size_t B = size_t(bins), Z = size_t(f.Z);
  auto bin = [&](T v) { return std::min<size_t>(v, B - 1); };
  for (int y = ya; y < ye; ++y) {
    const T* row = &f.at(0, y, 0);
    int x = 0;
    // Eight equal cells (flat parts of a mask) counted at once: increments of one bin one
    // after the other would wait on each other.
    for (; x + 8 <= f.X; x += 8) {
      const T* q = row + size_t(x) * Z;
      bool same = true;
      for (size_t j = 1; j < 8; ++j) same &= q[j * Z] == q[0];
      if (same) {
        h[bin(q[0])] += 8;
      } else {
        for (size_t j = 0; j < 8; ++j) ++h[bin(q[j * Z])];
      }
    }
    for (; x < f.X; ++x) ++h[bin(row[size_t(x) * Z])];
  }
}

template <class T>
void histogramBounds(const Field<T>& f, int bins, double cut, int* lo, int* hi) {
  std::vector<int64_t> h(size_t(bins), 0);
  histogramCount(f, bins, 0, f.Y, h.data());
  histogramCut(h.data(), bins, cut, lo, hi);
}

template <class Src>
void mergeArrays(const Field<uint8_t>& D, const Field<uint8_t>& S, const BrushMerge& m, const Src& source, int worker,
                 int count) {
  const int R = int(m.colour & 255), G = int((m.colour >> 8) & 255), B = int((m.colour >> 16) & 255);
  const int k = m.amount ? 6375 / m.amount : 0;
  const int lo = m.amount ? (m.tolerance + 100) * k / 200 - 1 : 0;
  for (int y = worker; y < D.Y; y += count)
    for (int x = 0; x < D.X; ++x) {
      const int d = D.at(x, y), s0 = S.at(x, y);
      int s = s0;
      if (m.amount) {
        int rgb[3];
        source(x, y, rgb);
        const int dist = std::max({std::abs(R - rgb[0]), std::abs(G - rgb[1]), std::abs(B - rgb[2])});
        const int w = k - lo != 0 ? std::clamp((dist - lo) * 255 / (k - lo), 0, 255) : 255;
        s = m.mode == 2 ? (255 - w) * s / 255 : 255 - (255 - w) * (255 - s) / 255;
      }
      const int mm = m.mode == 1 ? s * d / 255 : 255 - (255 - s) * (255 - d) / 255;
      D.at(x, y) = uint8_t(m.opacity == 100 ? mm : (mm * m.opacity + d * (100 - m.opacity)) / 100);
    }
}

}  // namespace ambrello
