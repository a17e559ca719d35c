#include "TXFinal.h"

#include "QuoColorLanes.h"

template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run) {
    TXFinalArgs<T> b = a;
    b.w = a.P.w;
    b.h = a.P.h;
    txFinal(c, b, [&](int y, int* v, std::vector<std::int64_t>&) { std::copy(a.P.row(y), a.P.row(y) + b.w, v); }, run);
}

void txfinal::weightTable(const Protect& p, std::uint8_t* table, int threads) {
    std::uint8_t* byDistance = table + kHueSat;
    for (int d = 0; d < kDistances; ++d) byDistance[d] = static_cast<std::uint8_t>(p.weightAt(d));
    QuoQueue hues(256);
    forkJoin(threads, [&](int, int) {
        for (int H; hues.next(H);)
            for (int S = 0; S < 256; ++S) table[(H << 8) + S] = byDistance[p.distance(H, S)];
    });
}

namespace {

// Rows of the stages are staged over whole rows of ints so that the compiler vectorises every
// step. PLANES > 0 fixes the samples per pixel of input and output at compile time, so that
// their loads and stores vectorise too.

// The input's R, G and B; a grey pixel's one sample is all three.
template <int PLANES, class T>
[[gnu::always_inline]] inline void loadRgb(const T* in, int inPlanesRt, int w, int* __restrict R, int* __restrict G,
                                           int* __restrict B) {
    const int inPlanes = PLANES > 0 ? PLANES : inPlanesRt;
    if (quoGreyPixel(inPlanes)) {
        for (int x = 0; x < w; ++x) R[x] = G[x] = B[x] = in[x * inPlanes];
    } else {
        for (int x = 0; x < w; ++x) {
            R[x] = in[x * inPlanes];
            G[x] = in[x * inPlanes + 1];
            B[x] = in[x * inPlanes + 2];
        }
    }
}

// R, G, B clamped to the samples; a grey pixel's three channels came out equal: its one sample
// takes them.
template <int PLANES, class T>
[[gnu::always_inline]] inline void storeRgb(const int* R, const int* G, const int* B, int w, T* out, int outPlanesRt) {
    constexpr int top = txMax<T>();
    const int outPlanes = PLANES > 0 ? PLANES : outPlanesRt;
    if (quoGreyPixel(outPlanes)) {
        for (int x = 0; x < w; ++x) out[x * outPlanes] = static_cast<T>(std::clamp(R[x], 0, top));
        return;
    }
    for (int x = 0; x < w; ++x) {
        out[x * outPlanes] = static_cast<T>(std::clamp(R[x], 0, top));
        out[x * outPlanes + 1] = static_cast<T>(std::clamp(G[x], 0, top));
        out[x * outPlanes + 2] = static_cast<T>(std::clamp(B[x], 0, top));
    }
}

// (r, g, b)[x] replaced by the colour of luminance v[x] with its chroma.
[[gnu::always_inline]] inline void setLuma(int* __restrict r, int* __restrict g, int* __restrict b, const int* __restrict v, int w) {
    for (int x = 0; x < w; ++x) {
        int rgb[3];
        quoWithLuma(quoChroma(r[x], g[x], b[x]), v[x], rgb);
        r[x] = rgb[0], g[x] = rgb[1], b[x] = rgb[2];
    }
}

// quoSaturate over a row, a loop for each method (quoMethodGrey) so that the rows stay
// vectorised; g is scratch.
[[gnu::always_inline]] inline void saturateRow(int* __restrict R, int* __restrict G, int* __restrict B, int* __restrict g, int w, int k,
                                               int method) {
    switch (method) {
        case 2:
            for (int x = 0; x < w; ++x)
                g[x] = R[x] + G[x] + B[x] - std::max(R[x], std::max(G[x], B[x])) - std::min(R[x], std::min(G[x], B[x]));
            break;
        case 3:
            for (int x = 0; x < w; ++x) g[x] = static_cast<int>(0.2126 * R[x] + 0.7152 * G[x] + 0.0722 * B[x]);
            break;
        case 4: for (int x = 0; x < w; ++x) g[x] = (R[x] + G[x] + B[x]) / 3; break;
        case 6: for (int x = 0; x < w; ++x) g[x] = R[x]; break;
        case 7: for (int x = 0; x < w; ++x) g[x] = G[x]; break;
        case 8: for (int x = 0; x < w; ++x) g[x] = B[x]; break;
        case 9: for (int x = 0; x < w; ++x) g[x] = (G[x] + B[x]) / 2; break;
        case 10: for (int x = 0; x < w; ++x) g[x] = (R[x] + B[x]) / 2; break;
        case 11: for (int x = 0; x < w; ++x) g[x] = (R[x] + G[x]) / 2; break;
        default:
            for (int x = 0; x < w; ++x)
                g[x] = (std::max(R[x], std::max(G[x], B[x])) + std::min(R[x], std::min(G[x], B[x]))) / 2;
    }
    for (int x = 0; x < w; ++x) {
        R[x] = quoSaturated(R[x], g[x], k);
        G[x] = quoSaturated(G[x], g[x], k);
        B[x] = quoSaturated(B[x], g[x], k);
    }
}

template <int PLANES, class T>
[[gnu::always_inline]] inline void plainRow(const T* in, int inPlanesRt, T* out, int outPlanesRt, int w,
                                            const TXPlainStage p, int* __restrict buf) {
    const int inPlanes = PLANES > 0 ? PLANES : inPlanesRt;
    int *v = buf, *R = buf + w, *G = R + w, *B = G + w;
    loadRgb<PLANES>(in, inPlanes, w, R, G, B);
    setLuma(R, G, B, v, w);
    if (p.satK != 0) saturateRow(R, G, B, v, w, p.satK, p.method);  // the luminance is no longer needed
    if (p.fade > 0) {
        const int f = p.fade;
        const int g = quoChannel(inPlanes, 1), b = quoChannel(inPlanes, 2);
        for (int x = 0; x < w; ++x) {
            R[x] = (f * in[x * inPlanes] + (100 - f) * R[x]) / 100;
            G[x] = (f * in[x * inPlanes + g] + (100 - f) * G[x]) / 100;
            B[x] = (f * in[x * inPlanes + b] + (100 - f) * B[x]) / 100;
        }
    }
    storeRgb<PLANES>(R, G, B, w, out, outPlanesRt);
}

// n / d truncated toward zero, as the integer quotient, for |n| below 2^53: a quotient that is
// not whole lies at least 1 / d from the next whole number, far beyond the rounding of a
// double. Unlike an integer division by a value known only at run time, it vectorises.
[[gnu::always_inline]] inline int quotient(int n, double d) { return static_cast<int>(static_cast<double>(n) / d); }

// Hue and saturation of the colours (r, g, b)[x] / scale on the 8-bit HSL scale, as
// rgb2hslTriple gives them: its real-number formula lane by lane (on the scale its exact forms
// give the same). A colour off the scale at lightness 0 or 1 has a saturation beyond an int,
// which saturates at the int range as there.
template <int scale>
[[gnu::always_inline]] inline void hueSaturation(const int* __restrict r, const int* __restrict g, const int* __restrict b, int w,
                                                 int* __restrict H, int* __restrict S) {
    for (int x = 0; x < w; ++x) {
        double h, s, l;
        quoHslReal(static_cast<double>(r[x] / scale) / 255, static_cast<double>(g[x] / scale) / 255,
                   static_cast<double>(b[x] / scale) / 255, h, s, l);
        // h lies in 0 .. 1. Beyond the int range as the conversion saturates (NaN it would take
        // as 0; no colour gives one: the saturation's divisor is 0 only where its dividend is not).
        H[x] = static_cast<int>(h * 255);
        S[x] = static_cast<int>(std::clamp(s * 255, -2147483648.0, 2147483647.0));
    }
}

// Protect::distance of hues h[i] 0..255 and saturations s[i] off the 8-bit scale, where
// hsl2rgbTriple takes its real-number formula: that formula in the same operations, lane by
// lane. -1 where a component falls outside what an int holds well, left to Protect::distance.
[[gnu::always_inline]] inline void offScaleDistances(const txfinal::Protect& pr, const int* __restrict h, const int* __restrict s,
                                                     int w, int* __restrict dist) {
    const double L = static_cast<double>(pr.L) / 255;
    const int P[3] = {pr.R, pr.G, pr.B};
    for (int x = 0; x < w; ++x) {
        const double H = static_cast<double>(h[x]) / 255, S = static_cast<double>(s[x]) / 255;
        double c[3];
        quoRgbReal(H, S, L, c[0], c[1], c[2]);
        int d = 0;
        bool fits = true;
        for (int k = 0; k < 3; ++k) {
            const double v = c[k] * 255;
            const bool ok = v > -(1 << 30) && v < (1 << 30);
            fits = fits && ok;
            d = std::max(d, std::abs(static_cast<int>(ok ? v : 0) - P[k]));
        }
        dist[x] = fits ? d : -1;
    }
}

// The steps of the general stage below take the input's (R, G, B) and the colour so far
// (r, g, b), each row of them its own array.

// Polarize by q percent: the luminance moves towards 3 r - g - b.
[[gnu::always_inline]] inline void polarize(int* __restrict r, int* __restrict g, int* __restrict b, const int* __restrict v, int w, int q) {
    for (int x = 0; x < w; ++x) {
        int rgb[3];
        const int vq = (q * (3 * r[x] - g[x] - b[x]) + (100 - q) * v[x]) / 100;
        quoWithLuma(quoChroma(r[x], g[x], b[x]), vq, rgb);
        r[x] = rgb[0], g[x] = rgb[1], b[x] = rgb[2];
    }
}

// (r, g, b) towards (R, G, B) by weight[x] / 255.
[[gnu::always_inline]] inline void towardsInput(const int* __restrict weight, const int* __restrict R, const int* __restrict G,
                                                const int* __restrict B, int* __restrict r, int* __restrict g, int* __restrict b, int w) {
    for (int x = 0; x < w; ++x) {
        const int t = weight[x];
        r[x] = (t * R[x] + (255 - t) * r[x]) / 255;
        g[x] = (t * G[x] + (255 - t) * g[x]) / 255;
        b[x] = (t * B[x] + (255 - t) * b[x]) / 255;
    }
}

// Highlight protection above 255 - hi (hi > 0), then shadow protection below sh (sh > 0), by
// the input's luminance L on the 8-bit scale.
[[gnu::always_inline]] inline void protectLights(const int* __restrict L, const int* __restrict R, const int* __restrict G,
                                                 const int* __restrict B, int* __restrict r, int* __restrict g, int* __restrict b,
                                                 int w, int hi, int sh) {
    if (hi > 0) {
        const double d = hi;
        for (int x = 0; x < w; ++x) {
            const bool on = L[x] > 255 - hi;
            const int a = L[x] - (255 - hi), c = 255 - L[x];
            const int nr = quotient(R[x] * a + r[x] * c, d), ng = quotient(G[x] * a + g[x] * c, d), nb = quotient(B[x] * a + b[x] * c, d);
            r[x] = on ? nr : r[x];
            g[x] = on ? ng : g[x];
            b[x] = on ? nb : b[x];
        }
    }
    if (sh > 0) {
        const double d = sh;
        for (int x = 0; x < w; ++x) {
            const bool on = L[x] < sh;
            const int a = L[x], c = sh - L[x];
            const int nr = quotient(r[x] * a + c * R[x], d), ng = quotient(g[x] * a + c * G[x], d), nb = quotient(b[x] * a + c * B[x], d);
            r[x] = on ? nr : r[x];
            g[x] = on ? ng : g[x];
            b[x] = on ? nb : b[x];
        }
    }
}

// Saturation mask of strength k = 2 x its slider: the more saturated the input, the more of it
// stays. Input samples on the 8-bit scale (s >> shift).
template <int shift>
[[gnu::always_inline]] inline void saturationMask(const int* __restrict R, const int* __restrict G, const int* __restrict B,
                                                  int* __restrict r, int* __restrict g, int* __restrict b, int w, int k) {
    for (int x = 0; x < w; ++x) {
        const int s0 = R[x] >> shift, s1 = G[x] >> shift, s2 = B[x] >> shift;
        const int mx = std::max(std::max(s0, s1), s2), mn = std::min(std::min(s0, s1), s2);
        // Numerators below 2^17 and divisors below 2^10: a float's quotient truncates exactly.
        const int den = mx + mn <= 255 ? mx + mn : 512 - mx - mn;
        const int S = mx == mn ? 0 : static_cast<int>(static_cast<float>((mx - mn) * 255) / static_cast<float>(std::max(den, 1)));
        r[x] = (((r[x] * (255 - S) + S * R[x]) / 255) * k + (100 - k) * r[x]) / 100;
        g[x] = (((g[x] * (255 - S) + S * G[x]) / 255) * k + (100 - k) * g[x]) / 100;
        b[x] = (((b[x] * (255 - S) + S * B[x]) / 255) * k + (100 - k) * b[x]) / 100;
    }
}

// Fade by f percent towards the input.
[[gnu::always_inline]] inline void fadeRow(const int* __restrict R, const int* __restrict G, const int* __restrict B,
                                           int* __restrict r, int* __restrict g, int* __restrict b, int w, int f) {
    for (int x = 0; x < w; ++x) {
        r[x] = (f * R[x] + (100 - f) * r[x]) / 100;
        g[x] = (f * G[x] + (100 - f) * g[x]) / 100;
        b[x] = (f * B[x] + (100 - f) * b[x]) / 100;
    }
}

// The selection: the input shows through by (255 - m) / 255. At 255 the formula gives (r, g, b)
// back exactly, so it serves every mask value.
[[gnu::always_inline]] inline void selectRow(const int* __restrict m, const int* __restrict R, const int* __restrict G,
                                             const int* __restrict B, int* __restrict r, int* __restrict g, int* __restrict b, int w) {
    for (int x = 0; x < w; ++x) {
        const int k = m[x];
        r[x] = (R[x] * (255 - k) + r[x] * k) / 255;
        g[x] = (G[x] * (255 - k) + g[x] * k) / 255;
        b[x] = (B[x] * (255 - k) + b[x] * k) / 255;
    }
}

template <int PLANES, class T>
[[gnu::always_inline]] inline void generalRow(const T* in, int inPlanesRt, const int* xs, T* out, int outPlanesRt, int n,
                                              const TXGeneralStage& p, int* __restrict buf) {
    constexpr bool wide = sizeof(T) == 2;
    constexpr int scale = txScale<T>();
    const int inPlanes = PLANES > 0 ? PLANES : inPlanesRt;
    int *v = buf, *m = v + n, *R = m + n, *G = R + n, *B = G + n, *r = B + n, *g = r + n, *b = g + n;
    int *H = b + n, *S = H + n, *t[2] = {S + n, S + 2 * n};
    if (xs) {
        const int gc = quoChannel(inPlanes, 1), bc = quoChannel(inPlanes, 2);
        for (int x = 0; x < n; ++x) {
            const T* s = in + static_cast<std::ptrdiff_t>(xs[x]) * inPlanes;
            R[x] = s[0], G[x] = s[gc], B[x] = s[bc];
        }
    } else {
        loadRgb<PLANES>(in, inPlanes, n, R, G, B);
    }
    std::copy(R, R + 3 * n, r);
    setLuma(r, g, b, v, n);
    if (p.polar != 0) polarize(r, g, b, v, n, p.polar / 4);
    // Protected colours: their weights for the hue and saturation of the colour so far, then
    // each blend in turn.
    if (p.protections > 0) {
        hueSaturation<scale>(r, g, b, n, H, S);
        // Colours off the table's scale (components beyond either end) are listed; their
        // distances are computed for each protected colour.
        int *off = t[1] + n, *offH = off + n, *offS = offH + n, *dist = offS + n, nOff = 0;
        for (int x = 0; x < n; ++x)
            if (static_cast<unsigned>(H[x] | S[x]) >= 256) off[nOff++] = x;
        for (int i = 0; i < nOff; ++i) offH[i] = H[off[i]], offS[i] = S[off[i]];
        for (int k = 0; k < p.protections; ++k) {
            const std::uint8_t* table = p.weights[k];
            const txfinal::Protect& pr = *p.protect[k];
            for (int x = 0; x < n; ++x) {
                const unsigned hs = static_cast<unsigned>(H[x] << 8 | S[x]);
                t[k][x] = table[hs < txfinal::kHueSat ? hs : 0];
            }
            if (nOff == 0) continue;
            offScaleDistances(pr, offH, offS, nOff, dist);
            for (int i = 0; i < nOff; ++i) {
                const int d = dist[i];
                t[k][off[i]] = d < 0 ? pr.weight(offH[i], offS[i]) : d < txfinal::kDistances ? table[txfinal::kHueSat + d] : pr.weightAt(d);
            }
        }
        for (int k = 0; k < p.protections; ++k) towardsInput(t[k], R, G, B, r, g, b, n);
    }
    if (p.hi > 0 || p.sh > 0) {
        int* L = H;
        for (int x = 0; x < n; ++x) L[x] = static_cast<int>(static_cast<unsigned>(299 * R[x] + 587 * G[x] + 114 * B[x]) / (wide ? 128000u : 1000u));
        protectLights(L, R, G, B, r, g, b, n, p.hi, p.sh);
    }
    if (p.satK != 0) saturateRow(r, g, b, H, n, p.satK, p.method);
    if (p.satMask > 0) saturationMask<wide ? 7 : 0>(R, G, B, r, g, b, n, 2 * p.satMask);
    if (p.fade > 0) fadeRow(R, G, B, r, g, b, n, p.fade);
    if (p.selection) selectRow(m, R, G, B, r, g, b, n);
    storeRgb<PLANES>(r, g, b, n, out, outPlanesRt);
}

// Wider vectors where the processor has them; the results are the same integers.
[[gnu::target_clones("avx2", "default")]] void plainRowClones(const std::uint8_t* in, int inPlanes, std::uint8_t* out,
                                                             int outPlanes, int w, const TXPlainStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) plainRow<3>(in, 3, out, 3, w, p, buf);
    else if (inPlanes == 1 && outPlanes == 1) plainRow<1>(in, 1, out, 1, w, p, buf);
    else plainRow<0>(in, inPlanes, out, outPlanes, w, p, buf);
}
[[gnu::target_clones("avx2", "default")]] void plainRowClones(const std::uint16_t* in, int inPlanes, std::uint16_t* out,
                                                             int outPlanes, int w, const TXPlainStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) plainRow<3>(in, 3, out, 3, w, p, buf);
    else if (inPlanes == 1 && outPlanes == 1) plainRow<1>(in, 1, out, 1, w, p, buf);
    else plainRow<0>(in, inPlanes, out, outPlanes, w, p, buf);
}
[[gnu::target_clones("avx2", "default")]] void generalRowClones(const std::uint8_t* in, int inPlanes, const int* xs,
                                                               std::uint8_t* out, int outPlanes, int n,
                                                               const TXGeneralStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) generalRow<3>(in, 3, xs, out, 3, n, p, buf);
    else generalRow<0>(in, inPlanes, xs, out, outPlanes, n, p, buf);
}
[[gnu::target_clones("avx2", "default")]] void generalRowClones(const std::uint16_t* in, int inPlanes, const int* xs,
                                                               std::uint16_t* out, int outPlanes, int n,
                                                               const TXGeneralStage& p, int* buf) {
    if (inPlanes == 3 && outPlanes == 3) generalRow<3>(in, 3, xs, out, 3, n, p, buf);
    else generalRow<0>(in, inPlanes, xs, out, outPlanes, n, p, buf);
}

}  // namespace

// Plain entry points: the clones stay inside this file, where every compiler emits their
// dispatcher.
void txFinalPlainRow(const std::uint8_t* in, int inPlanes, std::uint8_t* out, int outPlanes, int w, const TXPlainStage& p,
                     int* buf) {
    plainRowClones(in, inPlanes, out, outPlanes, w, p, buf);
}
void txFinalPlainRow(const std::uint16_t* in, int inPlanes, std::uint16_t* out, int outPlanes, int w, const TXPlainStage& p,
                     int* buf) {
    plainRowClones(in, inPlanes, out, outPlanes, w, p, buf);
}

void txFinalGeneralRow(const std::uint8_t* in, int inPlanes, const int* xs, std::uint8_t* out, int outPlanes, int n,
                       const TXGeneralStage& p, int* buf) {
    generalRowClones(in, inPlanes, xs, out, outPlanes, n, p, buf);
}
void txFinalGeneralRow(const std::uint16_t* in, int inPlanes, const int* xs, std::uint16_t* out, int outPlanes, int n,
                       const TXGeneralStage& p, int* buf) {
    generalRowClones(in, inPlanes, xs, out, outPlanes, n, p, buf);
}

template void calcTXFinal<std::uint8_t>(const TXControls&, const TXFinalArgs<std::uint8_t>&, const TXRun&);
template void calcTXFinal<std::uint16_t>(const TXControls&, const TXFinalArgs<std::uint16_t>&, const TXRun&);
