#include "AMRender.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "AMCurves.h"
#include "AMWorkers.h"
#include "QuoBlur.h"
#include "QuoCellOps.h"
#include "QuoColor.h"
#include "QuoRows.h"
#include "QuoThreads.h"

namespace ambrello {
namespace {

constexpr double kDeg = 0.01745328888888889;

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int y601(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }
inline int y709(int r, int g, int b) { return (213 * r + 715 * g + 72 * b) / 1000; }
inline int cb2(int r, int g, int b) { return (500 * b - 331 * g - 169 * r) / 500; }
inline int cr2(int r, int g, int b) { return (500 * r - 418 * g - 82 * b) / 500; }
inline void fromLuma(int L, int cb, int cr, int& r, int& g, int& b) {
  r = L + (1402 * cr) / 2000;
  g = L - (714 * cr + 346 * cb) / 2000;
  b = L + (1771 * cb) / 2000;
}
inline int isqrt64(int64_t v) { return v < 1 ? 0 : int(std::sqrt(double(v))); }
inline int wrap(int h, int period) { return ((h % period) + period) % period; }

// HSL on the chain's scales: 0..255 in 8-bit, 0..32768 in 16-bit.
template <int S>
inline void toHsl(int& r, int& g, int& b) {
  if constexpr (S == 1) {
    rgb2hsl_fast8(&r, &g, &b);
  } else {
    r = clampi(r, 0, 32768), g = clampi(g, 0, 32768), b = clampi(b, 0, 32768);
    rgb2hsl_fast16(&r, &g, &b);
  }
}
template <int S>
inline void fromHsl(int& h, int& s, int& l) {
  if constexpr (S == 1) {
    h = wrap(h, 255), s = clampi(s, 0, 255), l = clampi(l, 0, 255);
    hsl2rgb_fast8(&h, &s, &l);
  } else {
    h = wrap(h, 32768), s = clampi(s, 0, 32768), l = clampi(l, 0, 32768);
    hsl2rgb_fast16(&h, &s, &l);
  }
}

// One HSL colour on the 0..255 scale, back to its RGB parts.
void hslColour(int h, int s, int l, int out[3]) { hsl2rgbTriple(wrap(h, 255), clampi(s, 0, 255), clampi(l, 0, 255), 255, out); }

// Signed numerator over a divisor given by its reciprocal, truncated toward zero: exact for
// |n| below 2^30 and divisors below 2^16, as the half added keeps the quotient off its
// integer boundary.
[[gnu::always_inline]] inline int divTrunc(int n, double inv) {
  return int(std::copysign(std::abs(n) + 0.5, double(n)) * inv);  // no branch: loops of it vectorise
}

// A ramp over the image: linear (with a middle variant) or circular around a centre.
struct Shape {
  bool on = false, circular = false, middle = false, invert = false;
  int start = 0, width = 1;
  double inv = 1;  // 1 / width
  double sinp = 0, cosp = 1;
  double cx = 0, cy = 0;
  int X2 = 0, Y2 = 0;
  double ell = 1;      // circular: 100 / (101 - E)
  bool tall = false;   // FW < FH

  void linear(int X, int Y, int o, int e, int a, bool mid) {
    on = true, circular = false, middle = mid;
    X2 = X / 2, Y2 = Y / 2;
    const int64_t c = int64_t(o) * Y / 255;
    const int64_t h = mid ? int64_t(Y) * e / 256 : int64_t(Y) * e / 512;
    start = int(c - h);
    const int64_t w = (h + c) - (c - h);
    setWidth(w);
    if (a == 0) sinp = 0, cosp = 1;
    else sinp = std::sin((360 - a) * kDeg), cosp = std::cos((360 - a) * kDeg);
  }
  void circle(int X, int Y, int o, int e, int a, int E, double cX, double cY, bool fwLess) {
    on = true, circular = true;
    X2 = X / 2, Y2 = Y / 2;
    const int64_t R0 = isqrt64(int64_t(Y / 2) * Y / 2 + int64_t(X / 2) * X / 2);
    const int64_t v = R0 * o;
    const int64_t we = (2 * v) / 255 * e;
    const int64_t w = (we >= -255 && we <= 255) ? 1 : we / 256;
    start = int(v / 255 - w / 2);
    setWidth(w);
    sinp = std::sin((180 - a) * kDeg), cosp = std::cos((180 - a) * kDeg);
    cx = cX, cy = cY;
    ell = 100.0 / (101 - E);
    tall = fwLess;
  }
  void setWidth(int64_t w) {
    width = w == 0 ? 1 : int(w);
    inv = 1.0 / width;
  }
  // d x 255 / width, truncated: through the reciprocal where that is exact.
  int64_t per255(int64_t d) const {
    const int64_t n = d * 255;
    if (n > -(int64_t(1) << 30) && n < (int64_t(1) << 30) && width > -65536 && width < 65536) return divTrunc(int(n), inv);
    return n / width;
  }
  // Row terms: linear (y - Y2) cos; circular A and B.
  struct Row {
    double t = 0, A = 0, B = 0;
  };
  Row row(int y) const {
    Row r;
    if (circular) r.A = sinp * (y - cy), r.B = (y - cy) * cosp;
    else r.t = (y - Y2) * cosp;
    return r;
  }
  int ramp(const Row& r, int x) const {
    int v;
    if (!circular) {
      const int p = int(Y2 + (x - X2) * sinp + r.t);
      const int q = int(per255(int64_t(p) - start));
      if (middle) {
        const int u = 255 - q;
        v = clampi(u <= 128 ? 2 * u : 2 * q, 0, 255);
      } else {
        v = clampi(255 - q, 0, 255);
      }
    } else {
      const double dx = x - cx;
      const double u = cosp * dx - r.A, w = dx * sinp + r.B;
      const double d2 = tall ? w * w + u * u * ell : u * u + w * w * ell;
      const int rr = isqrt64(int64_t(d2));
      v = clampi(int(per255(int64_t(rr) - start)), 0, 255);
    }
    return invert ? 255 - v : v;
  }
};

struct Pix {
  int r, g, b;
};

// Grain amount n laid over a channel value c, as overlay: darkening below the middle,
// lightening above it.
template <int M>
[[gnu::always_inline]] inline int grainOver(int c, int n) {
  constexpr int H = M == 255 ? 128 : 16384;
  return clampi(c < H ? ((n + H) * c * 2) / M : M - ((M - H - n) * (M - c) * 2) / M, 0, M);
}

// Monochrome grain from the blurred field alone: the field's cells through the amount table,
// the same amount on the three channels.
template <int M>
[[gnu::always_inline]] inline void grainFieldBody(int* __restrict R, int* __restrict G, int* __restrict B,
                                                  const uint16_t* __restrict F, const int* __restrict amount, int n) {
  for (int i = 0; i < n; ++i) {
    const int k = amount[F[i]];
    R[i] = grainOver<M>(R[i], k), G[i] = grainOver<M>(G[i], k), B[i] = grainOver<M>(B[i], k);
  }
}
[[gnu::target_clones("avx2", "default")]] void grainFieldRow8(int* R, int* G, int* B, const uint16_t* F, const int* amount,
                                                             int n) {
  grainFieldBody<255>(R, G, B, F, amount, n);
}
[[gnu::target_clones("avx2", "default")]] void grainFieldRow16(int* R, int* G, int* B, const uint16_t* F, const int* amount,
                                                              int n) {
  grainFieldBody<32768>(R, G, B, F, amount, n);
}
// Colour shift by helper colours: each channel becomes the pixel weighted by its colour's
// parts over their sum; the classic method mixes that with the pixel by 2 I %, the others add
// it as chroma to the pixel's luma and mix at intensities other than 50.
struct ShiftParams {
  int I = 0;
  bool classic = false;
  int w[3][3] = {};
  double inv[3] = {};  // 1 / sum of the parts, 0 for black
};
// Weighted sum over the parts' sum, truncated: exact for numerators below 2^26 (at most
// 3 x 255 x 65535), as the half added keeps every quotient off its integer boundary.
[[gnu::always_inline]] inline int overSum(int n, double inv) { return int((n + 0.5) * inv); }
[[gnu::always_inline]] inline void shiftBody(const ShiftParams& sp, int* __restrict R, int* __restrict G, int* __restrict B,
                                             const int* __restrict OR, const int* __restrict OG, const int* __restrict OB,
                                             int n) {
  const int I2 = 2 * sp.I, J = 100 - 2 * sp.I;
  const int(&w)[3][3] = sp.w;
  const double i0 = sp.inv[0], i1 = sp.inv[1], i2 = sp.inv[2];
  if (sp.classic) {
    for (int i = 0; i < n; ++i) {
      const int r = R[i], g = G[i], b = B[i];
      R[i] = (overSum(r * w[0][0] + g * w[0][1] + b * w[0][2], i0) * I2 + r * J) / 100;
      G[i] = (overSum(r * w[1][0] + g * w[1][1] + b * w[1][2], i1) * I2 + g * J) / 100;
      B[i] = (overSum(r * w[2][0] + g * w[2][1] + b * w[2][2], i2) * I2 + b * J) / 100;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int r = R[i], g = G[i], b = B[i];
    const int Yc = y601(r, g, b);
    int nr = r + overSum(r * w[0][0] + g * w[0][1] + b * w[0][2], i0) - Yc;
    int ng = g + overSum(r * w[1][0] + g * w[1][1] + b * w[1][2], i1) - Yc;
    int nb = b + overSum(r * w[2][0] + g * w[2][1] + b * w[2][2], i2) - Yc;
    if (sp.I != 50) {
      nr = (nr * I2 + OR[i] * J) / 100;
      ng = (ng * I2 + OG[i] * J) / 100;
      nb = (nb * I2 + OB[i] * J) / 100;
    }
    R[i] = nr, G[i] = ng, B[i] = nb;
  }
}
[[gnu::target_clones("avx2", "default")]] void shiftRow(const ShiftParams& sp, int* R, int* G, int* B, const int* OR,
                                                       const int* OG, const int* OB, int n) {
  shiftBody(sp, R, G, B, OR, OG, OB, n);
}

// Glow: the blurred glow mask, steepened by its contrast, mixes the glow colour (itself mixed
// with the pixel by the intensity) over the pixel.
struct GlowParams {
  int intensity = 0, contrast = 0;
  int colour[3] = {};
};
template <int M>
[[gnu::always_inline]] inline int glowWeight(const GlowParams& gp, int gl) {
  if (!gp.contrast) return gl;
  const int k = gp.contrast > 0 ? gl : M - gl;
  return clampi(gl + (k * gp.contrast) / 128, 0, M);
}
// Pixels of 0..65535 (a source sample or a clamped pass result): every sum stays below 2^31.
template <int M, class T>
[[gnu::always_inline]] inline void glowBody(const GlowParams& gp, int* __restrict R, int* __restrict G, int* __restrict B,
                                            const T* __restrict L, int n) {
  const int I = gp.intensity, J = 100 - gp.intensity;
  const int c0 = I * gp.colour[0], c1 = I * gp.colour[1], c2 = I * gp.colour[2];
  for (int i = 0; i < n; ++i) {
    const int gl = glowWeight<M>(gp, L[i]);
    auto ch = [&](int cc, int ic, int col) {
      const int Gc = I != 100 ? (ic + J * cc) / 100 : col;
      return int(unsigned(cc * (M - gl) + Gc * gl) / unsigned(M));
    };
    R[i] = ch(R[i], c0, gp.colour[0]), G[i] = ch(G[i], c1, gp.colour[1]), B[i] = ch(B[i], c2, gp.colour[2]);
  }
}
[[gnu::target_clones("avx2", "default")]] void glowRow8(const GlowParams& gp, int* R, int* G, int* B, const uint8_t* L, int n) {
  glowBody<255>(gp, R, G, B, L, n);
}
[[gnu::target_clones("avx2", "default")]] void glowRow16(const GlowParams& gp, int* R, int* G, int* B, const uint16_t* L,
                                                        int n) {
  glowBody<32768>(gp, R, G, B, L, n);
}
template <int M, class T>
void glowRow(const GlowParams& gp, int* R, int* G, int* B, const T* L, int n) {
  if constexpr (M == 255) glowRow8(gp, R, G, B, L, n);
  else glowRow16(gp, R, G, B, L, n);
}



// Paper: the luma pulled away from the blurred luma by half the difference (gentler above
// the knee), the chroma kept, mixed with the pixel by the amount.
struct PaperParams {
  int amount = 0;  // 0..100
  int knee = 0;    // V41 in cells, 0: none
  int top = 0;     // luma above which the knee applies: (255 - V41) cells
  double inv = 0;  // 1 / knee
};
template <int M, class T, bool Knee, bool Part>
[[gnu::always_inline]] inline void paperBody(const PaperParams& pp, int* __restrict R, int* __restrict G, int* __restrict B,
                                             const T* __restrict L, int n) {
  const int A = pp.amount, J = 100 - pp.amount, top = pp.top;
  for (int i = 0; i < n; ++i) {
    const int r = R[i], g = G[i], b = B[i];
    const int Yc = y601(r, g, b), cb = cb2(r, g, b), cr = cr2(r, g, b);
    int d = (Yc - L[i]) / 2;
    if constexpr (Knee) {
      // Through masks: with a conditional the quotient's work would move under a branch.
      const int over = -int(Yc > top);
      const int dk = divTrunc(d * ((M - Yc) & over), pp.inv);
      d = (dk & over) | (d & ~over);
    }
    int nr, ng, nb;
    fromLuma(Yc + d, cb, cr, nr, ng, nb);
    if constexpr (Part) nr = (nr * A + r * J) / 100, ng = (ng * A + g * J) / 100, nb = (nb * A + b * J) / 100;
    R[i] = clampi(nr, 0, M), G[i] = clampi(ng, 0, M), B[i] = clampi(nb, 0, M);
  }
}
template <int M, class T>
[[gnu::always_inline]] inline void paperAny(const PaperParams& pp, int* R, int* G, int* B, const T* L, int n) {
  const bool knee = pp.knee > 0, part = pp.amount < 100;
  if (knee && part) paperBody<M, T, true, true>(pp, R, G, B, L, n);
  else if (knee) paperBody<M, T, true, false>(pp, R, G, B, L, n);
  else if (part) paperBody<M, T, false, true>(pp, R, G, B, L, n);
  else paperBody<M, T, false, false>(pp, R, G, B, L, n);
}
[[gnu::target_clones("avx2", "default")]] void paperRow8(const PaperParams& pp, int* R, int* G, int* B, const uint8_t* L, int n) {
  paperAny<255>(pp, R, G, B, L, n);
}
[[gnu::target_clones("avx2", "default")]] void paperRow16(const PaperParams& pp, int* R, int* G, int* B, const uint16_t* L,
                                                         int n) {
  paperAny<32768>(pp, R, G, B, L, n);
}
template <int M, class T>
void paperRow(const PaperParams& pp, int* R, int* G, int* B, const T* L, int n) {
  if constexpr (M == 255) paperRow8(pp, R, G, B, L, n);
  else paperRow16(pp, R, G, B, L, n);
}

// Diffusion: each channel mixed with its blurred layer (through the tone table when there is
// one) by the mode, from multiply through soft light to the layer, then by the amount and by
// the shape's ramp t (null: none).
struct DiffusionParams {
  int mode = 0, amount = 0;
  const int* lut = nullptr;
};
// The mode's mix, by its kind (the mode is the same over a render): 0 multiply (A), 1 between
// multiply and soft light, 2 soft light (Bm), 3 between soft light and the layer, 4 the layer.
inline int diffusionKind(int o) { return o == 0 ? 0 : o < 50 ? 1 : o == 50 ? 2 : o < 100 ? 3 : 4; }
template <int M, int Kind, bool Amount>
[[gnu::always_inline]] inline int diffuse(const DiffusionParams& dp, int in, int b) {
  constexpr int H = M == 255 ? 128 : 16384, Q = M == 255 ? 64 : 8192;
  auto multiply = [&] { return b < H ? (b * in * 2) / M : M - ((M - in) * (M - b) * 2) / M; };
  auto soft = [&] {
    const int ip = in / 2 + Q;
    return in < H ? (ip * b * 2) / M : M - ((M - b) * (M - ip) * 2) / M;
  };
  const int o = dp.mode;
  int cc;
  if constexpr (Kind == 0) cc = multiply();
  else if constexpr (Kind == 1) cc = (multiply() * (50 - o) + soft() * o) / 50;
  else if constexpr (Kind == 2) cc = soft();
  else if constexpr (Kind == 3) cc = (soft() * (100 - o) + b * (o - 50)) / 50;
  else cc = b;
  if constexpr (Amount) cc = (in * (100 - dp.amount) + cc * dp.amount) / 100;
  return cc;
}
// Chunk by chunk: the layer's samples into planes (through the tone table when there is one),
// the mix, then the shape's ramp, each a loop without branches (a ramp of 255 keeps the mix
// exactly).
template <int M, class T, int Kind, bool Amount>
[[gnu::always_inline]] inline void diffusionBody(const DiffusionParams& dp, int* __restrict R, int* __restrict G,
                                                 int* __restrict B, const T* __restrict layer, const int* __restrict t, int n) {
  constexpr int kChunk = 256;
  int L0[kChunk], L1[kChunk], L2[kChunk], O0[kChunk], O1[kChunk], O2[kChunk];
  const int* __restrict lut = dp.lut;
  for (int i0 = 0; i0 < n; i0 += kChunk) {
    const int m = std::min(kChunk, n - i0);
    const T* __restrict s = layer + size_t(i0) * 3;
    int* __restrict r = R + i0;
    int* __restrict g = G + i0;
    int* __restrict b = B + i0;
    for (int i = 0; i < m; ++i) L0[i] = s[3 * i], L1[i] = s[3 * i + 1], L2[i] = s[3 * i + 2];
    if (lut)
      for (int i = 0; i < m; ++i) L0[i] = lut[clampi(L0[i], 0, M)], L1[i] = lut[clampi(L1[i], 0, M)], L2[i] = lut[clampi(L2[i], 0, M)];
    if (t)
      for (int i = 0; i < m; ++i) O0[i] = r[i], O1[i] = g[i], O2[i] = b[i];
    for (int i = 0; i < m; ++i) {
      r[i] = diffuse<M, Kind, Amount>(dp, r[i], L0[i]);
      g[i] = diffuse<M, Kind, Amount>(dp, g[i], L1[i]);
      b[i] = diffuse<M, Kind, Amount>(dp, b[i], L2[i]);
    }
    if (t) {
      const int* __restrict k = t + i0;
      for (int i = 0; i < m; ++i) {
        r[i] = (r[i] * k[i] + O0[i] * (255 - k[i])) / 255;
        g[i] = (g[i] * k[i] + O1[i] * (255 - k[i])) / 255;
        b[i] = (b[i] * k[i] + O2[i] * (255 - k[i])) / 255;
      }
    }
  }
}
template <int M, class T, int Kind>
[[gnu::always_inline]] inline void diffusionOfKind(const DiffusionParams& dp, int* R, int* G, int* B, const T* L, const int* t,
                                                   int n) {
  if (dp.amount < 100) diffusionBody<M, T, Kind, true>(dp, R, G, B, L, t, n);
  else diffusionBody<M, T, Kind, false>(dp, R, G, B, L, t, n);
}
template <int M, class T>
[[gnu::always_inline]] inline void diffusionAny(const DiffusionParams& dp, int* R, int* G, int* B, const T* L, const int* t, int n) {
  switch (diffusionKind(dp.mode)) {
    case 0: return diffusionOfKind<M, T, 0>(dp, R, G, B, L, t, n);
    case 1: return diffusionOfKind<M, T, 1>(dp, R, G, B, L, t, n);
    case 2: return diffusionOfKind<M, T, 2>(dp, R, G, B, L, t, n);
    case 3: return diffusionOfKind<M, T, 3>(dp, R, G, B, L, t, n);
    default: return diffusionOfKind<M, T, 4>(dp, R, G, B, L, t, n);
  }
}
[[gnu::target_clones("avx2", "default")]] void diffusionRow8(const DiffusionParams& dp, int* R, int* G, int* B, const uint8_t* L,
                                                            const int* t, int n) {
  diffusionAny<255>(dp, R, G, B, L, t, n);
}
[[gnu::target_clones("avx2", "default")]] void diffusionRow16(const DiffusionParams& dp, int* R, int* G, int* B,
                                                             const uint16_t* L, const int* t, int n) {
  diffusionAny<32768>(dp, R, G, B, L, t, n);
}
template <int M, class T>
void diffusionRow(const DiffusionParams& dp, int* R, int* G, int* B, const T* L, const int* t, int n) {
  if constexpr (M == 255) diffusionRow8(dp, R, G, B, L, t, n);
  else diffusionRow16(dp, R, G, B, L, t, n);
}

// Frame with an edge pattern: a8 (0 in the frame's outer and inner bands, 255 in the border)
// picks between their colours, b8 (255 in the picture) lays that colour over the pixel; with
// Border Only the border colour alone, by a8. Mixed with the pixel by the intensity.
struct PatternFrameParams {
  int intensity = 100;
  bool borderOnly = false;
  int inner[3] = {}, border[3] = {};  // colours of the outer/inner bands and of the border
};
[[gnu::always_inline]] inline int patternFrameChannel(const PatternFrameParams& pf, int cur, int a8, int b8, int k) {
  int n = cur;
  if (!pf.borderOnly) {
    const int colour = a8 == 255 ? pf.border[k] : (a8 * pf.border[k] + (255 - a8) * pf.inner[k]) / 255;
    if (b8 != 255) n = (b8 * cur + (255 - b8) * colour) / 255;
  } else if (a8 != 255) {
    n = (a8 * pf.border[k] + (255 - a8) * cur) / 255;
  }
  return pf.intensity < 100 ? (n * pf.intensity + cur * (100 - pf.intensity)) / 100 : n;
}
// patternFrameChannel over a piece, without its branches: a weight of 255 in the mixes gives
// the unmixed value exactly, so only Border Only's full weight needs a choice.
template <bool BorderOnly, bool Mixed>
[[gnu::always_inline]] inline void patternFrameMix(const PatternFrameParams& pf, int* __restrict C, const uint8_t* __restrict A,
                                                   const uint8_t* __restrict Bw, int k, int n) {
  const int bc = pf.border[k], ic = pf.inner[k], I = pf.intensity, J = 100 - pf.intensity;
  for (int i = 0; i < n; ++i) {
    const int cur = C[i], a8 = A[i], b8 = Bw[i];
    int v;
    if constexpr (BorderOnly) {
      const int t = (a8 * bc + (255 - a8) * cur) / 255;
      v = a8 == 255 ? cur : t;
    } else {
      const int colour = (a8 * bc + (255 - a8) * ic) / 255;
      v = (b8 * cur + (255 - b8) * colour) / 255;
    }
    C[i] = Mixed ? (v * I + cur * J) / 100 : v;
  }
}
// The mask's planes (the picture's null with Border Only) through the weight table, piece by
// piece; a piece the frame leaves as it is (all picture, or all off the border with Border
// Only) is passed over.
template <bool BorderOnly, bool Mixed>
[[gnu::always_inline]] inline void patternFrameBody(const PatternFrameParams& pf, int* R, int* G, int* B,
                                                    const uint16_t* __restrict border, const uint16_t* __restrict picture,
                                                    const uint8_t* __restrict weight, int n) {
  constexpr int kChunk = 256;
  uint8_t A[kChunk], Bw[kChunk];
  for (int i0 = 0; i0 < n; i0 += kChunk) {
    const int m = std::min(kChunk, n - i0);
    bool leaves = true;
    for (int i = 0; i < m; ++i) {
      A[i] = weight[border[i0 + i]];
      Bw[i] = picture ? weight[picture[i0 + i]] : 255;
      leaves &= BorderOnly ? A[i] == 255 : Bw[i] == 255;
    }
    if (leaves) continue;
    patternFrameMix<BorderOnly, Mixed>(pf, R + i0, A, Bw, 0, m);
    patternFrameMix<BorderOnly, Mixed>(pf, G + i0, A, Bw, 1, m);
    patternFrameMix<BorderOnly, Mixed>(pf, B + i0, A, Bw, 2, m);
  }
}
[[gnu::target_clones("avx2", "default")]] void patternFrameRows(const PatternFrameParams& pf, int* R, int* G, int* B,
                                                               const uint16_t* border, const uint16_t* picture,
                                                               const uint8_t* weight, int n) {
  const bool mixed = pf.intensity < 100;
  if (pf.borderOnly) {
    if (mixed) patternFrameBody<true, true>(pf, R, G, B, border, picture, weight, n);
    else patternFrameBody<true, false>(pf, R, G, B, border, picture, weight, n);
  } else {
    if (mixed) patternFrameBody<false, true>(pf, R, G, B, border, picture, weight, n);
    else patternFrameBody<false, false>(pf, R, G, B, border, picture, weight, n);
  }
}

// The three channels clamped into 0..M and through their tables.
template <int M>
[[gnu::always_inline]] inline void lookupBody(int* __restrict R, int* __restrict G, int* __restrict B, const int* __restrict TR,
                                              const int* __restrict TG, const int* __restrict TB, int n) {
  for (int i = 0; i < n; ++i) R[i] = TR[clampi(R[i], 0, M)], G[i] = TG[clampi(G[i], 0, M)], B[i] = TB[clampi(B[i], 0, M)];
}
[[gnu::target_clones("avx2", "default")]] void lookupRow8(int* R, int* G, int* B, const int* TR, const int* TG, const int* TB,
                                                         int n) {
  lookupBody<255>(R, G, B, TR, TG, TB, n);
}
[[gnu::target_clones("avx2", "default")]] void lookupRow16(int* R, int* G, int* B, const int* TR, const int* TG, const int* TB,
                                                          int n) {
  lookupBody<32768>(R, G, B, TR, TG, TB, n);
}
template <int M>
void lookupRow(int* R, int* G, int* B, const int* TR, const int* TG, const int* TB, int n) {
  if constexpr (M == 255) lookupRow8(R, G, B, TR, TG, TB, n);
  else lookupRow16(R, G, B, TR, TG, TB, n);
}

// A selective range's weights, (r8 b4 + g8 b5 + b8 b6) / (101 - tolerance) through its
// reciprocal inv, by the hue weight of each pixel's hue, never below 0.
[[gnu::target_clones("avx2", "default")]] void rangeWeights(const int* __restrict r8, const int* __restrict g8,
                                                           const int* __restrict b8, const uint8_t* __restrict hue,
                                                           const int* __restrict hw, const int* b, double inv,
                                                           int* __restrict wt, int n) {
  const int b4 = b[4], b5 = b[5], b6 = b[6];
  for (int i = 0; i < n; ++i) wt[i] = std::max(0, divTrunc(r8[i] * b4 + g8[i] * b5 + b8[i] * b6, inv) * hw[hue[i]] / 255);
}
// The channels mixed with their table values by the weights k (0..255; 0 keeps the channel).
template <int M>
[[gnu::always_inline]] inline void tableMixBody(const int* __restrict T, const int* __restrict K, int* __restrict R,
                                                int* __restrict G, int* __restrict B, int n) {
  for (int i = 0; i < n; ++i) {  // a lambda here would hide the restrict from the gathers
    const int k = K[i], l = 255 - k;
    R[i] = (T[clampi(R[i], 0, M)] * k + R[i] * l) / 255;
    G[i] = (T[clampi(G[i], 0, M)] * k + G[i] * l) / 255;
    B[i] = (T[clampi(B[i], 0, M)] * k + B[i] * l) / 255;
  }
}
[[gnu::target_clones("avx2", "default")]] void tableMixRow8(const int* T, const int* K, int* R, int* G, int* B, int n) {
  tableMixBody<255>(T, K, R, G, B, n);
}
[[gnu::target_clones("avx2", "default")]] void tableMixRow16(const int* T, const int* K, int* R, int* G, int* B, int n) {
  tableMixBody<32768>(T, K, R, G, B, n);
}

template <int M>
void grainFieldRow(int* R, int* G, int* B, const uint16_t* F, const int* amount, int n) {
  if constexpr (M == 255) grainFieldRow8(R, G, B, F, amount, n);
  else grainFieldRow16(R, G, B, F, amount, n);
}

// FX1 stages over a piece of a row, as loops that vectorise. Summer: the red and green
// channels pulled along two colour differences.
[[gnu::always_inline]] inline void summerBody(int amount, int green, int* __restrict R, int* __restrict G, const int* __restrict B,
                                              int n) {
  const int k = 100 - amount / 16;
  for (int i = 0; i < n; ++i) {
    const int r = R[i], g = G[i], b = B[i];
    const int d1 = ((56 * b - 37 * g - 19 * r) * 32) / 255;
    const int d2 = ((-13 * b - 65 * g + 78 * r) * 32) / 255;
    R[i] = (((r - d1 + d2) * amount) / 16 + r * k) / 100;
    G[i] = (((((d2 - d1) * green) / 100 + g) * amount) / 16 + k * g) / 100;
  }
}
[[gnu::target_clones("avx2", "default")]] void summerRow(int amount, int green, int* R, int* G, const int* B, int n) {
  summerBody(amount, green, R, G, B, n);
}
// Colour warmth: each channel bent towards its warmth value.
template <int M>
[[gnu::always_inline]] inline void warmthBody(const int* w, int* __restrict R, int* __restrict G, int* __restrict B, int n) {
  constexpr int H = M == 255 ? 128 : 16384;
  auto warm = [](int c, int k) { return c > H ? M - ((M - c) * (M + H - k)) / M : (c * (k + H)) / M; };
  const int w0 = w[0], w1 = w[1], w2 = w[2];
  for (int i = 0; i < n; ++i) R[i] = warm(R[i], w0), G[i] = warm(G[i], w1), B[i] = warm(B[i], w2);
}
[[gnu::target_clones("avx2", "default")]] void warmthRow8(const int* w, int* R, int* G, int* B, int n) { warmthBody<255>(w, R, G, B, n); }
[[gnu::target_clones("avx2", "default")]] void warmthRow16(const int* w, int* R, int* G, int* B, int n) {
  warmthBody<32768>(w, R, G, B, n);
}
// Grad: the grad colours (as offsets g = colour - H) over the pixel by the ramp t, by the
// type's kind (0: one colour, 1: two, 2: three with the middle one at t = 128), mixed with the
// pixel by the amount, then (luma != 0) the luma pulled back towards the pixel's.
struct GradParams {
  int kind = 0, amount = 100, luma = 0;
  int g1[3] = {}, g2[3] = {}, g3[3] = {};
};
template <int M, int Kind, bool Part, bool Luma>
[[gnu::always_inline]] inline void gradBody(const GradParams& gp, int* __restrict R, int* __restrict G, int* __restrict B,
                                            const int* __restrict T, int n) {
  const int A = gp.amount, lw = gp.luma;
  auto mix = [&](int c0, int t, int k) {
    int out;
    if constexpr (Kind == 0) {
      out = ((gp.g1[k] + c0) * t + c0 * (255 - t)) / 255;
    } else if constexpr (Kind == 1) {
      out = ((gp.g1[k] + c0) * t + (gp.g3[k] + c0) * (255 - t)) / 255;
    } else {
      const int u = t >= 128 ? 255 - t : t;
      const int outer = t >= 128 ? gp.g1[k] : gp.g3[k];
      out = ((gp.g2[k] + c0) * u + (outer + c0) * (128 - u)) / 128;
    }
    return Part ? (out * A + c0 * (100 - A)) / 100 : out;
  };
  for (int i = 0; i < n; ++i) {
    const int t = T[i], o0 = R[i], o1 = G[i], o2 = B[i];
    int r = mix(o0, t, 0), g = mix(o1, t, 1), b = mix(o2, t, 2);
    if constexpr (Luma) {
      r = clampi(r, 0, M), g = clampi(g, 0, M), b = clampi(b, 0, M);
      const int cb = cb2(r, g, b), cr = cr2(r, g, b);
      const int Yo = y601(o0, o1, o2);
      const int L = lw == 128 ? Yo : ((128 - lw) * y601(r, g, b) + lw * Yo) / 128;
      fromLuma(L, cb, cr, r, g, b);
    }
    R[i] = r, G[i] = g, B[i] = b;
  }
}
template <int M, int Kind>
[[gnu::always_inline]] inline void gradOfKind(const GradParams& gp, int* R, int* G, int* B, const int* T, int n) {
  const bool part = gp.amount < 100;
  if (part && gp.luma) gradBody<M, Kind, true, true>(gp, R, G, B, T, n);
  else if (part) gradBody<M, Kind, true, false>(gp, R, G, B, T, n);
  else if (gp.luma) gradBody<M, Kind, false, true>(gp, R, G, B, T, n);
  else gradBody<M, Kind, false, false>(gp, R, G, B, T, n);
}
template <int M>
[[gnu::always_inline]] inline void gradAny(const GradParams& gp, int* R, int* G, int* B, const int* T, int n) {
  if (gp.kind == 0) gradOfKind<M, 0>(gp, R, G, B, T, n);
  else if (gp.kind == 1) gradOfKind<M, 1>(gp, R, G, B, T, n);
  else gradOfKind<M, 2>(gp, R, G, B, T, n);
}
[[gnu::target_clones("avx2", "default")]] void gradRow8(const GradParams& gp, int* R, int* G, int* B, const int* T, int n) {
  gradAny<255>(gp, R, G, B, T, n);
}
[[gnu::target_clones("avx2", "default")]] void gradRow16(const GradParams& gp, int* R, int* G, int* B, const int* T, int n) {
  gradAny<32768>(gp, R, G, B, T, n);
}

// Vignette: the vignette colour (mixed with the pixel by the amount) over the pixel by the
// mask vm; a mask of 255 leaves the pixel as it is, unclamped.
struct VignetteParams {
  int amount = 0;
  int colour[3] = {};
};
template <int M, bool Part>
[[gnu::always_inline]] inline void vignetteBody(const VignetteParams& vp, int* __restrict R, int* __restrict G, int* __restrict B,
                                                const int* __restrict vm, int n) {
  const int A = vp.amount;
  auto ch = [&](int c, int k, int m) {
    const int colour = Part ? (A * vp.colour[k] + (100 - A) * c) / 100 : vp.colour[k];
    const int v = clampi((c * m + colour * (255 - m)) / 255, 0, M);
    return m == 255 ? c : v;
  };
  for (int i = 0; i < n; ++i) {
    const int m = vm[i];
    R[i] = ch(R[i], 0, m), G[i] = ch(G[i], 1, m), B[i] = ch(B[i], 2, m);
  }
}
template <int M>
[[gnu::always_inline]] inline void vignetteAny(const VignetteParams& vp, int* R, int* G, int* B, const int* vm, int n) {
  if (vp.amount != 100) vignetteBody<M, true>(vp, R, G, B, vm, n);
  else vignetteBody<M, false>(vp, R, G, B, vm, n);
}
[[gnu::target_clones("avx2", "default")]] void vignetteRow8(const VignetteParams& vp, int* R, int* G, int* B, const int* vm, int n) {
  vignetteAny<255>(vp, R, G, B, vm, n);
}
[[gnu::target_clones("avx2", "default")]] void vignetteRow16(const VignetteParams& vp, int* R, int* G, int* B, const int* vm,
                                                            int n) {
  vignetteAny<32768>(vp, R, G, B, vm, n);
}

// The blends of the closing stages but the HSL one, over a piece: the mask's and the brush's
// mixes with the reference, the fade, the luma and colour fades; stage by stage, each a loop
// that vectorises.
struct BlendParams {
  bool mask = false, brush = false;
  int fade = 0, luma = 0, colour = 0;  // V101, V203, V204
};
template <int M>
[[gnu::always_inline]] inline void blendBody(const BlendParams& bp, int* __restrict R, int* __restrict G, int* __restrict B,
                                             const int* __restrict FR, const int* __restrict FG, const int* __restrict FB,
                                             const int* __restrict m, const int* __restrict bm, int n) {
  if (bp.mask) {
    auto ch = [](int c, int f, int k) {
      const int num = c * k + f * (255 - k);
      return num < -254 ? 0 : std::min(num / 255, M);
    };
    for (int i = 0; i < n; ++i) R[i] = ch(R[i], FR[i], m[i]), G[i] = ch(G[i], FG[i], m[i]), B[i] = ch(B[i], FB[i], m[i]);
  }
  if (bp.brush)
    for (int i = 0; i < n; ++i) {
      const int k = bm[i];
      R[i] = (R[i] * k + FR[i] * (255 - k)) / 255, G[i] = (G[i] * k + FG[i] * (255 - k)) / 255, B[i] = (B[i] * k + FB[i] * (255 - k)) / 255;
    }
  if (bp.fade == -100) {
    for (int i = 0; i < n; ++i) R[i] = clampi(FR[i], 0, M), G[i] = clampi(FG[i], 0, M), B[i] = clampi(FB[i], 0, M);
  } else if (bp.fade) {
    const int f = bp.fade, k = bp.fade + 100;
    for (int i = 0; i < n; ++i)
      R[i] = clampi((k * R[i] - f * FR[i]) / 100, 0, M), G[i] = clampi((k * G[i] - f * FG[i]) / 100, 0, M),
      B[i] = clampi((k * B[i] - f * FB[i]) / 100, 0, M);
  }
  if (bp.luma || bp.colour) {
    const int yf = bp.luma, cf = bp.colour;
    for (int i = 0; i < n; ++i) {
      const int Yr = y601(FR[i], FG[i], FB[i]), Br = cb2(FR[i], FG[i], FB[i]), Rr = cr2(FR[i], FG[i], FB[i]);
      const int Yc = y601(R[i], G[i], B[i]), Bc = cb2(R[i], G[i], B[i]), Rc = cr2(R[i], G[i], B[i]);
      const int Y = yf == -100 ? Yr : ((yf + 100) * Yc - yf * Yr) / 100;
      const int Cb = cf == -100 ? Br : ((cf + 100) * Bc - cf * Br) / 100;
      const int Cr = cf == -100 ? Rr : ((cf + 100) * Rc - cf * Rr) / 100;
      int r, g, b;
      fromLuma(Y, Cb, Cr, r, g, b);
      R[i] = clampi(r, 0, M), G[i] = clampi(g, 0, M), B[i] = clampi(b, 0, M);
    }
  }
}
[[gnu::target_clones("avx2", "default")]] void blendRow8(const BlendParams& bp, int* R, int* G, int* B, const int* FR,
                                                        const int* FG, const int* FB, const int* m, const int* bm, int n) {
  blendBody<255>(bp, R, G, B, FR, FG, FB, m, bm, n);
}
[[gnu::target_clones("avx2", "default")]] void blendRow16(const BlendParams& bp, int* R, int* G, int* B, const int* FR,
                                                         const int* FG, const int* FB, const int* m, const int* bm, int n) {
  blendBody<32768>(bp, R, G, B, FR, FG, FB, m, bm, n);
}

template <class T>
struct Chain {
  static constexpr int kPiece = 512;
  static constexpr int S = sizeof(T) == 1 ? 1 : 128;
  static constexpr int M = S == 1 ? 255 : 32768;
  static constexpr int H = S == 1 ? 128 : 16384;
  static constexpr int Q = S == 1 ? 64 : 8192;
  static constexpr int D = S == 1 ? 128 : 1;

  // One row of the chain in planes of ints, stage by stage; the stages keep per-pixel order,
  // so the row gives the bytes a pixel-by-pixel walk would.
  struct Row {
    std::vector<int> r, g, b, sr, sg, sb, m, vm, bm;
    std::vector<int> noise;  // drawn grain samples
    std::vector<int> dt;     // diffusion shape
    explicit Row(int n) {
      for (auto* v : {&r, &g, &b, &sr, &sg, &sb, &m, &vm, &bm, &dt}) v->assign(size_t(n), 255);
    }
  };

  const AMParams& p;
  const int* V;
  const AMGeometry& g;
  const AMImage<T>& img;
  AMRenderCache& c;
  int X, Y, z;
  int bw, bh;

  // activity
  bool showMask, showBrushMask, pass1, pass2, pass3, frameOn, patternFrame, maskGeo, maskTonal, brushOn,
      selectiveOn, polarizerOn, ndOn, fx1On, grainOn, vignetteOn;
  bool curveOn[kCurves];
  bool channelLut = false;  // c.channelLut holds curves 0..5 per channel
  bool glowInPass1 = false;
  bool paperInPass1 = false;  // pass 1 makes the paper layer
  int diffusionFrom = 0;      // the pass that makes the diffusion layer, 0: none
  int lastPass;
  // effect rectangle and side-by-side view
  int ex0, ex1, ey0, ey1;
  bool multi;
  int multiMode;  // 1 columns, 2 rows
  // prepared colours
  int AR[3], AG[3], AB[3], PR[3], PG[3], PB[3];
  const int* acols[3] = {AR, AG, AB};
  const int* pcols[3] = {PR, PG, PB};
  ShiftParams shift;
  int wR, wG, wB;
  int kC[3], dC[3];
  int bicHi[3], bicLo[3];
  int grad1[3], grad2[3], grad3[3];
  int maskCol[3], maskL;
  int brushCol[3];
  int e0, e1;
  int VC[3], F1[3], F2[3], glowCol[3];
  GlowParams glowMix;
  PaperParams paperMix;
  PatternFrameParams patternMix;
  GradParams gradMix;
  VignetteParams vignetteMix;
  DiffusionParams diffusionMix;
  int pR, pG, pB;
  // selective
  int sel[kRanges][4], tol[kRanges], bord[kRanges][7];
  int selActive[kRanges], selCount = 0;  // the ranges with a setting
  int hueW[8][256];                      // weight of every 8-bit hue in the hue ranges
  double tolInv[kRanges];                // 1 / (101 - tolerance), 0: divide
  const int* selLut[kRanges];
  // shapes
  Shape maskShape, gradShape, ndShape, diffShape, vigShape;
  double vigAlpha = 1, vigBeta = 1, vigP = 2, vigRatioXY = 1, vigRatioYX = 1;
  // frame rectangles
  int L1, R1, B1, L2, R2, B2, L3, R3, B3;
  // tables
  const int* lut[kCurves];
  const int (*cs)[256];
  QuoAbort abort;
  int progressTotal = 1;
  bool selectionPreview;

  Chain(const AMParams& prm, const AMGeometry& geo, const AMImage<T>& im, AMRenderCache& cache)
      : p(prm), V(prm.v), g(geo), img(im), c(cache) {
    X = g.W, Y = g.H, z = std::max(1, p.zoom);
    bw = g.w(), bh = g.h();
  }

  const T* inPx(int x, int y) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(img.in) + (y - g.y0) * img.inRowBytes) +
           std::ptrdiff_t(x - g.x0) * img.inPlanes;
  }
  T* outPx(int x, int y) const {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(img.out) + (y - g.y0) * img.outRowBytes) +
           std::ptrdiff_t(x - g.x0) * img.outPlanes;
  }
  int msk(int x, int y) const {
    if (!img.mask) return 255;
    return img.mask[(y - g.y0) * img.maskRowBytes + std::ptrdiff_t(x - g.x0) * img.maskStep];
  }
  void write(int x, int y, int r, int gg, int b) const {
    T* o = outPx(x, y);
    r = clampi(r, 0, M), gg = clampi(gg, 0, M), b = clampi(b, 0, M);
    if (S != 1 && p.dialogUp && img.mask) {
      // The preview shows the selection's mix as the host will apply it.
      const int k = msk(x, y);
      if (k == 0) return;
      if (k < 255) {
        const T* s = inPx(x, y);
        r = (r * k + s[0] * (255 - k)) / 255;
        gg = (gg * k + s[1] * (255 - k)) / 255;
        b = (b * k + s[2] * (255 - k)) / 255;
      }
    }
    o[0] = T(r), o[1] = T(gg), o[2] = T(b);
  }

  static bool any(const int* v, std::initializer_list<int> n) {
    for (int i : n)
      if (v[i]) return true;
    return false;
  }

  void setup(const AMPasses& ps) {
    const int* v = V;
    showMask = v[16] != 0;
    showBrushMask = v[17] != 0;
    pass1 = ps.pass1, pass2 = ps.pass2, pass3 = ps.pass3;
    frameOn = v[110] && (v[66] || v[69] || v[65]);
    patternFrame = frameOn && v[283] && (v[281] >= 11 || v[264] || v[271] || v[272]);
    maskGeo = v[1] == 3 || v[1] == 4;
    maskTonal = false;
    if (v[1] == 2) {
      const bool colourNeutral = (!v[4] && v[18] == 0) || (v[4] && v[18] >= 255);
      const bool satNeutral = (!v[5] && v[7] == 0) || (v[5] && v[7] >= 255);
      const bool toneNeutral = (!v[6] && !v[9] && !v[85] && !v[86] && !v[87]) ||
                               (v[6] && v[9] >= 255 && v[85] >= 255 && v[86] >= 255 && v[87] >= 255);
      maskTonal = !(colourNeutral && satNeutral && toneNeutral);
    }
    brushOn = v[99] != 0 && p.brushMask;
    selectiveOn = false;
    for (int r = 0; r < kRanges; ++r)
      for (int k = 0; k < 4; ++k) selectiveOn |= p.ws.selective[r][k] != 0;
    polarizerOn = any(v, {24, 42, 286});
    ndOn = v[184] || v[185];
    fx1On = any(v, {132, 34, 54, 50, 56, 77}) || polarizerOn || ndOn;
    grainOn = v[70] != 0;
    vignetteOn = v[28] != 0;
    lastPass = pass3 ? 3 : pass2 ? 2 : 1;
    selectionPreview = p.selectionPreview && p.dialogUp && img.mask;

    // Effect rectangle of the split view and the side-by-side source mapping.
    ex0 = g.x0, ex1 = g.x1, ey0 = g.y0, ey1 = g.y1;
    multi = false, multiMode = 0;
    if (p.dialogUp) {
      const int dx = v[136] ? 0 : p.splitOffsetX / z, dy = v[136] ? 0 : p.splitOffsetY / z;
      const int mx = g.x0 + bw / 2, my = g.y0 + bh / 2;
      switch (v[39]) {
        case 2: case 7: ex0 = dx + mx; break;
        case 3: case 8: ex1 = dx + mx; break;
        case 4: case 9: ey0 = dy + my; break;
        case 5: case 10: ey1 = dy + my; break;
        default: break;
      }
      if (v[136] && ((v[39] >= 2 && v[39] <= 5) || v[39] > 6)) {
        multi = true;
        multiMode = (v[39] == 2 || v[39] == 3 || v[39] == 7 || v[39] == 8) ? 1 : 2;
      }
    }

    // Colour-shift colours.
    hslColour(64 - v[51], 4 * v[291] + 128, 128, AR);
    hslColour(64 - v[52], 4 * v[292] + 128, 128, AG);
    hslColour(64 - v[53], 4 * v[293] + 128, 128, AB);
    hslColour(v[51] > 0 ? 255 - v[51] : -v[51], 255, 128, PR);
    hslColour(v[52] <= 85 ? 85 - v[52] : 340 - v[52], 255, 128, PG);
    hslColour(v[53] >= -85 ? 170 - v[53] : -85 - v[53], 255, 128, PB);
    shift.I = v[50], shift.classic = v[270] == 0;
    const int* (&cols)[3] = shift.classic ? pcols : acols;
    for (int k = 0; k < 3; ++k) {
      const int sum = cols[k][0] + cols[k][1] + cols[k][2];
      shift.inv[k] = sum ? 1.0 / sum : 0.0;
      for (int j = 0; j < 3; ++j) shift.w[k][j] = cols[k][j];
    }
    // Colour warmth.
    const int w0 = (255 * v[132] + 25500) / 200;
    wR = w0 * S, wB = (255 - w0) * S, wG = (128 - v[34]) * S;
    // Color and Bicolor curve colours.
    parts(v[128], kC);
    {
      int hsl[3];
      rgb2hslTriple(kC[0], kC[1], kC[2], 255, hsl);
      hsl2rgbTriple(hsl[0], hsl[1], hsl[2] / 2, 255, dC);
    }
    parts(v[123], bicHi), parts(v[131], bicLo);
    parts(v[135], grad1), parts(v[35], grad2), parts(v[137], grad3);
    {
      const int type = v[76];
      gradMix.kind = type == 0 || type == 1 || type == 5 || type == 4 ? 0 : type == 2 || type == 6 ? 1 : 2;
      gradMix.amount = v[77], gradMix.luma = v[242];
      for (int k = 0; k < 3; ++k)
        gradMix.g1[k] = grad1[k] * S - H, gradMix.g2[k] = grad2[k] * S - H, gradMix.g3[k] = grad3[k] * S - H;
    }
    parts(v[15], maskCol);
    {
      int hsl[3];
      rgb2hslTriple(maskCol[0], maskCol[1], maskCol[2], 255, hsl);
      maskL = hsl[2];
    }
    parts(v[376], brushCol);
    if (v[346]) {
      const int e1p = 6375 / v[346];
      e0 = ((v[377] + 100) * e1p) / 200 - 1;
      e1 = e1p - e0;
      if (e1 == 0) e1 = 1;
    } else {
      e0 = 0, e1 = 1;
    }
    for (int k = 0; k < 3; ++k) {
      int t[3];
      parts(v[119], t), VC[k] = t[k] * S;
      parts(v[29], t), F1[k] = t[k] * S;
      parts(v[68], t), F2[k] = t[k] * S;
      parts(v[120], t), glowCol[k] = t[k] * S;
    }
    pR = v[134] != 100 ? 1 : 0, pG = pR + 1, pB = pR + 2;
    glowMix.intensity = v[121], glowMix.contrast = v[235];
    vignetteMix.amount = v[28];
    for (int k = 0; k < 3; ++k) vignetteMix.colour[k] = VC[k];
    patternMix.intensity = v[110], patternMix.borderOnly = v[285] != 0;
    for (int k = 0; k < 3; ++k) patternMix.inner[k] = F1[k], patternMix.border[k] = F2[k];
    paperMix.amount = v[21], paperMix.knee = v[41] * S, paperMix.top = (255 - v[41]) * S, paperMix.inv = v[41] > 0 ? 1.0 / (v[41] * S) : 0.0;
    diffusionMix.mode = v[3], diffusionMix.amount = v[30];
    diffusionMix.lut = (v[243] || v[244]) && !c.diffLut.empty() ? c.diffLut.data() : nullptr;
    for (int k = 0; k < 3; ++k) glowMix.colour[k] = glowCol[k];

    for (int r = 0; r < kRanges; ++r) {
      for (int k = 0; k < 4; ++k) sel[r][k] = p.ws.selective[r][k];
      tol[r] = std::min(90, std::max(0, p.ws.selective[r][4] + v[40]));
      for (int k = 0; k < 7; ++k) bord[r][k] = p.ws.borders[r][k];
      selLut[r] = c.selLut[r].empty() ? nullptr : c.selLut[r].data();
    }
    selCount = 0;
    for (int r = 0; r < kRanges; ++r) {
      const int* sv = sel[r];
      if (sv[0] || sv[1] || sv[2] || sv[3]) selActive[selCount++] = r;
      if (r < 8)
        for (int h = 0; h < 256; ++h) hueW[r][h] = hueWeight(h, bord[r][0], bord[r][1], bord[r][2], bord[r][3]);
      // The weight's divisor through its reciprocal where the numerators stay below 2^30
      // (source values below 512 by colour weights below 2^19).
      tolInv[r] = 0;
      if (r < 8 && std::max({std::abs(bord[r][4]), std::abs(bord[r][5]), std::abs(bord[r][6])}) < (1 << 19))
        tolInv[r] = 1.0 / (101 - tol[r]);
    }
    for (int k = 0; k < kCurves; ++k) lut[k] = c.curveLut[k].empty() ? nullptr : c.curveLut[k].data();
    for (int k = 0; k < kCurves; ++k) curveOn[k] = lut[k] != nullptr;
    sizeChannelCurves();
    cs = colorShiftTable();

    // Shapes.
    const bool tall = g.FW < g.FH;
    auto centre = [&](int k, double& cx, double& cy) {
      cx = X / 2 + p.ws.crossX[k] / z;
      cy = Y / 2 + p.ws.crossY[k] / z;
    };
    double cx, cy;
    if (maskGeo) {
      centre(5, cx, cy);
      if (v[1] == 3) maskShape.linear(X, Y, v[11], v[12], v[14], false);
      else maskShape.circle(X, Y, v[11], v[12], v[14], v[13], cx, cy, tall);
      maskShape.invert = v[2] != 0;
    }
    if (v[77]) {
      centre(0, cx, cy);
      const int t = v[76];
      if (t >= 5) gradShape.circle(X, Y, v[78], v[140], v[166], v[167], cx, cy, tall);
      else gradShape.linear(X, Y, v[78], v[140], v[166], t == 1);
      gradShape.invert = v[125] != 0;
    }
    if (ndOn) {
      centre(1, cx, cy);
      if (v[227] == 2) ndShape.circle(X, Y, v[186], v[187], v[188], v[234], cx, cy, tall);
      else ndShape.linear(X, Y, v[186], v[187], v[188], v[227] == 1);
      ndShape.invert = v[228] != 0;
    }
    if (v[30] > 0 && v[75]) {
      centre(2, cx, cy);
      if (v[75] == 3) diffShape.circle(X, Y, v[274], v[275], v[277], v[276], cx, cy, tall);
      else diffShape.linear(X, Y, v[274], v[275], v[277], v[75] == 2);
      diffShape.invert = v[280] != 0;
    }
    if (vignetteOn) {
      centre(3, cx, cy);
      vigShape.circle(X, Y, v[93], v[94], v[96], 0, cx, cy, tall);
      vigShape.invert = v[236] != 0;
      const double xy = double(X) / std::max(1, Y), yx = double(Y) / std::max(1, X);
      vigAlpha = (xy * xy - 1) * (v[95] + 100) / 100 + 1;
      vigBeta = (yx * yx - 1) * (v[95] + 100) / 100 + 1;
      vigP = v[95] < 90 ? 2 + 6.0 * v[95] / 90 : 8 + 8.0 * (v[95] - 90) / 10;
      vigRatioXY = std::pow(xy, vigP);
      vigRatioYX = std::pow(yx, vigP);
    }
    // Frame rectangles.
    const int mn = std::min(X, Y);
    const int wO = int(int64_t(v[66]) * mn / 4000), wB = int(int64_t(v[69]) * mn / 4000),
              wI = int(int64_t(v[65]) * mn / 4000);
    L1 = wO == 0 && v[66] > 0 ? 1 : wO;
    R1 = X - 1 - wO, B1 = Y - 1 - wO;
    if (v[66] > 0 && X - 1 == wO) R1 = X - 2;
    if (v[66] > 0 && Y - 1 == wO) B1 = Y - 2;
    L2 = wO + wB, R2 = X - 1 - wO - wB, B2 = Y - 1 - wO - wB;
    if (v[69] > 0) L2 = std::max(L1 + 1, L2), R2 = std::min(R2, R1 - 1), B2 = std::min(B2, B1 - 1);
    L3 = wO + wB + wI, R3 = X - 1 - wO - wB - wI, B3 = Y - 1 - wO - wB - wI;
    if (v[65] > 0) L3 = std::max(L2 + 1, L3), R3 = std::min(R3, R2 - 1), B3 = std::min(B3, B2 - 1);

    progressTotal = std::max(1, bh * ((pass1 ? 1 : 0) + (pass2 ? 1 : 0) + (pass3 ? 1 : 0)));
    abort.test = p.hooks.testAbort;
    abort.progress = p.hooks.progress;
  }

  static void parts(int colour, int out[3]) {
    out[0] = colour & 255, out[1] = (colour >> 8) & 255, out[2] = (colour >> 16) & 255;
  }

  // --- masks ---------------------------------------------------------------------------

  static int window(int tone, int q, int L) {
    const int d = std::abs(tone - q);
    int v;
    if (L <= 128) v = 255 - (d * 255) / std::max(1, 2 * L);
    else v = ((255 - d) * (511 - 2 * L) + 510 * L - 65280) / 255;
    return clampi(v, 0, 255);
  }

  int tonalMask(const Pix& in) const {
    const int* v = V;
    int m1 = 255, m2 = 255, m3 = 255;
    if (v[18]) {
      int r = in.r / S, gg = in.g / S, b = in.b / S;
      rgb2hsl_fast8(&r, &gg, &b);
      int h = r, s = gg, l = maskL;
      hsl2rgb_fast8(&h, &s, &l);
      const int dist = std::max({std::abs(h - maskCol[0]), std::abs(s - maskCol[1]), std::abs(l - maskCol[2])});
      m1 = 255 - clampi(((v[18] - dist) * 255) / v[18], 0, 255);
    }
    if (v[4]) m1 = 255 - m1;
    if (v[7]) {
      const int q = std::max({std::abs(in.r - in.g), std::abs(in.r - in.b), std::abs(in.g - in.b)}) / S;
      const int tone = v[10], L = v[7];
      m2 = (tone - 2 * L < q && q < tone + 2 * L) ? 255 - window(tone, q, L) : 255;
    }
    if (v[5]) m2 = 255 - m2;
    if (v[159] == 0) {
      if (v[9]) {
        const int q = y709(in.r, in.g, in.b) / S, tone = v[8], L = v[9];
        m3 = (tone - 2 * L < q && q < tone + 2 * L) ? 255 - window(tone, q, L) : 255;
      }
    } else if (v[85] || v[86] || v[87]) {
      m3 = c.tonalMask[size_t(clampi(y601(in.r, in.g, in.b) / S, 0, 255))];
    }
    if (v[6]) m3 = 255 - m3;
    return std::min({m1, m2, m3});
  }

  int vignette(const Shape::Row& row, int x) const {
    const Shape& s = vigShape;
    const double dx = x - s.cx;
    const double u = s.cosp * dx - row.A, w = dx * s.sinp + row.B;
    double rho;
    if (V[95] < 1) {
      const double d2 = s.tall ? u * u + w * w * vigAlpha : w * w + u * u * vigBeta;
      rho = isqrt64(int64_t(d2));
    } else {
      const double au = std::pow(std::abs(u), vigP), aw = std::pow(std::abs(w), vigP);
      rho = s.tall ? std::pow(au + aw * vigRatioXY, 1 / vigP) : std::pow(aw + au * vigRatioYX, 1 / vigP);
    }
    int vm = clampi(255 - int(s.per255(int64_t(rho) - s.start)), 0, 255);
    return s.invert ? 255 - vm : vm;
  }

  int brushValue(int x, int y, const Pix& in) const {
    if (!p.brushMask) return 255;
    const int bx = clampi(z * x, 0, p.brushW - 1), by = clampi(z * y, 0, p.brushH - 1);
    int bm = p.brushMask[size_t(by) * p.brushW + bx];
    if (p.brushAmount) {
      int a = p.brushAmount[size_t(by) * p.brushW + bx];
      if (V[346]) {
        const int dist = std::max({std::abs(brushCol[0] - in.r / S), std::abs(brushCol[1] - in.g / S),
                                   std::abs(brushCol[2] - in.b / S)});
        const int tt = clampi(((dist - e0) * 255) / e1, 0, 255);
        const int ap = p.usedBrushMode == 2 ? 255 - a : a;
        const int k = ((255 - tt) * (255 - ap)) / 255;
        a = p.usedBrushMode == 2 ? k : 255 - k;
      }
      int cc = p.usedBrushMode == 1 ? (a * bm) / 255 : 255 - ((255 - a) * (255 - bm)) / 255;
      if (V[347] < 100) cc = (cc * V[347] + (100 - V[347]) * bm) / 100;
      bm = cc;
    }
    const int i = V[37] ? -V[99] : V[99];
    if (i == -100) bm = 255 - bm;
    else if (i < 0) bm = (255 * i + 25500 - (255 - bm) * i) / 100;
    else if (i < 100) bm = scl(bm, 0, 255, ((100 - i) * 255) / 100, 255);
    return bm;
  }

  // --- colour stages -------------------------------------------------------------------

  // The hue, saturation and lightness shifts of the table methods, before the mix with the
  // helper colours.
  void colourShiftTable(Pix& q) const {
    const int method = V[270];
    {
      const int hr = method == 2 ? 0 : 3, sr = hr + 1, lr = hr + 2;
      int h = q.r, sa = q.g, l = q.b;
      toHsl<S>(h, sa, l);
      const int hi = clampi(h / S, 0, 255);
      int delta = ((l <= H ? l : M - l) * S * cs[lr][hi]) / H;
      if (sa < H) delta = (delta * sa) / H;
      l += delta;
      sa += ((sa <= H ? sa : M - sa) * S * cs[sr][hi]) / H;
      h += S * cs[hr][hi];
      fromHsl<S>(h, sa, l);
      q = {h, sa, l};
    }
  }

  // Colour shift of a row whose stages so far left the source (o) unchanged.
  void colourShiftRow(Row& w, int a, int e) const {
    const int method = V[270];
    if (method == 2 || method == 3) each(w, g.x0, a, e, [&](Pix& q, int, int) { colourShiftTable(q); });
    const int i0 = a - g.x0;
    shiftRow(shift, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, w.sr.data() + i0, w.sg.data() + i0, w.sb.data() + i0,
             e - a);
  }

  // The selective stage over a piece of the row, range by range (each pixel meets the ranges
  // in their order, as the stage takes them): the hues of the source's 8-bit values as one
  // row conversion, the weights and the tone tables in branch-free loops (a weight of 0 leaves
  // the pixel as it is), the hue and saturation shift pixel by pixel where a range weighs.
  void selectiveRow(Row& w, int a, int e) const {
    const int i0 = a - g.x0, n = e - a;
    if (n <= 0) return;
    int* const R = w.r.data() + i0;
    int* const G = w.g.data() + i0;
    int* const B = w.b.data() + i0;
    const int *SR = w.sr.data() + i0, *SG = w.sg.data() + i0, *SB = w.sb.data() + i0;
    int r8[kPiece], g8[kPiece], b8[kPiece], wt[kPiece], oR[kPiece], oG[kPiece], oB[kPiece];
    for (int i = 0; i < n; ++i) r8[i] = SR[i] / S, g8[i] = SG[i] / S, b8[i] = SB[i] / S;
    uint8_t hue[kPiece];
    {
      int h[kPiece], s[kPiece], l[kPiece];
      std::copy(r8, r8 + n, h), std::copy(g8, g8 + n, s), std::copy(b8, b8 + n, l);
      rgb2hslRow8(h, s, l, n);  // clamps into 0..255 as it begins
      for (int i = 0; i < n; ++i) hue[i] = uint8_t(h[i]);
    }
    for (int i = 0; i < n; ++i) oR[i] = R[i], oG[i] = G[i], oB[i] = B[i];
    for (int j = 0; j < selCount; ++j) {
      const int r = selActive[j];
      const int* sv = sel[r];
      if (r < 8) {
        const int* b = bord[r];
        const int* hw = hueW[r];
        if (tolInv[r]) {
          rangeWeights(r8, g8, b8, hue, hw, b, tolInv[r], wt, n);
        } else {
          for (int i = 0; i < n; ++i) {
            const int k = hw[hue[i]];
            wt[i] = k < 1 ? 0 : std::max(0, (r8[i] * b[4] + g8[i] * b[5] + b8[i] * b[6]) / (101 - tol[r]) * k / 255);
          }
        }
      } else {
        const int t = tol[8];
        for (int i = 0; i < n; ++i) {
          const int sum = std::abs(r8[i] - g8[i]) + std::abs(g8[i] - b8[i]) + std::abs(r8[i] - b8[i]);
          const int gA = sum > 255 ? 0 : 255 - sum, gB = 4 * sum > 255 ? 0 : 255 - 4 * sum;
          wt[i] = std::max(0, (t * gB + (100 - t) * gA) / 100);
        }
      }
      if ((sv[0] || sv[1]) && selLut[r]) {
        if constexpr (M == 255) tableMixRow8(selLut[r], wt, R, G, B, n);
        else tableMixRow16(selLut[r], wt, R, G, B, n);
      }
      if (sv[2] || (sv[3] && r < 8)) {
        // The pixels the range weighs on, gathered for the row conversions.
        int at[kPiece], h[kPiece], s[kPiece], l[kPiece], m = 0;
        for (int i = 0; i < n; ++i) {
          at[m] = i, h[m] = R[i], s[m] = G[i], l[m] = B[i];
          m += wt[i] > 0;
        }
        toHslRow(h, s, l, m);
        for (int k = 0; k < m; ++k) {
          const int i = at[k];
          h[k] += (wt[i] * S * sv[2]) / 255;
          if (r < 8) s[k] += (2 * S * wt[i] * sv[3]) / 255;
        }
        fromHslRow(h, s, l, m);
        for (int k = 0; k < m; ++k) R[at[k]] = h[k], G[at[k]] = s[k], B[at[k]] = l[k];
      } else if (r == 8 && sv[3]) {
        for (int i = 0; i < n; ++i) {
          const int k = (2 * wt[i] * sv[3]) / 255;
          const int m = (std::min({R[i], G[i], B[i]}) + std::max({R[i], G[i], B[i]})) / 2;
          R[i] = (R[i] * (k + 100) - k * m) / 100;
          G[i] = (G[i] * (k + 100) - k * m) / 100;
          B[i] = (B[i] * (k + 100) - k * m) / 100;
        }
      }
    }
    const int f = V[97];
    if (f == -100) {
      std::copy(oR, oR + n, R), std::copy(oG, oG + n, G), std::copy(oB, oB + n, B);
    } else if (f) {
      for (int i = 0; i < n; ++i) R[i] = ((f + 100) * R[i] - f * oR[i]) / 100;
      for (int i = 0; i < n; ++i) G[i] = ((f + 100) * G[i] - f * oG[i]) / 100;
      for (int i = 0; i < n; ++i) B[i] = ((f + 100) * B[i] - f * oB[i]) / 100;
    }
    for (int i = 0; i < n; ++i) R[i] = clampi(R[i], 0, M), G[i] = clampi(G[i], 0, M), B[i] = clampi(B[i], 0, M);
  }

  // Weight of hue h in a range with borders b0..b3 (a range may wrap past 255). Zero-width
  // ramps never reach here: the borders are repaired when loaded.
  static int hueWeight(int h, int b0, int b1, int b2, int b3) {
    auto inArc = [](int v, int a, int b) { return a <= b ? (v >= a && v <= b) : (v >= a || v <= b); };
    auto dist = [](int from, int to) { return ((to - from) % 256 + 256) % 256; };
    if (inArc(h, b0, b1)) {
      const int span = dist(b0, b1);
      return span ? dist(b0, h) * 255 / span : 255;
    }
    if (b1 != b2 && inArc(h, b1, b2)) return 255;
    if (inArc(h, b2, b3)) {
      const int span = dist(b2, b3);
      return span ? 255 - dist(b2, h) * 255 / span : 255;
    }
    return 0;
  }

  void clampPix(Pix& q) const { q.r = clampi(q.r, 0, M), q.g = clampi(q.g, 0, M), q.b = clampi(q.b, 0, M); }

  int protect(int t, const Pix& src, int shadows, int highlights) const {
    const int l8 = y709(src.r, src.g, src.b) / S;
    if (shadows && l8 < 2 * shadows) t = std::min(t, (256 * l8) / (2 * shadows));
    if (highlights && l8 > 255 - 2 * highlights) t = std::min(t, (256 * (255 - l8)) / (2 * highlights));
    return t;
  }

  // The FX1 stages over columns a..e-1 of the row, stage by stage.
  void fx1Row(Row& w, int a, int e, const Shape::Row* rows) const {
    const int* v = V;
    const int i0 = a - g.x0, n = e - a;
    int* const R = w.r.data() + i0;
    int* const G = w.g.data() + i0;
    int* const B = w.b.data() + i0;
    const int *SR = w.sr.data() + i0, *SG = w.sg.data() + i0, *SB = w.sb.data() + i0;
    auto perPixel = [&](auto&& f) {
      for (int i = 0; i < n; ++i) {
        Pix q{R[i], G[i], B[i]};
        f(q, i);
        R[i] = q.r, G[i] = q.g, B[i] = q.b;
      }
    };
    if (v[54] > 0) summerRow(v[54], v[55], R, G, B, n);
    if (v[132] || v[34]) {
      const int warmth[3] = {wR, wG, wB};
      if constexpr (M == 255) warmthRow8(warmth, R, G, B, n);
      else warmthRow16(warmth, R, G, B, n);
    }
    if (polarizerOn || v[56]) perPixel([&](Pix& q, int) { contrastStage(q); });
    int ramp[kPiece];
    if (v[77]) {
      for (int i = 0; i < n; ++i) ramp[i] = protect(gradShape.ramp(rows[1], a + i), {SR[i], SG[i], SB[i]}, v[231], v[232]);
      if constexpr (M == 255) gradRow8(gradMix, R, G, B, ramp, n);
      else gradRow16(gradMix, R, G, B, ramp, n);
      if (v[263] && !c.gradLut.empty()) {
        const int* T26 = c.gradLut.data();
        const int type = v[76];
        perPixel([&](Pix& q, int i) {
          const int t = ramp[i];
          const bool whole = t == 255 || type == 2 || type == 3 || type == 6 || type == 7;
          if (whole) {
            q.r = T26[clampi(q.r, 0, M)], q.g = T26[clampi(q.g, 0, M)], q.b = T26[clampi(q.b, 0, M)];
          } else if (t > 0) {
            q.r = (T26[clampi(q.r, 0, M)] * t + q.r * (255 - t)) / 255;
            q.g = (T26[clampi(q.g, 0, M)] * t + q.g * (255 - t)) / 255;
            q.b = (T26[clampi(q.b, 0, M)] * t + q.b * (255 - t)) / 255;
          }
        });
      }
    }
    if (ndOn && !c.ndLut.empty()) {
      const int* T20 = c.ndLut.data();
      perPixel([&](Pix& q, int i) {
        const int t = protect(ndShape.ramp(rows[2], a + i), {SR[i], SG[i], SB[i]}, v[229], v[230]);
        if (t == 255) {
          q.r = T20[clampi(q.r, 0, M)], q.g = T20[clampi(q.g, 0, M)], q.b = T20[clampi(q.b, 0, M)];
        } else if (t > 0) {
          q.r = (T20[clampi(q.r, 0, M)] * t + q.r * (255 - t)) / 255;
          q.g = (T20[clampi(q.g, 0, M)] * t + q.g * (255 - t)) / 255;
          q.b = (T20[clampi(q.b, 0, M)] * t + q.b * (255 - t)) / 255;
        }
      });
    }
    for (int i = 0; i < n; ++i) R[i] = clampi(R[i], 0, M), G[i] = clampi(G[i], 0, M), B[i] = clampi(B[i], 0, M);
  }

  // Polarizer and the contrast of the luma: the luma remade, the chroma kept.
  void contrastStage(Pix& q) const {
    const int* v = V;
    const int Yc = y601(q.r, q.g, q.b), cb = cb2(q.r, q.g, q.b), cr = cr2(q.r, q.g, q.b);
    int L = Yc;
    if (polarizerOn) {
      auto pull = [&](int val, int t) {
        const int qq = std::min(M, std::max(0, M - t / 16));
        const int a = qq / S;
        return a != 255 ? (val * a + (255 - a) * Yc) / 255 : val;
      };
      auto slider = [&](int val, int P) { return P != 100 ? (val * P + (100 - P) * Yc) / 100 : val; };
      int sum = 0, present = 0;
      if (v[24]) {
        int s = 6 * q.r - 5 * Yc;
        s = pull(s, 100 * q.r - 50 * q.g - 50 * q.b);
        sum += slider(s, v[24]), ++present;
      }
      if (v[42]) {
        int s = q.r + 4 * (q.g - q.b);
        s = pull(s, 100 * q.b - 50 * (q.r + q.g));
        s = pull(s, 100 * q.r - 50 * q.g - 50 * q.b);
        sum += slider(s, v[42]), ++present;
      }
      if (v[286]) {
        int s = 3 * q.r - q.b - q.g;
        s = pull(s, 100 * q.b - 50 * (q.g + q.r));
        sum += slider(s, v[286]), ++present;
      }
      L = (sum + (3 - present) * Yc) / 3;
    }
    if (v[56]) {
      const int mx = std::max({q.r, q.g, q.b}), mn = std::min({q.r, q.g, q.b});
      L = (mx * (2 * v[56] + 129) + mn * (126 - 2 * v[56])) / 255 + L - (mx + mn) / 2;
    }
    fromLuma(L, cb, cr, q.r, q.g, q.b);
  }

  // Tone with Sat Fix (when `satFixTone`: the luma through the table, the chroma kept), then
  // the Color and Bicolor rows.
  void curves(Pix& q, bool satFixTone) const {
    if (satFixTone) {
      const int cb = cb2(q.r, q.g, q.b), cr = cr2(q.r, q.g, q.b);
      fromLuma(lut[0][clampi(y601(q.r, q.g, q.b), 0, M)], cb, cr, q.r, q.g, q.b);
      clampPix(q);
    }
    if (curveOn[1])
      q.r = colourCurve(q.r, kC[0], dC[0]), q.g = colourCurve(q.g, kC[1], dC[1]), q.b = colourCurve(q.b, kC[2], dC[2]);
    if (curveOn[2])
      q.r = bicolorCurve(q.r, bicHi[0], bicLo[0]), q.g = bicolorCurve(q.g, bicHi[1], bicLo[1]),
      q.b = bicolorCurve(q.b, bicHi[2], bicLo[2]);
  }
  int colourCurve(int cc, int kc, int dc) const {
    const int L = lut[1][cc];
    const int qq = L >= cc ? kc : 255 - dc;
    return clampi(cc + ((qq - 128) * (L - cc)) / 128, 0, M);
  }
  int bicolorCurve(int cc, int hi, int lo) const {
    const int L = lut[2][cc];
    return clampi(L < cc ? cc + ((127 - lo) * (L - cc)) / 128 : cc + ((hi - 128) * (L - cc)) / 128, 0, M);
  }

  // The saturation curve over columns a..e-1; by HSL the pixels go through the row
  // conversions (each pixel as toHsl and fromHsl take it).
  void saturationOfRow(Row& w, int a, int e) const {
    if (V[168] != 0) return each(w, g.x0, a, e, [&](Pix& q, int, int) { saturationCurve(q); });
    const int* Tc = lut[6];
    const int i0 = a - g.x0, n = e - a;
    if (n <= 0) return;
    int* const R = w.r.data() + i0;
    int* const G = w.g.data() + i0;
    int* const B = w.b.data() + i0;
    int Yc[kPiece];
    for (int i = 0; i < n; ++i) Yc[i] = y601(R[i], G[i], B[i]);
    toHslRow(R, G, B, n);
    if (V[269])
      for (int i = 0; i < n; ++i) G[i] = clampi(G[i] + Tc[clampi(Yc[i], 0, M)] - Yc[i], 0, M);
    else
      for (int i = 0; i < n; ++i) G[i] = Tc[clampi(G[i], 0, M)];
    fromHslRow(R, G, B, n);
  }

  // toHsl and fromHsl over rows of n pixels.
  static void toHslRow(int* R, int* G, int* B, int n) {
    if constexpr (S == 1) {
      rgb2hslRow8(R, G, B, n);
    } else {
      for (int i = 0; i < n; ++i) R[i] = clampi(R[i], 0, M), G[i] = clampi(G[i], 0, M), B[i] = clampi(B[i], 0, M);
      rgb2hslRow16(R, G, B, n);
    }
  }
  static void fromHslRow(int* H, int* S_, int* L, int n) {
    for (int i = 0; i < n; ++i) H[i] = wrap(H[i], M), S_[i] = clampi(S_[i], 0, M), L[i] = clampi(L[i], 0, M);
    if constexpr (S == 1) hsl2rgbRow8(H, S_, L, n);
    else hsl2rgbRow16(H, S_, L, n);
  }

  void saturationCurve(Pix& q) const {
    const int* v = V;
    {
      const int* Tc = lut[6];
      const int Yc = y601(q.r, q.g, q.b);
      if (v[168] == 0) {
        int h = q.r, s = q.g, l = q.b;
        toHsl<S>(h, s, l);
        s = v[269] ? clampi(s + Tc[clampi(Yc, 0, M)] - Yc, 0, M) : Tc[clampi(s, 0, M)];
        fromHsl<S>(h, s, l);
        q = {h, s, l};
      } else {
        int ref;
        switch (v[168]) {
          case 1: ref = (std::min({q.r, q.g, q.b}) + std::max({q.r, q.g, q.b})) / 2; break;
          case 3: ref = q.r; break;
          case 4: ref = (q.r + q.g) / 2; break;
          case 5: ref = q.g; break;
          case 6: ref = (q.g + q.b) / 2; break;
          case 7: ref = q.b; break;
          case 8: ref = (q.r + q.b) / 2; break;
          default: ref = Yc; break;
        }
        const int k = v[269] ? Tc[clampi(Yc, 0, M)] - Yc : Tc[clampi(ref, 0, M)] - ref;
        const int a = k / S;
        auto ch = [&](int c) {
          const int num = c * (a + 100) - ref * a;
          if (num < -99) return 0;
          return std::min(num / 100, M);
        };
        q.r = ch(q.r), q.g = ch(q.g), q.b = ch(q.b);
      }
    }
  }

  // --- closing stages ------------------------------------------------------------------

  // Grain over columns a..e-1 of a row: noise drawn pixel by pixel in the order red, green,
  // blue (mono first), mixed with the blurred field, weighted by tone, laid over the pixel.
  void grainRow(Row& w, int y, int a, int e, AMRandom& rng, bool firstPass) const {
    const int* v = V;
    const int I = v[70], sz = v[71], C = v[134];
    const bool colour = C != 0, drawn = sz < 20;
    const int Z = c.grainZ;
    const uint16_t* F = sz > 0 && !c.grain.empty() ? c.grain.data() + size_t(y - g.y0) * bw * size_t(Z) : nullptr;
    const int zR = std::min(pR, Z - 1), zG = std::min(pG, Z - 1), zB = std::min(pB, Z - 1);
    const bool toned = (v[72] || v[73] || v[74]) && !c.grainTone.empty();
    const uint8_t* T14 = toned ? c.grainTone.data() : nullptr;
    const int hiW = v[72] + 100, loW = v[73] + 100, midW = v[74] + 100;
    int* __restrict R = w.r.data();
    int* __restrict G = w.g.data();
    int* __restrict B = w.b.data();
    // The samples of the row drawn at once, in the order the pixels take them.
    if (drawn) {
      const size_t n = size_t(e - a) * (colour ? 4 : 1);
      if (w.noise.size() < n) w.noise.resize(n);
      gaussnoiseRow(rng, M, w.noise.data(), int(n));
    }
    const int* drawnAt = w.noise.data();
    auto noise = [&] { return ((*drawnAt++ - H) * I) / 200; };
    const int* __restrict amount = c.grainLut.data();
    auto fieldAt = [&](const uint16_t* cell, int z) { return amount[cell[z]]; };
    auto t14 = [&](int k) { return int(T14[clampi(k, 0, 255)]); };
    if (F && !drawn && !colour && !toned) {
      const int i0 = a - g.x0;
      grainFieldRow<M>(R + i0, G + i0, B + i0, F + i0, amount, e - a);
      return;
    }
    for (int x = a; x < e; ++x) {
      const int i = x - g.x0;
      int nR = 0, nG = 0, nB = 0, nm = 0;
      if (drawn) {
        const int n = noise();
        nR = n, nm = n;
        if (colour) {
          nR = noise(), nG = noise(), nB = noise();
          if (C < 100) {
            nR = (nR * C + (100 - C) * n) / 100;
            nG = (nG * C + (100 - C) * n) / 100;
            nB = (nB * C + (100 - C) * n) / 100;
          }
        }
      }
      if (F) {
        const uint16_t* cell = F + size_t(i) * Z;
        if (drawn) {
          if (!colour) {
            nR = (fieldAt(cell, 0) * sz + (20 - sz) * nR) / 20;
          } else {
            nR = (fieldAt(cell, zR) * sz + (20 - sz) * nR) / 20;
            nG = (fieldAt(cell, zG) * sz + (20 - sz) * nG) / 20;
            nB = (fieldAt(cell, zB) * sz + (20 - sz) * nB) / 20;
            if (C < 100) nm = (fieldAt(cell, 0) * sz + (20 - sz) * nm) / 20;
            if (C != 100) {
              nR = (nR * C + (100 - C) * nm) / 100;
              nG = (nG * C + (100 - C) * nm) / 100;
              nB = (nB * C + (100 - C) * nm) / 100;
            }
          }
        } else if (!colour) {
          nR = fieldAt(cell, 0);
        } else {
          nR = fieldAt(cell, zR), nG = fieldAt(cell, zG), nB = fieldAt(cell, zB);
          if (C < 100) {
            const int f0 = fieldAt(cell, 0);
            nR = (nR * C + (100 - C) * f0) / 100;
            nG = (nG * C + (100 - C) * f0) / 100;
            nB = (nB * C + (100 - C) * f0) / 100;
          }
        }
      }
      if (toned) {
        const int Yc = y601(R[i], G[i], B[i]), y8 = Yc / S;
        const int fs = (loW * t14(y8)) / 50, fh = (hiW * t14(255 - y8)) / 50;
        const int fm = (midW * ((t14(y8 - 64) + t14(191 - y8)) / 2)) / 50;
        auto weigh = [&](int n) {
          int ne, nt;
          if (firstPass) {
            ne = ((Yc < H ? fs : fh) * n) / 52;
            nt = (n * fm) / 52;
          } else {
            if (Yc < H && v[73]) ne = (fs * n) / 52;
            else if (v[72]) ne = (fh * n) / 52;
            else ne = n;
            nt = v[74] ? (n * fm) / 52 : n;
          }
          return std::abs(ne) < std::abs(nt) ? nt : ne;
        };
        nR = weigh(nR);
        if (colour) nG = weigh(nG), nB = weigh(nB);
      }
      if (!colour) nG = nB = nR;
      R[i] = grainOver<M>(R[i], nR);
      G[i] = grainOver<M>(G[i], nG);
      B[i] = grainOver<M>(B[i], nB);
    }
  }

  void vignetteOfRow(Row& w, int a, int e) const {
    const int i0 = a - g.x0;
    if constexpr (M == 255) vignetteRow8(vignetteMix, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, w.vm.data() + i0, e - a);
    else vignetteRow16(vignetteMix, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, w.vm.data() + i0, e - a);
  }

  // The blends of the closing stages over columns a..e-1 of the row, with the reference pixels.
  void blendsOfRow(Row& w, int a, int e) const {
    const int* v = V;
    const int i0 = a - g.x0, n = e - a;
    BlendParams bp;
    bp.mask = maskGeo || maskTonal, bp.brush = brushOn, bp.fade = v[101], bp.luma = v[203], bp.colour = v[204];
    int* const R = w.r.data() + i0;
    int* const G = w.g.data() + i0;
    int* const B = w.b.data() + i0;
    const int *FR = w.sr.data() + i0, *FG = w.sg.data() + i0, *FB = w.sb.data() + i0;
    if constexpr (M == 255) blendRow8(bp, R, G, B, FR, FG, FB, w.m.data() + i0, w.bm.data() + i0, n);
    else blendRow16(bp, R, G, B, FR, FG, FB, w.m.data() + i0, w.bm.data() + i0, n);
    if (!v[205] && !v[241]) return;
    for (int i = 0; i < n; ++i) {
      int hr = FR[i], sr = FG[i], lr = FB[i];
      toHsl<S>(hr, sr, lr);
      int hc = R[i], sc = G[i], lc = B[i];
      toHsl<S>(hc, sc, lc);
      const int s = v[205] == -100 ? sr : ((v[205] + 100) * sc - v[205] * sr) / 100;
      const int l = v[241] == -100 ? lr : ((v[241] + 100) * lc - v[241] * lr) / 100;
      int h = hc, ss = s, ll = l;
      fromHsl<S>(h, ss, ll);
      R[i] = clampi(h, 0, M), G[i] = clampi(ss, 0, M), B[i] = clampi(ll, 0, M);
    }
  }

  // The colour a plain frame lays on (x, y), null where it leaves the pixel.
  const int* plainFrameColour(int x, int y) const {
    const int* v = V;
    auto inside = [&](int L, int R, int B) { return L <= x && x <= R && L <= y && y <= B; };
    if (v[66] && !inside(L1, R1, B1)) return v[285] ? nullptr : F1;
    if (v[69] && !inside(L2, R2, B2)) return F2;
    if (v[65] && !inside(L3, R3, B3)) return v[285] ? nullptr : F1;
    return nullptr;
  }
  void mixFrame(Pix& px, const int col[3]) const {
    const int I = V[110];
    if (I < 100) {
      px.r = (I * col[0] + (100 - I) * px.r) / 100;
      px.g = (I * col[1] + (100 - I) * px.g) / 100;
      px.b = (I * col[2] + (100 - I) * px.b) / 100;
    } else {
      px = {col[0], col[1], col[2]};
    }
  }

  void frame(Pix& q, int x, int y) const {
    if (!patternFrame) {
      if (const int* col = plainFrameColour(x, y)) mixFrame(q, col);
    } else if (!c.frameMask.empty()) {
      const size_t at = size_t(y - g.y0) * bw + size_t(x - g.x0);
      const int a8 = c.frameWeight[c.frameMask[at]];
      const int b8 = c.frameZ > 1 ? c.frameWeight[c.frameMask[size_t(bw) * bh + at]] : 255;
      q.r = patternFrameChannel(patternMix, q.r, a8, b8, 0);
      q.g = patternFrameChannel(patternMix, q.g, a8, b8, 1);
      q.b = patternFrameChannel(patternMix, q.b, a8, b8, 2);
    }
    clampPix(q);
  }

  void finishPixel(int x, int y, Pix q, const Pix& selRef) const {
    if (V[110]) frame(q, x, y);
    if (selectionPreview) {
      const int k = msk(x, y);
      if (k < 255) {
        q.r = (selRef.r * (255 - k) + q.r * k) / 255;
        q.g = (selRef.g * (255 - k) + q.g * k) / 255;
        q.b = (selRef.b * (255 - k) + q.b * k) / 255;
      }
    }
    write(x, y, q.r, q.g, q.b);
  }

  Pix source(int x, int y) const {
    const T* s = inPx(x, y);
    return {int(s[0]), int(s[1]), int(s[2])};
  }

  // The side-by-side mapping of a row and a column (identity without Multi).
  int mapRow(int y) const {
    if (multiMode != 2) return y;
    const int half = std::max(1, bh / 2);
    const int ys = int((p.splitOffsetY - g.y0) / (2.0 * z)) + (y - g.y0) % half + g.y0;
    return clampi(ys, g.y0, g.y1 - 1);
  }
  int mapCol(int x) const {
    if (multiMode != 1) return x;
    const int half = std::max(1, bw / 2);
    const int xs = int((p.splitOffsetX - g.x0) / (2.0 * z)) + (x - g.x0) % half + g.x0;
    return clampi(xs, g.x0, g.x1 - 1);
  }
  bool inEffect(int x, int y) const { return x >= ex0 && x < ex1 && y >= ey0 && y < ey1; }
  // Outside the effect rectangle: with Multi the mapped source (grey for the B/W views).
  void outside(int x, int y) const {
    if (!multi) return;
    Pix s = source(mapCol(x), mapRow(y));
    if (V[39] > 6) s.r = s.g = s.b = y709(s.r, s.g, s.b);
    write(x, y, s.r, s.g, s.b);
  }

  T* handover(int x, int y) const {
    return reinterpret_cast<T*>(c.pass10.data()) + (size_t(y - g.y0) * bw + size_t(x - g.x0)) * 3;
  }

  // --- passes --------------------------------------------------------------------------

  bool rowStop(int worker, int done) { return abort.poll(worker, done, progressTotal); }

  // Source samples into both the current and the source planes of the row.
  void loadRow(Row& w, const T* s, int i0, int i1) const { loadRow(w, s, i0, i1, img.inPlanes); }
  void loadRow(Row& w, const T* s, int i0, int i1, int step) const {
    const size_t n = size_t(i1 - i0);
    quoSplitRow(s, step, true, int(n), w.r.data() + i0, w.g.data() + i0, w.b.data() + i0);
    std::memcpy(w.sr.data() + i0, w.r.data() + i0, n * sizeof(int));
    std::memcpy(w.sg.data() + i0, w.g.data() + i0, n * sizeof(int));
    std::memcpy(w.sb.data() + i0, w.b.data() + i0, n * sizeof(int));
  }

  // Columns of row y inside the effect rectangle: [a, e).
  void effectCols(int y, int& a, int& e) const {
    if (y < ey0 || y >= ey1) {
      a = e = g.x1;
      return;
    }
    a = std::clamp(ex0, g.x0, g.x1);
    e = std::clamp(ex1, a, g.x1);
  }

  // Applies f(pixel, x, i) over columns a..e-1 of the row's current pixels.
  template <class F>
  static void each(Row& w, int x0, int a, int e, F&& f) {
    int* __restrict R = w.r.data();
    int* __restrict G = w.g.data();
    int* __restrict B = w.b.data();
    for (int x = a; x < e; ++x) {
      const int i = x - x0;
      Pix q{R[i], G[i], B[i]};
      f(q, x, i);
      R[i] = q.r, G[i] = q.g, B[i] = q.b;
    }
  }

  void masksOfRow(Row& w, int y, int a, int e, bool brushNeeded) const {
    if (maskGeo) {
      const Shape::Row sr = maskShape.row(y);
      for (int x = a; x < e; ++x) w.m[size_t(x - g.x0)] = maskShape.ramp(sr, x);
    } else if (maskTonal) {
      for (int x = a; x < e; ++x) {
        const size_t i = size_t(x - g.x0);
        w.m[i] = tonalMask({w.r[i], w.g[i], w.b[i]});
      }
    }
    if (vignetteOn) {
      const Shape::Row vr = vigShape.row(y);
      for (int x = a; x < e; ++x) w.vm[size_t(x - g.x0)] = vignette(vr, x);
    }
    if (brushNeeded)
      for (int x = a; x < e; ++x) {
        const size_t i = size_t(x - g.x0);
        w.bm[i] = brushValue(x, y, {w.r[i], w.g[i], w.b[i]});
      }
  }

  void closingOfRow(Row& w, int y, int a, int e, int pass, AMRandom& rng, bool refIsSource) const {
    if (lastPass == pass) {
      if (grainOn) grainRow(w, y, a, e, rng, pass == 1);
      if (vignetteOn) vignetteOfRow(w, a, e);
    }
    if (maskGeo || maskTonal || brushOn || V[101] || V[203] || V[204] || V[205] || V[241]) blendsOfRow(w, a, e);
    (void)refIsSource;
  }

  // The row's pixels into the hand-over array, or framed and written to the output.
  // The hand-over row: the pass's result on columns a..e-1 (stored piece by piece), the
  // source beside them (outside a split view's effect the pass leaves the pixel as it is).
  // The layers of the next passes that come from it are made from the whole row here.
  void finishHandOver(int y, int a, int e, int pass) const {
    T* h = handover(g.x0, y);
    auto sourceCols = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const T* s = inPx(x, y);
        T* o = h + size_t(x - g.x0) * 3;
        o[0] = s[0], o[1] = s[1], o[2] = s[2];
      }
    };
    sourceCols(g.x0, a);
    sourceCols(std::max(a, e), g.x1);
    if (pass == 1 && paperInPass1) {
      T* paper = reinterpret_cast<T*>(c.paper.data()) + size_t(y - g.y0) * bw;
      for (int i = 0; i < bw; ++i) paper[i] = T(clampi(y601(h[3 * i], h[3 * i + 1], h[3 * i + 2]), 0, M));
    }
    if (pass == diffusionFrom)
      std::memcpy(reinterpret_cast<T*>(c.diffusion.data()) + size_t(y - g.y0) * bw * 3, h, size_t(bw) * 3 * sizeof(T));
  }

  void storeRow(Row& w, int y, int a, int e, bool handOver, int pass) const {
    if (handOver) {
      if (a < e) quoJoinRow(handover(a, y), 3, e - a, w.r.data() + (a - g.x0), w.g.data() + (a - g.x0), w.b.data() + (a - g.x0));
      return;
    }
    auto slow = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const size_t i = size_t(x - g.x0);
        const Pix ref = pass == 3 ? source(x, y) : Pix{w.sr[i], w.sg[i], w.sb[i]};
        finishPixel(x, y, {w.r[i], w.g[i], w.b[i]}, ref);
      }
    };
    if (selectionPreview || (S != 1 && p.dialogUp && img.mask)) return slow(a, e);
    if (V[110] && patternFrame) return frameStore(w, y, a, e);
    if (V[110]) {
      // A plain frame leaves the columns inside its innermost band alone: only the bands go
      // through the frame stage.
      int L = -1, R = -2, Bt = -2;
      if (V[65]) L = L3, R = R3, Bt = B3;
      else if (V[69]) L = L2, R = R2, Bt = B2;
      else if (V[66]) L = L1, R = R1, Bt = B1;
      else L = INT_MIN / 2, R = INT_MAX / 2, Bt = INT_MAX / 2;
      if (y < L || y > Bt) return frameStore(w, y, a, e);
      const int ia = std::clamp(L, a, e), ie = std::clamp(R + 1, ia, e);
      frameStore(w, y, a, ia);
      frameStore(w, y, ie, e);
      fastStore(w, y, ia, ie);
      return;
    }
    fastStore(w, y, a, e);
  }

  // Framed pixels of a row, written as finishPixel would without a selection to show.
  void frameStore(Row& w, int y, int a, int e) const {
    if (a >= e) return;
    if (patternFrame && !c.frameMask.empty()) {
      const int i = a - g.x0;
      const size_t at = size_t(y - g.y0) * bw + size_t(i);
      patternFrameRows(patternMix, w.r.data() + i, w.g.data() + i, w.b.data() + i, c.frameMask.data() + at,
                       c.frameZ > 1 ? c.frameMask.data() + size_t(bw) * bh + at : nullptr, c.frameWeight.data(), e - a);
      return fastStore(w, y, a, e);  // clamps as the frame stage ends
    }
    T* __restrict o = outPx(a, y);
    const int step = img.outPlanes;
    for (int x = a; x < e; ++x, o += step) {
      const size_t i = size_t(x - g.x0);
      Pix q{w.r[i], w.g[i], w.b[i]};
      frame(q, x, y);
      o[0] = T(q.r), o[1] = T(q.g), o[2] = T(q.b);
    }
  }

  void fastStore(Row& w, int y, int a, int e) const {
    if (a >= e) return;
    const int i = a - g.x0;
    quoJoinRow(outPx(a, y), img.outPlanes, e - a, w.r.data() + i, w.g.data() + i, w.b.data() + i);
  }

  // out[i] = f(r, g, b) of the source's pixels on row y, in a loop that vectorises for
  // three-sample pixels.
  template <class F>
  void eachSourcePixel(int y, T* __restrict out, F&& f) const {
    const T* __restrict s = inPx(g.x0, y);
    auto loop = [&](auto step) {
      for (int i = 0; i < bw; ++i) out[i] = f(s[i * step], s[i * step + 1], s[i * step + 2]);
    };
    if (img.inPlanes == 3) loop(std::integral_constant<int, 3>{});
    else loop(img.inPlanes);
  }

  // Row y of the glow mask: full where the source's luma lies within the limit of the tone.
  void glowMaskRow(int y) const {
    const int tone = S == 1 ? V[33] : (V[33] * 32768) / 255, limit = V[32] * S;
    eachSourcePixel(y, reinterpret_cast<T*>(c.glow.data()) + size_t(y - g.y0) * bw, [&](int r, int gg, int b) {
      const int l = y709(r, gg, b);
      return T(tone - limit < l && l < tone + limit ? M : 0);
    });
  }

  // The row planes of each worker, made on its first row.
  std::unique_ptr<Row> rowBufs[QUO_MAX_THREADS];
  Row& rowOf(int worker) {
    auto& r = rowBufs[worker];
    if (!r) r = std::make_unique<Row>(bw);
    return *r;
  }

  void pass1Row(int worker, int y) {
    if (rowStop(worker, y - g.y0)) return;
    AMRandom rng(rowSeed(int(uint32_t(p.grainSeed) * 2654435761u + 1u), y));
    Row& w = rowOf(worker);
    const bool brushNeeded = brushOn || showBrushMask;
    if (glowInPass1) glowMaskRow(y);
    int a, e;
    effectCols(y, a, e);
    for (int x = g.x0; x < a; ++x) outside(x, y);
    for (int x = e; x < g.x1; ++x) outside(x, y);
    if (a >= e) {
      if (pass2 || pass3) finishHandOver(y, a, e, 1);
      return;
    }
    const int sy = mapRow(y);
    // Columns in pieces that keep the row's planes in the first-level cache.
    for (int ca = a; ca < e; ca += kPiece) {
      const int ce = std::min(e, ca + kPiece);
      if (multiMode == 1) {
        for (int x = ca; x < ce; ++x) {
          const size_t i = size_t(x - g.x0);
          const T* s = inPx(mapCol(x), sy);
          w.sr[i] = w.r[i] = s[0], w.sg[i] = w.g[i] = s[1], w.sb[i] = w.b[i] = s[2];
        }
      } else {
        loadRow(w, inPx(ca, sy), ca - g.x0, ce - g.x0);
      }
      masksOfRow(w, y, ca, ce, brushNeeded);
      if (showMask || showBrushMask) {
        for (int x = ca; x < ce; ++x) {
          const size_t i = size_t(x - g.x0);
          const int m = w.m[i], bm = w.bm[i];
          const int gv = showMask && showBrushMask ? (m * bm) / 255 : showMask ? m : bm;
          write(x, y, gv * S, gv * S, gv * S);
        }
        continue;
      }
      if (V[50]) colourShiftRow(w, ca, ce);
      if (selectiveOn)
        selectiveRow(w, ca, ce);
      // The FX1 stages; colour shift alone counts as FX1 but has its own stage, and the clamp
      // that ends FX1 is the one the curves begin with.
      if (fx1On && (V[54] > 0 || V[132] || V[34] || polarizerOn || V[56] || V[77] || ndOn)) {
        Shape::Row rows[5];
        if (V[77]) rows[1] = gradShape.row(y);
        if (ndOn) rows[2] = ndShape.row(y);
        fx1Row(w, ca, ce, rows);
      }
      curvesOfRow(w, ca, ce);
      closingOfRow(w, y, ca, ce, 1, rng, true);
      storeRow(w, y, ca, ce, pass2 || pass3, 1);
    }
    if (pass2 || pass3) finishHandOver(y, a, e, 1);
  }

  // Without Sat Fix the tone, Color, Bicolor and RGB curves each map a channel's value
  // alone, so their sequence per channel is one table: made by composeChannelCurves over
  // value ranges once the curve tables are done.
  void sizeChannelCurves() {
    channelLut = !(curveOn[0] && V[38]) && (curveOn[0] || curveOn[1] || curveOn[2] || curveOn[3] || curveOn[4] || curveOn[5]);
    if (channelLut)
      for (auto& t : c.channelLut) t.resize(size_t(M) + 1);
  }
  void composeChannelCurves(int lo, int hi) const {
    for (int k = 0; k < 3; ++k) {
      int* t = c.channelLut[k].data();
      for (int v = lo; v < hi; ++v) {
        int cc = curveOn[0] ? lut[0][v] : v;
        if (curveOn[1]) cc = colourCurve(cc, kC[k], dC[k]);
        if (curveOn[2]) cc = bicolorCurve(cc, bicHi[k], bicLo[k]);
        if (curveOn[3 + k]) cc = lut[3 + k][cc];
        t[v] = cc;
      }
    }
  }

  void curvesOfRow(Row& w, int a, int e) const {
    const int i0 = a - g.x0, i1 = e - g.x0;
    int* __restrict R = w.r.data();
    int* __restrict G = w.g.data();
    int* __restrict B = w.b.data();
    if (channelLut) {
      lookupRow<M>(R + i0, G + i0, B + i0, c.channelLut[0].data(), c.channelLut[1].data(), c.channelLut[2].data(), i1 - i0);
      if (curveOn[6]) saturationOfRow(w, a, e);
      return;
    }
    for (int i = i0; i < i1; ++i) R[i] = clampi(R[i], 0, M), G[i] = clampi(G[i], 0, M), B[i] = clampi(B[i], 0, M);
    // The plain per-channel tables as tight loops; the others pixel by pixel.
    const bool plainTone = curveOn[0] && !V[38];
    if (plainTone) {
      const int* __restrict Tc = lut[0];
      for (int i = i0; i < i1; ++i) R[i] = Tc[R[i]], G[i] = Tc[G[i]], B[i] = Tc[B[i]];
    }
    if ((curveOn[0] && !plainTone) || curveOn[1] || curveOn[2])
      each(w, g.x0, a, e, [&](Pix& q, int, int) { curves(q, curveOn[0] && !plainTone); });
    if (curveOn[3]) for (int i = i0; i < i1; ++i) R[i] = lut[3][R[i]];
    if (curveOn[4]) for (int i = i0; i < i1; ++i) G[i] = lut[4][G[i]];
    if (curveOn[5]) for (int i = i0; i < i1; ++i) B[i] = lut[5][B[i]];
    if (curveOn[6]) saturationOfRow(w, a, e);
  }

  // Input of a later pass: the earlier pass's result, else the source image.
  Pix passInput(int x, int y, bool earlier) const {
    if (earlier) {
      const T* h = handover(x, y);
      return {int(h[0]), int(h[1]), int(h[2])};
    }
    return source(x, y);
  }

  void laterRow(int pass, int worker, int y, int rowsBefore) {
    if (rowStop(worker, rowsBefore + y - g.y0)) return;
    AMRandom rng(rowSeed(int(uint32_t(p.grainSeed) * 2654435761u + 1u + uint32_t(pass)), y));
    const bool earlier = pass == 2 ? pass1 : (pass1 || pass2);
    const T* paper = reinterpret_cast<const T*>(c.paper.data());
    const T* diff = reinterpret_cast<const T*>(c.diffusion.data());
    const T* glow = reinterpret_cast<const T*>(c.glow.data());
    const int* v = V;
    Row& w = rowOf(worker);
    int a, e;
    effectCols(y, a, e);
    for (int x = g.x0; x < a; ++x) outside(x, y);
    for (int x = e; x < g.x1; ++x) outside(x, y);
    if (a >= e) {
      if (pass == 2 && pass3) finishHandOver(y, a, e, 2);
      return;
    }
    for (int ca = a; ca < e; ca += kPiece) {
      const int ce = std::min(e, ca + kPiece);
      // Input pixel; it is also the reference of the blends unless the paper pass takes the source.
      if (earlier) {
        loadRow(w, handover(ca, y), ca - g.x0, ce - g.x0, 3);
      } else {
        loadRow(w, inPx(ca, y), ca - g.x0, ce - g.x0);
      }
      masksOfRow(w, y, ca, ce, brushOn);
      const size_t rowAt = size_t(y - g.y0) * bw;
      if (pass == 2) {
        const int i0 = ca - g.x0;
        paperRow<M>(paperMix, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, paper + rowAt + i0, ce - ca);
        if (maskGeo || maskTonal)
          for (int x = ca; x < ce; ++x) {
            const size_t i = size_t(x - g.x0);
            const Pix s = source(x, y);
            w.sr[i] = s.r, w.sg[i] = s.g, w.sb[i] = s.b;
          }
      } else if (v[30] <= 0) {
        const int i0 = ca - g.x0;
        glowRow<M>(glowMix, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, glow + rowAt + i0, ce - ca);
      } else {
        const int i0 = ca - g.x0;
        if (v[75]) {
          const Shape::Row dr = diffShape.row(y);
          for (int x = ca; x < ce; ++x) w.dt[size_t(x - g.x0)] = diffShape.ramp(dr, x);
        }
        diffusionRow<M>(diffusionMix, w.r.data() + i0, w.g.data() + i0, w.b.data() + i0, diff + (rowAt + i0) * 3,
                        v[75] ? w.dt.data() + i0 : nullptr, ce - ca);
        if (v[121] > 0)
          each(w, g.x0, ca, ce, [&](Pix& q, int, int i) {
            const int gl = glowWeight<M>(glowMix, glow[rowAt + size_t(i)]);
            auto ch = [&](int cc, int k) {
              const int G = v[121] != 100 ? (v[121] * glowCol[k] + (100 - v[121]) * cc) / 100 : glowCol[k];
              return int((int64_t(cc) * (M - gl) + int64_t(G) * gl) / M);
            };
            q.r = ch(q.r, 0), q.g = ch(q.g, 1), q.b = ch(q.b, 2);
          });
      }
      closingOfRow(w, y, ca, ce, pass, rng, false);
      storeRow(w, y, ca, ce, pass == 2 && pass3, pass);
    }
    if (pass == 2 && pass3) finishHandOver(y, a, e, 2);
  }
};

// --- the driver's tables and fields --------------------------------------------------

bool curveIsIdentity(const WorkingState& ws, int k) {
  return ws.cp[k][0][0] == 0 && ws.cp[k][0][1] == 0 && ws.cp[k][1][0] == kCurveMax && ws.cp[k][1][1] == kCurveMax;
}

constexpr int kCurveCtls[kCurves][6] = {
    {19, 20, 25, 26, 27, 22},       {44, 45, 46, 48, 49, 79},       {43, 59, 80, 88, 118, 130},
    {245, 246, 247, 248, 249, 250}, {251, 252, 253, 254, 255, 256}, {257, 258, 259, 260, 261, 262},
    {81, 82, 83, 133, 57, 58},
};

bool groupActive(const int* v, int k) {
  const int* c = kCurveCtls[k];
  return v[c[0]] || v[c[1]] || v[c[2]] || v[c[3]] || v[c[5]];
}

bool curveActive(const AMParams& p, int k) { return groupActive(p.v, k) || !curveIsIdentity(p.ws, k); }

void identity(std::vector<int>& t, int M) {
  t.resize(size_t(M) + 1);
  for (int i = 0; i <= M; ++i) t[size_t(i)] = i;
}

template <class C>
C* cells(std::vector<uint8_t>& store, size_t n) {
  if (store.size() < n * sizeof(C)) store.resize(n * sizeof(C));
  return reinterpret_cast<C*>(store.data());
}

// The render's work as stages of one parallel region: the workers start once, and each stage
// begins when every item of the one before is done. A stage is a set of independent jobs, each
// a count of items handed out one at a time as workers come free, so the bytes do not depend
// on who takes which. A worker waits for items, never for other workers: one the system holds
// back (or never starts) delays the region only by the item it holds.
class Stages {
public:
  using Item = std::function<void(int item, int worker)>;
  // A job of n items (none when n < 1) in stage `stage`; stages run in the order of their
  // numbers. With `lead`, worker 0 (the caller, the one that asks the host about aborts and
  // reports progress) takes every threads-th item itself, so that it sees the job's progress
  // however fast the others are.
  void job(size_t stage, int n, Item fn, bool lead = false) {
    if (n < 1) return;
    if (stages_.size() <= stage) stages_.resize(stage + 1);
    stages_[stage].push_back({n, std::move(fn), lead, nullptr});
  }
  // A queue of its own for a job whose items hand out their parts themselves.
  QuoQueue& queue() { return queues_.emplace_back(); }
  // After an abort (or a failure, which raises it and is thrown again here) the items left
  // are counted off without running.
  void run(int threads, QuoAbort& abort) {
    std::erase_if(stages_, [](const std::vector<Job>& s) { return s.empty(); });
    const int n = std::max(1, threads);
    std::deque<Left> left(stages_.size());
    for (size_t s = 0; s < stages_.size(); ++s) {
      int items = 0;
      for (Job& j : stages_[s]) j.items = &queues_.emplace_back(j.lead ? j.n - (j.n + n - 1) / n : j.n), items += j.n;
      left[s].count.store(items, std::memory_order_relaxed);
    }
    std::mutex failureLock;
    std::exception_ptr failure;
    forkJoinShared(n, [&](int w, int) {
      for (size_t s = 0; s < stages_.size(); ++s) {
        int done = 0;
        auto one = [&](const Job& j, int i) {
          if (!abort.aborted()) {
            try {
              j.fn(i, w);
            } catch (...) {
              const std::lock_guard<std::mutex> hold(failureLock);
              if (!failure) failure = std::current_exception();
              abort.raise();
            }
          }
          ++done;
        };
        for (const Job& j : stages_[s]) {
          if (j.lead && w == 0)
            for (int i = 0; i < j.n; i += n) one(j, i);
          // Lead jobs hand out the items worker 0 does not keep: k-th of them, 1, 2 .. n - 1, n + 1 ..
          for (int k; j.items->next(k);) one(j, j.lead ? k / (n - 1) * n + k % (n - 1) + 1 : k);
        }
        std::atomic<int>& c = left[s].count;
        if (done && c.fetch_sub(done, std::memory_order_acq_rel) == done) c.notify_all();
        awaitDone(c);
      }
    });
    if (failure) std::rethrow_exception(failure);
  }

private:
  struct Job {
    int n;
    Item fn;
    bool lead;
    QuoQueue* items;
  };
  struct Left {
    alignas(64) std::atomic<int> count{0};  // items of the stage not done
  };
  // A spin of up to a millisecond (the tail of a preview's stage), then a sleep until the
  // last item is done.
  static void awaitDone(std::atomic<int>& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(1000);
    for (unsigned spins = 1; c.load(std::memory_order_acquire) > 0; ++spins) {
      __builtin_ia32_pause();
      if ((spins & 1023) == 0) std::this_thread::yield();
      if ((spins & 63) == 0 && std::chrono::steady_clock::now() >= until)
        for (int v; (v = c.load(std::memory_order_acquire)) > 0;) c.wait(v, std::memory_order_acquire);
    }
  }
  std::vector<std::vector<Job>> stages_;
  std::deque<QuoQueue> queues_;
};

}  // namespace

AMPasses activePasses(const AMParams& p) {
  const int* v = p.v;
  AMPasses ps;
  const bool masksOff = !v[16] && !v[17];
  ps.pass2 = v[21] != 0 && masksOff;
  ps.pass3 = (v[30] > 0 || v[121] > 0) && masksOff;
  const bool frameOn = v[110] && (v[66] || v[69] || v[65]);
  bool selectiveOn = false;
  for (const auto& r : p.ws.selective) selectiveOn |= r[0] || r[1] || r[2] || r[3];
  const bool fx1On = v[132] || v[34] || v[54] || v[50] || v[56] || v[77] || v[24] || v[42] || v[286] || v[184] ||
                     v[185];
  bool curves = false;
  for (int k = 0; k < kCurves; ++k) curves |= curveActive(p, k);
  const bool closing = (v[70] || v[28] || frameOn) && !ps.pass2 && !ps.pass3;
  ps.pass1 = (v[101] != -100 || frameOn) && (selectiveOn || fx1On || curves || closing || v[16] || v[17]);
  // Nothing at all is rendered with the fade at -100 and no frame.
  if (v[101] == -100 && !frameOn) ps = AMPasses{};
  return ps;
}

namespace {

template <class T>
AMResult renderChain(AMRenderCache& c, const AMParams& p, const AMGeometry& g, const AMImage<T>& img) {
  using Ch = Chain<T>;
  constexpr int M = Ch::M;
  const int* v = p.v;
  AMResult res;
  const int threads = p.threads > 0 ? std::min(p.threads, QUO_MAX_THREADS) : threadCountFor(v[329] ? 0 : 1);
  res.threads = threads;
  const int bw = g.w(), bh = g.h();
  if (bw <= 0 || bh <= 0) return res;
  const int64_t cellsBand = int64_t(bw) * bh;
  const int zoom = std::max(1, p.zoom);

  // With Preview off, or while the split line is dragged without Instant Preview, the preview
  // keeps its copy of the input; the final render always applies the effect.
  if (p.dialogUp && (!v[339] || (p.splitDrag && !v[333]))) return res;
  const AMPasses ps = activePasses(p);
  if (!ps.any()) return res;

  // Every table, field, layer and pass below is recorded as jobs of numbered stages and run in
  // one parallel region at the end; the stage numbers give the order.
  enum : size_t {
    kTables, kComposed, kEarlyBlurY, kEarlyBlurX, kEarlyStretch,
    kPass1 = kEarlyStretch + 4, kPass2Blur, kPass2BlurX, kPass2Stretch,
    kPass2 = kPass2Stretch + 4, kPass3Blur, kPass3BlurX, kPass3Stretch,
    kPass3 = kPass3Stretch + 4,
  };
  Stages st;
  // A table of n + 1 values (0..n) filled by fill(a, e) in parts.
  auto tableJob = [&](size_t stage, int n, std::function<void(int, int)> fill) {
    const int parts = threads > 1 && n > 4096 ? std::min(threads, n / 2048) : 1;
    st.job(stage, parts, [n, parts, fill = std::move(fill)](int k, int) {
      fill(int(int64_t(n + 1) * k / parts), int(int64_t(n + 1) * (k + 1) / parts));
    });
  };

  // Curve tables of the active curves; the saturation curve never falls below a third.
  for (int k = 0; k < kCurves; ++k) {
    auto& t = c.curveLut[k];
    if (!curveActive(p, k)) {
      t.clear();
      continue;
    }
    t.resize(size_t(M) + 1);
    st.job(kTables, 1, [&, k](int, int) {
      auto& t = c.curveLut[k];
      identity(t, M);
      if (!curveIsIdentity(p.ws, k) || p.ws.cpCount[k] != 2) {
        int pts[kMaxPoints][2];
        const int n = std::clamp(p.ws.cpCount[k], 2, kMaxPoints);
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < 2; ++j) pts[i][j] = std::min(M, p.ws.cp[k][i][j] * M / kCurveMax);
        calcSplineCurve(pts, n, t.data(), M);
      }
      const int* cc = kCurveCtls[k];
      calcTonalCurve2(t.data(), M, {v[cc[0]], v[cc[1]], v[cc[2]], v[cc[3]], v[cc[4]], v[cc[5]]});
      if (k == 6)
        for (int i = 0; i <= M; ++i) t[size_t(i)] = std::max(t[size_t(i)], i / 3);
    });
  }
  auto tonalLut = [&](std::vector<int>& t, bool on, TonalParams tp) {
    if (!on) return t.clear();
    t.resize(size_t(M) + 1);
    st.job(kTables, 1, [&t, tp](int, int) {
      identity(t, Ch::M);
      calcTonalCurve2(t.data(), Ch::M, tp);
    });
  };
  // Selective brightness and contrast tables.
  for (int r = 0; r < kRanges; ++r) {
    const int b = p.ws.selective[r][0], k = p.ws.selective[r][1];
    tonalLut(c.selLut[r], v[97] > -100 && (b || k), {0, 3 * b, k, k, 0, 0});
  }
  tonalLut(c.gradLut, v[77] && v[263], {0, v[263], 0, 0, 0, 0});
  tonalLut(c.ndLut, v[184] || v[185], {0, v[184], v[185], v[185], 0, 0});
  tonalLut(c.diffLut, v[30] > 0 && (v[243] || v[244]), {0, v[243], v[244], v[244], 0, 0});
  // Tonal mask curve.
  c.tonalMask.clear();
  if (v[1] == 2 && v[159] == 1) {
    const int pts[3][2] = {{0, 255 - v[85]}, {128, 255 - v[86]}, {255, 255 - v[87]}};
    int t[256];
    calcSplineCurve(pts, 3, t, 255);
    c.tonalMask.assign(t, t + 256);
  }

  Ch ch(p, g, img, c);
  ch.setup(ps);
  if (ch.channelLut) tableJob(kComposed, M, [&](int a, int e) { ch.composeChannelCurves(a, e); });

  // Both passes of the blurs of one step, each plane's parts handed out as workers come free.
  auto blur = [&](size_t stage, QuoCellPlane plane, int radius, bool edge) {
    if (radius <= 0) return;
    QuoQueue& rowsQ = st.queue();
    QuoQueue& colsQ = st.queue();
    st.job(stage, threads, [plane, radius, edge, &rowsQ](int, int) { fastGauss_Y(plane, radius, edge, rowsQ); });
    st.job(stage + 1, threads, [plane, radius, edge, &colsQ](int, int) { fastGauss_X(plane, radius, edge, colsQ); });
  };
  // The histogram bounds of a field's plane 0 (cut: cells left out at each end), then
  // bounds() on them and the table made from them in parts: four stages from `stage`.
  // parts: the counts of each share of rows, then their sum.
  auto stretch = [&](size_t stage, Field<uint16_t> f, std::vector<int64_t>& parts, int* lo, int* hi,
                     std::function<void()> bounds, int tableMax, std::function<void(int, int)> fill) {
    constexpr int B = 32769;
    const double cut = std::max(1.0, double(cellsBand) / 200);
    const int shares = std::clamp(threads, 1, f.Y);
    parts.resize(size_t(shares + (shares > 1)) * B);
    int64_t* const counts = parts.data();
    int64_t* const sum = shares > 1 ? counts + size_t(shares) * B : counts;
    st.job(stage, shares, [f, shares, counts](int k, int) {
      int64_t* h = counts + size_t(k) * B;
      std::fill(h, h + B, 0);
      histogramCount(f, B, int(int64_t(f.Y) * k / shares), int(int64_t(f.Y) * (k + 1) / shares), h);
    });
    if (shares > 1)
      st.job(stage + 1, shares, [shares, counts, sum](int k, int) {
        for (int i = B * k / shares, e = B * (k + 1) / shares; i < e; ++i) {
          int64_t s = 0;
          for (int j = 0; j < shares; ++j) s += counts[size_t(j) * B + size_t(i)];
          sum[i] = s;
        }
      });
    st.job(stage + 2, 1, [sum, cut, lo, hi, bounds = std::move(bounds)](int, int) {
      histogramCut(sum, B, cut, lo, hi);
      bounds();
    });
    tableJob(stage + 3, tableMax, std::move(fill));
  };

  // Grain: tone profile, field, blur and stretch. Applied after pass 1, the field is drawn by
  // pass 1's workers and blurred with the later passes' layers.
  c.grainTone.clear();
  const bool grainField = v[70] && v[71] > 0;
  const bool grainLater = grainField && ps.pass1 && (ps.pass2 || ps.pass3);
  if (v[70]) {
    if (v[72] || v[73] || v[74]) {
      c.grainTone.resize(256);
      for (int i = 0; i < 256; ++i) c.grainTone[size_t(i)] = uint8_t(std::max(0, int(255 * std::sqrt(i / 512.0) - i)));
    }
    if (!grainField) c.grain.clear();
  }
  int grainLo = 0, grainHi = 0;
  if (grainField) {
    const int Z = c.grainZ = v[134] == 0 ? 1 : v[134] < 100 ? 4 : 3;
    c.grain.resize(size_t(cellsBand) * Z);  // every cell drawn below
    c.grainLut.resize(32769);              // blurred cells stay within 0..32768
    const Field<uint16_t> field{c.grain.data(), bw, bh, Z};
    // Drawn in bands of rows; each row from its own seed.
    constexpr int kBand = 8;
    st.job(grainLater ? kPass1 : kTables, (bh + kBand - 1) / kBand, [=, &p, &g](int k, int) {
      const int r0 = k * kBand, n = std::min(kBand, bh - r0);
      produceGrain(Field<uint16_t>{&field.at(0, r0), bw, n, Z}, v[134], p.grainSeed, 32768, g.y0 + r0, 0, 1);
    });
    const size_t at = !grainLater ? kEarlyBlurY : ch.lastPass == 2 ? kPass2Blur : kPass3Blur;
    blur(at, QuoCellPlane{c.grain.data(), 2, bw, bh, Z}, int(std::floor(v[71] / (4.0 * zoom) + 0.5)), false);
    // The stretch of the field and the grain amount of a stretched cell in one table: the
    // chain reads the blurred field through it instead of stretching the field in place.
    stretch(at + 2, field, c.histogram[0], &grainLo, &grainHi, [] {}, 32768, [&, I = v[70]](int a, int e) {
      const double inv = grainHi > grainLo ? 1.0 / (grainHi - grainLo) : 0;
      for (int k = a; k < e; ++k) {
        const int s = grainHi <= grainLo ? k : stretchValue(k, grainLo, inv, 32768);
        c.grainLut[size_t(k)] = ((s / Ch::D - Ch::H) * I) / 200;
      }
    });
  }
  // Frame with an edge pattern or rounded corners: the mask of the frame's bands, a plane of
  // the border and (without Border Only) a plane of the picture, softened and stretched.
  struct FrameMask {
    int dispO[256], dispM[256], dispI[256];  // displacements of the 256 pattern values, per edge
    int inset[3];
    bool on[3];
    int plain;
    bool edge;
    Field<uint8_t> small;
    int lo = 0, hi = 0;  // hi <= lo: no stretch
  } fm;
  const bool frameMaskNeeded = v[283] && (v[281] > 10 || v[264] || v[271] || v[272]) && (v[66] || v[69] || v[65]);
  if (!(frameMaskNeeded && v[110])) c.frameMask.clear();
  if (frameMaskNeeded && v[110]) {
    const int64_t sMin = std::min(g.Wf, g.Hf);
    const double unit = sMin / 500.0;  // real: images under 500 pixels keep their share
    fm.edge = v[264] || v[271] || v[272];
    fm.small = {c.edgeSmall.data(), 0, 0, 1};
    if (fm.edge) {
      const int64_t k = std::max<int64_t>(1, int64_t(sMin > 499 ? sMin / 500 : 1) * v[273]);
      int64_t Wp = int64_t(g.Wf) * 10 / k, Hp = int64_t(g.Hf) * 10 / k;
      Wp = std::max<int64_t>(1, Wp), Hp = std::max<int64_t>(1, Hp);
      if (v[284]) Wp += Wp % 2 == 0, Hp += Hp % 2 == 0;
      c.edgeSmall.assign(size_t(Wp * Hp), 0);
      fm.small = {c.edgeSmall.data(), int(Wp), int(Hp), 1};
      // A pattern of a few thousand cells is made by one worker, a bigger one by rows.
      const int items = Wp * Hp < (1 << 16) ? 1 : int(Hp);
      st.job(kTables, items, [small = fm.small, items, type = v[283], seed = v[279]](int k, int) {
        const int r0 = items == 1 ? 0 : k, n = items == 1 ? small.Y : 1;
        if (type == 6) produceGrain(Field<uint8_t>{&small.at(0, r0), small.X, n, 1}, 0, seed, 255, r0, 0, 1);
        else producePattern16bit(small, type, r0, items == 1 ? 1 : small.Y);
      });
    }
    c.frameZ = v[285] ? 1 : 2;
    c.frameMask.resize(size_t(cellsBand) * c.frameZ);
    uint16_t* const border = c.frameMask.data();
    uint16_t* const picture = c.frameZ > 1 ? border + cellsBand : nullptr;
    const int W = g.W, H = g.H, m = std::min(W, H);
    const int o = int(int64_t(v[66]) * m / 4000), b = int(int64_t(v[69]) * m / 4000), n = int(int64_t(v[65]) * m / 4000);
    auto disp = [&](int e, int E) {
      if (!E) return 0;
      // At least 1: an edge of 97 or more would divide by zero.
      const int64_t div = std::max<int64_t>(1, int64_t(103 - E) * 16 * zoom / 100);
      return int(e * unit / double(div));
    };
    // A pixel lies outside an edge when its displacement is below the edge's inset plus
    // d = max(-x, x - (W - 1), -y, y - (H - 1)); where d is at most `plain`, no displacement
    // reaches, the pattern does not matter and the pixel is picture.
    for (int k = 0; k < 256; ++k)
      fm.dispO[k] = disp(k - 128, v[264]), fm.dispM[k] = disp(k - 128, v[271]), fm.dispI[k] = disp(k - 128, v[272]);
    fm.inset[0] = o, fm.inset[1] = o + b, fm.inset[2] = o + b + n;
    fm.on[0] = v[66] != 0, fm.on[1] = v[69] != 0, fm.on[2] = v[65] != 0;
    const int* dispOf[3] = {fm.dispO, fm.dispM, fm.dispI};
    fm.plain = INT_MAX;
    for (int t = 0; t < 3; ++t)
      if (fm.on[t]) fm.plain = std::min(fm.plain, *std::min_element(dispOf[t], dispOf[t] + 256) - fm.inset[t]);
    // Bands of adjacent rows: each source row's splines are made once per band.
    constexpr int kBand = 16;
    st.job(kComposed, (bh + kBand - 1) / kBand, [&, border, picture, W, H](int k, int) {
      const int ya = k * kBand, ye = std::min(bh, ya + kBand);
      std::vector<uint8_t> pat(size_t(bw), 0);
      std::optional<BandRows<uint8_t>> rows;
      if (fm.edge) rows.emplace(fm.small, bw, g.x0, g.y0, g.W, g.H, v[284] != 0);
      const int plain = fm.plain;
      for (int yy = ya; yy < ye; ++yy) {
        const int y = g.y0 + yy;
        const int dy = std::max(y - (H - 1), -y);
        // The pattern matters on the whole row near the top and the bottom, else in the strips
        // x < -plain and x >= W + plain; between them the row is picture.
        int la = bw, ra = bw;
        if (dy <= plain) {
          la = std::clamp(-plain - g.x0, 0, bw);
          ra = std::clamp(W + plain - g.x0, la, bw);
        }
        if (fm.edge) rows->row(yy, 0, la, pat.data(), 255), rows->row(yy, ra, bw, pat.data(), 255);
        uint16_t* const bo = border + size_t(yy) * bw;
        uint16_t* const pi = picture ? picture + size_t(yy) * bw : nullptr;
        auto cellsOf = [&](int from, int to) {
          for (int xx = from; xx < to; ++xx) {
            const int x = g.x0 + xx;
            const int d = std::max(dy, std::max(-x, x - (W - 1)));
            const int k = pat[size_t(xx)];
            int p0 = 0, p1 = 32768;
            if (fm.on[0] && fm.dispO[k] < fm.inset[0] + d) p1 = 0;
            else if (fm.on[1] && fm.dispM[k] < fm.inset[1] + d) p0 = 32768, p1 = 0;
            else if (fm.on[2] && fm.dispI[k] < fm.inset[2] + d) p1 = 0;
            bo[xx] = uint16_t(p0);
            if (pi) pi[xx] = uint16_t(p1);
          }
        };
        cellsOf(0, la);
        cellsOf(ra, bw);
        std::fill(bo + la, bo + ra, uint16_t(0));
        if (pi) std::fill(pi + la, pi + ra, uint16_t(32768));
      }
    });
    // The stretch and the 8-bit weight the frame stage takes of every cell value, in one
    // table: the planes are read through it instead of being stretched in place.
    c.frameWeight.resize(65536);
    auto weights = [&](int a, int e) {
      const double inv = fm.hi > fm.lo ? 1.0 / (fm.hi - fm.lo) : 0;
      for (int k = a; k < e; ++k)
        c.frameWeight[size_t(k)] = uint8_t(std::min(255, (fm.hi <= fm.lo ? k : stretchValue(k, fm.lo, inv, 32768)) / 128));
    };
    if (v[282] > -100) {
      const int radius = int(std::floor(v[281] * unit / zoom + 0.5));
      blur(kEarlyBlurY, QuoCellPlane{border, 2, bw, bh, 1}, radius, true);
      if (picture) blur(kEarlyBlurY, QuoCellPlane{picture, 2, bw, bh, 1}, radius, true);
      stretch(kEarlyStretch, Field<uint16_t>{border, bw, bh, 1}, c.histogram[1], &fm.lo, &fm.hi, [&fm, v] {
        int& lo = fm.lo;
        int& hi = fm.hi;
        if (std::abs(hi - lo) < 128) lo = 0, hi = 32768;
        int S = v[282];
        const int R = v[281];
        if (R > 10 && R < 20) {
          const int t = (10 - R) * 2;
          S = S < 0 ? scl(S, -100, 0, -100, t) : scl(S, 0, 100, t, 100);
        } else if (R >= 21 && R < 80) {
          S = S < 0 ? scl(S, -100, 0, -100, -R) : scl(S, 0, 100, -R, 100);
        } else if (R >= 80) {
          const int base = R < 160 ? -80 - (R - 80) / 8 : -90 - (R - 160) / 32;
          S = S < 0 ? scl(S, -100, 0, -100, base) : scl(S, 0, 100, base, 100);
        }
        const int d = int(int64_t((100 - S) * 64 / 200 + 64) * (hi - lo) / 256);
        lo += d, hi -= d;
        if (lo == hi) ++hi;
        lo = std::max(lo, 0), hi = std::min(hi, 32768);
      }, 65535, weights);
    } else {
      tableJob(kEarlyStretch + 3, 65535, weights);
    }
  }

  // The glow mask comes from the source alone: pass 1, when it runs, makes it row by row.
  if (ps.pass3 && v[121] > 0) cells<T>(c.glow, size_t(cellsBand));
  ch.glowInPass1 = ps.pass1 && ps.pass3 && v[121] > 0;
  ch.paperInPass1 = ps.pass1 && ps.pass2;
  if (ps.pass2) cells<T>(c.paper, size_t(cellsBand));
  ch.diffusionFrom = ps.pass3 && v[30] > 0 ? (ps.pass2 ? 2 : ps.pass1 ? 1 : 0) : 0;
  if (ps.pass3 && v[30] > 0) cells<T>(c.diffusion, size_t(cellsBand) * 3);
  // The hand-over array holds a pass's result for the next; every cell is written before it is read.
  if ((ps.pass1 && (ps.pass2 || ps.pass3)) || (ps.pass2 && ps.pass3)) cells<T>(c.pass10, size_t(cellsBand) * 3);
  auto rows = [&](size_t stage, std::function<void(int y, int worker)> fn) {
    st.job(stage, bh, [&g, fn = std::move(fn)](int k, int w) { fn(g.y0 + k, w); }, true);
  };
  auto layer = [&](std::vector<uint8_t>& store, int Z, int radius) {
    return std::pair<QuoCellPlane, int>{QuoCellPlane{store.data(), int(sizeof(T)), bw, bh, Z}, radius};
  };
  if (ps.pass1) rows(kPass1, [&](int y, int w) { ch.pass1Row(w, y); });
  if (ps.pass2) {
    // Paper layer: luma of the pass-1 result (made by pass 1), or of the source, blurred.
    if (!ch.paperInPass1)
      rows(kPass1, [&](int y, int) {
        ch.eachSourcePixel(y, reinterpret_cast<T*>(c.paper.data()) + size_t(y - g.y0) * bw,
                           [](int r, int gg, int b) { return T(clampi(y601(r, gg, b), 0, M)); });
      });
    const auto [plane, radius] = layer(c.paper, 1, 10 * ((2 * (v[23] + 10) + zoom) / (2 * zoom)));
    blur(kPass2Blur, plane, radius, false);
    const int before = ps.pass1 ? bh : 0;
    rows(kPass2, [&, before](int y, int w) { ch.laterRow(2, w, y, before); });
  }
  if (ps.pass3) {
    // Diffusion layer: a copy of the earlier passes' result (made by the pass that handed it
    // over), or of the source; glow mask: from the source (made by pass 1 when it runs). What
    // pass 1 did not make is made from the source's rows beside it; then both are blurred.
    const bool layerFromSource = v[30] > 0 && !ch.diffusionFrom, maskFromSource = v[121] > 0 && !ch.glowInPass1;
    if (layerFromSource || maskFromSource)
      rows(kPass1, [&, layerFromSource, maskFromSource](int y, int) {
        if (layerFromSource) {
          T* o = reinterpret_cast<T*>(c.diffusion.data()) + size_t(y - g.y0) * bw * 3;
          if (img.inPlanes == 3) {
            std::memcpy(o, ch.inPx(g.x0, y), size_t(bw) * 3 * sizeof(T));
          } else {
            for (int x = 0; x < bw; ++x) {
              const T* s = ch.inPx(g.x0 + x, y);
              o[3 * x] = s[0], o[3 * x + 1] = s[1], o[3 * x + 2] = s[2];
            }
          }
        }
        if (maskFromSource) ch.glowMaskRow(y);
      });
    if (v[30] > 0) {
      const auto [plane, radius] = layer(c.diffusion, 3, 10 * ((2 * v[31] + zoom) / (2 * zoom)));
      blur(kPass3Blur, plane, radius, false);
    }
    if (v[121] > 0) {
      const auto [plane, radius] = layer(c.glow, 1, 10 * ((2 * v[122] + zoom) / (2 * zoom)));
      blur(kPass3Blur, plane, radius, false);
    }
    const int before = (ps.pass1 ? bh : 0) + (ps.pass2 ? bh : 0);
    rows(kPass3, [&, before](int y, int w) { ch.laterRow(3, w, y, before); });
  }
  st.run(threads, ch.abort);
  res.rendered = true;
  res.completed = !ch.abort.aborted();
  return res;
}

// Dialog overlays: blown highlights as stripes, the split-view divider.
template <class T>
int64_t drawOverlays(const AMParams& p, const AMGeometry& g, const AMImage<T>& img) {
  constexpr int S = sizeof(T) == 1 ? 1 : 128;
  const int* v = p.v;
  const int bw = g.w(), bh = g.h();
  auto in = [&](int x, int y) {
    return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(img.in) + y * img.inRowBytes) +
           std::ptrdiff_t(x) * img.inPlanes;
  };
  auto out = [&](int x, int y) {
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(img.out) + y * img.outRowBytes) +
           std::ptrdiff_t(x) * img.outPlanes;
  };
  int64_t blown = 0;
  const int white = 255 * S;
  if (v[316]) {
    for (int y = 0; y < bh; ++y)
      for (int x = 0; x < bw; ++x) {
        const T* s = in(x, y);
        T* o = out(x, y);
        if (o[0] >= white && o[1] >= white && o[2] >= white && s[0] < white && s[1] < white && s[2] < white) {
          o[0] = o[1] = o[2] = T((g.x0 + x) % 2 == 0 ? white : 0);
          ++blown;
        }
      }
  }
  if (v[39] > 1) {
    const int z = std::max(1, p.zoom);
    const int dx = v[136] ? 0 : p.splitOffsetX / z, dy = v[136] ? 0 : p.splitOffsetY / z;
    if (v[39] == 2 || v[39] == 3 || v[39] == 7 || v[39] == 8) {
      const int x = dx + bw / 2;
      if (x >= 0 && x < bw)
        for (int y = 0; y < bh; ++y) {
          T* o = out(x, y);
          o[0] = o[1] = o[2] = T((g.y0 + y) % 2 ? white : 0);
        }
    } else {
      const int y = dy + bh / 2;
      if (y >= 0 && y < bh)
        for (int x = 0; x < bw; ++x) {
          T* o = out(x, y);
          o[0] = o[1] = o[2] = T((g.x0 + x) % 2 ? white : 0);
        }
    }
  }
  return blown;
}

}  // namespace

template <class T>
AMResult renderAmbrello(AMRenderCache& c, const AMParams& p, const AMGeometry& g, const AMImage<T>& img) {
  AMResult res = renderChain(c, p, g, img);
  if (p.dialogUp && g.w() > 0 && g.h() > 0) res.blownPixels = drawOverlays(p, g, img);
  return res;
}

template AMResult renderAmbrello<uint8_t>(AMRenderCache&, const AMParams&, const AMGeometry&, const AMImage<uint8_t>&);
template AMResult renderAmbrello<uint16_t>(AMRenderCache&, const AMParams&, const AMGeometry&, const AMImage<uint16_t>&);

}  // namespace ambrello
