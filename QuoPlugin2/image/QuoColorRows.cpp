// Row forms of the HSL conversions: each pixel gets the bits its scalar form gives, computed in
// vector lanes. The real-number forms repeat the scalar formula's operations one for one in
// double (no contraction into multiply-adds: the baseline and AVX2 builds have none), so their
// results are bit for bit the same; the 8-bit integer forms repeat its integer arithmetic.
#include "QuoColor.h"

#include <algorithm>

#include "QuoColorLanes.h"

namespace {

#define QUO_ROWS_WIDE [[gnu::target_clones("avx2", "default")]]

// The scalar conversion's truncation into an int: NaN gives 0, beyond the int range saturates.
[[gnu::always_inline]] inline int truncLane(double v) {
    const double c = std::clamp(v, -2147483648.0, 2147483647.0);
    return v == v ? static_cast<int>(c) : 0;
}

// Components on the unit scale: a scale that is a power of two divides exactly as its
// reciprocal multiplies, which is quicker.
template <bool Pow2>
[[gnu::always_inline]] inline double unit(int v, double k, double inv) {
    return Pow2 ? static_cast<double>(v) * inv : static_cast<double>(v) / k;
}

inline bool isPow2(int scale) { return scale > 0 && (unsigned(scale) & (unsigned(scale) - 1)) == 0; }

// One real-number conversion of three rows in place: to the unit scale, the formula, back.
template <bool Pow2, class F>
[[gnu::always_inline]] inline void realBody(int* __restrict a, int* __restrict b, int* __restrict c, int n, int scale, F formula) {
    const double k = scale, inv = 1.0 / k;
    for (int i = 0; i < n; ++i) {
        double x, y, z;
        formula(unit<Pow2>(a[i], k, inv), unit<Pow2>(b[i], k, inv), unit<Pow2>(c[i], k, inv), x, y, z);
        a[i] = truncLane(x * k), b[i] = truncLane(y * k), c[i] = truncLane(z * k);
    }
}
template <class F>
[[gnu::always_inline]] inline void realRow(int* a, int* b, int* c, int n, int scale, F formula) {
    isPow2(scale) ? realBody<true>(a, b, c, n, scale, formula) : realBody<false>(a, b, c, n, scale, formula);
}
QUO_ROWS_WIDE void rgb2hslLanes(int* r, int* g, int* b, int n, int scale) {
    realRow(r, g, b, n, scale, [](double R, double G, double B, double& H, double& S, double& L) { quoHslReal(R, G, B, H, S, L); });
}
QUO_ROWS_WIDE void hsl2rgbLanes(int* h, int* s, int* l, int n, int scale) {
    realRow(h, s, l, n, scale, [](double H, double S, double L, double& R, double& G, double& B) { quoRgbReal(H, S, L, R, G, B); });
}

// hsl2rgb_fast8 at its usual scale 255 (middle 128) for h, s and l within 0..255: every
// dividend is then an integer in 0..2^17 and the divisor 255, so a float's correctly rounded
// quotient lies within 2^-24 * 2^9 of the exact one, below the 1 / 255 an inexact quotient keeps
// from the next integer: truncated, it is the integer division.
QUO_ROWS_WIDE bool hsl2rgbLanes8(int* __restrict h, int* __restrict s, int* __restrict l, int n) {
    unsigned bits = 0;  // all within 0..255 when no higher bit is set
    for (int i = 0; i < n; ++i) bits |= unsigned(h[i]) | unsigned(s[i]) | unsigned(l[i]);
    if (bits > 255) return false;
    constexpr int M = 255, third = M / 3;
    auto by255 = [](int v) { return static_cast<int>(static_cast<float>(v) / 255.0f); };
    for (int i = 0; i < n; ++i) {
        const int hh = h[i], ss = s[i], ll = l[i];
        const int q = ll <= 128 ? by255((ss + M) * ll) : ll + ss - by255(ss * ll), p = 2 * ll - q;
        auto comp = [&](int t) {
            t = t < 0 ? t + M : t > M ? t - M : t;
            const int rise = by255((q - p) * t * 6) + p, fall = by255((2 * M / 3 - t) * (q - p) * 6) + p;
            return 6 * t < M ? rise : 2 * t < M ? q : 3 * t < 2 * M ? fall : p;
        };
        const int a = comp(hh + third), c = comp(hh), e = comp(hh - third);
        const bool grey = ss == 0;
        h[i] = grey ? ll : a, s[i] = grey ? ll : c, l[i] = grey ? ll : e;
    }
    return true;
}

}  // namespace

void rgb2hslRow(int* r, int* g, int* b, int n, int scale) { rgb2hslLanes(r, g, b, n, scale); }
void hsl2rgbRow(int* h, int* s, int* l, int n, int scale) { hsl2rgbLanes(h, s, l, n, scale); }
void rgb2hslRow16(int* r, int* g, int* b, int n) { rgb2hslLanes(r, g, b, n, 32768); }
void hsl2rgbRow16(int* h, int* s, int* l, int n) { hsl2rgbLanes(h, s, l, n, 32768); }
void hsl2rgbRow8(int* h, int* s, int* l, int n) {
    if (mode_maxVal == 255 && mode_midVal == 128 && hsl2rgbLanes8(h, s, l, n)) return;
    for (int i = 0; i < n; ++i) hsl2rgb_fast8(h + i, s + i, l + i);
}
