#include "QuoColor.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "QuoColorLanes.h"
#include "QuoThreads.h"

int mode_maxVal = 255;
int mode_midVal = 128;

// CIE 1931 2-degree standard observer, 380..780 nm in 5 nm steps, four decimals.
const double cieColourMatch[81][3] = {
    {0.0014, 0.0000, 0.0065}, {0.0022, 0.0001, 0.0105}, {0.0042, 0.0001, 0.0201}, {0.0076, 0.0002, 0.0362},
    {0.0143, 0.0004, 0.0679}, {0.0232, 0.0006, 0.1102}, {0.0435, 0.0012, 0.2074}, {0.0776, 0.0022, 0.3713},
    {0.1344, 0.0040, 0.6456}, {0.2148, 0.0073, 1.0391}, {0.2839, 0.0116, 1.3856}, {0.3285, 0.0168, 1.6230},
    {0.3483, 0.0230, 1.7471}, {0.3481, 0.0298, 1.7826}, {0.3362, 0.0380, 1.7721}, {0.3187, 0.0480, 1.7441},
    {0.2908, 0.0600, 1.6692}, {0.2511, 0.0739, 1.5281}, {0.1954, 0.0910, 1.2876}, {0.1421, 0.1126, 1.0419},
    {0.0956, 0.1390, 0.8130}, {0.0580, 0.1693, 0.6162}, {0.0320, 0.2080, 0.4652}, {0.0147, 0.2586, 0.3533},
    {0.0049, 0.3230, 0.2720}, {0.0024, 0.4073, 0.2123}, {0.0093, 0.5030, 0.1582}, {0.0291, 0.6082, 0.1117},
    {0.0633, 0.7100, 0.0782}, {0.1096, 0.7932, 0.0573}, {0.1655, 0.8620, 0.0422}, {0.2257, 0.9149, 0.0298},
    {0.2904, 0.9540, 0.0203}, {0.3597, 0.9803, 0.0134}, {0.4334, 0.9950, 0.0087}, {0.5121, 1.0000, 0.0057},
    {0.5945, 0.9950, 0.0039}, {0.6784, 0.9786, 0.0027}, {0.7621, 0.9520, 0.0021}, {0.8425, 0.9154, 0.0018},
    {0.9163, 0.8700, 0.0017}, {0.9786, 0.8163, 0.0014}, {1.0263, 0.7570, 0.0011}, {1.0567, 0.6949, 0.0010},
    {1.0622, 0.6310, 0.0008}, {1.0456, 0.5668, 0.0006}, {1.0026, 0.5030, 0.0003}, {0.9384, 0.4412, 0.0002},
    {0.8544, 0.3810, 0.0002}, {0.7514, 0.3210, 0.0001}, {0.6424, 0.2650, 0.0000}, {0.5419, 0.2170, 0.0000},
    {0.4479, 0.1750, 0.0000}, {0.3608, 0.1382, 0.0000}, {0.2835, 0.1070, 0.0000}, {0.2187, 0.0816, 0.0000},
    {0.1649, 0.0610, 0.0000}, {0.1212, 0.0446, 0.0000}, {0.0874, 0.0320, 0.0000}, {0.0636, 0.0232, 0.0000},
    {0.0468, 0.0170, 0.0000}, {0.0329, 0.0119, 0.0000}, {0.0227, 0.0082, 0.0000}, {0.0158, 0.0057, 0.0000},
    {0.0114, 0.0041, 0.0000}, {0.0081, 0.0029, 0.0000}, {0.0058, 0.0021, 0.0000}, {0.0041, 0.0015, 0.0000},
    {0.0029, 0.0010, 0.0000}, {0.0020, 0.0007, 0.0000}, {0.0014, 0.0005, 0.0000}, {0.0010, 0.0004, 0.0000},
    {0.0007, 0.0002, 0.0000}, {0.0005, 0.0002, 0.0000}, {0.0003, 0.0001, 0.0000}, {0.0002, 0.0001, 0.0000},
    {0.0002, 0.0001, 0.0000}, {0.0001, 0.0000, 0.0000}, {0.0001, 0.0000, 0.0000}, {0.0001, 0.0000, 0.0000},
    {0.0000, 0.0000, 0.0000},
};

namespace {

constexpr int kFast16Scale = 32768;

inline int pick(const int v[3], int c) { return c == 0 ? v[0] : c == 1 ? v[1] : v[2]; }

// A few recent conversions per thread, direct-mapped, so that the component queries of colours
// that alternate (two stages asking about two colours of one pixel) cost one conversion each.
struct Memo {
    static constexpr unsigned kSlots = 8;
    struct Slot {
        bool valid = false;
        int in[3] = {}, scale = 0, out[3] = {};
    } slot[kSlots];
    template <class F>
    int get(int a, int b, int c, int scale_, int comp, F&& convert) {
        Slot& e = slot[(unsigned(a) ^ unsigned(b) * 3u ^ unsigned(c) * 5u) % kSlots];
        if (!e.valid || e.in[0] != a || e.in[1] != b || e.in[2] != c || e.scale != scale_) {
            convert(a, b, c, scale_, e.out);
            e.in[0] = a, e.in[1] = b, e.in[2] = c, e.scale = scale_, e.valid = true;
        }
        return pick(e.out, comp);
    }
};
thread_local Memo tHsl, tRgb, tLab, tLabInv;

void hslReal(double R, double G, double B, double out[3]) { quoHslReal(R, G, B, out[0], out[1], out[2]); }

void rgbReal(double H, double S, double L, double out[3]) { quoRgbReal(H, S, L, out[0], out[1], out[2]); }

// Colours off the scale can reach a lightness of exactly 0 or 1 with two different components,
// where the saturation's quotient is infinite: such results saturate at the int range.
int truncSaturated(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return int(v);
}

void rgb2hslReal(int r, int g, int b, int scale, int out[3]) {
    double v[3];
    hslReal(double(r) / scale, double(g) / scale, double(b) / scale, v);
    for (int i = 0; i < 3; ++i) out[i] = truncSaturated(v[i] * scale);
}

void hsl2rgbReal(int h, int s, int l, int scale, int out[3]) {
    double v[3];
    rgbReal(double(h) / scale, double(s) / scale, double(l) / scale, v);
    for (int i = 0; i < 3; ++i) out[i] = truncSaturated(v[i] * scale);
}

// The exact forms below give the real formulas' results without their divisions. A result of
// the real formula is a quotient n / D of integers, computed with a relative error near 1e-15;
// when n / D is not whole it lies at least 1 / D from the next whole number (D <= scale^2
// here, scale at most 2^15), so truncating the rounded and the exact quotient gives the same integer. Only whole
// quotients, where the rounding may fall on either side, are left to the real formula.

// Truncated n / d for n >= 0, d > 0; false when the quotient is a whole number other than 0 (a
// real result near 0 truncates to 0 from either side).
template <class I>
inline bool settled(I n, I d, int& q) {
    q = int(n / d);
    return n == 0 || I(q) * d != n;
}

// L and S at scale 255 depend on the largest and smallest component only; a sum of two rounded
// quotients can fall just below the exact half, so L is taken from the real formula too.
struct HslLs8 {
    uint8_t l[256 * 256], s[256 * 256];
    HslLs8() {
        for (int mx = 0; mx < 256; ++mx)
            for (int mn = 0; mn <= mx; ++mn) {
                int v[3];
                rgb2hslReal(mx, mn, mn, 255, v);
                l[mx * 256 + mn] = uint8_t(v[2]), s[mx * 256 + mn] = uint8_t(v[1]);
            }
    }
};
const HslLs8& hslLs8() {
    static const HslLs8 t;
    return t;
}

// rgb2hslReal for components within 0..scale; K the scale when it is known here (0 if not),
// so that its divisions become multiplications.
template <int K>
void rgb2hslExact(int r, int g, int b, int scale_, int out[3]) {
    const int scale = K ? K : scale_;
    // At scale 255 every product fits 32 bits, whose division is the quicker.
    using I = std::conditional_t<K == 255, int32_t, int64_t>;
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    int L, S = 0, H = 0;
    if (scale == 255) {
        const HslLs8& t = hslLs8();
        L = t.l[mx * 256 + mn], S = t.s[mx * 256 + mn];
    } else {
        L = int((double(mx) / scale + double(mn) / scale) / 2 * scale);
        const int sum = mx + mn;
        if (d != 0 && (sum == scale || !settled<I>(I(scale) * d, sum < scale ? sum : 2 * I(scale) - sum, S)))
            return rgb2hslReal(r, g, b, scale, out);
    }
    if (d != 0) {
        // Sixths of the hue circle: red 0, green 2, blue 4; below red wraps to 6.
        const int n = r == mx ? (g - b < 0 ? g - b + 6 * d : g - b) : g == mx ? b - r + 2 * d : r - g + 4 * d;
        if (!settled<I>(I(scale) * n, 6 * I(d), H)) return rgb2hslReal(r, g, b, scale, out);
    }
    out[0] = H, out[1] = S, out[2] = L;
}

// hsl2rgbReal for h, s, l within 0..scale when a third of the scale is whole. In units of
// 1 / scale^2: q and p as qn and pn; each component is piecewise linear in its hue position t
// and continuous across the pieces, so a position that rounds into the neighbouring piece
// changes the result only by the rounding.
template <int K>
void hsl2rgbExact(int h, int s, int l, int scale_, int out[3]) {
    const int scale = K ? K : scale_;
    if (s == 0) {
        const int v = int(double(l) / scale * scale);
        out[0] = out[1] = out[2] = v;
        return;
    }
    const int64_t S = scale;
    const int64_t qn = 2 * l <= scale ? (S + s) * l : S * (l + s) - int64_t(l) * s, pn = 2 * S * l - qn;
    const int third = scale / 3;
    for (int i = 0; i < 3; ++i) {
        int t = h + third * (1 - i);
        if (t < 0) t += scale;
        else if (t > scale) t -= scale;
        int64_t n, den = S * S;
        if (6 * t < scale) n = pn * S + (qn - pn) * 6 * t;
        else if (2 * t < scale) n = qn, den = S;
        else if (3 * t < 2 * scale) n = pn * S + (qn - pn) * (4 * S - 6 * int64_t(t));
        else n = pn, den = S;
        if (!settled<int64_t>(n, den, out[i])) return hsl2rgbReal(h, s, l, scale, out);
    }
}

inline bool within(int v, int scale) { return v >= 0 && v <= scale; }
// Up to this scale the rounding of the real formulas stays far below 1 / scale^2.
constexpr int kExactScaleLimit = 1 << 15;

// Cube root without division: the inverse root from the exponent estimate (a few per cent off)
// refined by two fourth-order steps, then one Newton step on the root itself, whose 1 / (3y^2)
// is r^2 / 3, settles the last ulp.
inline double cbrtFast(double t) {
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = 0x553EF0FF289DD796ULL - bits / 3;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    for (int i = 0; i < 2; ++i) {
        const double e = 1.0 - t * (r * r * r);
        r = r + r * e * ((1.0 / 3) + e * ((2.0 / 9) + e * (14.0 / 81)));
    }
    const double y = t * r * r;
    return y - (y * y * y - t) * (r * r * (1.0 / 3));
}

inline double labF(double t) { return t > 0.008856 ? cbrtFast(t) : 7.787 * t + 16.0 / 116; }

inline void xyzOf(int r, int g, int b, double xyz[3]) {
    xyz[0] = (0.412453 * r + 0.35758 * g + 0.180423 * b) / 242.36628;
    xyz[1] = (0.212671 * r + 0.71516 * g + 0.072169 * b) / 255;
    xyz[2] = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 277.63227;
}

// L', a', b' from Y and the three f values.
inline void labFinish(double Y, double fx, double fy, double fz, int out[3]) {
    const double L = Y > 0.008856 ? 116 * fy - 16 : 903.3 * Y;
    out[0] = int(L * 2.56);
    out[1] = int((fx - fy) * 500 + 128);
    out[2] = int((fy - fz) * 200 + 128);
}

inline void labOf(int r, int g, int b, int out[3]) {
    double xyz[3];
    xyzOf(r, g, b, xyz);
    labFinish(xyz[1], labF(xyz[0]), labF(xyz[1]), labF(xyz[2]), out);
}

// Exact C division by 1..255 for numerators below 2^22 through a 40-bit reciprocal.
struct Reciprocals {
    uint64_t m[256];
    Reciprocals() {
        m[0] = 0;
        for (int d = 1; d < 256; ++d) m[d] = ((uint64_t(1) << 40) / uint64_t(d)) + 1;
    }
    int div(int n, int d) const {  // truncating toward zero
        const uint64_t a = uint64_t(n < 0 ? -n : n) * m[d] >> 40;
        return n < 0 ? -int(a) : int(a);
    }
};
const Reciprocals kRecip;

// rgb2hsl_fast8 on values already in 0..255, with selects in place of branches (the hue
// sector of neighbouring pixels is unpredictable).
inline void hslFast8(int r, int g, int b, int out[3], const Reciprocals& rc) {
    const int M = 255, mid = 128;
    const int mx = std::max(std::max(r, g), b), mn = std::min(std::min(r, g), b), sum = mx + mn;
    const int d = mx - mn;
    const int den = sum / 2 < mid ? sum : 2 * M - sum;
    const int diff = r == mx ? g - b : g != mx ? r - g : b - r;
    const int off = r == mx ? 0 : g != mx ? 4 * M : 2 * M;
    const int h = rc.div(M * diff, d) + off;  // the reciprocal of 0 is 0
    const bool grey = d == 0;
    out[0] = grey ? 0 : h / 6 + (h < -5 ? M : 0);
    out[1] = grey ? 0 : rc.div(M * d, den);
    out[2] = sum / 2;
}

}  // namespace

// HSL

void rgb2hslTriple(int r, int g, int b, int scale, int out[3]) {
    if (scale > 0 && scale <= kExactScaleLimit && within(r, scale) && within(g, scale) && within(b, scale)) {
        if (scale == QUO_HSL_SCALE8) rgb2hslExact<QUO_HSL_SCALE8>(r, g, b, scale, out);
        else if (scale == QUO_HSL_SCALE16) rgb2hslExact<QUO_HSL_SCALE16>(r, g, b, scale, out);
        else rgb2hslExact<0>(r, g, b, scale, out);
    }
    else
        rgb2hslReal(r, g, b, scale, out);
}

void hsl2rgbTriple(int h, int s, int l, int scale, int out[3]) {
    if (scale > 0 && scale <= kExactScaleLimit && scale % 3 == 0 && within(h, scale) && within(s, scale) &&
        within(l, scale)) {
        if (scale == QUO_HSL_SCALE8) hsl2rgbExact<QUO_HSL_SCALE8>(h, s, l, scale, out);
        else if (scale == QUO_HSL_SCALE16) hsl2rgbExact<QUO_HSL_SCALE16>(h, s, l, scale, out);
        else hsl2rgbExact<0>(h, s, l, scale, out);
    }
    else
        hsl2rgbReal(h, s, l, scale, out);
}

int rgb2hsl(int r, int g, int b, int c, int scale) { return tHsl.get(r, g, b, scale, c, rgb2hslTriple); }
int hsl2rgb(int h, int s, int l, int c, int scale) { return tRgb.get(h, s, l, scale, c, hsl2rgbTriple); }

int rgb2hsl_safe(int r, int g, int b, int c, int scale) {
    int v[3];
    rgb2hslTriple(r, g, b, scale, v);
    return pick(v, c);
}

int hsl2rgb_safe(int h, int s, int l, int c, int scale) {
    int v[3];
    hsl2rgbTriple(h, s, l, scale, v);
    return pick(v, c);
}

int rgb2hsl_fast8(int* r, int* g, int* b) {
    *r = std::clamp(*r, 0, 255), *g = std::clamp(*g, 0, 255), *b = std::clamp(*b, 0, 255);
    int v[3];
    hslFast8(*r, *g, *b, v, kRecip);
    *r = v[0], *g = v[1], *b = v[2];
    return v[0];
}

void hsl2rgb_fast8(int* h, int* s, int* l) {
    const int M = mode_maxVal, mid = mode_midVal, third = M / 3;
    const int hh = *h, ss = *s, ll = *l;
    if (ss == 0) {
        *h = *s = ll;
        return;
    }
    const int q = ll <= mid ? (ss + M) * ll / M : ll + ss - ss * ll / M, p = 2 * ll - q;
    auto comp = [&](int t) {
        if (t < 0) t += M;
        else if (t > M) t -= M;
        if (6 * t < M) return (q - p) * t * 6 / M + p;
        if (2 * t < M) return q;
        if (3 * t < 2 * M) return (2 * M / 3 - t) * (q - p) * 6 / M + p;
        return p;
    };
    *h = comp(hh + third), *s = comp(hh), *l = comp(hh - third);
}

int rgb2hsl_fast16(int* r, int* g, int* b) {
    int v[3];
    rgb2hslTriple(*r, *g, *b, kFast16Scale, v);
    *r = v[0], *g = v[1], *b = v[2];
    return v[2];
}

int hsl2rgb_fast16(int* h, int* s, int* l) {
    int v[3];
    hsl2rgbTriple(*h, *s, *l, kFast16Scale, v);
    *h = v[0], *s = v[1], *l = v[2];
    return v[2];
}

// Lab

double quoCbrt(double t) {
    if (t > 0 && std::isnormal(t)) return cbrtFast(t);
    return std::cbrt(t);
}


void rgb2labTriple(int r, int g, int b, int out[3]) { labOf(r, g, b, out); }

void lab2rgbTriple(int Li, int ai, int bi, int out[3]) {
    const double L = Li / 2.56;
    double Y = std::pow((16 + L) / 116, 3.0);
    if (Y < 0.008856) Y = L / 903.3;
    const double fY = labF(Y);
    const double fX = (ai - 128) / 500.0 + fY, fZ = fY - (bi - 128) / 200.0;
    auto inv = [](double f) { return f > 0.206893 ? f * f * f : (f - 16.0 / 116) / 7.787; };
    const double X = inv(fX) * 242.36628, Ys = Y * 255, Z = inv(fZ) * 277.63227;
    out[0] = int(3.240479 * X - 1.53715 * Ys - 0.498535 * Z + 0.5);
    out[1] = int(-0.969256 * X + 1.875992 * Ys + 0.041556 * Z + 0.5);
    out[2] = int(0.055648 * X - 0.204043 * Ys + 1.057311 * Z + 0.5);
}

int rgb2lab(int r, int g, int b, int c) {
    return tLab.get(r, g, b, 0, c, [](int x, int y, int z, int, int* o) { rgb2labTriple(x, y, z, o); });
}
int lab2rgb(int L, int a, int b, int c) {
    return tLabInv.get(L, a, b, 0, c, [](int x, int y, int z, int, int* o) { lab2rgbTriple(x, y, z, o); });
}

// YCbCr

int rgb2ycbcr(int r, int g, int b, int c, int o) {
    switch (c) {
        case 0: return (299 * r + 587 * g + 114 * b) / 1000;
        case 1: return (-169 * r - 331 * g + 500 * b) / 1000 + o;
        case 2: return (500 * r - 419 * g - 81 * b) / 1000 + o;
        default: return 0;
    }
}

int ycbcr2rgb(int y, int cb, int cr, int c, int o) {
    switch (c) {
        case 0: return y + 1402 * (cr - o) / 1000;
        case 1: return y - (344 * (cb - o) + 714 * (cr - o)) / 1000;
        case 2: return y + 1772 * (cb - o) / 1000;
        default: return 0;
    }
}

// Colour temperature

void BlackBody(double T, double* x, double* y, double* z) {
    constexpr double c1 = 3.74183e-16, c2 = 14390158.988046885;
    double X = 0, Y = 0, Z = 0;
    auto accumulate = [&](auto emittance) {
        X = Y = Z = 0;
        for (int i = 0; i <= 80; ++i) {
            const double w = (i == 0 || i == 80) ? 0.5 : 1.0;
            const double m = w * emittance(380.0 + 5 * i);
            X += m * cieColourMatch[i][0];
            Y += m * cieColourMatch[i][1];
            Z += m * cieColourMatch[i][2];
        }
    };
    if (T > 0) accumulate([&](double lambda) { return c1 / std::pow(lambda, 5) / (std::exp(c2 / (lambda * T)) - 1); });
    double mx = DMAX1(X, Y, Z);
    if (!(mx > 0) || !std::isfinite(mx)) {
        // Every term underflowed: weigh the wavelengths relative to the strongest one, in logs.
        const double t = T > 0 ? T : 1e-300;
        auto logM = [&](double lambda) { return -5 * std::log(lambda) - c2 / (lambda * t); };
        double top = -INFINITY;
        for (int i = 0; i <= 80; ++i) top = std::max(top, logM(380.0 + 5 * i));
        if (std::isfinite(top)) accumulate([&](double lambda) { return std::exp(logM(lambda) - top); });
        mx = DMAX1(X, Y, Z);
        if (!(mx > 0) || !std::isfinite(mx)) X = 1, Y = Z = 0, mx = 1;  // the red end of the spectrum
    }
    *x = X / mx, *y = Y / mx, *z = Z / mx;
}

void XYZ2RGB(double xr, double yr, double zr, double xg, double yg, double zg, double xb, double yb, double zb,
             double X, double Y, double Z, double* r, double* g, double* b) {
    const double det = xr * (yg * zb - zg * yb) - xg * (yr * zb - zr * yb) + xb * (yr * zg - zr * yg);
    double R = 0, G = 0, B = 0;
    if (det != 0) {
        R = (X * (yg * zb - zg * yb) - xg * (Y * zb - Z * yb) + xb * (Y * zg - Z * yg)) / det;
        G = (xr * (Y * zb - Z * yb) - X * (yr * zb - zr * yb) + xb * (yr * Z - zr * Y)) / det;
        B = (xr * (yg * Z - zg * Y) - xg * (yr * Z - zr * Y) + X * (yr * zg - zr * yg)) / det;
    }
    *r = std::clamp(R, 0.0, 1.0), *g = std::clamp(G, 0.0, 1.0), *b = std::clamp(B, 0.0, 1.0);
}

int RGBFromTemp(double T, int* r, int* g, int* b) {
    double X, Y, Z, R, G, B;
    BlackBody(T, &X, &Y, &Z);
    XYZ2RGB(0.64, 0.33, 0.03, 0.29, 0.60, 0.11, 0.15, 0.06, 0.79, X, Y, Z, &R, &G, &B);
    *r = int(R * 255), *g = int(G * 255), *b = int(B * 255);
    return 1;
}

int ct2R(double T) {
    int r, g, b;
    RGBFromTemp(T, &r, &g, &b);
    return r;
}
int ct2G(double T) {
    int r, g, b;
    RGBFromTemp(T, &r, &g, &b);
    return g;
}
int ct2B(double T) {
    int r, g, b;
    RGBFromTemp(T, &r, &g, &b);
    return b;
}

double fcos(double v) { return std::cos(v); }
double fsin(double v) { return std::sin(v); }

// Whole images. Rows are taken a chunk of pixels at a time into planar single-precision
// buffers that stay in the first-level cache; with a fixed trip count and no branches the
// compiler vectorises each stage.

namespace {

constexpr int kChunk = 256;

// The chunk stages are built for AVX2 and for the baseline, and the loader picks one for the
// processor. Neither contracts multiply-adds, so both give the same bits.
#define QUO_WIDE __attribute__((target_clones("avx2", "default")))

struct RgbChunk {
    alignas(32) int32_t r[kChunk], g[kChunk], b[kChunk];
};

// Selects through masks: a conditional operator over floating-point work keeps a loop scalar,
// since the work could be moved under the branch.
inline int32_t select(bool c, int32_t a, int32_t b) {
    const int32_t m = -int32_t(c);
    return (a & m) | (b & ~m);
}
inline float select(bool c, float a, float b) {
    return std::bit_cast<float>(select(c, std::bit_cast<int32_t>(a), std::bit_cast<int32_t>(b)));
}

// m pixels of srcStep bytes each; the rest of the chunk is black so that every lane is defined.
QUO_WIDE void loadChunk(const uint8_t* s, int srcStep, int m, RgbChunk& c) {
    if (srcStep == 3)  // a constant stride lets the loads vectorise
        for (int i = 0; i < m; ++i) c.r[i] = s[3 * i], c.g[i] = s[3 * i + 1], c.b[i] = s[3 * i + 2];
    else
        for (int i = 0; i < m; ++i, s += srcStep) c.r[i] = s[0], c.g[i] = s[1], c.b[i] = s[2];
    for (int i = m; i < kChunk; ++i) c.r[i] = c.g[i] = c.b[i] = 0;
}

// hslFast8 over a chunk. The quotients 255 * diff / d and 255 * d / den have integer operands
// exact in float, numerators up to 65025, and are correctly rounded, so their error is below
// 65025 * 2^-24 / divisor < 1 / divisor, the least distance of an inexact quotient from the next
// integer: truncating them gives the integer division. For h / 6 the float 1/6 is high by under
// 2^-25 relative, so with |h| <= 1275 a multiple of 6 keeps its quotient and the product stays
// clear of the next integer otherwise. Results come packed as H | S << 8 | L << 16, each 0..255.
QUO_WIDE void hslChunk(const RgbChunk& c, uint32_t (&out)[kChunk]) {
    for (int i = 0; i < kChunk; ++i) {
        const int r = c.r[i], g = c.g[i], b = c.b[i];
        const int mx = std::max(std::max(r, g), b), mn = std::min(std::min(r, g), b);
        const int sum = mx + mn, d = mx - mn;
        const bool grey = d == 0, rMax = r == mx, gMax = g == mx;
        const int den = select(grey, 1, select(sum < 256, sum, 510 - sum));
        const int diff = select(rMax, g - b, select(gMax, b - r, r - g));
        const int off = select(rMax, 0, select(gMax, 510, 1020));
        const int h = int(float(255 * diff) / float(select(grey, 1, d))) + off;
        const int hue = int(float(h) * (1.0f / 6)) + select(h < -5, 255, 0);
        const int sat = int(float(255 * d) / float(den));
        out[i] = uint32_t(select(grey, 0, hue | sat << 8)) | uint32_t(sum >> 1) << 16;
    }
}

constexpr float kLabKnee = 0.008856f;
// Below this distance from a truncation step or from the knee the float result may fall on the
// other side; such pixels take the exact double path. Over every colour the float
// results stay within 2.2e-4 of the exact ones.
constexpr float kLabMargin = 1e-3f, kKneeMargin = 1e-5f;

// labF in float: the inverse cube root from the exponent (a few per cent off), a fourth-order
// refinement, then a Newton step that settles float precision. Lanes below the knee take the
// root of the knee, which keeps their unused root finite.
inline float labFFloat(float t) {
    const bool curve = t > kLabKnee;
    const float u = select(curve, t, kLabKnee);
    float r = std::bit_cast<float>(0x54A2FA8Cu - uint32_t(int32_t(float(std::bit_cast<int32_t>(u)) * (1.0f / 3))));
    float e = 1.0f - u * (r * r * r);
    r = r + r * e * ((1.0f / 3) + e * ((2.0f / 9) + e * (14.0f / 81)));
    e = 1.0f - u * (r * r * r);
    r = r + r * e * (1.0f / 3);
    return select(curve, u * r * r, 7.787f * t + 16.0f / 116);
}

inline bool nearStep(float v) {
    const float frac = v - float(int(v));
    return (v < kLabMargin) | (std::abs(frac - 0.5f) > 0.5f - kLabMargin);
}

inline bool nearKnee(float t) { return std::abs(t - kLabKnee) < kKneeMargin; }

// L', a', b' in float lanes, and whether each pixel must be redone exactly.
QUO_WIDE void labChunk(const RgbChunk& c, int32_t (&out)[3][kChunk], uint8_t (&exact)[kChunk]) {
    constexpr float kx0 = float(0.412453 / 242.36628), kx1 = float(0.35758 / 242.36628), kx2 = float(0.180423 / 242.36628);
    constexpr float ky0 = float(0.212671 / 255), ky1 = float(0.71516 / 255), ky2 = float(0.072169 / 255);
    constexpr float kz0 = float(0.019334 / 277.63227), kz1 = float(0.119193 / 277.63227), kz2 = float(0.950227 / 277.63227);
    for (int i = 0; i < kChunk; ++i) {
        const float r = float(c.r[i]), g = float(c.g[i]), b = float(c.b[i]);
        const float X = kx0 * r + kx1 * g + kx2 * b, Y = ky0 * r + ky1 * g + ky2 * b, Z = kz0 * r + kz1 * g + kz2 * b;
        const float fx = labFFloat(X), fy = labFFloat(Y), fz = labFFloat(Z);
        const float L = select(Y > kLabKnee, 116 * fy - 16, 903.3f * Y) * 2.56f;
        const float A = (fx - fy) * 500 + 128, B = (fy - fz) * 200 + 128;
        out[0][i] = int(L), out[1][i] = int(A), out[2][i] = int(B);
        exact[i] = nearStep(L) | nearStep(A) | nearStep(B) | nearKnee(X) | nearKnee(Y) | nearKnee(Z);
    }
}

}  // namespace

void rgb2hslImage8(const uint8_t* src, int64_t srcRowBytes, int srcStep, uint8_t* dst, int64_t dstRowBytes,
                   int width, int height, int threads) {
    forkJoinShared(threads, [&](int worker, int count) {
        RgbChunk c;
        uint32_t v[kChunk];
        for (int y = worker; y < height; y += count) {
            for (int x0 = 0; x0 < width; x0 += kChunk) {
                const int m = std::min(kChunk, width - x0);
                loadChunk(src + y * srcRowBytes + int64_t(x0) * srcStep, srcStep, m, c);
                hslChunk(c, v);
                // Four bytes a pixel, the fourth overwritten by the next pixel; three for the last.
                uint8_t* d = dst + y * dstRowBytes + int64_t(x0) * 3;
                for (int i = 0; i < m - 1; ++i) std::memcpy(d + 3 * i, &v[i], 4);
                std::memcpy(d + 3 * (m - 1), &v[m - 1], 3);
            }
        }
    });
}

namespace {

// Clamped into 0..255: rgb2hsl_fast8's inputs.
QUO_WIDE void loadClamped(const int* r, const int* g, const int* b, int m, RgbChunk& c) {
    for (int i = 0; i < m; ++i) c.r[i] = std::clamp(r[i], 0, 255), c.g[i] = std::clamp(g[i], 0, 255), c.b[i] = std::clamp(b[i], 0, 255);
    for (int i = m; i < kChunk; ++i) c.r[i] = c.g[i] = c.b[i] = 0;
}
QUO_WIDE void unpackHsl(const uint32_t* v, int m, int* h, int* s, int* l) {
    for (int i = 0; i < m; ++i) h[i] = int(v[i] & 255), s[i] = int(v[i] >> 8 & 255), l[i] = int(v[i] >> 16);
}

}  // namespace

void rgb2hslRow8(int* r, int* g, int* b, int n) {
    RgbChunk c;
    uint32_t v[kChunk];
    for (int x0 = 0; x0 < n; x0 += kChunk) {
        const int m = std::min(kChunk, n - x0);
        loadClamped(r + x0, g + x0, b + x0, m, c);
        hslChunk(c, v);
        unpackHsl(v, m, r + x0, g + x0, b + x0);
    }
}

void rgb2labImage8(const uint8_t* src, int64_t srcRowBytes, int srcStep, int16_t* dst, int64_t dstRowElems,
                   int width, int height, int threads) {
    forkJoinShared(threads, [&](int worker, int count) {
        RgbChunk c;
        int32_t v[3][kChunk];
        uint8_t exact[kChunk];
        for (int y = worker; y < height; y += count) {
            for (int x0 = 0; x0 < width; x0 += kChunk) {
                const int m = std::min(kChunk, width - x0);
                const uint8_t* s = src + y * srcRowBytes + int64_t(x0) * srcStep;
                loadChunk(s, srcStep, m, c);
                labChunk(c, v, exact);
                int16_t* d = dst + y * dstRowElems + int64_t(x0) * 3;
                for (int i = 0; i < m; ++i, s += srcStep, d += 3) {
                    int e[3] = {v[0][i], v[1][i], v[2][i]};
                    if (exact[i]) labOf(s[0], s[1], s[2], e);
                    d[0] = int16_t(e[0]), d[1] = int16_t(e[1]), d[2] = int16_t(e[2]);
                }
            }
        }
    });
}
