#include "OVRender.h"

#include "OVTables.h"
#include "QuoBlur.h"
#include "QuoColor.h"
#include "QuoRows.h"
#include "QuoThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <type_traits>

// Row kernels in AVX2 where the processor has it, their whole call tree inlined so the helpers
// are vectorised too (clang does not take flatten on a multiversioned function).
#if defined(__clang__)
#define OV_WIDE [[gnu::target_clones("avx2", "default")]]
#else
#define OV_WIDE [[gnu::target_clones("avx2", "default"), gnu::flatten]]
#endif

int OVRenderState::Plane::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h || bytes.empty()) return 0;
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    return cellBytes == 1 ? bytes[i] : reinterpret_cast<const std::uint16_t*>(bytes.data())[i];
}

int OVRenderState::weight(int bx, int by) const { return planes[0].at(bx, by); }
int OVRenderState::toneMask(int bx, int by) const { return planes[1].at(bx, by); }

void OVRenderState::release() {
    for (auto& p : planes) {
        std::vector<std::uint8_t>().swap(p.bytes);
        p.w = p.h = 0;
    }
    lastMode = -1;
    resetKey();
    undoStored = 0;
}

namespace {

bool inSet(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// Truncated square root of a non-negative value below 2^52 (exact: the double root of such a
// value never rounds up to the next integer).
inline int isqrt(std::int64_t v) { return v <= 0 ? 0 : static_cast<int>(std::sqrt(static_cast<double>(v))); }

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The truncated quotient x / d of an integral double (|x| < 2^50, the quotient an int) by an
// integer d, as (int)(x / d) gives it, through the reciprocal inv = 1 / d without the slow
// division: x moved half a step away from zero has the same truncated quotient, which lies at
// least 1 / 2d from every integer, far beyond the product's error of |x / d| 2^-51.
[[gnu::always_inline]] inline int quotientOf(double x, double inv) { return static_cast<int>((x + std::copysign(0.5, x)) * inv); }
// x / d truncated, for 32-bit (int) or exact double (double) products.
template <int d>
[[gnu::always_inline]] inline int quotientBy(int x) { return x / d; }
template <int d>
[[gnu::always_inline]] inline int quotientBy(double x) { return quotientOf(x, 1.0 / d); }

// One row of the local-contrast pass: P (the first pass) to Y, Cb, Cr, the shadow and highlight
// luminance against their blurred bases, their blend by the weight, back to RGB and the fade.
template <class T>
struct LocalContrastRowOf {
    const int *p0, *p1, *p2;
    const T *b2, *b3;  // null: that side is off
    const int* m;      // null: full highlight weight
    int a20, a40;
    bool blend;        // false in mode 4: the shadow side only
    int F;
    int *o0, *o1, *o2;
    int n;
};
template <class T, class Wide, int S, bool Shadow, bool Blend, bool High, bool Weighted, bool Fade>
[[gnu::always_inline]] inline void localContrastLoop(const LocalContrastRowOf<T>& r) {
    const int n = r.n, a20 = r.a20, a40 = r.a40, F = r.F;
    const int* __restrict p0 = r.p0;
    const int* __restrict p1 = r.p1;
    const int* __restrict p2 = r.p2;
    const T* __restrict b2 = r.b2;
    const T* __restrict b3 = r.b3;
    const int* __restrict m = r.m;
    int* __restrict o0 = r.o0;
    int* __restrict o1 = r.o1;
    int* __restrict o2 = r.o2;
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const int Y = quoLuma(p0[i], p1[i], p2[i]);
        const int Cb = (500 * p2[i] - 331 * p1[i] - 169 * p0[i]) / 500;
        const int Cr = (500 * p0[i] - 418 * p1[i] - 82 * p2[i]) / 500;
        int Yp = Y;  // the shadow luminance, then the blend of both
        if constexpr (Shadow) Yp = Y + (Y - b2[i]) * a20 / 100;
        if constexpr (Blend) {
            int Yh = Y;
            if constexpr (High) Yh = Y + (Y - b3[i]) * a40 / 100;
            if constexpr (Weighted) Yp = quotientBy<S>(Wide(Yh) * m[i] + Wide(Yp) * (S - m[i]));
            else Yp = Yh;
        }
        int v0 = Yp + Cr * 1402 / 2000, v1 = Yp - (Cr * 714 + Cb * 346) / 2000, v2 = Yp + Cb * 1771 / 2000;
        if constexpr (Fade) {
            v0 = (v0 * F + p0[i] * (100 - F)) / 100;
            v1 = (v1 * F + p1[i] * (100 - F)) / 100;
            v2 = (v2 * F + p2[i] * (100 - F)) / 100;
        }
        o0[i] = v0, o1[i] = v1, o2[i] = v2;
    }
}
// The variants of the row, chosen once a row (lambdas would not be inlined into the clones).
template <class T, class Wide, int S, bool Shadow, bool Blend, bool High, bool Weighted>
[[gnu::always_inline]] inline void localContrastFade(const LocalContrastRowOf<T>& r) {
    if (r.F < 100) localContrastLoop<T, Wide, S, Shadow, Blend, High, Weighted, true>(r);
    else localContrastLoop<T, Wide, S, Shadow, Blend, High, Weighted, false>(r);
}
template <class T, class Wide, int S, bool Shadow>
[[gnu::always_inline]] inline void localContrastHigh(const LocalContrastRowOf<T>& r) {
    if (!r.blend) localContrastFade<T, Wide, S, Shadow, false, false, false>(r);
    else if (r.b3 && r.m) localContrastFade<T, Wide, S, Shadow, true, true, true>(r);
    else if (r.b3) localContrastFade<T, Wide, S, Shadow, true, true, false>(r);
    else if (r.m) localContrastFade<T, Wide, S, Shadow, true, false, true>(r);
    else localContrastFade<T, Wide, S, Shadow, true, false, false>(r);
}
template <class T, class Wide, int S>
[[gnu::always_inline]] inline void localContrastBody(const LocalContrastRowOf<T>& r) {
    if (r.b2) localContrastHigh<T, Wide, S, true>(r);
    else localContrastHigh<T, Wide, S, false>(r);
}
OV_WIDE void localContrastRow(const LocalContrastRowOf<std::uint8_t>& r) {
    localContrastBody<std::uint8_t, int, 255>(r);
}
OV_WIDE void localContrastRow(const LocalContrastRowOf<std::uint16_t>& r) {
    localContrastBody<std::uint16_t, double, 32640>(r);
}

enum class View { None, N, P, S, H };

// ---------------------------------------------------------------- row kernels
// The per-pixel work runs as plain loops over int rows, each kernel built once more for AVX2
// and flattened, so that the small helpers it calls vectorise with it. Integer arithmetic and
// IEEE quotients and roots give the same bytes in either build.

// Saturation change of a row by one grey method.
template <int Method>
[[gnu::always_inline]] inline void satRow(int amount, int* __restrict v0, int* __restrict v1, int* __restrict v2, int n) {
    const int a = quoSaturationK(amount);
    for (int i = 0; i < n; ++i) {
        const int ref = quoMethodGrey(Method, v0[i], v1[i], v2[i]);
        v0[i] = quoSaturated(v0[i], ref, a);
        v1[i] = quoSaturated(v1[i], ref, a);
        v2[i] = quoSaturated(v2[i], ref, a);
    }
}
[[gnu::always_inline]] inline void saturateBody(int method, int amount, int* v0, int* v1, int* v2, int n) {
    switch (method) {
    case 2: satRow<2>(amount, v0, v1, v2, n); break;
    case 3: satRow<3>(amount, v0, v1, v2, n); break;
    case 4: satRow<4>(amount, v0, v1, v2, n); break;
    case 6: satRow<6>(amount, v0, v1, v2, n); break;
    case 7: satRow<7>(amount, v0, v1, v2, n); break;
    case 8: satRow<8>(amount, v0, v1, v2, n); break;
    case 9: satRow<9>(amount, v0, v1, v2, n); break;
    case 10: satRow<10>(amount, v0, v1, v2, n); break;
    case 11: satRow<11>(amount, v0, v1, v2, n); break;
    default: satRow<0>(amount, v0, v1, v2, n); break;
    }
}

// The mask blend (h m + s (S - m)) / S of three channel rows into the shadow-side rows. At 8 bits
// the products fit 32 bits; at 16 bits a double holds them exactly and truncates alike.
template <class Wide, int S>
[[gnu::always_inline]] inline void blendBody(int* __restrict a0, int* __restrict a1, int* __restrict a2, const int* __restrict h0,
                                              const int* __restrict h1, const int* __restrict h2, const int* __restrict m, int n) {
    for (int i = 0; i < n; ++i) {
        const Wide w = m[i], u = S - m[i];
        a0[i] = quotientBy<S>(Wide(h0[i]) * w + Wide(a0[i]) * u);
        a1[i] = quotientBy<S>(Wide(h1[i]) * w + Wide(a1[i]) * u);
        a2[i] = quotientBy<S>(Wide(h2[i]) * w + Wide(a2[i]) * u);
    }
}

// Tone table lookups with the index kept inside the table; a darkening light mirrors the change.
template <int N>
[[gnu::always_inline]] inline void toneBody(const int* __restrict t, const int* __restrict src, const int* __restrict dark,
                                             int* __restrict out, int n) {
    if (!t) {
        std::copy(src, src + n, out);
    } else if (dark) {
        for (int i = 0; i < n; ++i) {
            const int v = t[std::min(src[i], N - 1)];
            out[i] = dark[i] ? 2 * src[i] - v : v;
        }
    } else {
        for (int i = 0; i < n; ++i) out[i] = t[std::min(src[i], N - 1)];
    }
}

// Both sides' tone tables at once, sharing the index.
template <int N>
[[gnu::always_inline]] inline void toneBoth(const int* __restrict t7, const int* __restrict t9, const int* __restrict src,
                                             const int* __restrict dark, int* __restrict a, int* __restrict h, int n) {
    if (dark) {
        for (int i = 0; i < n; ++i) {
            const int k = std::min(src[i], N - 1), v = t7[k];
            a[i] = dark[i] ? 2 * src[i] - v : v;
            h[i] = t9[k];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const int k = std::min(src[i], N - 1);
            a[i] = t7[k], h[i] = t9[k];
        }
    }
}

// One side's colour shift d per channel with its two table methods worked out for every index:
// Standard adds bump[i] d / 255 over the dark half, Soft adds v d / root[v] (only 1..254 have a
// root other than 0, so every other value stays as it is).
struct ShiftSide {
    int d[3];
    int add[256][3];
    int soft[3][256];
};
ShiftSide shiftSide(const int d[3], const OVColorShiftTable& a8) {
    ShiftSide t{};
    for (int k = 0; k < 3; ++k) {
        t.d[k] = d[k];
        for (int i = 0; i < 256; ++i) {
            t.add[i][k] = a8.bump[i] * d[k] / 255;
            // The quotient in double truncates like the integer one (|v d| is far below 2^52).
            const int w = a8.root[i];
            t.soft[k][i] = w != 0 ? i + static_cast<int>(static_cast<double>(i * d[k]) / w) : i;
        }
    }
    return t;
}

// Colour shift of a row by method: 2 Standard (a bump over the dark half), 3 Linear, 4 Soft,
// anything else Normal.
template <int Method, int s>
[[gnu::always_inline]] inline void shiftBody(const ShiftSide& t, int* __restrict v0, int* __restrict v1, int* __restrict v2, int n) {
    const int d0 = t.d[0], d1 = t.d[1], d2 = t.d[2];
    for (int i = 0; i < n; ++i) {
        if constexpr (Method == 2) {
            const int sum = v0[i] + v1[i] + v2[i];
            const int* w = t.add[std::clamp(sum / 3, 0, 255)];
            const bool low = sum <= 383;
            v0[i] += low ? w[0] : d0 * s;
            v1[i] += low ? w[1] : d1 * s;
            v2[i] += low ? w[2] : d2 * s;
        } else if constexpr (Method == 3) {
            v0[i] = v0[i] * (d0 + 128) / 128;
            v1[i] = v1[i] * (d1 + 128) / 128;
            v2[i] = v2[i] * (d2 + 128) / 128;
        } else if constexpr (Method == 4) {
            auto soft = [](int v, const int* tk) { return static_cast<unsigned>(v) < 256u ? tk[v] : v; };
            v0[i] = soft(v0[i], t.soft[0]);
            v1[i] = soft(v1[i], t.soft[1]);
            v2[i] = soft(v2[i], t.soft[2]);
        } else {
            v0[i] += d0 * s, v1[i] += d1 * s, v2[i] += d2 * s;
        }
    }
}
template <int s>
[[gnu::always_inline]] inline void shiftSwitch(int method, const ShiftSide& t, int* v0, int* v1, int* v2, int n) {
    switch (method) {
    case 2: shiftBody<2, s>(t, v0, v1, v2, n); break;
    case 3: shiftBody<3, s>(t, v0, v1, v2, n); break;
    case 4: shiftBody<4, s>(t, v0, v1, v2, n); break;
    default: shiftBody<0, s>(t, v0, v1, v2, n); break;
    }
}

// One row of the pixel pass: source rows through both sides' tone, colour shift and saturation,
// the local-contrast bases, and the mask blend into the shadow-side rows.
template <class T>
struct PixelRowOf {
    const int *s0, *s1, *s2;
    const int *m, *dark;  // dark null: no darkening lights
    const int *t7, *t9;   // tone tables; null: that side keeps the source
    int shiftS, shiftH;   // colour-shift methods; -1: off
    const ShiftSide *dS, *dH;
    int satS, satH;       // saturation methods; -1: off
    int amountS, amountH;
    T *B2, *B3;           // local-contrast base rows; null: not built
    bool blend;
    int *a0, *a1, *a2, *h0, *h1, *h2;
    int n;
};
template <class T, class Wide>
[[gnu::always_inline]] inline void pixelBody(const PixelRowOf<T>& r) {
    constexpr bool deep = sizeof(T) == 2;
    constexpr int s = deep ? 128 : 1, S = 255 * s, N = deep ? 32768 : 256, maxv = deep ? 32768 : 255;
    const int n = r.n;
    if (r.t7 && r.t9) {
        toneBoth<N>(r.t7, r.t9, r.s0, r.dark, r.a0, r.h0, n);
        toneBoth<N>(r.t7, r.t9, r.s1, r.dark, r.a1, r.h1, n);
        toneBoth<N>(r.t7, r.t9, r.s2, r.dark, r.a2, r.h2, n);
    } else {
        toneBody<N>(r.t7, r.s0, r.dark, r.a0, n), toneBody<N>(r.t7, r.s1, r.dark, r.a1, n), toneBody<N>(r.t7, r.s2, r.dark, r.a2, n);
        toneBody<N>(r.t9, r.s0, nullptr, r.h0, n), toneBody<N>(r.t9, r.s1, nullptr, r.h1, n), toneBody<N>(r.t9, r.s2, nullptr, r.h2, n);
    }
    if (r.shiftS >= 0) shiftSwitch<s>(r.shiftS, *r.dS, r.a0, r.a1, r.a2, n);
    if (r.shiftH >= 0) shiftSwitch<s>(r.shiftH, *r.dH, r.h0, r.h1, r.h2, n);
    if (r.satS >= 0) saturateBody(r.satS, r.amountS, r.a0, r.a1, r.a2, n);
    if (r.satH >= 0) saturateBody(r.satH, r.amountH, r.h0, r.h1, r.h2, n);
    // The bases cover the whole band, so that their blur reads no stale cells.
    auto base = [=](T* __restrict b, const int* __restrict v0, const int* __restrict v1, const int* __restrict v2) {
        for (int i = 0; i < n; ++i) b[i] = static_cast<T>(std::clamp(quoLuma(v0[i], v1[i], v2[i]), 0, maxv));
    };
    if (r.B2) base(r.B2, r.a0, r.a1, r.a2);
    if (r.B3) base(r.B3, r.h0, r.h1, r.h2);
    if (r.blend) blendBody<Wide, S>(r.a0, r.a1, r.a2, r.h0, r.h1, r.h2, r.m, n);
}
OV_WIDE void pixelRow(const PixelRowOf<std::uint8_t>& r) { pixelBody<std::uint8_t, int>(r); }
OV_WIDE void pixelRow(const PixelRowOf<std::uint16_t>& r) { pixelBody<std::uint16_t, double>(r); }

// One row of a tone-mask pass from the source rows r, g, b into the mask cells. Every product
// stays inside 32 bits (mask cells and luminances are at most 32768, factors at most 2 S).
enum class MaskPass { Luma, Brightness, Light, Halo };
template <class T>
struct MaskRowOf {
    MaskPass pass;
    const int *r, *g, *b;
    T* row;
    int boost;            // Luma: (100 - range) percent added (0: none); Brightness: 100 - range
    int wR, wG, wB;       // Light, Halo: channel weights of the colour filter, their sum in wSum
    double wSum;
    bool luma;            // Light: the B/W mask's luminance instead of the weights
    int thr, k, halo;     // Light: threshold and light-range weight k / 128; Halo: amount
    int n;
};
template <class T>
[[gnu::always_inline]] inline void maskBody(const MaskRowOf<T>& a) {
    constexpr int s = sizeof(T) == 2 ? 128 : 1, S = 255 * s;
    const int* __restrict r = a.r;
    const int* __restrict g = a.g;
    const int* __restrict b = a.b;
    T* __restrict row = a.row;
    const int n = a.n, boost = a.boost, wR = a.wR, wG = a.wG, wB = a.wB, halo = a.halo;
    const double wSum = a.wSum, wInv = 1 / wSum;
    // The quotient by the weight sum, exact and without an integer division a pixel.
    auto bright = [=](int i) { return quotientOf(r[i] * wR + g[i] * wG + b[i] * wB, wInv); };
    switch (a.pass) {
    case MaskPass::Luma:
        for (int i = 0; i < n; ++i) {
            const int L = quoLuma(r[i], g[i], b[i]);
            row[i] = static_cast<T>(std::clamp(L + boost * L / 100, 0, S));
        }
        break;
    case MaskPass::Brightness:
        for (int i = 0; i < n; ++i) {
            const int L = quoLuma(r[i], g[i], b[i]), mv = row[i];
            const int t = (S - mv) * ((S - L) - boost * L / 100) / S;
            row[i] = static_cast<T>(t < 0 ? S : std::max(0, S - t));
        }
        break;
    case MaskPass::Light: {
        const int thr = a.thr * s, k = a.k;
        if (a.luma) {
            for (int i = 0; i < n; ++i) row[i] = static_cast<T>(quoLuma(r[i], g[i], b[i]) < thr ? 0 : S);
        } else if (k == 0) {
            for (int i = 0; i < n; ++i) row[i] = static_cast<T>(bright(i) < thr ? 0 : S);
        } else {
            for (int i = 0; i < n; ++i) {
                const int cv = bright(i), v = cv < thr ? 0 : S;
                row[i] = static_cast<T>(std::clamp((cv * k + v * (128 - k)) / 128, 0, S));
            }
        }
        break;
    }
    case MaskPass::Halo:
        for (int i = 0; i < n; ++i) {
            const int cv = bright(i), mv = row[i];
            const int t = S - (S - mv) * (S - 2 * cv) / S;
            row[i] = static_cast<T>(std::clamp((t * halo + (100 - halo) * mv) / 100, 0, S));
        }
        break;
    }
}
OV_WIDE void maskCells(const MaskRowOf<std::uint8_t>& a) { maskBody(a); }
OV_WIDE void maskCells(const MaskRowOf<std::uint16_t>& a) { maskBody(a); }

// Mask cells through a table of their values lo..hi (the values outside are kept at hi).
template <class T>
[[gnu::always_inline]] inline void remapBody(T* __restrict row, const T* __restrict table, int lo, int hi, int n) {
    for (int i = 0; i < n; ++i) row[i] = table[std::min<int>(row[i], hi) - lo];
}
OV_WIDE void remapRow(std::uint8_t* row, const std::uint8_t* table, int lo, int hi, int n) {
    remapBody(row, table, lo, hi, n);
}
OV_WIDE void remapRow(std::uint16_t* row, const std::uint16_t* table, int lo, int hi, int n) {
    remapBody(row, table, lo, hi, n);
}

// One row of a colour mask from the source rows: the colour's weighted channels over
// 101 - impact, offset by the range, turned (unless inverted) and scaled by the intensity; cells
// merged with the mask so far keep the smaller (inverted: the larger) value. The quotient by
// 101 - impact in floating point truncates exactly like the integer one: an 8-bit numerator is
// below 2^16, so a float's error stays far below the 1/101 gap to the next integer; 16-bit
// numerators go through quotientOf.
template <class T>
struct ColourRowOf {
    const int *r, *g, *b;
    T* row;
    int wr, wg, wb, div, off, I;
    bool invert, merge;
    int n;
};
template <class T>
[[gnu::always_inline]] inline T mergeCells(T a, int e, bool invert) {
    return static_cast<T>(invert ? std::max<int>(a, e) : std::min<int>(a, e));
}
template <class T, class Q, class Wide>
[[gnu::always_inline]] inline void colourBody(const ColourRowOf<T>& a) {
    constexpr int S = sizeof(T) == 2 ? 32640 : 255;
    const int* __restrict r = a.r;
    const int* __restrict g = a.g;
    const int* __restrict b = a.b;
    T* __restrict row = a.row;
    const int n = a.n, wr = a.wr, wg = a.wg, wb = a.wb, off = a.off, I = a.I;
    const bool invert = a.invert, merge = a.merge;
    const Q inv = static_cast<Q>(a.div);
    const double rcp = 1.0 / a.div;
    for (int i = 0; i < n; ++i) {
        const int num = r[i] * wr + g[i] * wg + b[i] * wb;
        int v = off;
        if constexpr (std::is_same_v<Q, float>) v += static_cast<int>(num / inv);
        else v += quotientOf(num, rcp);
        v = invert ? v : S - v;
        const int e = std::clamp(quotientBy<255>(Wide(v) * I + (255 - I) * S), 0, S);
        const T old = row[i];
        row[i] = merge ? mergeCells(old, e, invert) : static_cast<T>(e);
    }
}
OV_WIDE void colourCells(const ColourRowOf<std::uint8_t>& a) {
    colourBody<std::uint8_t, float, int>(a);
}
OV_WIDE void colourCells(const ColourRowOf<std::uint16_t>& a) {
    colourBody<std::uint16_t, double, double>(a);
}
// Row a merged with row b.
template <class T>
[[gnu::always_inline]] inline void mergeBody(T* __restrict a, const T* __restrict b, bool invert, int n) {
    for (int i = 0; i < n; ++i) a[i] = mergeCells(a[i], b[i], invert);
}
OV_WIDE void mergeRow(std::uint8_t* a, const std::uint8_t* b, bool invert, int n) { mergeBody(a, b, invert, n); }
OV_WIDE void mergeRow(std::uint16_t* a, const std::uint16_t* b, bool invert, int n) { mergeBody(a, b, invert, n); }

// One light over cells n of a light-map row: its factor from the distance (size, ovality,
// angle), hardness, reflection against the tone mask and intensity, multiplied into the cells.
// Every product below stays inside 32 bits (|u|, |v| <= sqrt(2) 255 within the light's square,
// so d < 3700 s); the two wide ones are taken in double, which holds them exactly and truncates
// their quotient by S like 64-bit integers.
template <class T>
struct LightRowOf {
    double cs, sn, k, oval;
    int dx0, dy;        // offsets of the first cell from the centre
    int h, q, I;        // hardness, reflection weight 100 - reflection (0: none), intensity
    bool opposite, first;
    const T* tone;      // tone mask cells under the row's cells; null: 0
    std::uint16_t* cell;
    int n;
};
template <class T, bool Hard, bool Reflect, bool Tone, bool First>
[[gnu::always_inline]] inline void lightLoop(const LightRowOf<T>& r) {
    constexpr int s = sizeof(T) == 2 ? 128 : 1, S = 255 * s;
    const double cs = r.cs, sn = r.sn, k = r.k, oval = r.oval;
    const int n = r.n, dx0 = r.dx0, dy = r.dy, h = r.h, q = r.q, absI = std::abs(r.I), darkOff = r.I < 0 ? 256 * s : 0;
    // Plain arithmetic instead of selects, so that the loop vectorises: mp = S - mv on the
    // opposite side, and a reflection above 100 keeps the cells beyond the edge at S.
    const int flip = r.opposite ? S : 0, sign = r.opposite ? -1 : 1, edge = q > 100 ? S : 1 << 30;
    const T* __restrict tone = r.tone;
    std::uint16_t* __restrict cell = r.cell;
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const int dx = dx0 + i;
        const double u = (cs * dx - sn * dy) * k, v = (sn * dx + cs * dy) * k;
        const int d = static_cast<int>(std::sqrt(static_cast<double>(static_cast<int>(v * v + u * u * oval)))) * s;
        int val = d;
        if constexpr (Hard) val = std::clamp(S - (S - d) * (h + 255) / 255, 0, S);
        if constexpr (Reflect) {
            const int mv = Tone ? tone[i] : 0;
            const int mp = flip + sign * mv;
            const int lit = S - quotientBy<S>(static_cast<double>(S - val) * (S - mp));
            const int rv = (lit * q + val * (100 - q)) / 100;
            val = rv + (S - rv) * (d >= edge);
        }
        val = std::clamp(val, 0, S);
        const int w = std::clamp(S - (S - val) * absI / 255 + darkOff, 0, 511 * s);
        if constexpr (First) {
            cell[i] = static_cast<std::uint16_t>(w);
        } else {
            // Factors multiply: lighting p / S, darkening (767 s - p) / S (written without
            // selects, as above). Both factors are below 512 s, so the product fits 2^32; it is
            // kept at most full darkening, so it cannot wrap into light.
            const int c = cell[i];
            const int vv = w + (767 * s - 2 * w) * (w > S), pp = c + (767 * s - 2 * c) * (c > S);
            int rr = quotientBy<S>(static_cast<double>(pp) * vv);
            rr += (767 * s - std::min(rr, 511 * s) - rr) * (rr > S);
            cell[i] = static_cast<std::uint16_t>(std::clamp(rr, 0, 511 * s));
        }
    }
}
template <class T, bool Hard, bool Reflect, bool Tone>
[[gnu::always_inline]] inline void lightFirst(const LightRowOf<T>& r) {
    if (r.first) lightLoop<T, Hard, Reflect, Tone, true>(r);
    else lightLoop<T, Hard, Reflect, Tone, false>(r);
}
template <class T>
[[gnu::always_inline]] inline void lightBody(const LightRowOf<T>& r) {
    const bool hard = r.h > 0;
    if (r.q <= 0) hard ? lightFirst<T, true, false, false>(r) : lightFirst<T, false, false, false>(r);
    else if (r.tone) hard ? lightFirst<T, true, true, true>(r) : lightFirst<T, false, true, true>(r);
    else hard ? lightFirst<T, true, true, false>(r) : lightFirst<T, false, true, false>(r);
}
OV_WIDE void lightCells(const LightRowOf<std::uint8_t>& r) { lightBody(r); }
OV_WIDE void lightCells(const LightRowOf<std::uint16_t>& r) { lightBody(r); }

template <class T>
struct Renderer {
    static constexpr bool deep = sizeof(T) == 2;
    static constexpr int s = deep ? 128 : 1, S = 255 * s, maxv = deep ? 32768 : 255, N = deep ? 32768 : 256;

    OVRenderState& st;
    const OVRenderParams& p;
    const OVControls& c;
    const OVGeometry& g;
    const QuoPixels& px;
    const OVRenderHooks& hk;

    int x0, y0, x1, y1, W, R, z, mode, threads;
    bool dlg, rgb, vs;
    QuoAbort abort;
    int progress = 0, total = 0;
    std::int64_t startNs = 0;

    // Switches of the pixel pass.
    bool shTone = false, hiTone = false, shShift = false, hiShift = false, shSat = false, hiSat = false, blend = false,
         lc = false;
    std::vector<int> t7, t9;
    ShiftSide dS{}, dH{};
    // Processed rectangle and the split-view source mapping.
    int px0, px1, py0, py1;
    bool multi = false, remapX = false, remapY = false;
    int halfX = 1, halfY = 1, offX = 0, offY = 0;
    bool bw = false, selPrev = false;
    View view = View::None;

    using LocalContrastRow = LocalContrastRowOf<T>;
    static constexpr int kRowBufRows = 11;
    // Scratch rows of one worker.
    struct RowBuf {
        std::vector<int> v;
        int* row(int k, int w) { return v.data() + std::size_t(k) * w; }
    };
    RowBuf scratch[QUO_MAX_THREADS];
    std::vector<int> colMap;  // source column of each band column

    Renderer(OVRenderState& state, const OVRenderParams& prm, const OVGeometry& geo, const QuoPixels& pix)
        : st(state), p(prm), c(prm.c), g(geo), px(pix), hk(prm.hooks) {
        x0 = px.x0, y0 = px.y0, x1 = px.x1, y1 = px.y1;
        W = x1 - x0, R = y1 - y0;
        z = std::max(1, g.zoom);
        mode = c[kOVMode];
        dlg = p.dialogUp;
        rgb = px.channels >= 3;
        vs = mode == 2 || mode == 6;
        threads = p.threads > 0 ? p.threads : threadCountFor(1 - c[kOVMultiCpuOff]);
        abort.test = hk.testAbort;
        abort.progress = hk.updateProgress;
        startNs = now();
    }

    std::int64_t now() const { return hk.clockNs ? hk.clockNs() : steadyNs(); }

    // Pixel buffers, addressed in band coordinates.
    const T* inRow(int y) const { return reinterpret_cast<const T*>(px.in + std::int64_t(y - y0) * px.inRowBytes); }
    T* outRow(int y) const { return reinterpret_cast<T*>(px.out + std::int64_t(y - y0) * px.outRowBytes); }
    void read(int x, int y, int& r, int& gg, int& b) const {
        const T* q = inRow(y) + std::int64_t(x - x0) * px.inPlanes;
        r = q[0];
        gg = rgb ? q[1] : r;
        b = rgb ? q[2] : r;
    }
    void readOut(int x, int y, int& r, int& gg, int& b) const {
        const T* q = outRow(y) + std::int64_t(x - x0) * px.outPlanes;
        r = q[0];
        gg = rgb ? q[1] : r;
        b = rgb ? q[2] : r;
    }
    void write(int x, int y, int r, int gg, int b) const {
        T* q = outRow(y) + std::int64_t(x - x0) * px.outPlanes;
        if (rgb) {
            q[0] = static_cast<T>(std::clamp(r, 0, maxv));
            q[1] = static_cast<T>(std::clamp(gg, 0, maxv));
            q[2] = static_cast<T>(std::clamp(b, 0, maxv));
        } else {
            q[0] = static_cast<T>(std::clamp(ovGray(r, gg, b), 0, maxv));
        }
    }
    // Overlay points: clipped to the band.
    void mark(int x, int y, int v) const {
        if (x >= x0 && x < x1 && y >= y0 && y < y1) write(x, y, v, v, v);
    }

    // ---------------------------------------------------------------- stages
    // The passes of a render are recorded as stages and run in one parallel region: the
    // workers start once and meet at a barrier after each stage. A stage hands out its rows
    // (or parts) from a shared counter, so that a worker the system holds back delays only the
    // row it is on; every line is computed alone, so the bytes do not depend on who takes it.
    std::vector<std::function<void(int)>> stages;
    std::deque<std::atomic<int>> counters;

    std::atomic<int>& counter() { return counters.emplace_back(0); }
    void stage(std::function<void(int)> fn) { stages.push_back(std::move(fn)); }

    // Runs the recorded stages in one parallel region, the workers meeting between them. False
    // when aborted; a stage's failure is thrown again here.
    bool runStages() {
        struct Clear {
            Renderer& r;
            ~Clear() { r.stages.clear(), r.counters.clear(); }
        } clear{*this};
        return quoRunStages(threads, static_cast<int>(stages.size()), [this](int i, int w) { stages[std::size_t(i)](w); },
                            abort);
    }

    // A stage over the rows of the band; each row counts `weight` rows of progress.
    template <class F>
    void rows(int weight, F fn) {
        const int base = progress;
        progress += weight * R;
        std::atomic<int>& next = counter();
        stage([this, base, weight, &next, fn](int w) {
            for (int y = y0 + next.fetch_add(1, std::memory_order_relaxed); y < y1; y = y0 + next.fetch_add(1, std::memory_order_relaxed)) {
                if (abort.poll(w, base + (y - y0) * weight, total)) return;
                fn(y, w);
            }
        });
    }

    // A plane to blur and its radius (0: not blurred).
    struct Blur {
        QuoCellPlane plane;
        int radius = 0;
    };
    static Blur blurOf(OVRenderState::Plane& pl, int radius) {
        return {QuoCellPlane{pl.bytes.data(), pl.cellBytes, pl.w, pl.h, 1}, radius};
    }
    // One pass of the blurs, cut into 8 parts a worker taken from a shared counter.
    void blurPass(void (*gauss)(const QuoCellPlane&, int, bool, int, int), std::vector<Blur> blurs) {
        const int parts = threads > 1 ? 8 * threads : 1;
        std::atomic<int>& next = counter();
        stage([gauss, blurs, parts, &next](int) {
            for (int k = next.fetch_add(1, std::memory_order_relaxed); k < parts; k = next.fetch_add(1, std::memory_order_relaxed))
                for (const Blur& b : blurs)
                    if (b.radius > 0) gauss(b.plane, b.radius, false, k, parts);
        });
    }
    // A stage over the rows that also blurs the given planes: the row passes follow their rows
    // in bands of at least twice the blur's warm-up (such a band blurs exactly like the whole
    // plane), the column passes make the next stage. Where the bands would be too few to share
    // out, the row passes make a stage of their own.
    template <class F>
    void rowsBlurred(int weight, F fn, std::vector<Blur> blurs) {
        std::erase_if(blurs, [](const Blur& b) { return b.radius <= 0; });
        if (blurs.empty()) return rows(weight, fn);
        int warm = 0;
        for (const Blur& b : blurs) warm = std::max(warm, gaussWarmup(W, R, b.radius));
        // Bands of whole groups of 16 rows, the blur's widest pack; the last takes the rest.
        const int height = (std::max(2 * warm, 16) + 15) / 16 * 16, bands = std::max(1, R / height);
        if (threads > 1 && bands < 4 * threads) {
            rows(weight, fn);
            blurPass(fastGauss_Y, blurs);
        } else {
            const int base = progress;
            progress += weight * R;
            std::atomic<int>& next = counter();
            stage([this, base, weight, &next, fn, blurs, bands, height](int w) {
                for (int b = next.fetch_add(1, std::memory_order_relaxed); b < bands; b = next.fetch_add(1, std::memory_order_relaxed)) {
                    const int r0 = b * height, r1 = b + 1 < bands ? r0 + height : R;
                    for (int y = y0 + r0; y < y0 + r1; ++y) {
                        if (abort.poll(w, base + (y - y0) * weight, total)) return;
                        fn(y, w);
                    }
                    for (const Blur& bl : blurs) {
                        QuoCellPlane part = bl.plane;
                        part.data = static_cast<std::uint8_t*>(part.data) + std::int64_t(r0) * part.X * part.cellBytes;
                        part.Y = r1 - r0;
                        fastGauss_Y(part, bl.radius, false, 0, 1);
                    }
                }
            });
        }
        blurPass(fastGauss_X, blurs);
    }

    // Weight of array 0 at band position; darkening lights lose 256 s. dark reports a raw
    // weight above S in the Virtual Studio modes.
    int weightAt(const T* mrow, const std::uint16_t* lrow, int bx, bool& dark) const {
        if (vs) {
            const int raw = lrow[bx];
            dark = raw > S;
            return dark ? raw - 256 * s : raw;
        }
        dark = false;
        return mrow[bx];
    }

    // ---------------------------------------------------------------- tone mask
    struct alignas(64) Slot {
        int lo, hi;
    };
    Slot minMaxPart[QUO_MAX_THREADS];  // per worker
    std::vector<int> shiftT;           // the mask's shift table; empty: no shift
    int shiftAmount = 0;
    std::vector<T> remapTable;
    int remapLo = 0, remapHi = 0;      // written by worker 0 of the table stage
    bool remapOn = false;
    // The rest of a mask once its blur is done, row by row; the pass that reads the mask next
    // runs it on each row before reading the row, or it makes a stage of its own (takeMaskRest()).
    std::function<void(int, int)> maskRest;
    int maskRestWeight = 0;

    // The rest of the mask for a pass that reads row y of the mask only while on row y (fused:
    // the caller runs it), else as a stage of its own.
    std::function<void(int, int)> takeMaskRest(bool fused) {
        std::function<void(int, int)> f = std::move(maskRest);
        maskRest = nullptr;
        if (!f) return f;
        if (fused) {
            progress += maskRestWeight * R;
            return f;
        }
        rows(maskRestWeight, f);
        return nullptr;
    }

    // Scratch rows of worker w.
    RowBuf& buf(int w) {
        RowBuf& rb = scratch[w];
        if (rb.v.size() < std::size_t(W) * kRowBufRows) rb.v.resize(std::size_t(W) * kRowBufRows);
        return rb;
    }
    // A tone-mask pass over source row y into the mask row.
    void maskPassRow(MaskRowOf<T> a, T* m, int y, int w) {
        RowBuf& rb = buf(w);
        a.r = rb.row(0, W), a.g = rb.row(1, W), a.b = rb.row(2, W);
        loadRow(y, rb.row(0, W), rb.row(1, W), rb.row(2, W), false);
        a.row = m + std::int64_t(y - y0) * W;
        maskCells(a);
    }

    void minMaxStage(const T* m) {
        for (auto& sl : minMaxPart) sl = {S + maxv, -1};
        rows(0, [this, m](int y, int w) {
            const T* row = m + std::int64_t(y - y0) * W;
            int lo = minMaxPart[w].lo, hi = minMaxPart[w].hi;
            for (int x = 0; x < W; ++x) {
                lo = std::min<int>(lo, row[x]);
                hi = std::max<int>(hi, row[x]);
            }
            minMaxPart[w] = {lo, hi};
        });
    }

    // The table of the stretch (stretch on and the values spanning more than minSpan) and the
    // shift (shiftT not empty) over the values the cells hold: lo..hi when stretched, else 0..S
    // after the clamp. Each worker combines the minima and maxima alike and builds its parts.
    void remapTableStage(bool stretch, int minSpan) {
        remapTable.resize(static_cast<std::size_t>(maxv) + 1);
        const int parts = deep && threads > 1 ? 4 * threads : 1;
        std::atomic<int>& next = counter();
        stage([this, stretch, minSpan, parts, &next](int w) {
            int lo = 0, hi = 0;
            if (stretch) {
                lo = S + maxv, hi = -1;
                for (const Slot& sl : minMaxPart) lo = std::min(lo, sl.lo), hi = std::max(hi, sl.hi);
            }
            const int span = hi - lo;
            const bool doStretch = stretch && span > minSpan;
            const int a = doStretch ? lo : 0, b = doStretch ? hi : S;
            const bool on = doStretch || !shiftT.empty();
            if (w == 0) remapOn = on, remapLo = a, remapHi = b;
            if (!on) return;
            for (int k = next.fetch_add(1, std::memory_order_relaxed); k < parts; k = next.fetch_add(1, std::memory_order_relaxed)) {
                const int u0 = a + (b - a + 1) * k / parts, u1 = a + (b - a + 1) * (k + 1) / parts;
                for (int u = u0; u < u1; ++u) {
                    int v = u;
                    if (doStretch) v = static_cast<int>(std::int64_t(v - lo) * S / span);
                    v = std::clamp(v, 0, S);
                    if (!shiftT.empty()) v = S - shiftT[S - v];
                    remapTable[u - a] = static_cast<T>(std::clamp(v, 0, S));
                }
            }
        });
    }

    void toneMask(int target) {
        auto& pl = st.planes[target];
        T* m = pl.template cells<T>(sizeof(T), W, R);
        const int method = c[kOVMethod], thr = std::clamp(c[kOVThreshold], 0, 255);
        const int radius = std::max(0, c[kOVMaskRadius]), range = std::clamp(c[kOVRange], 0, 100);
        const int shift = std::clamp(c[kOVShift], 0, 100);
        const bool stretch = c[kOVStretch] != 0;
        const int zr = radius != 0 ? ovZoomRadius(radius, z) : 0;
        // The first pass over the source rows, with the blur.
        auto pass = [&](const MaskRowOf<T>& a) {
            rowsBlurred(1, [this, a, m](int y, int w) { maskPassRow(a, m, y, w); }, {blurOf(pl, zr)});
            if (radius != 0) progress += 2 * R;
        };
        bool remap = false, fill = false;
        MaskRowOf<T> base{}, second{};
        base.n = second.n = W;
        int secondWeight = 0, fillValue = 0;
        if (method == 0 || method == 1) {
            base.pass = MaskPass::Luma;
            base.boost = method == 0 ? 100 - range : 0;
            pass(base);
            if (radius != 0 && stretch) {
                minMaxStage(m);
                remapTableStage(true, method == 0 ? 8 * s : 8);
                remap = true;
            }
            if (method == 1) {
                second = base;
                second.pass = MaskPass::Brightness;
                second.boost = 100 - range;
                secondWeight = 1;
            }
        } else {
            // B/W mask (2) and Light Mask (any other value).
            int wR = 299, wG = 587, wB = 114;
            if (method != 2 && mode != 1) {
                const int hue = std::clamp(c[kOVColorFilter], 0, 255);
                wR = hsl2rgb(hue, 255, 128, 0, 255);
                wG = hsl2rgb(hue, 255, 128, 1, 255);
                wB = hsl2rgb(hue, 255, 128, 2, 255);
            }
            base.wR = wR, base.wG = wG, base.wB = wB, base.wSum = std::max(1, wR + wG + wB);
            if (thr == 255 || thr == 0) {
                fill = true;
                fillValue = thr == 255 ? 0 : S;
                progress += R;
            } else {
                const int lightRange = std::clamp(c[kOVLightRange], 0, 100);
                base.pass = MaskPass::Light;
                base.luma = method == 2;
                base.thr = thr;
                base.k = method != 2 && lightRange >= 1 ? lightRange * 128 / 100 : 0;
                pass(base);
                if (radius != 0) {
                    if (stretch) minMaxStage(m);
                    if (stretch || shift != 0) {
                        if (shift != 0) shiftT.resize(N), shiftAmount = shift;
                        remapTableStage(stretch, 16 * s);
                        remap = true;
                    }
                }
            }
            const int halo = std::clamp(c[kOVAntiHalo], 0, 100);
            if (method != 2 && halo > 0) {
                second = base;
                second.pass = MaskPass::Halo;
                second.halo = halo;
                secondWeight = 2;
            }
        }
        if (!remap && !fill && secondWeight == 0) return;
        maskRestWeight = secondWeight;
        maskRest = [this, m, remap, fill, fillValue, second, secondWeight](int y, int w) {
            T* row = m + std::int64_t(y - y0) * W;
            if (fill) std::fill_n(row, W, static_cast<T>(fillValue));
            if (remap && remapOn) remapRow(row, remapTable.data(), remapLo, remapHi, W);
            if (secondWeight != 0) maskPassRow(second, m, y, w);
        };
    }

    // ---------------------------------------------------------------- light map
    struct LightRun {
        int cx, cy, r, o, h, I, q, bx0, bx1, by0, by1;
        double sn, cs, k, oval;  // oval: 100 / (101 - ovality), the narrowing of the u axis
    };

    void lightMap(bool toneBuilt) {
        std::uint16_t* L = st.planes[0].template cells<std::uint16_t>(2, W, R);
        const int B = c[kOVSBright], minWH = std::min(g.W, g.H);
        std::vector<std::pair<int, LightRun>> runs;  // light index and its values
        for (int i = 0; i < static_cast<int>(p.lights.size()); ++i) {
            const OVLight& l = p.lights[i];
            LightRun lr{};
            lr.cx = l.x / z, lr.cy = l.y / z;
            lr.r = ovLightRadius(std::max(0, l.size), minWH, z);
            lr.o = std::clamp(l.ovality, 0, 100);
            lr.oval = 100.0 / (101 - lr.o);
            lr.h = std::clamp(l.hardness, 0, 512);
            lr.I = std::clamp(l.intensity, -255, 255);
            lr.q = mode == 6 && toneBuilt ? 100 - std::clamp(l.reflection, -100, 100) : 0;
            if (lr.r <= 0 && lr.I == 0) continue;
            const double th = (180 - std::clamp(l.angle, -90, 90)) * 0.017453292519943295;
            lr.sn = fsin(th), lr.cs = fcos(th);
            lr.k = lr.r > 0 ? 255.0 / lr.r : 0;  // radius 0: only the centre, at distance 0
            lr.bx0 = std::max(lr.cx - lr.r, x0), lr.bx1 = std::min(lr.cx + lr.r, x1 - 1);
            lr.by0 = std::max(lr.cy - lr.r, y0), lr.by1 = std::min(lr.cy + lr.r, y1 - 1);
            runs.emplace_back(i, lr);
        }
        const auto& tone = st.planes[1];
        const T* toneCells = reinterpret_cast<const T*>(tone.bytes.data());
        const bool toneOk = toneBuilt && tone.w == W && tone.h == R;
        // The tone mask is read on its own row only, so its rest is done here row by row.
        rows(static_cast<int>(runs.size()), [this, L, B, runs, toneCells, toneOk, fin = takeMaskRest(true)](int y, int w) {
            if (fin) fin(y, w);
            std::uint16_t* row = L + std::int64_t(y - y0) * W;
            std::fill(row, row + W, static_cast<std::uint16_t>(S));
            for (const auto& [index, lr] : runs) {
                if (y < lr.by0 || y > lr.by1 || lr.bx1 < lr.bx0) continue;
                const bool opposite = (lr.I < 0 && B > 0) || (lr.I > 0 && B < 0);
                const T* tone = lr.q > 0 && toneOk ? toneCells + std::int64_t(y - y0) * W + (lr.bx0 - x0) : nullptr;
                lightCells(LightRowOf<T>{lr.cs, lr.sn, lr.k, lr.oval, lr.bx0 - lr.cx, y - lr.cy, lr.h, lr.q, lr.I, opposite, index == 0,
                                       tone, row + (lr.bx0 - x0), lr.bx1 - lr.bx0 + 1});
            }
        });
    }

    // ---------------------------------------------------------------- colour masks
    // One colour into its destination rows; merge set: kept against what they hold.
    struct ColourJob {
        ColourRowOf<T> row;
        T* dst;
    };
    // Row y: first mergeFrom (a blurred colour) merged into A0, then the colours from the source.
    void colourRow(T* A0, const T* mergeFrom, bool invert, const std::vector<ColourJob>& jobs, int y, int w) {
        const std::int64_t o = std::int64_t(y - y0) * W;
        if (mergeFrom) mergeRow(A0 + o, mergeFrom + o, invert, W);
        if (jobs.empty()) return;
        RowBuf& rb = buf(w);
        loadRow(y, rb.row(0, W), rb.row(1, W), rb.row(2, W), false);
        for (const ColourJob& job : jobs) {
            ColourRowOf<T> r = job.row;
            r.r = rb.row(0, W), r.g = rb.row(1, W), r.b = rb.row(2, W);
            r.row = job.dst + o;
            colourCells(r);
        }
    }

    // The mask is the smallest (inverted: the largest) of the colours, each blurred by its own
    // radius first, so the order of the merges does not matter: the first colour writes array
    // 0, which is blurred together with the first other blurred colour in array 1; each further
    // blurred colour replaces the one before in array 1 once that is merged; the colours
    // without a radius are merged once array 0 is blurred.
    void colorMasks() {
        const bool invert = c[kOVInvert] != 0;
        auto& p0 = st.planes[0];
        if ((mode == 8 || mode == 9) && st.lastMode == mode && st.key[0] == z && st.key[1] == x0 && st.key[2] == y0 &&
            st.key[3] == x1 && st.key[4] == y1 && st.key[5] == c[kOVInvert] && st.colorCopy == p.colors &&
            p0.w == W && p0.h == R && p0.cellBytes == static_cast<int>(sizeof(T)))
            return;
        T* A0 = p0.template cells<T>(sizeof(T), W, R);
        int active = 0;
        for (const auto& cm : p.colors) active += cm.intensity > 0;
        // The first colour writes every cell.
        if (active == 0) return rows(0, [this, A0](int y, int) { std::fill_n(A0 + std::int64_t(y - y0) * W, W, static_cast<T>(S)); });
        T* A1 = active > 1 ? st.planes[1].template cells<T>(sizeof(T), W, R) : nullptr;
        std::vector<ColourJob> lead, direct;  // lead: the first colour; direct: others without radius
        std::vector<std::pair<ColourJob, int>> blurred;  // the other blurred colours and their radii
        int leadRadius = 0;
        bool leadBlurred = false;
        for (int col = 0; col < 6; ++col) {
            const OVColorMask& cm = p.colors[col];
            const int I = std::min(cm.intensity, 255);
            if (I <= 0) continue;
            const int rad = std::max(0, cm.radius), rng = mode == 8 ? 0 : std::clamp(cm.range, -100, 100);
            const int P = std::clamp(cm.impact, 0, 100), div = 101 - P;
            const int off = (100 / div + 1) * (rng * 255 / 100);
            const bool first = lead.empty();
            const ColourRowOf<T> row{nullptr, nullptr, nullptr, nullptr, kOVColorWeight[0][col], kOVColorWeight[1][col],
                                     kOVColorWeight[2][col], div, off, I, invert, !first && rad == 0, W};
            // The blur radius follows the zoom like every other radius.
            if (first) lead.push_back({row, A0}), leadBlurred = rad > 0, leadRadius = leadBlurred ? ovZoomRadius(rad, z) : 0;
            else if (rad == 0) direct.push_back({row, A0});
            else blurred.emplace_back(ColourJob{row, A1}, ovZoomRadius(rad, z));
        }
        std::vector<ColourJob> jobs = lead;
        if (!leadBlurred) jobs.insert(jobs.end(), direct.begin(), direct.end());
        std::vector<Blur> blurs;
        if (leadBlurred) blurs.push_back(blurOf(p0, leadRadius));
        if (!blurred.empty()) {
            jobs.push_back(blurred[0].first);
            blurs.push_back(blurOf(st.planes[1], blurred[0].second));
        }
        const int weight = static_cast<int>(jobs.size());
        rowsBlurred(weight, [this, A0, invert, jobs](int y, int w) { colourRow(A0, nullptr, invert, jobs, y, w); }, blurs);
        for (std::size_t k = 1; k < blurred.size(); ++k) {
            const std::vector<ColourJob> next(1, blurred[k].first);
            rowsBlurred(1, [this, A0, A1, invert, next](int y, int w) { colourRow(A0, A1, invert, next, y, w); },
                        {blurOf(st.planes[1], blurred[k].second)});
        }
        std::vector<ColourJob> rest;
        if (leadBlurred) rest = direct;
        const T* last = blurred.empty() ? nullptr : A1;
        if (!last && rest.empty()) return;
        maskRestWeight = static_cast<int>(rest.size());
        maskRest = [this, A0, last, invert, rest](int y, int w) { colourRow(A0, last, invert, rest, y, w); };
    }

    // ---------------------------------------------------------------- pixel pass
    int srcCol(int x) const {
        if (!remapX) return x;
        return std::clamp(x0 + (x - x0) % halfX + offX, x0, x1 - 1);
    }
    int srcRow(int y) const {
        if (!remapY) return y;
        return std::clamp(y0 + (y - y0) % halfY + offY, y0, y1 - 1);
    }

    // The mask view of weight m over source (r, g, b).
    void viewPixel(int m, int r, int gg, int b, int out[3]) const {
        if (view == View::N || view == View::P) {
            out[0] = out[1] = out[2] = view == View::N ? S - m : m;
            return;
        }
        const int mp = view == View::S ? m : S - m;
        int v[3] = {r, gg, b};
        if (bw) v[0] = v[1] = v[2] = ovGray(r, gg, b);
        for (int i = 0; i < 3; ++i) out[i] = static_cast<int>((std::int64_t(v[i]) * (S - mp) + std::int64_t(mp) * mp) / S);
    }

    // The finished value of a pixel: B/W and the selection blend against the true source.
    void finish(int x, int y, const int raw[3], const int src[3]) const {
        const int k = selPrev ? msk(px, x, y) : 255;
        // The selection mixes the written effect with the source, so the effect is clamped first.
        const int out[3] = {std::clamp(raw[0], 0, maxv), std::clamp(raw[1], 0, maxv), std::clamp(raw[2], 0, maxv)};
        if (bw) {
            const int go = ovGray(out[0], out[1], out[2]), gs = ovGray(src[0], src[1], src[2]);
            const int gv = k < 1 ? gs : k < 255 ? ((255 - k) * gs + k * go) / 255 : go;
            write(x, y, gv, gv, gv);
            return;
        }
        if (k <= 0) {
            write(x, y, src[0], src[1], src[2]);
        } else if (k < 255) {
            int v[3];
            for (int i = 0; i < 3; ++i) v[i] = static_cast<int>((std::int64_t(src[i]) * (255 - k) + std::int64_t(out[i]) * k) / 255);
            write(x, y, v[0], v[1], v[2]);
        } else {
            write(x, y, out[0], out[1], out[2]);
        }
    }

    // finish() over columns i0..i1-1 of band row y, with the common case written straight.
    void finishRow(int y, int i0, int i1, const int* o0, const int* o1, const int* o2, const int* s0, const int* s1,
                   const int* s2) const {
        if (selPrev || bw || !rgb) {
            for (int i = i0; i < i1; ++i) {
                const int out[3] = {o0[i], o1[i], o2[i]}, src[3] = {s0[i], s1[i], s2[i]};
                finish(x0 + i, y, out, src);
            }
            return;
        }
        if (i1 > i0) quoJoinRow(outRow(y) + std::int64_t(i0) * px.outPlanes, px.outPlanes, i1 - i0, o0 + i0, o1 + i0, o2 + i0);
    }

    const T* maskRow(int y) const {
        return vs || !blend ? nullptr : reinterpret_cast<const T*>(st.planes[0].bytes.data()) + std::int64_t(y - y0) * W;
    }
    const std::uint16_t* lightRow(int y) const {
        return vs ? reinterpret_cast<const std::uint16_t*>(st.planes[0].bytes.data()) + std::int64_t(y - y0) * W : nullptr;
    }
    bool hasWeights() const {
        const auto& p0 = st.planes[0];
        return blend && p0.w == W && p0.h == R && p0.cellBytes == (vs ? 2 : static_cast<int>(sizeof(T)));
    }

    // Source pixels of row ys at the mapped columns into r, g, b.
    void loadRow(int ys, int* r, int* gg, int* b, bool mapped = true) const {
        const T* in = inRow(ys);
        const int P = px.inPlanes;
        if (!mapped || !remapX) return quoSplitRow(in, P, rgb, W, r, gg, b);
        const int* cm = colMap.data();
        if (rgb) {
            for (int i = 0; i < W; ++i) {
                const T* q = in + std::int64_t(cm[i]) * P;
                r[i] = q[0], gg[i] = q[1], b[i] = q[2];
            }
        } else {
            for (int i = 0; i < W; ++i) r[i] = gg[i] = b[i] = in[std::int64_t(cm[i]) * P];
        }
    }
    // Weights of source row ys at the mapped columns; dark marks darkening lights.
    void loadWeights(int ys, int* m, int* dark) const {
        const int* cm = remapX ? colMap.data() : nullptr;
        if (vs) weightCells<true>(lightRow(ys), cm, m, dark, W);
        else weightCells<false>(maskRow(ys), cm, m, dark, W);
    }
    // Weight cells (at the mapped columns cm, or straight when null) into m; light cells above
    // S are darkening lights, 256 s beyond their weight.
    template <bool Light, class C>
    static void weightCells(const C* cells, const int* cm, int* __restrict m, int* __restrict dark, int n) {
        for (int i = 0; i < n; ++i) {
            const int raw = cells[cm ? cm[i] : i];
            const bool dk = Light && raw > S;
            dark[i] = dk;
            m[i] = dk ? raw - 256 * s : raw;
        }
    }

    void pixelPass(bool weights) {
        auto& b2 = st.planes[2];
        auto& b3 = st.planes[3];
        const bool base2 = lc && c[kOVSLocal] != 0, base3 = lc && mode != 4 && c[kOVHLocal] != 0;
        T* B2 = base2 ? b2.template cells<T>(sizeof(T), W, R) : nullptr;
        T* B3 = base3 ? b3.template cells<T>(sizeof(T), W, R) : nullptr;
        const bool keep = lc && dlg && c[kOVSplit] > 0 && multi;
        T* P4 = keep ? st.planes[4].template cells<T>(sizeof(T), W * 3, R) : nullptr;
        const int F = std::clamp(c[kOVFade], 0, 100);
        const int m22 = c[kOVSSatMethod], m42 = c[kOVHSatMethod], a26 = c[kOVSSat], a46 = c[kOVHSat];
        const int m35 = c[kOVSShiftMethod], m55 = c[kOVHShiftMethod];
        const bool anyDark = vs;
        // Without a Multi row map, row y reads the mask on row y only.
        const auto fin = takeMaskRest(!remapY);
        const int a20 = c[kOVSLocal], a40 = mode == 4 ? 0 : c[kOVHLocal];
        std::vector<Blur> blurs;
        if (B2) blurs.push_back(blurOf(b2, a20 != 0 ? ovZoomRadius(c[kOVSRadius], z) : 0));
        if (B3) blurs.push_back(blurOf(b3, a40 != 0 ? ovZoomRadius(c[kOVHRadius], z) : 0));
        rowsBlurred(1, [=, this](int y, int w) {
            if (fin) fin(y, w);
            RowBuf& rb = buf(w);
            int *s0 = rb.row(0, W), *s1 = rb.row(1, W), *s2 = rb.row(2, W);
            int *a0 = rb.row(3, W), *a1 = rb.row(4, W), *a2 = rb.row(5, W);
            int *h0 = rb.row(6, W), *h1 = rb.row(7, W), *h2 = rb.row(8, W);
            int *m = rb.row(9, W), *dark = rb.row(10, W);
            const int ys = srcRow(y);
            loadRow(ys, s0, s1, s2);
            if (weights) loadWeights(ys, m, dark);
            else std::fill(m, m + W, 0), std::fill(dark, dark + W, 0);
            const std::int64_t rowBase = std::int64_t(y - y0) * W;
            // The blend leaves the result in the shadow-side rows.
            pixelRow(PixelRowOf<T>{s0, s1, s2, m, anyDark ? dark : nullptr, shTone ? t7.data() : nullptr, hiTone ? t9.data() : nullptr,
                                   shShift ? std::max(0, m35) : -1, hiShift ? std::max(0, m55) : -1, &dS, &dH, shSat ? std::max(0, m22) : -1, hiSat ? std::max(0, m42) : -1, a26, a46,
                                   B2 ? B2 + rowBase : nullptr, B3 ? B3 + rowBase : nullptr, blend, a0, a1, a2, h0, h1, h2, W});
            const bool rowInside = y >= py0 && y < py1;
            const int i0 = rowInside ? px0 - x0 : W, i1 = rowInside ? px1 - x0 : W;
            if (P4)
                for (int i = i0; i < i1; ++i) {
                    T* q = P4 + (rowBase + i) * 3;
                    q[0] = static_cast<T>(std::clamp(a0[i], 0, maxv));
                    q[1] = static_cast<T>(std::clamp(a1[i], 0, maxv));
                    q[2] = static_cast<T>(std::clamp(a2[i], 0, maxv));
                }
            if (F < 100)
                for (int i = i0; i < i1; ++i) {
                    a0[i] = (a0[i] * F + s0[i] * (100 - F)) / 100;
                    a1[i] = (a1[i] * F + s1[i] * (100 - F)) / 100;
                    a2[i] = (a2[i] * F + s2[i] * (100 - F)) / 100;
                }
            if (lc) {
                // The local-contrast pass finishes the pixel; the selection is blended once there.
                if (bw)
                    for (int i = i0; i < i1; ++i) a0[i] = a1[i] = a2[i] = ovGray(a0[i], a1[i], a2[i]);
                if (bw || !rgb)
                    for (int i = i0; i < i1; ++i) write(x0 + i, y, a0[i], a1[i], a2[i]);
                else
                    finishRow(y, i0, i1, a0, a1, a2, a0, a1, a2);
            } else {
                finishRow(y, i0, i1, a0, a1, a2, s0, s1, s2);
            }
            // Pixels outside the processed rectangle.
            if (!multi && !bw) return;
            for (int i = 0; i < W; ++i) {
                if (i >= i0 && i < i1) continue;
                if (multi && view != View::None) {
                    int v[3];
                    viewPixel(m[i], s0[i], s1[i], s2[i], v);
                    write(x0 + i, y, v[0], v[1], v[2]);
                } else if (bw) {
                    const int gv = ovGray(s0[i], s1[i], s2[i]);
                    write(x0 + i, y, gv, gv, gv);
                } else {
                    write(x0 + i, y, s0[i], s1[i], s2[i]);
                }
            }
        }, blurs);
    }

    // After the pixel pass and the blur of its bases.
    void localContrastPass(bool weights) {
        const int a20 = c[kOVSLocal], a40 = mode == 4 ? 0 : c[kOVHLocal], F = std::clamp(c[kOVFade], 0, 100);
        auto& b2 = st.planes[2];
        auto& b3 = st.planes[3];
        const T* B2 = a20 != 0 ? reinterpret_cast<const T*>(b2.bytes.data()) : nullptr;
        const T* B3 = a40 != 0 ? reinterpret_cast<const T*>(b3.bytes.data()) : nullptr;
        const T* P4 = lc && dlg && c[kOVSplit] > 0 && multi ? reinterpret_cast<const T*>(st.planes[4].bytes.data()) : nullptr;
        const bool useM = mode != 4 && weights;
        rows(1, [=, this](int y, int w) {
            if (y < py0 || y >= py1) return;
            RowBuf& rb = buf(w);
            int *s0 = rb.row(0, W), *s1 = rb.row(1, W), *s2 = rb.row(2, W), *m = rb.row(9, W), *dark = rb.row(10, W);
            const int ys = srcRow(y);
            // The source only enters the finish of the selection blend, B/W and grey images.
            if (selPrev || bw || !rgb) loadRow(ys, s0, s1, s2);
            if (useM) loadWeights(ys, m, dark);
            const std::int64_t rowBase = std::int64_t(y - y0) * W;
            int *o0 = rb.row(3, W), *o1 = rb.row(4, W), *o2 = rb.row(5, W), *p0 = rb.row(6, W), *p1 = rb.row(7, W), *p2 = rb.row(8, W);
            const int i0 = px0 - x0, i1 = px1 - x0;
            if (i1 <= i0) return;
            if (P4) quoSplitRow(P4 + (rowBase + i0) * 3, 3, true, i1 - i0, p0 + i0, p1 + i0, p2 + i0);
            else quoSplitRow(outRow(y) + std::int64_t(i0) * px.outPlanes, px.outPlanes, rgb, i1 - i0, p0 + i0, p1 + i0, p2 + i0);
            LocalContrastRow row{p0 + i0, p1 + i0, p2 + i0, B2 ? B2 + rowBase + i0 : nullptr, B3 ? B3 + rowBase + i0 : nullptr,
                                 useM ? m + i0 : nullptr, a20, a40, mode != 4, F, o0 + i0, o1 + i0, o2 + i0, i1 - i0};
            localContrastRow(row);
            finishRow(y, i0, i1, o0, o1, o2, s0, s1, s2);
        });
    }

    // The whole band shows the mask view (Multi off).
    void viewPass(bool weights) {
        rows(1, [this, weights, fin = takeMaskRest(true)](int y, int w) {
            if (fin) fin(y, w);
            const T* mrow = weights ? maskRow(y) : nullptr;
            const std::uint16_t* lrow = weights ? lightRow(y) : nullptr;
            for (int x = x0; x < x1; ++x) {
                int src[3], v[3];
                read(x, y, src[0], src[1], src[2]);
                bool dark = false;
                const int m = weights ? weightAt(mrow, lrow, x - x0, dark) : 0;
                viewPixel(m, src[0], src[1], src[2], v);
                write(x, y, v[0], v[1], v[2]);
            }
        });
    }

    // ---------------------------------------------------------------- overlays
    void splitLine() {
        const int split = c[kOVSplit];
        const int ox = multi ? 0 : static_cast<int>(p.splitX / z), oy = multi ? 0 : static_cast<int>(p.splitY / z);
        if (split == 2 || split == 3) {
            const int x = x0 + ox + W / 2;
            for (int y = y0; y < y1; ++y) mark(x, y, (y & 1) ? S : 0);
        } else if (split == 4 || split == 5) {
            const int y = y0 + oy + R / 2;
            for (int x = x0; x < x1; ++x) mark(x, y, (x & 1) ? S : 0);
        }
    }

    void blown() {
        if (!c[kOVBlown] || p.drag > 90) {
            if (p.infoPage == 2 && hk.setCtlText && hk.languageText) hk.setCtlText(kOVBlown, hk.languageText(158));
            if (hk.redrawInfoPage) hk.redrawInfoPage();
            return;
        }
        std::int64_t count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int o[3], i[3];
                readOut(x, y, o[0], o[1], o[2]);
                read(x, y, i[0], i[1], i[2]);
                if (o[0] >= S && o[1] >= S && o[2] >= S && i[0] < S && i[1] < S && i[2] < S) {
                    mark(x, y, (x & 1) ? S : 0);
                    ++count;
                }
            }
        st.blownCount = count;
        if (p.infoPage == 2 && hk.setCtlText) {
            const std::string label = hk.languageText ? hk.languageText(158) : std::string();
            const double share = static_cast<double>(count) * 100.0 / static_cast<double>(std::int64_t(W) * R);
            char text[160];
            std::snprintf(text, sizeof text, "%s: %.2f%%", label.c_str(), share);
            hk.setCtlText(kOVBlown, text);
        }
    }

    void markers() {
        const int minWH = std::min(g.W, g.H);
        const bool outline = !c[kOVViewN] && !c[kOVViewP] && !c[kOVViewS];
        for (int i = 0; i < static_cast<int>(p.lights.size()); ++i) {
            const OVLight& l = p.lights[i];
            const int cx = l.x / z, cy = l.y / z;
            for (int d = -6; d <= 6; ++d) {
                mark(cx + d, cy, S);
                mark(cx, cy + d, S);
                if (std::abs(d) >= 2 && std::abs(d) <= 5) {
                    mark(cx + d, cy - 1, 0), mark(cx + d, cy + 1, 0);
                    mark(cx - 1, cy + d, 0), mark(cx + 1, cy + d, 0);
                }
            }
            if (i != p.selectedLight) continue;
            for (int d = -8; d <= 8; ++d) {
                if (std::abs(d) < 5) continue;
                for (int e : {-9, 9}) mark(cx + d, cy + e, S), mark(cx + e, cy + d, S);
                for (int e : {-8, 8}) mark(cx + d, cy + e, 0), mark(cx + e, cy + d, 0);
            }
            if (!outline) continue;
            const int r = ovLightRadius(std::max(0, l.size), minWH, z), o = std::clamp(l.ovality, 0, 100);
            const double phi = (l.angle + 180) * 0.017453292519943295, cp = fcos(phi), sp = fsin(phi);
            for (int t = -r; t < r; ++t) {
                const int h = isqrt(std::int64_t(r) * r - std::int64_t(100) * t * t / (101 - o));
                const int v = ((cx + t) / 4) % 2 != 0 ? S : 0;
                mark(static_cast<int>(cp * t - sp * h + cx), static_cast<int>(t * sp + cp * h + cy), v);
                mark(static_cast<int>(cp * t + sp * h + cx), static_cast<int>(t * sp - cp * h + cy), v);
            }
        }
    }

    void timing() {
        const std::int64_t ns = now() - startNs;
        const std::int64_t area = std::int64_t(W) * R, image = std::int64_t(g.W) * g.H;
        st.elapsedMs = static_cast<int>(ns / 1000000);
        st.estimateSeconds = static_cast<double>(area > 0 ? image / area : 0) * static_cast<double>(ns) / 1e9;
        if (dlg && hk.setCtlText) {
            char text[64];
            std::snprintf(text, sizeof text, "%d ms -> %.1f s", st.elapsedMs, st.estimateSeconds);
            hk.setCtlText(kOVTimeText, text);
        }
    }

    void bookkeeping() {
        st.lastMode = mode;
        st.key[0] = z, st.key[1] = x0, st.key[2] = y0, st.key[3] = x1, st.key[4] = y1;
        if (mode >= 8 && mode <= 10) {
            st.key[5] = c[kOVInvert];
            st.colorCopy = p.colors;
        }
        st.key[13] = c[kOVSLocal] != 0 ? c[kOVSRadius] : -1;
        st.key[14] = c[kOVHLocal] != 0 ? c[kOVHRadius] : -1;
        for (auto& row : st.undo) row[0] = row[1];
        st.undoStored = std::min(st.undoStored + 1, 2);
        for (int i = 0; i < 256; ++i) st.undo[i][1] = c[i];
        st.undo[256][1] = z;
    }

    // ---------------------------------------------------------------- driver
    void switches() {
        shTone = inSet(mode, {0, 1, 2, 4, 5, 6, 8, 10}) && (c[kOVSAmplify] || c[kOVSBright] || c[kOVSContrast]);
        hiTone = inSet(mode, {1, 5, 6, 10}) && (c[kOVHAmplify] || c[kOVHBright] || c[kOVHContrast]);
        shShift = inSet(mode, {5, 6, 9, 10}) && (c[kOVSRed] || c[kOVSRed + 1] || c[kOVSRed + 2]);
        hiShift = inSet(mode, {5, 6, 10}) && (c[kOVHRed] || c[kOVHRed + 1] || c[kOVHRed + 2]);
        shSat = inSet(mode, {1, 5, 6, 9, 10}) && c[kOVSSat];
        hiSat = inSet(mode, {1, 5, 6, 10}) && c[kOVHSat];
        blend = inSet(mode, {1, 2, 5, 6, 8, 9, 10});
        lc = inSet(mode, {4, 5, 6, 10}) && (c[kOVSLocal] || c[kOVHLocal]);
        bw = c[kOVBW] != 0;
        selPrev = p.selectionPreview && dlg && px.hostMask && px.mask;
        multi = dlg && c[kOVMulti] != 0;
        if (dlg) view = c[kOVViewN] ? View::N : c[kOVViewP] ? View::P : c[kOVViewS] ? View::S : c[kOVViewH] ? View::H : View::None;
        px0 = x0, px1 = x1, py0 = y0, py1 = y1;
        const int split = c[kOVSplit];
        if (dlg && split > 0) {
            const int ox = multi ? 0 : static_cast<int>(p.splitX / z), oy = multi ? 0 : static_cast<int>(p.splitY / z);
            const int mx = std::clamp(x0 + ox + W / 2, x0, x1), my = std::clamp(y0 + oy + R / 2, y0, y1);
            if (split == 2) px0 = mx;
            else if (split == 3) px1 = mx;
            else if (split == 4) py0 = my;
            else if (split == 5) py1 = my;
            if (multi) {
                // Halves of one pixel still map somewhere: no modulo of 0.
                halfX = std::max(1, W / 2), halfY = std::max(1, R / 2);
                offX = static_cast<int>((p.splitX - x0) / (2 * z));
                offY = static_cast<int>((p.splitY - y0) / (2 * z));
                remapX = split == 2 || split == 3;
                remapY = split == 4 || split == 5;
            }
        }
        colMap.resize(W);
        for (int i = 0; i < W; ++i) colMap[i] = srcCol(x0 + i) - x0;
    }

    int progressTotal(bool toneBuilt, int lightsOn, int colorsOn) const {
        int t = R;
        if (c[kOVSLocal] || c[kOVHLocal]) t += R;
        const int method = c[kOVMethod];
        if (toneBuilt) {
            t += method == 1 ? 2 * R : R;
            if (method != 0 && method != 1 && method != 2 && c[kOVAntiHalo] > 0) t += 2 * R;
            if (c[kOVMaskRadius] != 0) t += 2 * R;
        }
        return t + R * (lightsOn + colorsOn);
    }

    bool run() {
        if (hk.setCtlState && dlg) hk.setCtlState(kOVTimeText, 0), hk.setCtlState(kOVProgress, 3);
        if (p.mouseUp && p.drag == 0 && hk.setHostCursor) hk.setHostCursor(true);
        const bool process = c[kOVPreview] != 0 && (p.drag == 0 || c[kOVInstant] != 0) && W > 0 && R > 0;
        if (process && !process_()) return false;
        if (dlg) {
            if (c[kOVSplit] > 0 && view == View::None) splitLine();
            blown();
            if (vs && c[kOVMarkers] && (c[kOVSplit] <= 0 || !c[kOVMulti]) && !p.lights.empty()) markers();
        }
        if (p.drag != kOVDragLight) {
            if (dlg) timing();
            if (dlg && p.infoPage == 1) {
                if (hk.updatePreview) hk.updatePreview();
                if (hk.triggerEvent) hk.triggerEvent(1), hk.triggerEvent(0);
            } else if (hk.clearHistogram) {
                hk.clearHistogram();
            }
        }
        if (dlg) {
            if (p.drag == 0 && hk.updateProgress) hk.updateProgress(0, 0);
            if (hk.setCtlState) hk.setCtlState(kOVProgress, 2), hk.setCtlState(kOVTimeText, 3);
            if (p.drag == 0) {
                bookkeeping();
                if (p.mouseUp && hk.setHostCursor) hk.setHostCursor(false);
                if (hk.setPreviewCursor) hk.setPreviewCursor(p.previewCursor);
            }
        }
        return true;
    }

    // The tone tables of both sides and the mask's shift table; the 32768 entries of a 16-bit
    // table (two powers each) are built in parts by the workers. They depend on nothing the
    // stages compute, so they share the first stage when there is one.
    void tables() {
        if (shTone) t7.resize(N);
        if (hiTone) t9.resize(N);
        if (!shTone && !hiTone && shiftT.empty()) return;
        const int parts = deep && threads > 1 ? 4 * threads : 1;
        std::atomic<int>& next = counter();
        auto work = [this, parts, &next](int) {
            for (int k = next.fetch_add(1, std::memory_order_relaxed); k < parts; k = next.fetch_add(1, std::memory_order_relaxed)) {
                const int i0 = static_cast<int>(std::int64_t(N) * k / parts), i1 = static_cast<int>(std::int64_t(N) * (k + 1) / parts);
                if (shTone) ovToneEntries(c[kOVSBright], c[kOVSContrast], c[kOVSAmplify], deep, i0, i1, t7.data());
                if (hiTone) ovToneEntries(c[kOVHBright], c[kOVHContrast], c[kOVHAmplify], deep, i0, i1, t9.data());
                if (!shiftT.empty()) ovShiftEntries(shiftAmount, deep, i0, i1, shiftT.data());
            }
        };
        if (stages.empty()) return stage(work);
        stages.front() = [first = std::move(stages.front()), work](int w) {
            first(w);
            work(w);
        };
    }

    bool process_() {
        switches();
        int lightsOn = 0, colorsOn = 0;
        bool toneBuilt = false;
        if (mode == 1 || mode == 5) toneBuilt = true;
        if (mode == 6)
            for (const auto& l : p.lights) toneBuilt |= l.reflection <= 99;
        if (vs) {
            const int minWH = std::min(g.W, g.H);
            for (const auto& l : p.lights) lightsOn += !(ovLightRadius(std::max(0, l.size), minWH, z) <= 0 && l.intensity == 0);
        }
        if (mode >= 8 && mode <= 10)
            for (const auto& cm : p.colors) colorsOn += cm.intensity > 0;
        total = progressTotal(toneBuilt, lightsOn, colorsOn);

        if (toneBuilt) toneMask(mode == 6 ? 1 : 0);
        if (vs) lightMap(toneBuilt);
        if (mode >= 8 && mode <= 10) colorMasks();
        const bool weights = hasWeights();

        tables();
        if (view != View::None && !multi) {
            viewPass(weights);
            return runStages();
        }
        const OVColorShiftTable a8 = ovColorShiftTable();
        int d[2][3];
        for (int i = 0; i < 3; ++i) {
            d[0][i] = c[kOVSRed + i] * (c[kOVSAdjust] + 100) / 100;
            d[1][i] = c[kOVHRed + i] * (c[kOVHAdjust] + 100) / 100;
        }
        if (shShift) dS = shiftSide(d[0], a8);
        if (hiShift) dH = shiftSide(d[1], a8);
        if (!lc) {
            for (int i = 2; i <= 4; ++i) std::vector<std::uint8_t>().swap(st.planes[i].bytes), st.planes[i].w = 0;
        } else if (!(dlg && c[kOVSplit] > 0 && multi)) {
            std::vector<std::uint8_t>().swap(st.planes[4].bytes), st.planes[4].w = 0;
        }
        pixelPass(weights);
        if (lc) localContrastPass(weights);
        return runStages();
    }
};

}  // namespace

bool renderOrvalis(OVRenderState& state, const OVRenderParams& params, const OVGeometry& geo, const QuoPixels& px) {
    if (px.deep()) return Renderer<std::uint16_t>(state, params, geo, px).run();
    return Renderer<std::uint8_t>(state, params, geo, px).run();
}
