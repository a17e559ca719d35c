/*
 * Works the render's pixel arithmetic one run at a time, mostly on separate int rows for r, g and
 * b: grey conversion, selective ranges, multigrade, storing, and soften with its closing stages. A
 * run's struct carries row pointers and settings, and the exported functions at the end choose the
 * 8-bit or 16-bit body, built for AVX2 or for the plain target. The fits() tests look at settings
 * alone and say beforehand whether products stay in 32 bits. selectiveRun instead learns it from
 * the pixels and returns false after its rows have already been changed. The soften, conversion
 * and selective bodies use local arrays of kRun cells, so their n may not exceed kRun.
 */
#include "GRRows.h"

#include "GRTables.h"
#include "QuoRows.h"
#include "QuoThreads.h"

#include <algorithm>
#include <cstdlib>
#include <immintrin.h>

namespace grisolde {

namespace {

// Cells of 8 bits span 0..255; 16-bit cells span the same scale times 128, so max is 32640 and mid
// 16384. Dividing by s returns to 8-bit units: 25600 / 128 = 200.
template <class T>
struct Depth {
    static constexpr bool k16 = sizeof(T) == 2;
    static constexpr int s = k16 ? 128 : 1, max = 255 * s, mid = 128 * s;
};

// x / max and x / 100 for the soften pass's products of cells and weights in 0..max, in W (int,
// or 64 bits for cells past the scale). In 8 bits they stay below 66052 and 43690, where a
// multiply and shift gives the quotient; the signed division's vector form is several times longer.
template <class T, class W>
[[gnu::always_inline]] inline W perMax(W x) {
    // The 8-bit branch goes through unsigned, so x must not be negative. At the top, 65025 *
    // 0x8081 >> 23 gives 255, the same as 65025 / 255.
    if constexpr (Depth<T>::k16) return x / Depth<T>::max;
    else return W((unsigned(x) * 0x8081u) >> 23);
}
template <class T, class W>
[[gnu::always_inline]] inline W perCent(W x) {
    // Same condition as perMax: x >= 0 in 8 bits. A full mix reaches 25500, and 25500 * 20972 >>
    // 21 is 255.
    if constexpr (Depth<T>::k16) return x / 100;
    else return W((unsigned(x) * 20972u) >> 21);
}

// Soften kind K of pass-1 cell c1 with layer cell l at intensity I, with products in W.
template <int K, class T, class W = int>
[[gnu::always_inline]] inline int softened(W c1, W l, int I) {
    constexpr int s = Depth<T>::s, max = Depth<T>::max, mid = Depth<T>::mid;
    W v;
    if constexpr (K == 2) {
        // Each side is within the bounds of perMax where it is taken.
        const W kk = c1 / 2 + 64 * s;
        // kk squeezes c1 into the middle half of the scale, which softens the contrast of this
        // overlay. In 8 bits with l = 200: c1 = 100 gives kk = 114 and 2 * 114 * 200 / 255 = 178;
        // c1 = 128 gives kk = 128 and 255 - 2 * 55 * 127 / 255 = 201.
        v = c1 < mid ? perMax<T>(2 * kk * l) : max - perMax<T>(2 * (max - l) * (max - kk));
    } else if constexpr (K == 3) {
        // A screens the two cells, Bq screens their product with the layer again, and v averages A
        // times the layer with Bq. For c1 = 100 and l = 200 in 8 bits, A = 222, Bq = 217 and v =
        // (174 + 217) / 2 = 195.
        const W A = max - perMax<T>((max - c1) * (max - l));
        const W Bq = max - perMax<T>((max - perMax<T>(l * c1)) * (max - l));
        v = (perMax<T>(A * l) + Bq) / 2;
    } else if constexpr (K == 4) {
        // This kind returns early because the intensity is already in its weight, which stops at
        // 90 so that a tenth of the pass-1 cell remains. I = 50 gives wt = 45, so 100 with layer
        // 200 becomes (5500 + 9000) / 100 = 145.
        const int wt = I * 90 / 100;
        return int(perCent<T>(c1 * (100 - wt) + l * wt));
    } else if constexpr (K == 6) {
        // A screen: the inverted cells are multiplied and the product inverted again, so the
        // result is no darker than either cell within 0..max.
        v = max - perMax<T>((max - l) * (max - c1));
    } else {
        // A plain multiply. It serves the remaining kinds, since softenBody sends unlisted kind
        // numbers here as 7.
        v = perMax<T>(l * c1);
    }
    // Intensity mixes the effect with the untouched pass-1 cell. At 100 the mix would return v
    // itself, so it is skipped.
    return int(I < 100 ? perCent<T>(c1 * (100 - I) + v * I) : v);
}

// Kinds 2 and 3 give a grey pass-1 pixel the first layer plane's result on every channel.
template <int K, class T, class W>
[[gnu::always_inline]] inline void softenCellsIn(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    // With a single layer the three pointers share one row. That is allowed under restrict because
    // the layers are only read.
    const T* __restrict p1 = a.pass1;
    const T* __restrict lr = a.layer[0];
    const T* __restrict lg = a.threeLayers ? a.layer[1] : lr;
    const T* __restrict lb = a.threeLayers ? a.layer[2] : lr;
    const int I = a.intensity, n = a.n;
    for (int i = 0; i < n; ++i) {
        const int c1r = p1[3 * i], c1g = p1[3 * i + 1], c1b = p1[3 * i + 2];
        const int l0 = lr[i];
        int l1 = lg[i], l2 = lb[i];
        // Without this a grey pixel would pick up a tint wherever the three layers differ. The
        // layers are swapped before the formula, so the three results are equal.
        if constexpr (K == 2 || K == 3) {
            const bool grey = c1r == c1g && c1g == c1b;
            l1 = grey ? l0 : l1, l2 = grey ? l0 : l2;
        }
        r[i] = softened<K, T, W>(c1r, l0, I), g[i] = softened<K, T, W>(c1g, l1, I), b[i] = softened<K, T, W>(c1b, l2, I);
    }
}
template <int K, class T>
[[gnu::always_inline]] inline void softenCells(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    if constexpr (Depth<T>::k16) {
        // 16-bit tone tables leave cells up to 65535, whose products pass 32 bits: such runs take 64.
        const T* __restrict p1 = a.pass1;
        // The scan covers pass-1 and the layers in use, because a single large cell in either is
        // enough to overflow a product. In 16 bits the choice is made once per run, so the cell
        // loop itself has no branch on it.
        int top = 0;
        for (int i = 0; i < 3 * a.n; ++i) top = std::max(top, int(p1[i]));
        for (int z = 0; z < (a.threeLayers ? 3 : 1); ++z)
            for (int i = 0; i < a.n; ++i) top = std::max(top, int(a.layer[z][i]));
        if (top > 32768) return softenCellsIn<K, T, std::int64_t>(a, r, g, b);
    }
    softenCellsIn<K, T, int>(a, r, g, b);
}

// Brings rows back to 0..max. The 8-bit perMax and perCent turn their argument unsigned, so a
// negative colour reaching a later stage would come out as a wrong large value.
template <class T>
[[gnu::always_inline]] inline void clampRows(int n, int* __restrict r, int* __restrict g, int* __restrict b) {
    constexpr int max = Depth<T>::max;
    for (int i = 0; i < n; ++i) r[i] = std::clamp(r[i], 0, max), g[i] = std::clamp(g[i], 0, max), b[i] = std::clamp(b[i], 0, max);
}

// The grain delta of plane z before its tone weighting.
template <int Kind>
[[gnu::always_inline]] inline void grainDeltas(int planes, int n, const std::uint16_t* __restrict f, const int* __restrict fd,
                                               const std::uint8_t* __restrict dr, int* __restrict d, int gs, int gi) {
    // Draws are bytes centred on 128 and interleaved by plane, hence the stride. With gi = 50 a
    // draw of 200 gives 72 * 50 / 100 = 36 for kind 3, 72 * 50 / 300 = 12 for kind 4 and 72 for
    // the others. A size gs above 0 then blends in the field by tenths: gs = 4 with a field delta
    // of 20 turns 36 into (80 + 216) / 10 = 29.
    for (int i = 0; i < n; ++i) {
        const int nv = dr[i * planes];
        const int drawn = Kind == 3 ? (nv - 128) * gi / 100 : Kind == 4 ? (nv - 128) * gi / 300 : nv - 128;
        d[i] = gs > 0 ? (fd[f[i]] * gs + (10 - gs) * drawn) / 10 : drawn;
    }
}

// Works in three steps: a delta per pixel and plane, an optional weighting of it by tone, then its
// application to the colours. Deltas are in 8-bit units at both depths.
template <class T>
[[gnu::always_inline]] inline void grainStage(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    constexpr int s = Depth<T>::s, max = Depth<T>::max, mid = Depth<T>::mid;
    constexpr int D = 32;
    const int n = a.n, planes = a.colourGrain ? 3 : 1, gs = a.grainSize, gi = a.grainIntensity;
    alignas(32) int dd[3][kRun];
    const int* __restrict fd = a.fieldDelta;
    for (int z = 0; z < planes; ++z) {
        const std::uint16_t* __restrict f = a.field[z];
        int* __restrict d = dd[z];
        // From size 10 the field has the whole weight, so the draws are not read at all. Below it,
        // the kind is settled here to keep that choice out of the pixel loop.
        if (gs >= 10) {
            for (int i = 0; i < n; ++i) d[i] = fd[f[i]];
        } else {
            const std::uint8_t* __restrict dr = a.draws + z;
            if (a.grainKind == 3) grainDeltas<3>(planes, n, f, fd, dr, d, gs, gi);
            else if (a.grainKind == 4) grainDeltas<4>(planes, n, f, fd, dr, d, gs, gi);
            else grainDeltas<0>(planes, n, f, fd, dr, d, gs, gi);
        }
    }
    if (a.tone) {
        const int* __restrict w = a.weights;
        // The sliders run from -100 to 100, so these factors run from 0 to 200: -100 removes the
        // grain from that tone and 0 leaves a factor of 100.
        const int sh = a.shadows + 100, hi = a.highlights + 100, mt = a.midtones + 100;
        // The index needs its clamp: y8 - 64 is negative in dark pixels and 191 - y8 in bright
        // ones, and 16-bit cells above max can make 255 - y8 negative too.
        auto wt = [w](int k) { return w[std::min(std::max(k, 0), 255)]; };
        alignas(32) int k1[kRun], k2[kRun];
        // Tone is judged on the softened colour before grain touches it. A pixel falls on the
        // shadow or the highlight side of mid for k1, while k2 is its midtone factor, the mean of
        // two table reads placed symmetrically about the middle.
        for (int i = 0; i < n; ++i) {
            const int Y = (299 * r[i] + 587 * g[i] + 114 * b[i]) / 1000, y8 = Y / s;
            const bool below = Y < mid;
            k1[i] = (below ? sh : hi) * wt(below ? y8 : 255 - y8) / 50;
            k2[i] = mt * ((wt(y8 - 64) + wt(191 - y8)) / 2) / 50;
        }
        // The stronger of the two weighted deltas wins, and they are not added, so overlapping
        // tones do not double the grain. With d = 40, k1 = 64 and k2 = 16 give 80 and 20, and 80
        // is kept. On equal strength the midtone delta is taken.
        for (int z = 0; z < planes; ++z) {
            int* __restrict d = dd[z];
            for (int i = 0; i < n; ++i) {
                const int dA = k1[i] * d[i] / D, dB = k2[i] * d[i] / D;
                d[i] = std::abs(dB) >= std::abs(dA) ? dB : dA;
            }
        }
    }
    // Without colour grain only dd[0] has been filled; the three channels must share it, and dd[1]
    // and dd[2] hold nothing usable.
    const int* __restrict d0 = dd[0];
    const int* __restrict d1 = a.colourGrain ? dd[1] : dd[0];
    const int* __restrict d2 = a.colourGrain ? dd[2] : dd[0];
    // Uniform grain adds the same step at every brightness. The delta is in 8-bit units, so it is
    // scaled by s to suit the cells.
    if (a.uniform) {
        for (int i = 0; i < n; ++i) r[i] += d0[i] * s, g[i] += d1[i] * s, b[i] += d2[i] * s;
    } else {
        // Scales the distance to the nearer end of the range, so 0 and max stay put however strong
        // the grain. With d = 20 in 8 bits, 100 becomes 296 * 100 / 255 = 116 and 200 becomes 255
        // - 107 * 55 * 2 / 255 = 209. The delta takes no factor s because it acts as a ratio.
        auto apply = [](int v, int d) { return v < mid ? (2 * d + 256) * v / 255 : max - (127 - d) * (max - v) * 2 / 255; };
        for (int i = 0; i < n; ++i) r[i] = apply(r[i], d0[i]), g[i] = apply(g[i], d1[i]), b[i] = apply(b[i], d2[i]);
    }
    // Grain may push past either end, and blendStage, which can follow directly, expects clamped
    // colours.
    clampRows<T>(n, r, g, b);
}

// The mask blend, vignette and frame mix clamped colours and colours of the cell range.
template <class T>
[[gnu::always_inline]] inline void blendStage(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    // The mask weight is 0..255 at both depths, so the divisor stays 255 even where max is 32640.
    // In 8 bits max is 255 and perMax does the same division.
    auto per255 = [](int x) { return Depth<T>::k16 ? x / 255 : perMax<T>(x); };
    const int n = a.n;
    const int* __restrict m = a.mask;
    const T* __restrict p1 = a.pass1;
    // A mask of 255 keeps the effect and 0 gives the other colour entirely. That other colour is
    // the r0, g0, b0 rows here, and the pass-1 image, grey or in colour, in the branches below.
    if (a.inputBlend) {
        const int *__restrict o0 = a.r0, *__restrict o1 = a.g0, *__restrict o2 = a.b0;
        for (int i = 0; i < n; ++i) {
            const int k = m[i], j = 255 - k;
            r[i] = per255(r[i] * k + o0[i] * j), g[i] = per255(g[i] * k + o1[i] * j), b[i] = per255(b[i] * k + o2[i] * j);
        }
    } else if (a.greyMix) {
        // The pass-1 cells are averaged first and then weighted, so the three channels receive the
        // same backdrop term.
        for (int i = 0; i < n; ++i) {
            const int k = m[i], o = (p1[3 * i] + p1[3 * i + 1] + p1[3 * i + 2]) / 3 * (255 - k);
            r[i] = per255(r[i] * k + o), g[i] = per255(g[i] * k + o), b[i] = per255(b[i] * k + o);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const int k = m[i], j = 255 - k;
            r[i] = per255(r[i] * k + p1[3 * i] * j), g[i] = per255(g[i] * k + p1[3 * i + 1] * j), b[i] = per255(b[i] * k + p1[3 * i + 2] * j);
        }
    }
}

// Fades the picture towards a target colour: vm of 255 leaves the pixel alone and 0 gives the
// target.
template <class T>
[[gnu::always_inline]] inline void vignetteStage(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    const int n = a.n, T0 = a.vigTransparency, c0 = a.vigColor[0], c1 = a.vigColor[1], c2 = a.vigColor[2];
    const int* __restrict vm = a.vig;
    // The target is itself a mix of pixel and vignette colour. A transparency of 50 on v = 200 and
    // c = 0 makes it 100, so even the fully covered corner shows the picture at half strength. At
    // transparency 0 the target is the plain colour.
    auto one = [T0](int v, int c, int k) {
        const int target = T0 != 0 ? perCent<T>(v * T0 + c * (100 - T0)) : c;
        return Depth<T>::k16 ? (v * k + target * (255 - k)) / 255 : perMax<T>(v * k + target * (255 - k));
    };
    for (int i = 0; i < n; ++i) r[i] = one(r[i], c0, vm[i]), g[i] = one(g[i], c1, vm[i]), b[i] = one(b[i], c2, vm[i]);
}

// Zones split the pixels: 0 keeps the picture, 2 is the line, and other values are paper. The zone
// row and not the transparency decides what the line covers.
template <class T>
[[gnu::always_inline]] inline void frameStage(const SoftenRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    constexpr int max = Depth<T>::max;
    const int n = a.n, T0 = a.frameTransparency, inv = a.frameInvert;
    const int* __restrict zn = a.zone;
    const int blank = inv ? 0 : max;
    auto one = [T0, inv, blank](int v, int line, int z) {
        // Paper fades the picture towards white, or towards black when inverted. With T0 = 40 in 8
        // bits, v = 100 becomes (4000 + 15300) / 100 = 193, or 40 inverted. Both formulas need v
        // >= 0, which the clamp before these stages provides.
        const int faded = perCent<T>(inv ? v * T0 : v * T0 + max * (100 - T0));
        const int paper = T0 == 0 ? blank : faded;
        return z == 0 ? v : z == 2 ? line : paper;
    };
    auto line = [inv](int c) { return inv ? max - c : c; };
    const int c0 = line(a.frameColor[0]), c1 = line(a.frameColor[1]), c2 = line(a.frameColor[2]);
    for (int i = 0; i < n; ++i) r[i] = one(r[i], c0, zn[i]), g[i] = one(g[i], c1, zn[i]), b[i] = one(b[i], c2, zn[i]);
}

// Order matters here: the mask blend comes before vignette and frame, so those two cover masked
// and unmasked pixels alike, and the frame lies over the vignette.
template <class T>
[[gnu::always_inline]] inline void softenBody(const SoftenRun<T>& a) {
    int* __restrict r = a.r;
    int* __restrict g = a.g;
    int* __restrict b = a.b;
    switch (a.kind) {
    case 2: softenCells<2>(a, r, g, b); break;
    case 3: softenCells<3>(a, r, g, b); break;
    case 4: softenCells<4>(a, r, g, b); break;
    case 6: softenCells<6>(a, r, g, b); break;
    default: softenCells<7>(a, r, g, b); break;
    }
    // A run that is not closing leaves its softened values in r, g and b unclamped, for further
    // work on the rows.
    if (!a.closing) return;
    if (a.grain) grainStage(a, r, g, b);
    if (a.blend) blendStage(a, r, g, b);
    // Needed even without grain, since 16-bit softened values can exceed max and the vignette and
    // frame mixes assume the cell range.
    clampRows<T>(a.n, r, g, b);
    if (a.vignette) vignetteStage(a, r, g, b);
    if (a.frame) frameStage(a, r, g, b);
    clampRows<T>(a.n, r, g, b);
}

// Weights and divisor of a weighed grey; weights summing to 0 give the average, (r + g + b) / 3.
// n / d for 0 <= n < 2^31 and a divisor d >= 2: RowDivider's product without its sign handling.
[[gnu::always_inline]] inline int positiveQuotient(int n, const RowDivider& d) {
    // The product of two 32-bit numbers is taken in 64 bits and its upper half kept; the shift
    // then completes the division. A negative n would be read as a huge unsigned number.
    return int(std::uint32_t((std::uint64_t(std::uint32_t(n)) * d.m) >> 32) >> d.shift);
}

// The divisor is passed separately because it need not be the sum of the weights. A sum of 0
// replaces the weights as well, giving the average. Weights 30, 59, 11 over 100 turn (200, 100,
// 50) into 12450 / 100 = 124.
struct Weighed {
    int w0 = 1, w1 = 1, w2 = 1;
    RowDivider d;
    Weighed(int a, int b, int c, int sum) : d(sum != 0 ? sum : 3) {
        if (sum != 0) w0 = a, w1 = b, w2 = c;
    }
    [[gnu::always_inline]] int operator()(int r, int g, int b) const { return d(w0 * r + w1 * g + w2 * b); }
    // Weights >= 0 summing to 2 or more (or the average) on channels >= 0.
    [[gnu::always_inline]] int ofPositive(int r, int g, int b) const { return positiveQuotient(w0 * r + w1 * g + w2 * b, d); }
};

// Nd: 0 no ND grad, 1 over the grey, 2 over the colour.
template <int Method, int S, int Nd>
[[gnu::always_inline]] inline void convertBody(const ConvertRun& a) {
    // Two sets of rows are in play: r, g, b are worked in place, while r0, g0, b0 stay as they
    // came. Several methods read both, so the colour contrast below affects some terms and not
    // others.
    constexpr int max = 255 * S;
    const int n = a.n;
    const int *__restrict r0 = a.r0, *__restrict g0 = a.g0, *__restrict b0 = a.b0;
    int *__restrict r = a.r, *__restrict g = a.g, *__restrict b = a.b;
    const int ct = a.contrast, Bt = a.brightness;
    // Moves the luma towards 3R - G - B, keeps the chroma and rebuilds the channels. A setting of
    // 20 gives k = 10: (200, 100, 50) has Y = 124, L becomes 156, Cb = -83 and Cr = 108, and the
    // result is (231, 132, 83). Cb and Cr hold twice the usual value, hence the later 2000. A grey
    // pixel has no chroma and L = Y, so it is unchanged.
    if (const int k = a.colorContrast / 2; a.colorContrast != 0)
        for (int i = 0; i < n; ++i) {
            const int R = r[i], Gv = g[i], Bv = b[i];
            const int Y = (299 * R + 587 * Gv + 114 * Bv) / 1000;
            const int L = (k * (3 * R - Gv - Bv) + (100 - k) * Y) / 100;
            const int Cb = (500 * Bv - 331 * Gv - 169 * R) / 500, Cr = (500 * R - 418 * Gv - 82 * Bv) / 500;
            r[i] = std::clamp(L + 1402 * Cr / 2000, 0, max), g[i] = std::clamp(L - (714 * Cr + 346 * Cb) / 2000, 0, max),
            b[i] = std::clamp(L + 1771 * Cb / 2000, 0, max);
        }
    // Filter sets divide by their own sum, so scaling the weights together does not brighten the
    // grey.
    const Weighed f(a.filter[0], a.filter[1], a.filter[2], a.filter[0] + a.filter[1] + a.filter[2]);
    const Weighed hl(a.highlight[0], a.highlight[1], a.highlight[2], a.highlight[0] + a.highlight[1] + a.highlight[2]);
    const int kr = a.mixer[0], kg = a.mixer[1], kb = a.mixer[2];
    // The Channel Mixer's sum: plain over 100, or with Preserve over its divisor.
    const Weighed mix = a.preserve ? Weighed(kr + 200, kg + 200, kb + 200, a.mixerSum) : Weighed(kr, kg, kb, 100);
    const RowDivider span(a.splitHi > a.splitLo ? std::int64_t(a.splitHi) - a.splitLo : 2);  // unused when flat or reversed
    // The constants for method 6: t0 serves the lower half of the range and t1 with u1 the upper.
    // At range 64 and contrast 0, t0 is 160, u1 is 71 and t1 is 151.
    const int lo = a.splitLo, hi = a.splitHi, Rg = a.range, t0 = 192 - Rg / 2 + ct, u1 = (255 - Rg) * 48 / 128, t1 = u1 + 80 + ct;
    // Standard: Y709, towards the green or the average by the contrast; 0 gives 255 Y / 255.
    const int wG = ct > 0 ? 16 * ct : 0, wA = ct < 0 ? -16 * ct - 8 : 0, wY = 255 - wG - wA;
    // Equal split points would make the ramp divide by zero; flat pixels are given weight 0
    // instead and take the first filter's grey.
    const bool flat = hi == lo;
    const int* __restrict m = a.mask;
    if constexpr (Method < 0) return;  // a separator keeps the colour
    // The divisions by the render's divisors, each in a loop of its own (so that they vectorise).
    alignas(32) int qa[kRun], qb[kRun], qw[kRun];
    // The filters' weights are >= 0 (see fits) and the colours cells or clamped, so their sums are >= 0.
    if constexpr (Method == 3 || Method == 7)
        for (int i = 0; i < n; ++i) qa[i] = f.ofPositive(r[i], g[i], b[i]);
    // Mixer weights may be negative, so this sum needs the signed division and not ofPositive.
    if constexpr (Method == 4)
        for (int i = 0; i < n; ++i) qa[i] = mix(r[i], g[i], b[i]);
    // qw is the ramp weight between the split points, from 0 at lo to max at hi, read from the
    // unworked colour. With lo = 100 and hi = 200 in 8 bits, an average of 150 gives 255 * 50 /
    // 100 = 127.
    if constexpr (Method == 7) {
        for (int i = 0; i < n; ++i) qb[i] = hl.ofPositive(r[i], g[i], b[i]);
        for (int i = 0; i < n; ++i) qw[i] = positiveQuotient(max * (std::min(std::max((r0[i] + g0[i] + b0[i]) / 3, lo), hi) - lo), span);
    }
    // The rows are distinct arrays (restrict on locals is not taken here).
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        const int R = r[i], Gv = g[i], Bv = b[i];
        const int mx = std::max(R, std::max(Gv, Bv)), mn = std::min(R, std::min(Gv, Bv));
        int v;
        if constexpr (Method == 0) {
            // With contrast 4 the weights are 191 on luma and 64 on the input's green, so Y = 120
            // and green 200 give 35720 / 255 = 140. A strong contrast drives wY below 0, which
            // pushes the grey away from the luma.
            const int Y = (213 * R + 715 * Gv + 72 * Bv) / 1000;
            v = (wY * Y + wG * g0[i] + wA * ((R + Gv + Bv) / 3)) / 255;
        } else if constexpr (Method == 1) {
            // R + G + B - mx - mn is the middle channel. Contrast moves from the max-min midpoint
            // towards it: (200, 100, 50) has a midpoint of 125 and a middle of 100, and contrast
            // 31 mixes them evenly to 112.
            const int Lm = (mx + mn) / 2, vc = ((ct + 1) * (R + Gv + Bv - mx - mn) + (63 - ct) * Lm) / 64;
            v = ct == 0 ? Lm : vc;
        } else if constexpr (Method == 3) {
            v = qa[i];
        } else if constexpr (Method == 4) {
            // Extrapolates the mix away from the input's average. Contrast -64 gives X alone; 0
            // gives 2X minus the average, so X = 130 over an average of 116 becomes 144.
            const int X = qa[i];
            v = ((ct + 128) * X - (ct + 64) * ((r0[i] + g0[i] + b0[i]) / 3)) / 64;
        } else if constexpr (Method == 6) {
            // Two channel mixes are blended by the range, each first mixed with the luma over 128.
            // The halves share the r + g - b term, which has nearly the whole weight where they
            // meet at range 127 and 128. In every mix the coefficients sum to one, so a grey pixel
            // keeps its value.
            const int Y = (299 * R + 587 * Gv + 114 * Bv) / 1000;
            const int A0 = (128 - t0) * Y;
            const int S0 = Rg * (((r0[i] + g0[i] - b0[i]) * t0 + A0) / 128) + (128 - Rg) * (((2 * g0[i] - b0[i]) * t0 + A0) / 128);
            const int A1 = (48 - u1 - ct) * Y;
            const int S1 = (Rg - 128) * (((3 * r0[i] - g0[i] - b0[i]) * t1 + A1) / 128) + (256 - Rg) * (((r0[i] + g0[i] - b0[i]) * t1 + A1) / 128);
            const int Sv = Rg <= 127 ? S0 : S1;
            v = Sv < -127 ? 0 : Sv / 128;
        } else {
            // Outside the split points one filter's grey is used alone. With lo above hi either
            // the first or the second test always holds, so the unusable ramp weight is never
            // chosen.
            const int vA = qa[i], vB = qb[i];
            const int a0 = (r0[i] + g0[i] + b0[i]) / 3;
            const int wt = flat ? 0 : qw[i];
            const int mixed = (vB * wt + vA * (max - wt)) / max;
            v = a0 < lo ? vA : a0 > hi ? vB : mixed;
        }
        // Shifts the grey by how far a weighted max and min lies from their midpoint. Bt = 30 with
        // mx = 200 and mn = 50 gives 41100 / 255 - 125 = 36. Grey pixels have mx = mn and do not
        // move.
        const int bright = ((2 * Bt + 129) * mx + (126 - 2 * Bt) * mn) / 255 + v - (mx + mn) / 2;
        // Zero is a case apart because the weights 129 and 126 are uneven: mx = 255 and mn = 0
        // would still shift by 2.
        const int v2 = Bt == 0 ? v : bright;
        if constexpr (Nd == 0) {
            r[i] = g[i] = b[i] = std::clamp(v2, 0, max);
        } else if constexpr (Nd == 1) {
            // The mask here grades the brightness change alone: 0 keeps the converted grey v and
            // 255 takes v2. The clamp follows the mix, so overshoot in either one still counts.
            r[i] = g[i] = b[i] = std::clamp((v2 * m[i] + v * (255 - m[i])) / 255, 0, max);
        } else {
            // Mask 0 restores the untouched input colour, without the colour contrast, and 255
            // gives the full grey.
            r[i] = std::clamp((r0[i] * (255 - m[i]) + v2 * m[i]) / 255, 0, max);
            g[i] = std::clamp((g0[i] * (255 - m[i]) + v2 * m[i]) / 255, 0, max);
            b[i] = std::clamp((b0[i] * (255 - m[i]) + v2 * m[i]) / 255, 0, max);
        }
    }
}

// Turns the ND settings into a template parameter, so the pixel loop carries no test for them.
template <int Method, int S>
[[gnu::always_inline]] inline void convertNd(const ConvertRun& a) {
    if (!a.ndGrad) convertBody<Method, S, 0>(a);
    else if (!a.ndColour) convertBody<Method, S, 1>(a);
    else convertBody<Method, S, 2>(a);
}

// Method numbers without a case of their own keep their colour: for them convertBody applies the
// colour contrast and returns before any grey is made.
template <int S>
[[gnu::always_inline]] inline void convertSwitch(const ConvertRun& a) {
    switch (a.method) {
    case 0: convertNd<0, S>(a); break;
    case 1: convertNd<1, S>(a); break;
    case 3: convertNd<3, S>(a); break;
    case 4: convertNd<4, S>(a); break;
    case 6: convertNd<6, S>(a); break;
    case 7: convertNd<7, S>(a); break;
    default: convertBody<-1, S, 0>(a); break;
    }
}

// Within these a bend's products stay below 2^31.
constexpr int kSafeWeight = 16128, kSafeValue = 65536;

// One range's bends over a run; Grey: the run is grey, and its channels take r's bend.
template <bool Grey>
[[gnu::always_inline]] inline int bendRun(const SelectiveRange& rg, int add, const int* __restrict W, int n, int* __restrict r,
                                          int* __restrict g, int* __restrict b) {
    // Returns non-zero when a weighted pixel left the bounds, in which case its cell was worked
    // from clamped numbers and is not the true result.
    const int* __restrict curve = rg.curve;
    const int last = rg.curveSize - 1;
    // Mixes the curve's value with the value itself by w / 255. With w = 128, c = 100 and
    // curve[100] = 140 the result is 30620 / 255 = 120. Only the index is held to the table; c
    // keeps its overshoot, and w above 255 extrapolates past the curve.
    auto bend = [curve, last](int v, int w) {
        const int c = std::min(std::max(v, -kSafeValue), kSafeValue);
        return (curve[std::min(std::max(c, 0), last)] * w + c * (255 - w)) / 255;
    };
    int bad = 0;
#pragma GCC ivdep
    for (int i = 0; i < n; ++i) {
        // The clamp keeps the products in range whatever the weight, and the test on W[i] records
        // that it made a difference.
        const int w = std::min(W[i], kSafeWeight);
        const int on = w > 0 ? -1 : 0;  // all ones where the range weighs the pixel
        const int d = add * w / 255;
        const int R = r[i] + d;
        int out = W[i] > kSafeWeight ? 1 : 0;
        out |= std::abs(R) > kSafeValue ? 1 : 0;
        // Bent for every pixel, then chosen: a guarded table read would not vectorise.
        const int bR = bend(R, w);
        r[i] = (bR & on) | (r[i] & ~on);
        if constexpr (!Grey) {
            const int Gv = g[i] + d, Bv = b[i] + d;
            out |= (std::abs(Gv) > kSafeValue ? 1 : 0) | (std::abs(Bv) > kSafeValue ? 1 : 0);
            const int bG = bend(Gv, w), bB = bend(Bv, w);
            g[i] = (bG & on) | (g[i] & ~on), b[i] = (bB & on) | (b[i] & ~on);
        }
        // Pixels outside the range keep their old value, so an excess there is ignored.
        bad |= out & on;
    }
    return bad;
}

// Ranges run in order, each on the result of the one before, but their weights come from the
// untouched r0, g0, b0 and hue rows. An earlier range therefore changes what a later one bends,
// not which pixels it picks.
template <int S>
[[gnu::always_inline]] inline bool selectiveBody(const SelectiveRun& a) {
    constexpr int max = 255 * S;
    const int n = a.n;
    const int *__restrict r0 = a.r0, *__restrict g0 = a.g0, *__restrict b0 = a.b0, *__restrict hue = a.hue;
    int *__restrict r = a.r, *__restrict g = a.g, *__restrict b = a.b;
    // Offsets and curves treat the channels alike, so a grey run stays grey: r alone is worked.
    int colour = 0;
    // The xor is 0 only for equal channels, so one coloured pixel makes the whole run count as
    // coloured.
    for (int i = 0; i < n; ++i) colour |= (r[i] ^ g[i]) | (g[i] ^ b[i]);
    const bool grey = colour == 0;
    int bad = 0;
    for (int k = 0; k < a.count; ++k) {
        const SelectiveRange& rg = a.ranges[k];
        // A range without a weight table is the grey range, which does not depend on hue and so is
        // never skipped through the present bits.
        if (rg.weight && !(a.present & rg.bit)) continue;
        alignas(32) int W[kRun];
        if (const int* __restrict weight = rg.weight) {
            // The divider needs at least 2, so a boost of 1 is given a placeholder divisor and its
            // quotient is passed over below.
            const RowDivider boost(rg.boost > 1 ? rg.boost : 2);
            const bool one = rg.boost == 1;
            const int kR = rg.kR, kG = rg.kG, kB = rg.kB;
            for (int i = 0; i < n; ++i) {
                // Each product is divided by S on its own, so the truncation happens three times;
                // dividing the sum once could give another weight.
                const int num = kR * r0[i] / S + kG * g0[i] / S + kB * b0[i] / S;
                const int q = boost(num);
                W[i] = (one ? num : q) * weight[hue[i] & 255] / 255;
            }
        } else {
            const int p = rg.p;
            for (int i = 0; i < n; ++i) {
                // Weighs pixels by how close they are to neutral when p is negative. With p = -20,
                // a grey of 120 weighs (9600 - 2400) / 100 = 72, while (200, 100, 50) gets (4000 -
                // 4000) / 100 = 0 and is left alone.
                const int r8 = r0[i] / S, g8 = g0[i] / S, b8 = b0[i] / S;
                W[i] = (std::min(r8, std::min(g8, b8)) * (p + 100) + std::max(r8, std::max(g8, b8)) * p) / 100;
            }
        }
        int any = 0;
        for (int i = 0; i < n; ++i) any |= int(W[i] > 0);
        if (!any) continue;
        const int add = rg.o * S;
        if (rg.curve) {
            bad |= grey ? bendRun<true>(rg, add, W, n, r, g, b) : bendRun<false>(rg, add, W, n, r, g, b);
        } else {
#pragma GCC ivdep
            // Without a curve the range only adds its offset, in proportion to the weight. An
            // offset of 10 at weight 51 adds 2 in 8 bits.
            for (int i = 0; i < n; ++i) {
                const int w = std::min(W[i], kSafeWeight);
                const bool on = w > 0;
                const int d = on ? add * w / 255 : 0;
                bad |= int(on) & int(W[i] > kSafeWeight);
                r[i] += d, g[i] += d, b[i] += d;
            }
        }
    }
    // With a curve only r was bent on a grey run, so g and b are filled from it before the final
    // clamp. Clamping waits until the last range, so overshoot from one range can be brought back
    // by another.
    if (grey) std::copy_n(r, n, g), std::copy_n(r, n, b);
    for (int i = 0; i < n; ++i) r[i] = std::clamp(r[i], 0, max), g[i] = std::clamp(g[i], 0, max), b[i] = std::clamp(b[i], 0, max);
    return !bad;
}

// --- Selective B/W in explicit AVX2 vectors -------------------------------------------------------
// Eight pixels at a time, range by range as selectiveBody, but a vector skips a range's weight
// read when no lane's quotient is positive and its bend when no lane has weight: the table reads
// (gathers) are most of the work, and a pixel falls in few of the ranges.

#define GR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A RowDivider's constants in vector form: truncating division of |n| < 2^31 by |d| >= 2.
struct VecDivider {
    // Holds the multiplier and shift for a positive divisor; quotient takes the result's sign from
    // n alone. The divisor 1 needs its flag because the multiplier form starts at 2.
    __m256i m;
    __m128i shift;
    bool one;  // the divisor is 1
};
__attribute__((target("avx2"))) VecDivider vecDivider(int d) {
    if (d == 1) return {_mm256_setzero_si256(), _mm_setzero_si128(), true};
    const RowDivider q(d);
    return {_mm256_set1_epi32(int(q.m)), _mm_cvtsi32_si128(q.shift), false};
}
// The 32-bit multiply covers just the even lanes, so the odd ones are shifted down and multiplied
// separately. The upper halves are then blended into place, and restoring the sign last makes the
// division truncate towards zero like the plain int one.
GR_AVX2 __m256i quotient(__m256i n, const VecDivider& d) {
    if (d.one) return n;
    const __m256i u = _mm256_abs_epi32(n);
    const __m256i lo = _mm256_srli_epi64(_mm256_mul_epu32(u, d.m), 32);
    const __m256i hi = _mm256_mul_epu32(_mm256_srli_epi64(u, 32), d.m);
    return _mm256_sign_epi32(_mm256_srl_epi32(_mm256_blend_epi32(lo, hi, 0xAA), d.shift), n);
}
// n / S for S = 1 or 128, truncating.
template <int S>
GR_AVX2 __m256i perScale(__m256i n) {
    if constexpr (S == 1) return n;
    // An arithmetic shift rounds down, so negative lanes get 127 added first. -1 then gives 0 and
    // -129 gives -1, as int division would.
    const __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(n, 31), 25);
    return _mm256_srai_epi32(_mm256_add_epi32(n, bias), 7);
}
GR_AVX2 __m256i load(const int* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
GR_AVX2 void store(int* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// One range's constants for the vector loop.
struct VecRange {
    VecDivider boost, by255;  // boost: 100 for the grey range
    __m256i kR, kG, kB, add, pLo, pHi, last;
    const int* weight;
    const int* curve;
};

// Eight pixels' rows, from the run or from a padded copy of its tail.
struct Lanes {
    const int *r0, *g0, *b0, *hue;
    int *r, *g, *b;
};

// Adds d and bends one channel where `on`; out collects the lanes that left the 32-bit bounds.
GR_AVX2 void bendLanes(const VecRange& c, int* ch, __m256i d, __m256i w, __m256i on, __m256i& out) {
    // The store writes eight lanes, with the old value where the range is off, so ch must have
    // room for eight ints even when fewer are pixels.
    const __m256i v = _mm256_add_epi32(load(ch), d);
    __m256i bent = v;
    if (c.curve) {
        // The excess is noted before the value is clamped to the bounds. A range without a curve
        // skips this, since its result is a plain sum.
        const __m256i safe = _mm256_set1_epi32(kSafeValue);
        out = _mm256_or_si256(out, _mm256_cmpgt_epi32(_mm256_abs_epi32(v), safe));
        const __m256i cv = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_sub_epi32(_mm256_setzero_si256(), safe)), safe);
        const __m256i at = _mm256_min_epi32(_mm256_max_epi32(cv, _mm256_setzero_si256()), c.last);
        const __m256i table = _mm256_i32gather_epi32(c.curve, at, 4);
        const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(table, w),
                                             _mm256_mullo_epi32(cv, _mm256_sub_epi32(_mm256_set1_epi32(255), w)));
        bent = quotient(sum, c.by255);
    }
    store(ch, _mm256_blendv_epi8(load(ch), bent, on));
}

// One range over eight pixels; valid marks the lanes that are pixels. Returns the lanes out of bounds.
template <int S, bool Grey>
GR_AVX2 __m256i rangeLanes(const VecRange& c, const Lanes& p, __m256i valid) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i r0 = load(p.r0), g0 = load(p.g0), b0 = load(p.b0);
    __m256i W;
    if (c.weight) {
        const __m256i num = _mm256_add_epi32(_mm256_add_epi32(perScale<S>(_mm256_mullo_epi32(c.kR, r0)), perScale<S>(_mm256_mullo_epi32(c.kG, g0))),
                                             perScale<S>(_mm256_mullo_epi32(c.kB, b0)));
        const __m256i q = quotient(num, c.boost);
        const __m256i positive = _mm256_and_si256(_mm256_cmpgt_epi32(q, zero), valid);
        // Leaves before the gather when no valid lane has a positive quotient, as the bend would
        // then have no lane to work on.
        if (_mm256_testz_si256(positive, positive)) return zero;
        const __m256i hue = _mm256_and_si256(load(p.hue), _mm256_set1_epi32(255));
        W = quotient(_mm256_mullo_epi32(q, _mm256_i32gather_epi32(c.weight, hue, 4)), c.by255);
    } else {
        const __m256i r8 = perScale<S>(r0), g8 = perScale<S>(g0), b8 = perScale<S>(b0);
        const __m256i mn = _mm256_min_epi32(r8, _mm256_min_epi32(g8, b8)), mx = _mm256_max_epi32(r8, _mm256_max_epi32(g8, b8));
        W = quotient(_mm256_add_epi32(_mm256_mullo_epi32(mn, c.pLo), _mm256_mullo_epi32(mx, c.pHi)), c.boost);
    }
    // Masking with valid keeps the zero padding of a tail from being bent or from reporting an
    // excess.
    const __m256i on = _mm256_and_si256(_mm256_cmpgt_epi32(W, zero), valid);
    if (_mm256_testz_si256(on, on)) return zero;
    const __m256i safeW = _mm256_set1_epi32(kSafeWeight);
    const __m256i w = _mm256_min_epi32(W, safeW);
    __m256i out = _mm256_cmpgt_epi32(W, safeW);
    const __m256i d = quotient(_mm256_mullo_epi32(c.add, w), c.by255);
    bendLanes(c, p.r, d, w, on, out);
    if constexpr (!Grey) bendLanes(c, p.g, d, w, on, out), bendLanes(c, p.b, d, w, on, out);
    return _mm256_and_si256(out, on);
}

// One range over the run's full vectors, then its tail.
template <int S, bool Grey>
GR_AVX2 __m256i rangeRun(const VecRange& c, const SelectiveRun& a, int full, const Lanes& last, __m256i tailValid) {
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i bad = _mm256_setzero_si256();
    // The same tail rows are passed for each range, and results are written back into them, so a
    // later range sees the earlier one's work just as it does in the full vectors.
    for (int i = 0; i < full; i += 8)
        bad = _mm256_or_si256(bad, rangeLanes<S, Grey>(c, Lanes{a.r0 + i, a.g0 + i, a.b0 + i, a.hue + i, a.r + i, a.g + i, a.b + i}, all));
    if (full < a.n) bad = _mm256_or_si256(bad, rangeLanes<S, Grey>(c, last, tailValid));
    return bad;
}

// Follows selectiveBody with the same grey shortcut, final clamp and return value: true when no
// weighted lane left the bounds.
template <int S>
__attribute__((target("avx2"))) bool selectiveAvx2(const SelectiveRun& a) {
    constexpr int max = 255 * S;
    const int n = a.n, full = n & ~7, rest = n - full;
    int *__restrict r = a.r, *__restrict g = a.g, *__restrict b = a.b;
    int colour = 0;
    for (int i = 0; i < n; ++i) colour |= (r[i] ^ g[i]) | (g[i] ^ b[i]);
    const bool grey = colour == 0;
    // The tail in padded rows; its lanes past n are not pixels.
    alignas(32) int tail[7][8] = {};
    const int* rows[7] = {a.r0, a.g0, a.b0, a.hue, r, g, b};
    for (int k = 0; k < 7; ++k) std::copy_n(rows[k] + full, rest, tail[k]);
    const Lanes last{tail[0], tail[1], tail[2], tail[3], tail[4], tail[5], tail[6]};
    // With rest = 3 the lanes 0, 1 and 2 are marked as pixels.
    const __m256i tailValid = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const VecDivider by255 = vecDivider(255);
    __m256i bad = _mm256_setzero_si256();
    for (int k = 0; k < a.count; ++k) {
        const SelectiveRange& rg = a.ranges[k];
        if (rg.weight && !(a.present & rg.bit)) continue;
        const VecRange c{vecDivider(rg.weight ? std::max(rg.boost, 1) : 100), by255,
                         _mm256_set1_epi32(rg.kR), _mm256_set1_epi32(rg.kG), _mm256_set1_epi32(rg.kB),
                         _mm256_set1_epi32(rg.o * S), _mm256_set1_epi32(rg.p + 100), _mm256_set1_epi32(rg.p),
                         _mm256_set1_epi32(rg.curveSize - 1), rg.weight, rg.curve};
        bad = _mm256_or_si256(bad, grey ? rangeRun<S, true>(c, a, full, last, tailValid) : rangeRun<S, false>(c, a, full, last, tailValid));
    }
    // The tail must return before the grey copy: on a grey run its g and b rows are stale wherever
    // a curve bent r alone, and the next line replaces them.
    std::copy_n(tail[4], rest, r + full), std::copy_n(tail[5], rest, g + full), std::copy_n(tail[6], rest, b + full);
    if (grey) std::copy_n(r, n, g), std::copy_n(r, n, b);
    for (int i = 0; i < n; ++i) r[i] = std::clamp(r[i], 0, max), g[i] = std::clamp(g[i], 0, max), b[i] = std::clamp(b[i], 0, max);
    return _mm256_testz_si256(bad, bad);
}

// The interleaved cells go through int rows (the framework's shuffles): the compiler's stride-3
// loads and stores are slow.
template <class T>
[[gnu::always_inline]] inline void multigradeBody(const MultigradeRun<T>& a, int* __restrict r, int* __restrict g, int* __restrict b) {
    constexpr int max = Depth<T>::max;
    const T* __restrict l = a.layer;
    const int M = a.M, n = a.n;
    // Pass-1 is split into rows, worked and joined back into the same cells, so this pass changes
    // the image in place.
    quoSplitRow(a.pass1, 3, true, n, r, g, b);
    for (int i = 0; i < n; ++i) {
        const int r1 = r[i], g1 = g[i], b1 = b[i];
        const int Y = (299 * r1 + 587 * g1 + 114 * b1) / 1000;
        // Pushes the luma away from the layer by twice M percent of their difference. Y = 120 over
        // a layer of 100 with M = 25 becomes 130. The chroma is taken from the old channels, so
        // the colour balance follows the new luma.
        const int L = std::clamp(Y + (Y - int(l[i])) * M * 2 / 100, 0, max);
        const int Cb = (500 * b1 - 331 * g1 - 169 * r1) / 500, Cr = (500 * r1 - 418 * g1 - 82 * b1) / 500;
        r[i] = std::clamp(L + 1402 * Cr / 2000, 0, max), g[i] = std::clamp(L - (714 * Cr + 346 * Cb) / 2000, 0, max),
        b[i] = std::clamp(L + 1771 * Cb / 2000, 0, max);
    }
    quoJoinRow(a.pass1, 3, n, r, g, b);  // within 0..max, which the join keeps
    // The separate planes are optional. Only the first pointer is tested, so the three must be
    // given together or not at all.
    if (a.planes[0]) {
        T* __restrict q0 = a.planes[0];
        T* __restrict q1 = a.planes[1];
        T* __restrict q2 = a.planes[2];
        for (int i = 0; i < n; ++i) q0[i] = T(r[i]), q1[i] = T(g[i]), q2[i] = T(b[i]);
    }
}

template <class T>
[[gnu::always_inline]] inline void storeBody(const StoreRun<T>& a) {
    // In 16 bits the limit is the full 65535 and not Depth's 32640, so values above the scale
    // survive into later passes. This is the case for which softenCells has its 64-bit path.
    constexpr int cell = sizeof(T) == 2 ? 65535 : 255;
    auto put = [](int v) { return T(v < 0 ? 0 : v > cell ? cell : v); };
    const int n = a.n;
    const int *__restrict r = a.r, *__restrict g = a.g, *__restrict b = a.b;
    T* __restrict p1 = a.pass1;
    // 16-bit chains may leave 32768, where the join would clamp.
    if constexpr (sizeof(T) == 1) quoJoinRow(p1, 3, n, r, g, b);
    else
        for (int i = 0; i < n; ++i) p1[3 * i] = put(r[i]), p1[3 * i + 1] = put(g[i]), p1[3 * i + 2] = put(b[i]);
    if (a.planes[0]) {
        T* __restrict q0 = a.planes[0];
        T* __restrict q1 = a.planes[1];
        T* __restrict q2 = a.planes[2];
        for (int i = 0; i < n; ++i) q0[i] = put(r[i]), q1[i] = put(g[i]), q2[i] = put(b[i]);
    }
    // The layer receives the luma of the rows as they stand, before put limits the channels, so
    // its value can differ from the luma of the stored cells.
    if (T* __restrict l = a.layer)
        for (int i = 0; i < n; ++i) l[i] = put((299 * r[i] + 587 * g[i] + 114 * b[i]) / 1000);
}

}  // namespace

// Settings of a stage that is switched off are not looked at. An intensity of 0 fails, so such a
// run has to be handled in another way.
template <class T>
bool SoftenRun<T>::fits() const {
    // With these, softened values stay within 0..50000 (in 8 bits 0..255), grain deltas within
    // 4080 and every product below 2^31 (in 8 bits below the bounds of perMax and perCent).
    auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    auto colour = [within](const int c[3]) { return within(c[0], 0, Depth<T>::max) && within(c[1], 0, Depth<T>::max) && within(c[2], 0, Depth<T>::max); };
    return within(intensity, 1, 100) && (!grain || (within(grainIntensity, 0, 100) && within(shadows, -100, 100) &&
                                                    within(highlights, -100, 100) && within(midtones, -100, 100))) &&
           (!vignette || (within(vigTransparency, 0, 100) && colour(vigColor))) &&
           (!frame || (within(frameTransparency, 0, 100) && colour(frameColor)));
}
// Bounds the settings for convertBody, assuming cells of either depth.
bool ConvertRun::fits() const {
    auto within = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
    if (!within(colorContrast, -200, 200) || !within(contrast, -64, 64) || !within(brightness, -1000, 1000)) return false;
    // Weights summing to 0 give the average (a division by 3); to 1 the sum itself, left to the pixel path.
    auto nonNegative = [](const int w[3]) {
        const int sum = w[0] + w[1] + w[2];
        return w[0] >= 0 && w[1] >= 0 && w[2] >= 0 && sum <= 3000 && sum != 1;
    };
    switch (method) {
    case 0: case 1: case 2: case 5: case 8: return true;
    case 3: return nonNegative(filter);
    // X is the largest magnitude the mix can reach: the absolute weights times the top cell over
    // the divisor, plus 1 for rounding. Weights of 100, 100, 100 without Preserve give 98305, well
    // inside. The limit of 20000 per weight also keeps the undivided sum, at most 60600 * 32768,
    // below 2^31.
    case 4: {
        // The mix and the grey stay below 2^20 in magnitude.
        const std::int64_t top = 32768;
        std::int64_t X = 0;
        for (int k : mixer) {
            if (!within(k, -20000, 20000)) return false;
            X += preserve ? std::abs(k + 200) : std::abs(k);
        }
        if (preserve && mixerSum != 0 && !RowDivider::takes(mixerSum)) return false;
        X = preserve ? (mixerSum == 0 ? top : X * top / std::abs(mixerSum) + 1) : X * top / 100 + 1;
        return (std::abs(contrast + 128) * X + std::abs(contrast + 64) * top) < (std::int64_t(1) << 26);
    }
    // Within 0..255 the two blend weights of the chosen half are never negative and sum to 128.
    case 6: return within(range, 0, 255);
    case 7:
        // The span limit guards the ramp: 32640 * 65536 is still just below 2^31. A reversed split
        // passes, since its ramp is not used.
        return nonNegative(filter) && nonNegative(highlight) && within(splitLo, -65536, 65536) && within(splitHi, -65536, 65536) &&
               std::int64_t(splitHi) - splitLo <= 65536;
    default: return method < 0 || method > 8;
    }
}

// Built once per target and selected at run time. The body is always inlined, so it is compiled
// with each clone's instruction set.
[[gnu::target_clones("avx2", "default")]] static void multigradePart(const MultigradeRun<std::uint8_t>& a, int* r, int* g, int* b) {
    multigradeBody(a, r, g, b);
}
[[gnu::target_clones("avx2", "default")]] static void multigradePart(const MultigradeRun<std::uint16_t>& a, int* r, int* g, int* b) {
    multigradeBody(a, r, g, b);
}

// fits() is defined in this source file, so both depths are instantiated here for other units to
// link against.
template struct SoftenRun<std::uint8_t>;
template struct SoftenRun<std::uint16_t>;

[[gnu::target_clones("avx2", "default")]] void softenRun(const SoftenRun<std::uint8_t>& a) { softenBody(a); }
[[gnu::target_clones("avx2", "default")]] void softenRun(const SoftenRun<std::uint16_t>& a) { softenBody(a); }
// Unlike the other runs this takes a row of any length and cuts it into pieces of kRun. Pass-1
// advances by three cells per pixel, the layer and the optional planes by one.
template <class T>
void multigradeRows(const MultigradeRun<T>& a) {
    alignas(32) int r[kRun], g[kRun], b[kRun];
    for (int x = 0; x < a.n; x += kRun) {
        MultigradeRun<T> part = a;
        part.n = std::min(kRun, a.n - x), part.pass1 = a.pass1 + 3 * x, part.layer = a.layer + x;
        for (int z = 0; z < 3 && a.planes[0]; ++z) part.planes[z] = a.planes[z] + x;
        multigradePart(part, r, g, b);
    }
}
void multigradeRun(const MultigradeRun<std::uint8_t>& a) { multigradeRows(a); }
[[gnu::target_clones("avx2", "default")]] void storeRun(const StoreRun<std::uint8_t>& a) { storeBody(a); }
[[gnu::target_clones("avx2", "default")]] void storeRun(const StoreRun<std::uint16_t>& a) { storeBody(a); }
[[gnu::target_clones("avx2", "default")]] static bool selectivePlain(const SelectiveRun& a, bool sixteen) {
    return sixteen ? selectiveBody<128>(a) : selectiveBody<1>(a);
}
// Chooses at run time between the explicit vectors and the plain body. On false the caller can no
// longer find the old colours in r, g and b, as both versions work in place.
bool selectiveRun(const SelectiveRun& a, bool sixteen) {
    if (quoHasAvx2()) return sixteen ? selectiveAvx2<128>(a) : selectiveAvx2<1>(a);
    return selectivePlain(a, sixteen);
}
// Makes the scale a constant, 128 or 1, for everything below, so the limits and divisions by it
// are fixed when compiled.
[[gnu::target_clones("avx2", "default")]] void convertRun(const ConvertRun& a, bool sixteen) {
    if (sixteen) convertSwitch<128>(a);
    else convertSwitch<1>(a);
}
void multigradeRun(const MultigradeRun<std::uint16_t>& a) { multigradeRows(a); }

}  // namespace grisolde
