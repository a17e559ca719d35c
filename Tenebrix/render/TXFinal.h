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
    // Largest component difference between this colour and the hue and saturation H, S at its
    // lightness.
    int distance(int H, int S) const {
        int rgb[3];
        hsl2rgbTriple(H, S, L, 255, rgb);
        return std::max({std::abs(rgb[0] - R), std::abs(rgb[1] - G), std::abs(rgb[2] - B)});
    }
    // Weight 0..255 of a colour at that distance.
    int weightAt(int dist) const { return txClamp(scl(255 - dist, 255 - amount, 255, 0, 255), 0, 255); }
    // Weight 0..255 of the input colour for the current colour's hue and saturation.
    int weight(int H, int S) const { return weightAt(distance(H, S)); }
};

// The weights of a protected colour: kHueSat by hue and saturation 0..255 at (H << 8) + S, then
// kDistances by distance.
constexpr int kHueSat = 256 * 256, kDistances = 1024;
void weightTable(const Protect& p, std::uint8_t* table, int threads);

}  // namespace txfinal

// Saturation (k of the method's formula, 0: none), method and fade of the plain stage.
struct TXPlainStage {
    int satK, method, fade;
};
// One row of the plain stage: the new luminance v (w values, tone applied) back into the
// input's chroma, then saturation and fade. buf holds 4 * w ints, the first w being v.
void txFinalPlainRow(const std::uint8_t* in, int inPlanes, std::uint8_t* out, int outPlanes, int w, const TXPlainStage& p, int* buf);
void txFinalPlainRow(const std::uint16_t* in, int inPlanes, std::uint16_t* out, int outPlanes, int w, const TXPlainStage& p, int* buf);

// What the general stage does to each pixel, beyond tone and chroma.
struct TXGeneralStage {
    static constexpr int kBufferRows = 16;  // ints per pixel of a row function's buffer
    int polar = 0, hi = 0, sh = 0;
    int satK = 0, method = 0, satMask = 0, fade = 0;
    int protections = 0;  // protected colours in use, in order
    const txfinal::Protect* protect[2] = {};
    const std::uint8_t* weights[2] = {};  // their weightTable
    bool selection = false;
};
// n pixels of the general stage. in holds the samples of the first of them or, with xs, of
// the band row, pixel i being xs[i] in it; out those of the first output pixel. buf holds
// kBufferRows * n ints: the tone-mapped luminance of each pixel, then with selection its mask value.
void txFinalGeneralRow(const std::uint8_t* in, int inPlanes, const int* xs, std::uint8_t* out, int outPlanes, int n,
                       const TXGeneralStage& p, int* buf);
void txFinalGeneralRow(const std::uint16_t* in, int inPlanes, const int* xs, std::uint16_t* out, int outPlanes, int n,
                       const TXGeneralStage& p, int* buf);

// The split view of a band (origin x0, y0, w x h pixels): the comparison rectangle, where the
// effect shows (left .. right - 1, top .. bottom - 1, in image pixels), and with Multi the pixel
// each output pixel shows, both halves showing the same region.
struct TXSplitView {
    int x0, y0, x1, y1;
    int left, right, top, bottom;
    bool multi, multiX, multiY;
    int halfW, halfH, offX, offY;
    TXSplitView(const TXControls& c, bool dialogUp, double inputScale, double splitX, double splitY, int bx, int by, int w, int h)
        : x0(bx), y0(by), x1(bx + w), y1(by + h), left(x0), right(x1), top(y0), bottom(y1) {
        const int split = dialogUp ? c[39] : 0;
        multi = dialogUp && c[136] != 0 && split >= 2 && split <= 5;
        const double sc = inputScale > 0 ? inputScale : 1.0;
        if (dialogUp) {
            const int sx = multi ? 0 : static_cast<int>(splitX / sc), sy = multi ? 0 : static_cast<int>(splitY / sc);
            if (split == 2) left = x0 + sx + w / 2;
            if (split == 3) right = x0 + sx + w / 2;
            if (split == 4) top = y0 + sy + h / 2;
            if (split == 5) bottom = y0 + sy + h / 2;
        }
        // A band of one pixel has no halves.
        halfW = w / 2, halfH = h / 2;
        multiX = multi && (split == 2 || split == 3) && halfW > 0;
        multiY = multi && (split == 4 || split == 5) && halfH > 0;
        offX = static_cast<int>((splitX - x0) / (2 * sc)), offY = static_cast<int>((splitY - y0) / (2 * sc));
    }
    bool whole() const { return left == x0 && right == x1 && top == y0 && bottom == y1; }
    // The input pixel that output pixel x, and output row yr of the band, show.
    int sourceX(int x) const { return txClamp(multiX ? offX + ((x - x0) % halfW) + x0 : x, x0, x1 - 1); }
    int sourceY(int yr) const { return txClamp(multiY ? offY + (yr % halfH) + y0 : y0 + yr, y0, y1 - 1); }
};

// The stage with the luminance of band row yr written by lum(yr, v, scratch) (w values; scratch
// is the worker's own), so that the mix can be computed on the fly when no tone table needs the
// mixed plane first.
template <class T, class Lum>
void txFinal(const TXControls& c, const TXFinalArgs<T>& a, const Lum& lum, const TXRun& run) {
    using namespace txfinal;
    constexpr int levels = txLevels<T>();
    const int w = a.w, h = a.h;
    const TXSplitView view(c, a.dialogUp, a.inputScale, a.splitX, a.splitY, a.x0, a.y0, w, h);
    const int x0 = a.x0, x1 = x0 + w;
    const bool multi = view.multi;

    const int polar = c[43], c1 = c[51], c2 = c[50], hi = c[60], sh = c[62], sat = c[59], satMask = c[58], fade = c[64];
    const int method = c[54];
    const Protect p1(c1, a.color1), p2(c2, a.color2);
    const bool selection = a.selection && a.dialogUp && a.mask.data;

    // Without comparison, colour protection and masks a pixel needs only its tone, chroma,
    // saturation and fade: that loop stays short.
    const bool plain = !multi && view.whole() && polar == 0 && c1 <= 0 &&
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

    TXGeneralStage gs;
    gs.polar = polar;
    gs.hi = hi;
    gs.sh = sh;
    gs.satK = sat != 0 ? quoSaturationK(sat) : 0;
    gs.method = method;
    gs.satMask = satMask;
    gs.fade = fade;
    gs.selection = selection;
    std::vector<std::uint8_t> weights[2];
    for (const Protect* pr : {&p1, &p2}) {
        if (pr->amount <= 0) continue;
        std::vector<std::uint8_t>& t = weights[gs.protections];
        t.resize(kHueSat + kDistances);
        weightTable(*pr, t.data(), run.threads);
        gs.protect[gs.protections] = pr;
        gs.weights[gs.protections++] = t.data();
    }
    const bool multiX = view.multiX;
    TXQueue rows(h);
    forkJoin(run.threads, [&](int worker, int) {
        std::vector<int> vRow(w), xsRow(multiX ? w : 0), buf(TXGeneralStage::kBufferRows * static_cast<std::size_t>(w));
        std::vector<std::int64_t> scratch;
        const int ic[3] = {0, quoChannel(a.in.planes, 1), quoChannel(a.in.planes, 2)};
        const int oc[3] = {0, quoChannel(a.out.planes, 1), quoChannel(a.out.planes, 2)};
        for (int yr; rows.next(yr);) {
            if (run.stop(worker, yr)) return;
            const int y = a.y0 + yr, ys = view.sourceY(yr);
            const T* inRow = a.in.row(ys - a.y0);
            T* outRow = a.out.row(yr);
            // The pixels inside the comparison rectangle, xa .. xb - 1.
            const bool inside = y >= view.top && y < view.bottom;
            const int xa = inside ? std::clamp(view.left, x0, x1) : x1, xb = inside ? std::clamp(view.right, xa, x1) : x1;
            // Outside it the input shows; with Multi, from the same region as inside.
            const auto showInput = [&](int from, int to) {
                for (int x = from; x < to; ++x) {
                    const T* orig = inRow + static_cast<std::ptrdiff_t>(view.sourceX(x) - x0) * a.in.planes;
                    T* o = outRow + static_cast<std::ptrdiff_t>(x - x0) * a.out.planes;
                    for (int k = 0; k < 3; ++k) o[oc[k]] = orig[ic[k]];
                }
            };
            if (multi) {
                showInput(x0, xa);
                showInput(xb, x1);
            }
            if (xa >= xb) continue;
            lum(ys - a.y0, vRow.data(), scratch);
            const int n = xb - xa;
            int* v = buf.data();
            if (multiX) {
                for (int i = 0; i < n; ++i) {
                    xsRow[i] = view.sourceX(xa + i) - x0;
                    v[i] = vRow[xsRow[i]];
                }
            } else {
                std::copy(vRow.begin() + (xa - x0), vRow.begin() + (xb - x0), v);
            }
            if (a.tone)
                for (int i = 0; i < n; ++i) v[i] = a.tone[txClamp(v[i], 0, levels - 1)];
            if (selection)
                for (int i = 0; i < n; ++i) v[n + i] = a.mask.at(xa + i - x0, yr);
            const T* in = multiX ? inRow : inRow + static_cast<std::ptrdiff_t>(xa - x0) * a.in.planes;
            txFinalGeneralRow(in, a.in.planes, multiX ? xsRow.data() : nullptr,
                              outRow + static_cast<std::ptrdiff_t>(xa - x0) * a.out.planes, a.out.planes, n, gs, v);
        }
    });
}

// The stage over the mixed plane a.P.
template <class T>
void calcTXFinal(const TXControls& c, const TXFinalArgs<T>& a, const TXRun& run);
