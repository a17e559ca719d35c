#include "AMWorkers.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "QuoBlur.h"
#include "QuoThreads.h"

namespace ambrello {

namespace {

// The radius and angle terms of every 15-bit draw, computed once, so that a sample costs no
// logarithm and no trigonometric call. The radius factor sqrt(half) s of the two usual
// maxima is applied per sample, as the formula orders the products: every sample is the same
// double the formula gives.
struct NoiseTables {
  double r[32768];      // sqrt(-2 ln u1)
  double cs[32768][2];  // cos, sin of the angle
  NoiseTables() {
    for (int k = 0; k < 32768; ++k) {
      double u1 = k / 32767.0;
      if (u1 == 0) u1 = 1;
      r[k] = std::sqrt(-2 * std::log(u1));
      const double theta = k / 32767.0 * 2 * M_PI;
      cs[k][0] = std::cos(theta), cs[k][1] = std::sin(theta);
    }
  }
};

const NoiseTables& noiseTables() {
  static const NoiseTables t;
  return t;
}

double radiusFactor(int M) {
  const int half = M / 2;
  return std::sqrt(double(half)) * (M == 32768 ? M / 600.0 : M / 60.0);
}

[[gnu::always_inline]] inline int sample(const NoiseTables& t, double a0, int half, int M, int k1, int k2) {
  const double rr = t.r[k1];
  const double* cs = t.cs[k2];
  const double v = half + (a0 * rr) * cs[0] + (20 * rr) * cs[1];
  if (v < 0) return 0;
  if (v > M) return M;
  return int(v + 0.5);
}

}  // namespace

int gaussnoise(AMRandom& rng, int M) {
  const NoiseTables& t = noiseTables();
  const int k1 = rng.next(), k2 = rng.next();
  return sample(t, radiusFactor(M), M / 2, M, k1, k2);
}

namespace {

// Four samples at a time from draw pairs k[2j], k[2j + 1]: the radius terms as a gather, the
// angle terms as one load a sample, and the clamp without branches (a random clamp mispredicts), with the scalar sample's operations in
// its order. Returns how many samples it made (a multiple of 4).
__attribute__((target("avx2"))) int samples4(const NoiseTables& t, double a0, int half, int M, const int* k, int* out,
                                             int m) {
  const __m256d A = _mm256_set1_pd(a0), twenty = _mm256_set1_pd(20), base = _mm256_set1_pd(half),
                top = _mm256_set1_pd(M), zero = _mm256_setzero_pd(), round = _mm256_set1_pd(0.5);
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int j = 0;
  for (; j + 4 <= m; j += 4) {
    const int* q = k + 2 * j;
    const __m256i kk = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), split);
    const __m256d rr = _mm256_mask_i32gather_pd(zero, t.r, _mm256_castsi256_si128(kk), all, 8);  // the unmasked form warns
    // Each angle's cosine and sine are neighbours: one load a sample, then sorted into lanes.
    const __m256d p02 = _mm256_set_m128d(_mm_loadu_pd(t.cs[q[5]]), _mm_loadu_pd(t.cs[q[1]]));
    const __m256d p13 = _mm256_set_m128d(_mm_loadu_pd(t.cs[q[7]]), _mm_loadu_pd(t.cs[q[3]]));
    const __m256d c = _mm256_unpacklo_pd(p02, p13), s = _mm256_unpackhi_pd(p02, p13);
    __m256d v = _mm256_add_pd(_mm256_add_pd(base, _mm256_mul_pd(_mm256_mul_pd(A, rr), c)), _mm256_mul_pd(_mm256_mul_pd(twenty, rr), s));
    v = _mm256_min_pd(_mm256_max_pd(v, zero), top);  // 0 and M give themselves below
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm256_cvttpd_epi32(_mm256_add_pd(v, round)));
  }
  return j;
}

}  // namespace

void gaussnoiseRow(AMRandom& rng, int M, int* out, int n) {
  const NoiseTables& t = noiseTables();
  const double a0 = radiusFactor(M);
  const int half = M / 2;
  const bool wide = quoHasAvx2();
  // The draws first, then the samples: the table reads of one sample do not wait for the
  // generator steps of the next.
  constexpr int kChunk = 256;
  int k[2 * kChunk];
  for (int i0 = 0; i0 < n; i0 += kChunk) {
    const int m = std::min(kChunk, n - i0);
    rng.fill(k, 2 * m);
    int j = wide ? samples4(t, a0, half, M, k, out + i0, m) : 0;
    for (; j < m; ++j) out[i0 + j] = sample(t, a0, half, M, k[2 * j], k[2 * j + 1]);
  }
}

[[gnu::target_clones("avx2", "default")]] void cubicAcross(const double* r0, const double* r1, const double* r2,
                                                          const double* r3, double fy, int* out, int n) {
  for (int i = 0; i < n; ++i) {
    const double p[4] = {r0[i], r1[i], r2[i], r3[i]};
    out[i] = int(cubicSpline(p, fy));
  }
}

void histogramCut(const int64_t* h, int bins, double cut, int* lo, int* hi) {
  int64_t sum = 0;
  *lo = 0;
  for (int i = 0; i < bins; ++i)
    if ((sum += h[size_t(i)]) > cut) {
      *lo = i;
      break;
    }
  sum = 0;
  *hi = bins - 1;
  for (int i = bins - 1; i >= 0; --i)
    if ((sum += h[size_t(i)]) > cut) {
      *hi = i;
      break;
    }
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
