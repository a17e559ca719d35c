#include "AMWorkers.h"

#include <cmath>

#include "QuoBlur.h"

namespace ambrello {

namespace {

// The radius terms (for both maxima) and angle terms of every 15-bit draw, computed once: the
// products the formula forms first, so every sample is the same double as the formula gives,
// without a logarithm and two trigonometric calls per sample.
struct NoiseTables {
  struct Radius {
    double a8, a16, b;  // sqrt(half) s r for M = 255 and 32768; 20 r
  };
  Radius r[32768];
  double cs[32768][2];
  NoiseTables() {
    for (int k = 0; k < 32768; ++k) {
      double u1 = k / 32767.0;
      if (u1 == 0) u1 = 1;
      const double rr = std::sqrt(-2 * std::log(u1));
      r[k].a8 = std::sqrt(double(255 / 2)) * (255 / 60.0) * rr;
      r[k].a16 = std::sqrt(double(32768 / 2)) * (32768 / 600.0) * rr;
      r[k].b = 20 * rr;
      const double theta = k / 32767.0 * 2 * M_PI;
      cs[k][0] = std::cos(theta), cs[k][1] = std::sin(theta);
    }
  }
};

const NoiseTables& noiseTables() {
  static const NoiseTables t;
  return t;
}

}  // namespace

int gaussnoise(AMRandom& rng, int M) {
  const NoiseTables& t = noiseTables();
  const NoiseTables::Radius& r = t.r[rng.next()];
  const double* cs = t.cs[rng.next()];
  const int half = M / 2;
  double a;
  if (M == 32768) a = r.a16;
  else if (M == 255) a = r.a8;
  else a = std::sqrt(double(half)) * (M / 60.0) * (r.b / 20);
  const double v = half + a * cs[0] + r.b * cs[1];
  if (v < 0) return 0;
  if (v > M) return M;
  return int(v + 0.5);
}

void createBrush(std::vector<uint8_t>& stamp, int* sizeOut, int r, int h, int threads) {
  const double f = (100 - h) / 100.0 + 1;
  const int size = int(2 * f * r + 1), c = int(f * r);
  stamp.assign(size_t(size) * size, 255);
  const int d = (r / 2) * (100 - h) / 100, R = r - d;
  for (int y = -R; y <= R; ++y)
    for (int x = -R; x <= R; ++x)
      if (x * x + y * y < R * R && c + x >= 0 && c + x < size && c + y >= 0 && c + y < size)
        stamp[size_t(c + y) * size + size_t(c + x)] = 0;
  *sizeOut = size;
  if (h >= 100) return;
  const int s = (r / 4) * (100 - h) / 100;
  QuoCellPlane p{stamp.data(), 1, size, size, 1};
  if ((r / 4) * (100 - h) < 6100) fastPreciseGauss(p, 10 * s, 1, threads);
  else fastGauss(p, 10 * s, threads, true);
  const int64_t lim = int64_t(r + s) * (r + s);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if (int64_t(x - c) * (x - c) + int64_t(y - c) * (y - c) >= lim) stamp[size_t(y) * size + size_t(x)] = 255;
}

void drawBrush(const Field<uint8_t>& A, const Field<uint8_t>& B, const BrushStroke& s, int worker, int count) {
  const int c = std::max(1, s.radius), h = s.weight;
  const int step = c < 8 ? 1 : c / 8;
  int x = s.x0, y = s.y0;
  const int dx = std::abs(s.x1 - s.x0), dy = std::abs(s.y1 - s.y0);
  const int sx = s.x0 < s.x1 ? step : -step, sy = s.y0 < s.y1 ? step : -step;
  int err = dx - dy;
  // A step above 1 can pass the end point; the walk never takes more steps than the segment has.
  for (int steps = dx + dy + 1; steps >= 0; --steps) {
    for (int yy = std::max(y - c, s.limitY0); yy <= y + c && yy < s.limitY1; ++yy) {
      if (((yy % count) + count) % count != worker) continue;
      for (int xx = std::max(x - c, s.limitX0); xx <= x + c && xx < s.limitX1; ++xx) {
        const int a = A.at(xx, yy);
        const int bx = xx - x + c, by = yy - y + c;
        const int b = bx < B.X && by < B.Y ? B.at(bx, by) : 255;
        const int m = s.paintWhite ? 255 - b * (255 - a) / 255 : b * a / 255;
        A.at(xx, yy) = uint8_t((m * h + ((a * (c - 1) + m) / c) * (100 - h)) / 100);
      }
    }
    if (std::abs(x - s.x1) <= step - 1 && std::abs(y - s.y1) <= step - 1) break;
    const int e2 = 2 * err;
    if (e2 > -dy) err -= dy, x += sx;
    if (e2 < dx) err += dx, y += sy;
  }
}

}  // namespace ambrello
