// Final colour stage: the mixed luminance through the tone table back into every pixel with
// its own chroma, then polarize, protected colours, highlight and shadow protection,
// saturation, saturation mask, fade, the selection and the split-view comparison.
#pragma once

#include "QuoColor.h"
#include "TXTypes.h"

#include <cstdlib>
#include <vector>

template <class T>
struct TXFinalArgs {
    int w = 0, h = 0;                // band size
    TXPlane<const T> P;              // mixed luminance, band-sized (calcTXFinal)
    const int* tone = nullptr;       // equalize, stretch and S/H curve composed; null: identity
    std::uint32_t color1 = 0, color2 = 0;  // protected colours 0x00BBGGRR (swatches 52 and 55)
    bool selection = false;          // blend with the selection mask (preview only)
    TXMask mask;
    bool dialogUp = false;
    double inputScale = 1.0;
    double splitX = 0, splitY = 0;   // split point, full-image pixels
    int x0 = 0, y0 = 0;              // band origin, for the split geometry
    TXPixels<const T> in;            // band input
    TXPixels<T> out;                 // band output; holds a copy of the input on entry
};

// Levels of the tone table: 256, or 32769 for 16-bit samples.
template <class T>
constexpr int txLevels() { return sizeof(T) == 1 ? 256 : 32769; }

namespace txfinal {

// Protected colour: its lightness and components on the 8-bit scale.
struct Protect {
    int amount = 0, R = 0, G = 0, B = 0, L = 0;
    Protect(int c, std::uint32_t colour) : amount(c), R(Rval(colour)), G(Gval(colour)), B(Bval(colour)) {
        L = rgb2hsl_safe(R, G, B, 2, 255);
    }
    // Weight 0..255 of the input colour for the current colour's hue and saturation.
    int weight(int H, int S) const {
        int rgb[3];
        hsl2rgbTriple(H, S, L, 255, rgb);
        const int dist = std::max({std::abs(rgb[0] - R), std::abs(rgb[1] - G), std::abs(rgb[2] - B)});
        return txClamp(scl(255 - dist, 255 - amount, 255, 0, 255), 0, 255);
    }
};

}  // namespace txfinal

// Saturation (k of the method's formula, 0: none), method and fade of the plain stage.
struct TXPlainStage {
    int satK, method, fade;
};
// One row of the plain stage: the new luminance v (w values, tone applied) back into the
// input's chroma, then saturation and fade. buf holds 4 * w ints, the first w being v.
void txFinalPlainRow(const std::uint8_t* in, int inPlanes, std::uint8_t* out, int outPlanes, int w, const TXPlainStage& p, int* buf);
void txFinalPlainRow(const std::uint16_t* in, int inPlanes, std::uint16_t* out, int outPlanes, int w, const TXPlainStage& p, int* buf);

// The stage with the luminance of band row yr written by lum(yr, v, scratch) (w values; scratch
// is the worker's own), so that the mix can be computed on the fly when no tone table needs the
// mixed plane first.
template <class T, class Lum>
void txFinal(const TXControls& c, const TXFinalArgs<T>& a, const Lum& lum, const TXRun& run) {
    using namespace txfinal;
    constexpr bool wide = sizeof(T) == 2;
    constexpr int scale = txScale<T>(), top = txMax<T>(), levels = txLevels<T>();
    const int w = a.w, h = a.h;
    const int x0 = a.x0, y0 = a.y0, x1 = x0 + w, y1 = y0 + h;
    const int split = a.dialogUp ? c[39] : 0;
    const bool multi = a.dialogUp && c[136] != 0 && split >= 2 && split <= 5;
    const double sc = a.inputScale > 0 ? a.inputScale : 1.0;

    // Comparison rectangle.
    int left = x0, right = x1, topY = y0, bottom = y1;
    if (a.dialogUp) {
        const int sx = multi ? 0 : static_cast<int>(a.splitX / sc), sy = multi ? 0 : static_cast<int>(a.splitY / sc);
        if (split == 2) left = x0 + sx + w / 2;
        if (split == 3) right = x0 + sx + w / 2;
        if (split == 4) topY = y0 + sy + h / 2;
        if (split == 5) bottom = y0 + sy + h / 2;
    }
    // With Multi both halves show the same region; a band of one pixel has no halves.
    const int halfW = w / 2, halfH = h / 2;
    const int offX = static_cast<int>((a.splitX - x0) / (2 * sc)), offY = static_cast<int>((a.splitY - y0) / (2 * sc));

    const int polar = c[43], c1 = c[51], c2 = c[50], hi = c[60], sh = c[62], sat = c[59], satMask = c[58], fade = c[64];
    const int method = c[54];
    const Protect p1(c1, a.color1), p2(c2, a.color2);
    const bool selection = a.selection && a.dialogUp && a.mask.data;

    // Without comparison, colour protection and masks a pixel needs only its tone, chroma,
    // saturation and fade: that loop stays short.
    const bool plain = !multi && left == x0 && right == x1 && topY == y0 && bottom == y1 && polar == 0 && c1 <= 0 &&
                       c2 <= 0 && hi <= 0 && sh <= 0 && satMask <= 0 && !selection;
    if (plain) {
        const TXPlainStage ps{sat != 0 ? quoSaturationK(sat) : 0, method, fade};
        TXQueue rows(h);
        forkJoin(run.threads, [&](int worker, int) {
            std::vector<int> buf(4 * static_cast<std::size_t>(w));
            std::vector<std::int64_t> scratch;
            int* v = buf.data();
            for (int yr; rows.next(yr);) {
                if (run.stop(worker, yr)) return;
                lum(yr, v, scratch);
                if (a.tone)
                    for (int x = 0; x < w; ++x) v[x] = a.tone[txClamp(v[x], 0, levels - 1)];
                txFinalPlainRow(a.in.row(yr), a.in.planes, a.out.row(yr), a.out.planes, w, ps, buf.data());
            }
        });
        return;
    }

    TXQueue rows(h);
    forkJoin(run.threads, [&](int worker, int) {
        std::vector<int> vRow(w);
        std::vector<std::int64_t> scratch;
        for (int yr; rows.next(yr);) {
            if (run.stop(worker, yr)) return;
            const int y = y0 + yr;
            int ys = y;
            if (multi && (split == 4 || split == 5) && halfH > 0) ys = offY + (yr % halfH) + y0;
            ys = txClamp(ys, y0, y1 - 1);
            const T* inRow = a.in.row(ys - y0);
            T* outRow = a.out.row(yr);
            const int ic[3] = {0, quoChannel(a.in.planes, 1), quoChannel(a.in.planes, 2)};
            const int oc[3] = {0, quoChannel(a.out.planes, 1), quoChannel(a.out.planes, 2)};
            lum(ys - y0, vRow.data(), scratch);
            for (int x = x0; x < x1; ++x) {
                int xs = x;
                if (multi && (split == 2 || split == 3) && halfW > 0) xs = offX + ((x - x0) % halfW) + x0;
                xs = txClamp(xs, x0, x1 - 1);
                const T* orig = inRow + static_cast<std::ptrdiff_t>(xs - x0) * a.in.planes;
                T* o = outRow + static_cast<std::ptrdiff_t>(x - x0) * a.out.planes;
                if (y >= bottom || y < topY || x >= right || x < left) {
                    if (multi)
                        for (int k = 0; k < 3; ++k) o[oc[k]] = orig[ic[k]];
                    continue;
                }
                const int R = orig[ic[0]], G = orig[ic[1]], B = orig[ic[2]];
                int v = vRow[xs - x0];
                if (a.tone) v = a.tone[txClamp(v, 0, levels - 1)];
                int cur[3];
                quoWithLuma(quoChroma(R, G, B), v, cur);
                if (polar != 0) {
                    const int p = polar / 4;
                    const int vq = (p * (3 * cur[0] - cur[1] - cur[2]) + (100 - p) * v) / 100;
                    quoWithLuma(quoChroma(cur[0], cur[1], cur[2]), vq, cur);
                }
                const int org[3] = {R, G, B};
                if (c1 > 0 || c2 > 0) {
                    int hsl[3];
                    rgb2hslTriple(cur[0] / scale, cur[1] / scale, cur[2] / scale, 255, hsl);
                    for (const Protect* pr : {&p1, &p2}) {
                        if (pr->amount <= 0) continue;
                        const int t = pr->weight(hsl[0], hsl[1]);
                        for (int k = 0; k < 3; ++k) cur[k] = (t * org[k] + (255 - t) * cur[k]) / 255;
                    }
                }
                if (hi > 0 || sh > 0) {
                    const unsigned lum = static_cast<unsigned>(299 * R + 587 * G + 114 * B) / (wide ? 128000u : 1000u);
                    const int L = static_cast<int>(lum);
                    if (hi > 0 && L > 255 - hi)
                        for (int k = 0; k < 3; ++k) cur[k] = (org[k] * (L - (255 - hi)) + cur[k] * (255 - L)) / hi;
                    if (sh > 0 && L < sh)
                        for (int k = 0; k < 3; ++k) cur[k] = (cur[k] * L + (sh - L) * org[k]) / sh;
                }
                if (sat != 0) quoSaturate(cur, sat, method);
                if (satMask > 0) {
                    const int s8[3] = {wide ? R >> 7 : R, wide ? G >> 7 : G, wide ? B >> 7 : B};
                    const int mx = std::max({s8[0], s8[1], s8[2]}), mn = std::min({s8[0], s8[1], s8[2]});
                    const int S = mx == mn ? 0 : (mx + mn <= 255 ? (mx - mn) * 255 / (mx + mn) : (mx - mn) * 255 / (512 - mx - mn));
                    for (int k = 0; k < 3; ++k)
                        cur[k] = (((cur[k] * (255 - S) + S * org[k]) / 255) * 2 * satMask + (100 - 2 * satMask) * cur[k]) / 100;
                }
                if (fade > 0)
                    for (int k = 0; k < 3; ++k) cur[k] = (fade * org[k] + (100 - fade) * cur[k]) / 100;
                if (selection) {
                    const int m = a.mask.at(x - x0, yr);
                    if (m <= 254)
                        for (int k = 0; k < 3; ++k) cur[k] = (org[k] * (255 - m) + cur[k] * m) / 255;
                }
                for (int k = 0; k < 3; ++k) o[oc[k]] = static_cast<T>(txClamp(cur[k], 0, top));
            }
        }
    });
}

// The stage over the mixed plane a.P.
template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run);
