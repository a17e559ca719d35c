// Field workers of the render: grain noise, edge patterns, contrast stretch, resampling, and
// the brush stamp, stroke and merge of the brush mask. Each takes plain cell planes and a
// worker index of a fork/join run; rows are interleaved by worker and no two workers write
// one row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ambrello {

// Uniform 15-bit values (0..32767), one generator per user.
class AMRandom {
public:
  explicit AMRandom(uint32_t seed = 1) : s_(seed) {}
  void seed(uint32_t s) { s_ = s; }
  int next() {
    s_ = s_ * kA + kC;
    return int((s_ >> 16) & 0x7FFF);
  }
  // The next n values, as n calls of next() give them: eight lanes of the sequence, each
  // stepping eight places at a time, so that the steps do not wait on one another.
  void fill(int* out, int n) {
    int i = 0;
    if (n >= 8) {
      uint32_t lane[8];
      for (uint32_t& l : lane) l = s_ = s_ * kA + kC;
      for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j) out[i + j] = int((lane[j] >> 16) & 0x7FFF);
        s_ = lane[7];
        for (uint32_t& l : lane) l = l * kA8 + kC8;
      }
    }
    for (; i < n; ++i) out[i] = next();
  }

private:
  static constexpr uint32_t kA = 1103515245u, kC = 12345u;
  // Eight steps at once: s -> kA8 s + kC8.
  static constexpr uint32_t kA8 = [] {
    uint32_t a = 1;
    for (int k = 0; k < 8; ++k) a *= kA;
    return a;
  }();
  static constexpr uint32_t kC8 = [] {
    uint32_t c = 0;
    for (int k = 0; k < 8; ++k) c = c * kA + kC;
    return c;
  }();
  uint32_t s_;
};

// One Gaussian sample around M/2 in 0..M (M 255 or 32768).
int gaussnoise(AMRandom& rng, int M);
// n samples in a row, as n calls of gaussnoise would give them.
void gaussnoiseRow(AMRandom& rng, int M, int* out, int n);

// Generator seed of row y of a field: fields do not depend on how rows fall to workers, bands
// or thread counts. Mixed, so that neighbouring rows' sequences are unrelated (seeds in a linear
// progression would give the congruential generator columns of correlated values).
inline uint32_t rowSeed(int seed, int64_t y) {
  uint32_t h = uint32_t(seed) ^ uint32_t(uint64_t(y) * 0x9E3779B9u);
  h ^= h >> 16, h *= 0x7FEB352Du;
  h ^= h >> 15, h *= 0x846CA68Bu;
  return h ^ (h >> 16);
}

// A plane set of cells, Z interleaved per position, rows of X positions.
template <class T>
struct Field {
  T* p = nullptr;
  int X = 0, Y = 0, Z = 1;
  T& at(int x, int y, int z = 0) const { return p[(int64_t(y) * X + x) * Z + z]; }
};

// Grain field: plane 0 the mono noise (when C < 100), then three colour planes (when C >= 1)
// from z0 = 1 (C < 100) or 0 (C = 100). Row y of the field is drawn from rowSeed(seed, y0 + y),
// so a band shows the rows the whole image would. M 255 or 32768.
template <class T>
void produceGrain(const Field<T>& f, int colour, int seed, int M, int64_t y0, int worker, int count);

// Test patterns of the frame edge, types 1..5, values clamped into 0..255 for 1-byte cells.
template <class T>
void producePattern16bit(const Field<T>& f, int type, int worker, int count);

// Every cell of every plane stretched from lo..hi onto 0..M (M 255 for 1-byte cells, else
// 32768). hi <= lo (a field of one value) leaves the field as it is.
template <class T>
void contrastStretchArray(const Field<T>& f, int lo, int hi, int worker, int count);
// One cell of it: v from lo..hi onto 0..M (hi > lo), inv = 1 / (hi - lo). The quotient
// (v - lo) M / (hi - lo) through the reciprocal with half added: exact, as numerators stay
// below 2^31 and the span below 2^17; negative numerators clamp to 0 either way.
inline int stretchValue(int v, int lo, double inv, int M) {
  const int64_t num = (int64_t(v) - lo) * M;
  return num <= 0 ? 0 : std::min(M, int((double(num) + 0.5) * inv));
}

// Cell sample at real coordinates: 0 nearest, 1..3 bilinear variants, 4 cubic; 0 for others.
template <class T>
int igetArrayEx(const Field<T>& f, double x, double y, int z, int mode);

// A band (bw x bh) sampled from src over an image of W x H, row by row: band (x - x0, y - y0)
// = src at (Xs x / W, Ys y / H), nearest when `nearest`, else cubic. The cubic splines along a
// source row depend on the column alone, so each source row's are made once and kept while
// the rows need them: a user that takes adjacent rows makes every source row's once.
template <class S>
class BandRows {
public:
  BandRows(const Field<S>& src, int bandX, int x0, int y0, int W, int H, bool nearest);
  // Columns xa..xe-1 of band row y into out[xa..xe-1], clamped into 0..cap.
  template <class D>
  void row(int y, int xa, int xe, D* out, int cap);

private:
  static constexpr int kSlots = 4;
  const double* kept(int r) const;
  Field<S> src_;
  int bandX_, x0_, y0_, W_, H_;
  bool nearest_;
  bool direct_;  // per pixel through igetArrayEx: nearest, or nothing to sample
  std::vector<int> xi_;
  std::vector<double> fx_;
  std::vector<double> along_[kSlots];
  int tag_[kSlots] = {-1, -1, -1, -1};
  std::vector<int> sum_;
};

// out[i] = int(cubic through r0[i] .. r3[i] at fy), i < n.
void cubicAcross(const double* r0, const double* r1, const double* r2, const double* r3, double fy, int* out, int n);

// Histogram bounds of plane 0 that leave `cut` cells (a real share) below and above.
template <class T>
void histogramBounds(const Field<T>& f, int bins, double cut, int* lo, int* hi);
// Its parts: the counts of plane 0 on rows ya..ye-1 added into h[bins]; the bounds of counts.
template <class T>
void histogramCount(const Field<T>& f, int bins, int ya, int ye, int64_t* h);
void histogramCut(const int64_t* h, int bins, double cut, int* lo, int* hi);

// Brush stamp: 0 at the centre, 255 outside, softened by the hardness h (0..100); size
// (2 f r + 1) with f = (100 - h) / 100 + 1. threads for its blur.
void createBrush(std::vector<uint8_t>& stamp, int* size, int r, int h, int threads);

struct BrushStroke {
  int x0, y0, x1, y1;  // segment
  int radius;          // stamp half size c
  int weight;          // 10..90
  bool paintWhite;
  int limitX0, limitY0, limitX1, limitY1;  // rectangle the stamps may touch (exclusive ends)
};
// Stamps the brush along the segment into the stroke plane (1-byte cells, the image's size).
void drawBrush(const Field<uint8_t>& stroke, const Field<uint8_t>& stamp, const BrushStroke& s, int worker,
               int count);

struct BrushMerge {
  int opacity;    // 0..100
  int mode;       // 1 multiply, 2 screen
  uint32_t colour;
  int amount;     // 0 = no colour selection
  int tolerance;  // -100..100
};
// Merges the stroke into the mask; sourcePixel(x, y, rgb) gives the image's 8-bit pixel.
template <class Src>
void mergeArrays(const Field<uint8_t>& mask, const Field<uint8_t>& stroke, const BrushMerge& m, const Src& source,
                 int worker, int count);

}  // namespace ambrello

#include "AMWorkers.inl"
