/*
 * Renders one piece in up to three passes (colour cast, contrast with exposure, exposure fix with
 * extras) and then draws overlays and fills the dialog's read-outs. dnRenderPiece picks the sample
 * type, dnRender prepares buffers and fixes the order of steps, and DNRenderer holds the working
 * values of one render. With the dialog up each pass is its own sweep, because later passes derive
 * their amounts from histograms or sums of earlier ones. Without it those amounts come from
 * DNRenderState and one sweep does everything. The state also carries cached tables from render to
 * render.
 */
#include "DNRender.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "DNMeasure.h"
#include "QuoChannels.h"
#include "QuoColor.h"
#include "QuoSaturation.h"
#include "QuoThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Correction of one source colour: per-channel gains (Green Cast) and offsets in 8-bit units
// (every other cast type); `none` when the source equals the target.
struct Corr {
    double g[3] = {1, 1, 1};
    int o[3] = {};
    bool green = false;  // the green channel is corrected too
    bool none = true;
    // The colour this correction was made for; setUpPass1 passes a stripe's colour on to hint().
    std::uint32_t colour = 0;
};

// A zero divisor is replaced by a huge one, so the gain becomes practically 0 instead of infinite:
// ratio(120, 0) is about 0.00000006.
inline double ratio(double a, int b) { return a / (b != 0 ? static_cast<double>(b) : 2147483647.0); }

// Gains and offsets of a comparison stripe's colour: towards its own green.
Corr stripeCorr(std::uint32_t col, std::uint32_t target) {
    Corr k;
    const int R = dnR(col), G = dnG(col), B = dnB(col);
    // For (180, 120, 90) the gains are 0.667 and 1.333 and the offsets -60 and 30. Green keeps
    // gain 1 and offset 0, and since the green flag stays false correctPixel skips that channel.
    k.g[0] = ratio(G, R);
    k.g[2] = ratio(G, B);
    k.o[0] = G - R;
    k.o[2] = G - B;
    k.none = col == target;
    k.colour = col;
    return k;
}

// Dither of 0 or 1 from the pixel's place and the image, so that every run, band and thread
// count draws the same values.
inline int dither(std::uint32_t seed, int x, int y, int k) {
    // The number k keeps the draws of one pixel apart: pass 1 passes the channel 0 to 2, pass 2
    // counts up from 3 and pass 3 from 6. The arithmetic is unsigned, so overflow wraps in a
    // defined way.
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA77u) ^
                      (static_cast<std::uint32_t>(k) * 0xC2B2AE3Du);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<int>(h & 1);
}

}  // namespace

template <class T>
struct DNRenderer {
    // S converts 8-bit units to samples. In 16 bits S is 128, white MX is 32640 and N is 32768,
    // while a sample may reach TOP, 32768. That is one past the last index of a table with N
    // entries, which is why lookups in such tables clamp to N - 1. Tables with LEVELS entries take
    // any value up to TOP directly.
    static constexpr int S = sizeof(T) == 1 ? 1 : 128, MX = 255 * S, N = 256 * S;
    static constexpr int TOP = sizeof(T) == 1 ? 255 : 32768;  // the largest sample
    static constexpr int LEVELS = sizeof(T) == 1 ? 256 : 32769;

    DNRenderState& st;
    const DNRenderParams& p;
    DNControls c;
    QuoPixels px;
    const DNRenderHooks& hk;
    QuoAbort abort;
    int threads = 1;
    int X0, X1, Y0, Y1, W, H, z;
    bool dialog, whole;
    std::uint32_t seed;
    bool fixPass = false, contrastPass = false, work = false;
    int R = 0, G = 0, B = 0, tR = 0, tG = 0, tB = 0;
    bool equal = false;
    // Offset of the comparison split from the piece's centre, in piece pixels; 0 under "Multi".
    int sx = 0, sy = 0;
    int rx0, rx1, ry0, ry1;  // comparison rectangle
    int ctBase = 0;
    Corr base;
    int progressOffset = 0, progressTotal = 0, progressRows = 0;
    std::uint32_t lastStripe = 0;
    bool haveStripe = false;

    DNRenderer(DNRenderState& s, const DNRenderParams& prm, const QuoPixels& pix)
        : st(s), p(prm), c(prm.c), px(pix), hk(prm.hooks) {
        X0 = px.x0, X1 = px.x1, Y0 = px.y0, Y1 = px.y1;
        W = X1 - X0, H = Y1 - Y0;
        z = std::max(1, p.zoom);
        dialog = p.dialogUp;
        whole = X0 == 0 && Y0 == 0 && X1 == px.X && Y1 == px.Y;
        threads = p.threads > 0 ? p.threads : threadCountFor(1);
        abort.test = hk.testAbort;
        abort.progress = hk.updateProgress;
        seed = static_cast<std::uint32_t>(p.imageW) * 0x01000193u ^ static_cast<std::uint32_t>(p.imageH) * 0x9E3779B9u;
        // The tables are borrowed from the state by swapping and handed back by the destructor, so
        // they survive an early return without being copied. Copying a renderer would swap twice,
        // which the deleted copy operations prevent.
        auto& k = st.cache;
        p1.lutC.swap(k.castC), p1.lutL.swap(k.castL), p1.dsign.swap(k.castD);
        p2.lut.swap(k.contrast), p3.lut.swap(k.exposure);
    }
    ~DNRenderer() {
        auto& k = st.cache;
        p1.lutC.swap(k.castC), p1.lutL.swap(k.castL), p1.dsign.swap(k.castD);
        p2.lut.swap(k.contrast), p3.lut.swap(k.exposure);
    }
    DNRenderer(const DNRenderer&) = delete;
    DNRenderer& operator=(const DNRenderer&) = delete;

    // ---- pixel rows ----
    const T* inRow(int y) const { return reinterpret_cast<const T*>(px.in + std::int64_t(y - Y0) * px.inRowBytes); }
    // Rows and columns are image coordinates throughout; the piece's origin is subtracted here and
    // in load, store and mark.
    T* outRow(int y) const { return reinterpret_cast<T*>(px.out + std::int64_t(y - Y0) * px.outRowBytes); }
    // Pieces here have three colour channels (grey ones are rendered through renderGrey).
    [[gnu::always_inline]] void load(const T* row, int planes, int x, int* v) const {
        const T* q = row + std::int64_t(x - X0) * planes;
        v[0] = q[0], v[1] = q[1], v[2] = q[2];
    }
    [[gnu::always_inline]] void store(T* row, int x, const int* v) const {
        T* q = row + std::int64_t(x - X0) * px.outPlanes;
        // Passes may hand over values below 0 or above the largest sample; without this clamp the
        // cast to T would wrap them round, turning an overshoot of 256 into black.
        q[0] = static_cast<T>(std::clamp(v[0], 0, TOP));
        q[1] = static_cast<T>(std::clamp(v[1], 0, TOP));
        q[2] = static_cast<T>(std::clamp(v[2], 0, TOP));
    }
    bool inside(int x, int y) const { return x >= rx0 && x < rx1 && y >= ry0 && y < ry1; }
    int colourPlanes() const { return std::min(3, px.outPlanes); }
    bool hasAlpha() const { return px.outPlanes > 3; }

    bool stop(int worker, int row) { return abort.poll(worker, (progressOffset + row) * 10, progressTotal * 10); }

    // ---- set-up ----
    void setUp() {
        // Exposure c[8] belongs to pass 2 just when pass 3 does not run, because pass 3 folds the
        // same percentage into its own curve. Setting both would brighten the image twice, so
        // fixPass must be known before contrastPass.
        fixPass = c[9] != 0 || c[25] == 16 || c[41] != 0 || c[43] != 0;
        contrastPass = c[40] != 0 || (c[8] != 0 && !fixPass);
        // mergeSums adds to these totals, so a render of the whole image has to start them at 0.
        if (c[9] >= 7 && whole) st.expSum = st.expCount = 0;
    }

    // Measurements asked for this render; false when a drag skips the passes.
    bool measure() {
        const int drag = p.dragState;
        // A marquee being drawn or moved is measured as it goes; dragging the split point keeps
        // the colours, and with no marquee there is nothing to measure.
        const bool marqueeDrag = drag == 99 || drag == 100 || drag == 102;
        if (c[27] != 0 && drag >= 99) {
            if (marqueeDrag && p.marqueeCount > 0) {
                st.measured = dnMeasureMarquees(px, p.m1, p.m2, p.marqueeCount, z, false);
                adopt();
            }
        } else if (drag >= 91) {
            // Drag states 91 to 98 end here whatever c[27] holds, and higher ones do when c[27] is
            // 0. dnRender then skips the passes and goes straight to the overlays and read-outs.
            return false;
        }
        // The request is cleared once served, so later renders keep the colours. A drag that
        // returned above leaves it pending for the next full render.
        if (st.measureRequest == 9999) {
            st.measured = dnMeasureCast(px, c[31], false);
            adopt();
            st.measureRequest = 0;
        }
        return true;
    }
    void adopt() {
        const DNAdoption a = dnAdopt(st.measured, c[23] != 0);
        st.source = a.source;
        st.target = a.target;
        // Called after both colours are stored, so that a listener which looks at the state finds
        // the new pair.
        if (hk.adopted) hk.adopted();
    }

    // Positive a moves a channel away from 128 and negative a towards it. For 200, a = 50 gives
    // 200 + 36 = 236, a = -50 gives 164 and a = -100 gives 128. The result can leave 0..255, so
    // the caller clamps it.
    static int moveByAdjust(int ch, int a) {
        return a < 0 ? ch + ((128 - ch) * (-a)) / 100 : ch - ((128 - ch) * a) / 100;
    }

    void colours() {
        const int a = c[4];
        int src[3] = {dnR(st.source), dnG(st.source), dnB(st.source)};
        for (int& ch : src) {
            ch = std::clamp(moveByAdjust(ch, a), 0, 255);
            // Method 5 divides the target by the source channel, and ratio() would turn a 0 into a
            // gain of nearly 0. With 1 the gain equals the target value instead.
            if (c[31] == 5 && ch == 0) ch = 1;
        }
        R = src[0], G = src[1], B = src[2];
        tR = dnR(st.target), tG = dnG(st.target), tB = dnB(st.target);
        equal = R == tR && G == tG && B == tB;
        // Contrast and the fix count as work even when source and target are equal, because pass 1
        // also gathers the histogram or sums they are derived from. Saturation counts just when no
        // later pass will apply it.
        const bool nothing = (equal || c[60] < 2) && c[40] == 0 && c[9] == 0 && (c[55] == 0 || fixPass || contrastPass);
        if (nothing) {
            const int v = c[25];
            // With nothing to correct, pass 1 still has to run for views that colour each stripe
            // differently (11 to 14) and, from view 2 on, for "Multi", which moves pixels to other
            // places.
            work = (v >= 11 && v <= 14) ? true : (v >= 2 ? c[12] != 0 : false);
        } else {
            work = true;
        }
        progressRows = (work ? H : 0) + (contrastPass ? H : 0) + (fixPass ? H : 0);
        if (!dialog && p.bandFlag && p.bandHeight > 0) {
            // Progress runs over the whole image, not the band. An image of 1000 rows in bands of
            // 256 has 4 bands, and the band starting at row 512 begins at 2 times progressRows.
            const int bands = (px.Y + p.bandHeight - 1) / p.bandHeight;
            progressTotal = std::max(1, bands) * progressRows;
            progressOffset = (Y0 / p.bandHeight) * progressRows;
        } else {
            progressTotal = progressRows;
        }
    }

    void comparisonRect() {
        rx0 = X0, rx1 = X1, ry0 = Y0, ry1 = Y1;
        // Under "Multi" the split position selects which part of the image the stripes show, so it
        // must not move the stripes themselves.
        sx = c[12] ? 0 : static_cast<int>(p.splitX / z);
        sy = c[12] ? 0 : static_cast<int>(p.splitY / z);
        if (!dialog) return;
        // The split starts from the centre. A piece 400 wide at X0 = 0 with splitX 60 and zoom 2
        // splits at 0 + 30 + 200 = 230, and view 2 then corrects columns 230 to 399. The rectangle
        // is half-open, as inside() expects.
        const int xs = X0 + sx + W / 2, ys = Y0 + sy + H / 2;
        switch (c[25]) {
            case 2: rx0 = xs; break;
            case 3: rx1 = xs; break;
            case 4: ry0 = ys; break;
            case 5: ry1 = ys; break;
            default: break;
        }
    }

    void correction() {
        const bool precise = c[21] != 0, m5 = c[31] == 5;
        int ct = c[60];
        // Type 2 picks a type from the source colour: 4 when green is strictly the largest
        // channel, else 5 for hues below 25, else 3. Views 11 to 14 settle on 3 without looking at
        // the source, since their stripes bring their own colours.
        if (ct == 2) {
            if (c[25] >= 11 && c[25] <= 14) ct = 3;
            else if (G > B && G > R) ct = 4;
            else {
                int hsl[3];
                rgb2hslTriple(R, G, B, 255, hsl);
                ct = hsl[0] < 25 ? 5 : 3;
            }
        }
        ctBase = ct;
        // Gains take the target raised to at least 1, so that a target channel of 0 does not
        // multiply the image's channel away. The offsets below use the target as it is.
        const int t[3] = {std::max(tR, 1), std::max(tG, 1), std::max(tB, 1)};
        const int s[3] = {R, G, B};
        const double Yd = (213.0 * R + 715.0 * G + 72.0 * B) / 1000.0;
        const int Yi = dnLuma(R, G, B);
        // Source (180, 120, 90) shows the cases. By default green is the reference: offsets -60, 0
        // and 30. With c[21] on, luminance is the reference, here 130.62, which gives gains of
        // 0.726, 1.089 and 1.451. Method 5 goes towards the target colour itself, channel by
        // channel.
        for (int i = 0; i < 3; ++i) {
            if (m5) {
                base.g[i] = ratio(t[i], s[i]);
                base.o[i] = (i == 0 ? tR : i == 1 ? tG : tB) - s[i];
            } else if (precise) {
                base.g[i] = ratio(Yd, s[i]);
                base.o[i] = Yi - s[i];
            } else {
                base.g[i] = i == 1 ? 1.0 : ratio(G, s[i]);
                base.o[i] = i == 1 ? 0 : G - s[i];
            }
        }
        // In the default case green is the reference itself, so correctPixel and castTables may
        // leave it alone.
        base.green = precise || m5;
        base.none = equal;
        base.colour = dnPack(R, G, B);
    }

    // ---- pass 1: the cast ----
    struct RowSet {
        int ys;               // row read
        int ct = -1;          // cast type of the row's stripe, or -1
        // Points to base or to this object's own stripe, so a copy of a RowSet would still refer
        // to the original's stripe.
        const Corr* corr;     // the row's correction
        Corr stripe;
        Corr cells[8];        // grid views: by column stripe
        bool grid = false;
        bool legend = false;
        int legendRGB[3] = {};
    };

    std::vector<int> colMap, colCt, colK;

    // In drag state 89 the stripe corrections of pass 1 are suspended and the whole piece takes
    // the base correction.
    bool stripesOn() const { return dialog && p.dragState != 89; }

    // Read position along an axis under "Multi": (i - origin) mod period + origin + shift.
    static int multiPos(int i, int origin, int period, int shift) {
        // With period 200, origin 0 and shift 30, column 250 reads 50 + 30 = 80, the same place as
        // column 50, so the stripes repeat one section of the image. The period is at least 1
        // because a piece narrower than its stripe count would otherwise give a remainder by 0.
        return (i - origin) % std::max(period, 1) + origin + shift;
    }

    void columns() {
        const int v = c[25];
        colMap.resize(W);
        colCt.assign(W, -1);
        colK.assign(W, 0);
        const bool multi = dialog && c[12] != 0;
        for (int x = X0; x < X1; ++x) {
            int xs = x;
            if (multi) {
                // The shift scales the split position to the room a section has left. With 7
                // stripes on a piece 700 wide at zoom 1, splitX 350 gives 300, and the stripes
                // show columns 300 to 399.
                const double sxf = p.splitX - X0;
                if (v == 2 || v == 3) xs = multiPos(x, X0, W / 2, static_cast<int>(sxf / (2.0 * z)));
                else if (v == 7) xs = multiPos(x, X0, W / 7, static_cast<int>(sxf * 6 / (7.0 * z)));
                else if (v == 13 || v == 14) xs = multiPos(x, X0, W / 6 + 1, static_cast<int>(sxf * 5 / (6.0 * z)));
                // The rounded-up periods and the shift can lead past the last column, and load()
                // reads without checking.
                xs = std::clamp(xs, X0, X1 - 1);
            }
            colMap[x - X0] = xs;
            if (!stripesOn()) continue;
            const int e = x - X0 - sx;
            if (v == 7) colCt[x - X0] = dnCastTypeStripe(dnStripe(e, W, 7));
            // colK indexes the 8 cells of a RowSet, so positions left or right of the stripes are
            // pulled to the nearest valid cell.
            if (v == 13 || v == 14) colK[x - X0] = std::clamp(dnStripe(e, W, 6), 0, 7);
        }
    }

    // Settles everything about row y that does not depend on the column: the row to read, a cast
    // type and the correction. Workers call it at the same time, each with its own r, and it
    // changes nothing else.
    void rowSet(int y, RowSet& r) const {
        const int v = c[25];
        r.corr = &base;
        r.ys = y;
        r.ct = -1;
        r.grid = r.legend = false;
        if (dialog && c[12] != 0) {
            const double syf = p.splitY - Y0;
            if (v == 4 || v == 5) r.ys = multiPos(y, Y0, H / 2, static_cast<int>(syf / (2.0 * z)));
            else if (v == 8) r.ys = multiPos(y, Y0, H / 7 + 1, static_cast<int>(syf * 6 / (7.0 * z)));
            else if (v == 9 || (v >= 11 && v <= 14)) r.ys = multiPos(y, Y0, H / 6, static_cast<int>(syf * 5 / (6.0 * z)));
            r.ys = std::clamp(r.ys, Y0, Y1 - 1);
        }
        if (!stripesOn()) return;
        const int d = y - Y0 - sy;
        // A split moved down makes d negative for the top rows; they take stripe 0.
        const int k = std::max(dnStripe(d, H, 6), 0);
        std::uint32_t col = 0;
        bool coloured = true;
        switch (v) {
            case 8: r.ct = dnCastTypeStripe(dnStripe(d, H, 7)); coloured = false; break;
            case 9: {
                const int a = dnAdjustStripe(k);
                // The lower half of the stripes moves the source away from 128, the upper half
                // towards it. At H = 300, row 149 gives 99 and stays in the upper half, while row
                // 150 gives 100.
                const bool away = H > 0 && (200 * d) / H > 99;
                int ch[3] = {dnR(st.source), dnG(st.source), dnB(st.source)};
                for (int& q : ch) q = away ? q - ((128 - q) * a) / 100 : q + ((128 - q) * std::abs(a)) / 100;
                col = dnPack(ch[0], ch[1], ch[2]);
                break;
            }
            case 11:
            case 13: col = dnHueColour(dnHueStripe(k), 64); break;
            case 12:
            case 14: col = dnTempColour(dnTempStripe(k)); break;
            default: coloured = false; break;
        }
        if (!coloured) return;
        if (v == 13 || v == 14) {
            r.grid = true;
            // In the grid views the row stripe sets the hue or temperature and the column stripe
            // the saturation. The cells are worked out once per row, and cast1 picks one through
            // colK.
            for (int m = 0; m < 8; ++m) {
                const int s = dnGridSaturation(m);
                const std::uint32_t cell = v == 13 ? dnHueColour(dnHueStripe(k), s) : dnGridTempColour(col, s);
                r.cells[m] = stripeCorr(cell, st.target);
            }
        }
        r.stripe = stripeCorr(col, st.target);
        r.corr = &r.stripe;
        // These views show the stripe's colour as a strip at the left edge, already in sample
        // units. cast1 paints it over the corrected pixel.
        if (v == 9 || v == 11 || v == 12) {
            r.legend = true;
            r.legendRGB[0] = dnR(col) * S, r.legendRGB[1] = dnG(col) * S, r.legendRGB[2] = dnB(col) * S;
        }
    }

    // Offset o moved by the Shadows (sh) and Highlights (hl) of the cast at level l (0..255).
    static int weighOffset(int o, int l, int sh, int hl) {
        // For o = -60, sh = 50 and l = 64 the shadow offset is -90, and the blend is (-90 * 64 -
        // 60 * 64) / 128 = -75. At l = 128 both branches return o itself, so there is no step in
        // the middle.
        if (l < 128) return (((100 + sh) * o) / 100 * (128 - l) + o * l) / 128;
        return (o * (256 - l) + ((100 + hl) * o) / 100 * (l - 128)) / 128;
    }

    void correctPixel(int* v, int ct, const Corr& k, int x, int y, const DNWeights& wt) const {
        double g[3] = {k.g[0], k.g[1], k.g[2]};
        int o[3] = {k.o[0], k.o[1], k.o[2]};
        if (c[81] != 0 || c[82] != 0) {
            // The level is taken from the uncorrected pixel, before the channel loop starts to
            // overwrite v.
            const int l8 = ((v[0] + v[1] + v[2]) / 3) / S;
            for (int i = 0; i < 3; ++i) {
                if (ct == 4) {
                    // Gains are weighed as distances from 1 in steps of 1/128: a gain of 1.5
                    // becomes 192 - 128 = 64, is weighed like an offset, and (64 + 128) / 128
                    // turns it back into 1.5.
                    const int w = weighOffset(static_cast<int>(g[i] * 128) - 128, l8, c[82], c[81]);
                    g[i] = (w + 128) * 0.0078125;
                } else {
                    o[i] = weighOffset(o[i], l8, c[82], c[81]);
                }
            }
        }
        // The mean is fixed before the loop because v is overwritten channel by channel. It can
        // reach 32768 in 16 bits, one more than the weight tables cover.
        const int l = std::min((v[0] + v[1] + v[2]) / 3, N - 1);
        const bool histo = c[24] != 0, precise = c[21] != 0;
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && !k.green) continue;
            int ch = v[i];
            // Under type 4 green is dithered just when c[21] is on; castTables fills dsign by the
            // same rule, and the two must stay alike.
            const int d = histo && (ct != 4 || i != 1 || precise) ? dither(seed, x, y, i) * S : 0;
            const int os = o[i] * S;
            switch (ct) {
                // Bright pixels take the full offset, darker ones a share of it: a weight of 51
                // turns an offset of -60 into 51 * -60 / 255 = -12.
                case 3: ch += l >= 128 * S ? os : (wt.a3[l] * o[i]) / 255; break;
                case 4: ch = static_cast<int>(ch * g[i]) + d; break;
                case 5: {
                    const int w = wt.a14[std::clamp(ch, 0, N - 1)];
                    // A weight of 0 sends the channel to black, which also avoids the division by
                    // 0.
                    ch = w != 0 ? ch + (ch * o[i]) / w : 0;
                    break;
                }
                case 7: ch += l >= 128 * S ? os : (wt.a6[l] * o[i]) / 255; break;
                case 8:
                    // The ends are stretched so that the branches meet without a jump. In 8 bits
                    // with os = -60, 195 gives 135, 196 gives 137 and 255 stays 255. With os = 30,
                    // 29 gives 58 and 30 gives 60.
                    if (ch > os + MX) ch = 2 * ch - (d + MX);
                    else if (ch >= os) ch += os;
                    else ch = 2 * ch + d;
                    break;
                case 9: ch += (wt.a6[l] * o[i]) / 255; break;
                case 10: ch += os; break;
                default: break;
            }
            v[i] = ch;
        }
    }

    struct Partial {
        // Workers count into their own Partial, so the pixel loops need no locks; the merge
        // functions add the parts up after the join.
        std::vector<std::int64_t> hist;
        std::int64_t sum = 0, count = 0;
    };
    std::vector<Partial> partials;

    void resetPartials(bool hist) {
        partials.resize(QUO_MAX_THREADS);
        for (auto& q : partials) {
            q.sum = q.count = 0;
            q.hist.clear();
            if (hist) q.hist.assign(LEVELS, 0);
        }
    }
    void mergeHist(int row) {
        // Adds to what the state holds, so the row must have been cleared before the sweep.
        auto& h = st.hist[row];
        for (auto& q : partials)
            if (!q.hist.empty())
                for (int i = 0; i < LEVELS; ++i) h[i] += q.hist[i];
    }
    void mergeSums() {
        for (auto& q : partials) st.expSum += q.sum, st.expCount += q.count;
    }

    // Runs body(worker, y, partial) over the rows, split over the workers; false on abort.
    template <class F>
    bool rows(int rowsPerRow, F&& body) {
        // Worker w takes rows w, w + count, w + 2 * count and so on. The body runs at the same
        // time for different rows, so it may write just to its own row and to its own Partial.
        forkJoin(threads, [&](int worker, int count) {
            Partial& part = partials[worker];
            for (int y = Y0 + worker; y < Y1; y += count) {
                if (stop(worker, (y - Y0) * rowsPerRow)) return;
                body(y, part);
            }
        });
        if (abort.aborted()) return false;
        // Moves on after a complete sweep, so the next pass continues the progress display where
        // this one stopped. rowsPerRow lets a combined sweep count for several passes.
        progressOffset += H * rowsPerRow;
        return true;
    }

    // ---- pass 1: the cast ----
    struct Pass1 {
        bool bw, satHere, sums, hist, multiWrite, limitCt, fast = false;
        int legendEnd;
        std::vector<int> lutC, lutL, dsign;  // by channel, over the levels: c' = C[c] + L[l] +- d
    } p1;

    // Per-channel tables of the base correction, when every pixel takes it unweighted.
    // True when the cached tables were built from key; else the key is taken for the new ones.
    static bool sameKey(std::vector<long long>& cached, const std::vector<long long>& key) {
        if (cached == key) return true;
        // The new key is stored before the tables exist, so the caller has to rebuild them at once
        // after a false.
        cached = key;
        return false;
    }
    static long long bitsOf(double d) {
        long long b;
        // Gains enter the key by their bit pattern, so that the smallest change in a gain rebuilds
        // the tables.
        std::memcpy(&b, &d, sizeof b);
        return b;
    }

    void castTables(int ct) {
        // S is part of the key because 8-bit and 16-bit renders share one cache.
        const std::vector<long long> key{ct,           base.o[0], base.o[1], base.o[2], bitsOf(base.g[0]), bitsOf(base.g[1]),
                                         bitsOf(base.g[2]), base.green, c[21], S};
        // The size test covers a key that matches while the table is still empty or has another
        // length.
        if (sameKey(st.cache.castKey, key) && p1.lutC.size() == static_cast<std::size_t>(3 * LEVELS)) return;
        const DNWeights& wt = st.cache.weights;
        p1.lutC.resize(3 * LEVELS);
        p1.lutL.resize(3 * LEVELS);
        p1.dsign.assign(3 * LEVELS, 0);
        const bool precise = c[21] != 0;
        // Splits each correction into a part read by the channel's own value (C) and a part read
        // by the pixel's mean (L). Type 3 with offset -60 has C[200] = 200 and L[150] = -60,
        // together 140. Types 3, 7 and 9 fill L, the others C. The formulas mirror correctPixel
        // and must change with it.
        for (int i = 0; i < 3; ++i) {
            int* C = p1.lutC.data() + i * LEVELS;
            int* L = p1.lutL.data() + i * LEVELS;
            int* D = p1.dsign.data() + i * LEVELS;
            const bool on = i != 1 || base.green;
            const int o = base.o[i], os = o * S;
            const double g = base.g[i];
            for (int q = 0; q < LEVELS; ++q) {
                // A channel that is not corrected keeps these values, so the lookup returns it
                // unchanged.
                int cq = q, lq = 0;
                const int l = std::min(q, N - 1);
                if (on) switch (ct) {
                        case 3: lq = q >= 128 * S ? os : (wt.a3[l] * o) / 255; break;
                        case 7: lq = q >= 128 * S ? os : (wt.a6[l] * o) / 255; break;
                        case 9: lq = (wt.a6[l] * o) / 255; break;
                        case 4:
                            cq = static_cast<int>(q * g);
                            D[q] = i != 1 || precise ? 1 : 0;
                            break;
                        case 5: {
                            const int w = wt.a14[l];
                            cq = w != 0 ? q + (q * o) / w : 0;
                            break;
                        }
                        case 8:
                            if (q > os + MX) cq = 2 * q - MX, D[q] = -1;
                            else if (q >= os) cq = q + os;
                            else cq = 2 * q, D[q] = 1;
                            break;
                        case 10: cq = q + os; break;
                        default: break;
                    }
                C[q] = cq;
                L[q] = lq;
            }
        }
    }

    void setUpPass1() {
        p1.bw = c[39] && c[83];
        // Saturation is applied once, by the last pass that runs: here, in pass 2 when there is no
        // fix pass, otherwise in pass 3.
        p1.satHere = c[55] != 0 && !contrastPass && !fixPass;
        // Pass 1 gathers sums just when contrast is off; otherwise pass 2 does, after the contrast
        // has changed the mean. Sums and histogram describe the whole image, so a partial piece
        // gathers neither.
        p1.sums = dialog && whole && c[9] >= 7 && c[40] == 0;
        p1.hist = dialog && whole && ((c[9] >= 2 && c[9] <= 5) || c[40] != 0);
        p1.multiWrite = c[25] >= 2 && c[12] != 0;
        p1.limitCt = stripesOn();
        p1.legendEnd = X0 + W / 20;
        columns();
        const int v = c[25];
        const bool perStripe = stripesOn() && (v == 7 || v == 8 || v == 9 || (v >= 11 && v <= 14));
        // The tables hold one correction for the whole piece, so stripe views and the shadow and
        // highlight weighting rule them out.
        p1.fast = !perStripe && c[81] == 0 && c[82] == 0 && !base.none && c[60] >= 2;
        // The clamp repeats the one in cast1, so that both routes use the same cast type.
        if (p1.fast) castTables(p1.limitCt ? std::clamp(ctBase, 3, 10) : ctBase);
        // The colour the hint judges in the stripe views: the last row's stripe.
        RowSet last;
        rowSet(Y1 - 1, last);
        if (last.corr != &base) {
            lastStripe = last.corr->colour;
            haveStripe = true;
        }
    }

    // Pass 1 on one pixel whose input is in v; true when it is written.
    [[gnu::always_inline]] bool cast1(int x, int y, const RowSet& r, int* v, Partial& part) const {
        // The input is kept because pixels outside the comparison rectangle get it back at the
        // end.
        const int read[3] = {v[0], v[1], v[2]};
        if (p1.bw) v[0] = v[1] = v[2] = dnLuma(v[0], v[1], v[2]);
        const Corr& k = r.grid ? r.cells[colK[x - X0]] : *r.corr;
        if (!k.none && c[60] >= 2) {
            if (p1.fast) {
                const int l = (v[0] + v[1] + v[2]) / 3;
                for (int i = 0; i < 3; ++i) {
                    const int q = v[i], at = i * LEVELS;
                    // The mean needs no clamp here, as these tables have LEVELS entries.
                    int res = p1.lutC[at + q] + p1.lutL[at + l];
                    if (c[24] && p1.dsign[at + q]) res += p1.dsign[at + q] * dither(seed, x, y, i) * S;
                    v[i] = res;
                }
            } else {
                // A column stripe goes before a row stripe, and both before the base type; -1
                // means the stripe has no type of its own.
                int ct = colCt[x - X0] >= 0 ? colCt[x - X0] : r.ct >= 0 ? r.ct : ctBase;
                if (p1.limitCt) ct = std::clamp(ct, 3, 10);
                correctPixel(v, ct, k, x, y, st.cache.weights);
            }
        }
        if (r.legend && x < p1.legendEnd) v[0] = r.legendRGB[0], v[1] = r.legendRGB[1], v[2] = r.legendRGB[2];
        if (p1.satHere) quoSaturate(v, c[55], c[54]);
        // The sums are taken before the uncorrected pixels are restored and the histogram after,
        // so the mean describes the fully corrected image and the histogram what is shown.
        // castRowTables keeps the same order.
        if (p1.sums) part.sum += (v[0] + v[1] + v[2]) / S, ++part.count;
        if (!inside(x, y)) v[0] = read[0], v[1] = read[1], v[2] = read[2];
        for (int i = 0; i < 3; ++i) v[i] = std::clamp(v[i], 0, TOP);
        if (p1.hist) ++part.hist[(v[0] + v[1] + v[2]) / 3];
        // False leaves the output sample as it was. Under "Multi" even an uncorrected pixel has to
        // be written, because it may come from another place.
        return !k.none || p1.satHere || p1.multiWrite;
    }

    // Rows of the passes through their per-channel tables, every value copied to a local first:
    // the stores of 8-bit samples may alias any member, locals they cannot.
    void castRowTables(int y, int ys, Partial& part) const {
        const int* const C = p1.lutC.data();
        const int* const L = p1.lutL.data();
        const int* const cm = colMap.data();
        const int x0 = X0, n = W, ip = px.inPlanes, op = px.outPlanes, lo = rx0, hi = rx1, s = c[55], sm = c[54];
        const bool rowIn = y >= ry0 && y < ry1, sat = p1.satHere, sums = p1.sums, write = p.writeOutput;
        std::int64_t* const h = p1.hist ? part.hist.data() : nullptr;
        std::int64_t sum = 0, count = 0;
        const T* in = inRow(ys);
        T* out = outRow(y);
        for (int x = 0; x < n; ++x) {
            const T* q = in + std::int64_t(cm[x] - x0) * ip;
            const int read[3] = {q[0], q[1], q[2]};
            int v[3];
            const int l = (read[0] + read[1] + read[2]) / 3;
            // Gives what cast1 gives on its table route without dither and black and white. The
            // colour strip is left out because the views that have one do not use these tables.
            for (int i = 0; i < 3; ++i) v[i] = C[i * LEVELS + read[i]] + L[i * LEVELS + l];
            if (sat) quoSaturate(v, s, sm);
            if (sums) sum += (v[0] + v[1] + v[2]) / S, ++count;
            const int ax = x0 + x;
            if (!(rowIn && ax >= lo && ax < hi))
                for (int i = 0; i < 3; ++i) v[i] = read[i];
            for (int& k : v) k = std::clamp(k, 0, TOP);
            if (h) ++h[(v[0] + v[1] + v[2]) / 3];
            if (write) {
                T* o = out + std::int64_t(x) * op;
                o[0] = static_cast<T>(v[0]), o[1] = static_cast<T>(v[1]), o[2] = static_cast<T>(v[2]);
            }
        }
        part.sum += sum;
        part.count += count;
    }

    void contrastRowTables(int y, Partial& part) const {
        const int* const t = p2.lut.data();
        const int x0 = X0, n = W, op = px.outPlanes, lo = rx0, hi = rx1, s = c[55], sm = c[54];
        const bool rowIn = y >= ry0 && y < ry1, sat = p2.sat, sums = p2.sums, write = p.writeOutput;
        std::int64_t* const h = p2.hist1 ? part.hist.data() : nullptr;
        std::int64_t sum = 0, count = 0;
        T* out = outRow(y);
        for (int x = 0; x < n; ++x) {
            T* o = out + std::int64_t(x) * op;
            int v[3] = {t[o[0]], t[o[1]], t[o[2]]};
            if (sat) quoSaturate(v, s, sm);
            for (int& k : v) k = std::clamp(k, 0, MX);
            const int ax = x0 + x;
            // Outside the comparison rectangle the value is worked out and counted but not stored,
            // so histogram and sums describe the corrected image while the screen shows the
            // uncorrected part.
            if (write && rowIn && ax >= lo && ax < hi)
                o[0] = static_cast<T>(v[0]), o[1] = static_cast<T>(v[1]), o[2] = static_cast<T>(v[2]);
            if (h) ++h[(v[0] + v[1] + v[2]) / 3];
            if (sums) sum += (v[0] + v[1] + v[2]) / S, ++count;
        }
        part.sum += sum;
        part.count += count;
    }

    void exposureRowTables(int y, const T* from, bool snap) const {
        const int* const t = p3.lut.data();
        const int* const cs = p3.colSrc.data();
        const int x0 = X0, n = W, op = px.outPlanes, lo = rx0, hi = rx1, s = c[55], sm = c[54];
        const bool rowIn = y >= ry0 && y < ry1, sat = p3.sat, write = p.writeOutput;
        T* out = outRow(y);
        for (int x = 0; x < n; ++x) {
            // Under "Multi" the source column may already be overwritten in the output row, so
            // from is then a row of the snapshot.
            const T* q = from + std::int64_t(snap ? cs[x] - x0 : x) * op;
            int v[3] = {t[q[0]], t[q[1]], t[q[2]]};
            if (sat) quoSaturate(v, s, sm);
            const int ax = x0 + x;
            if (write && rowIn && ax >= lo && ax < hi) {
                T* o = out + std::int64_t(x) * op;
                for (int i = 0; i < 3; ++i) o[i] = static_cast<T>(std::clamp(v[i], 0, TOP));
            }
        }
    }

    bool pass1() {
        resetPartials(p1.hist);
        // The fast flag alone allows dither, which cast1 adds from dsign; the row loop has neither
        // dither nor black and white.
        const bool tables = p1.fast && !p1.bw && c[24] == 0;
        const bool ok = rows(1, [&](int y, Partial& part) {
            RowSet r;
            rowSet(y, r);
            if (tables) return castRowTables(y, r.ys, part);
            const T* in = inRow(r.ys);
            T* out = outRow(y);
            for (int x = X0; x < X1; ++x) {
                int v[3];
                load(in, px.inPlanes, colMap[x - X0], v);
                if (cast1(x, y, r, v, part) && p.writeOutput) store(out, x, v);
            }
        });
        // An aborted sweep merges nothing, so half a count does not reach the state.
        if (!ok) return false;
        if (p1.hist) mergeHist(0);
        if (p1.sums) mergeSums();
        return true;
    }

    // The full curve of percent e: the bands of one render (and renders alike) share it.
    void cachedCurve(int e, std::vector<int>& out) {
        auto& k = st.cache.curveKey;
        // N tells the two sample depths apart; a curve built for one has the wrong length and
        // range for the other.
        if (k[0] != e || k[1] != c[13] || k[2] != N || st.cache.curve.size() != static_cast<std::size_t>(N)) {
            st.cache.curve.resize(N);
            dnCurve(e, c[13], N - 1, N - 1, st.cache.curve.data());
            k[0] = e, k[1] = c[13], k[2] = N;
        }
        out = st.cache.curve;
    }

    // ---- pass 2: contrast and exposure ----
    struct Pass2 {
        // In the automatic case lo and hi are the levels sent to 0 and MX. In the manual case mid
        // is the level that stays in place and m the level sent to 0.
        int lo = 0, hi = 255, mid = 128, range = 255, m = 0;
        bool autoC, manualC, expo, sat, satFix, bw, hist1, sums, fast;
        std::vector<int> curve, lut;
    } p2;

    [[gnu::always_inline]] int contrast2(int q, int x, int y, int& step) const {
        const bool histo = c[24] != 0;
        // With lo = 20 and hi = 220 in 8 bits, 120 becomes 100 * 255 / 200 = 127. Levels below lo
        // turn negative and are clamped by the caller. In 16 bits with lo at 0 the product reaches
        // 32768 * 32640 = 1069547520, which still fits an int.
        if (p2.autoC) q = ((q - p2.lo) * MX) / p2.range + (S == 1 && histo ? dither(seed, x, y, step++) : 0);
        // Stretches around mid, which is 127 in 8 bits. With m = 27, 127 stays, 200 becomes 173 *
        // 127 / 100 = 219 and 27 becomes 0. A negative m flattens instead: with -73, 0 becomes 46.
        // When m equals mid the result is 0, which avoids dividing by 0.
        if (p2.manualC)
            q = (p2.mid == p2.m ? 0 : ((q - p2.m) * p2.mid) / (p2.mid - p2.m)) + (histo ? dither(seed, x, y, step++) * S : 0);
        return q;
    }
    [[gnu::always_inline]] int exposure2(int q, int x, int y, int& step) const {
        return p2.curve[std::clamp(q, 0, N - 1)] + (c[24] ? dither(seed, x, y, step++) * S : 0);
    }

    void setUpPass2() {
        const int cv = c[40];
        const bool manual = c[20] == 8;
        p2.lo = 0, p2.hi = 255, p2.mid = 128;
        if (cv >= 1 && !manual) {
            // With the dialog up the points come from the histogram of pass 1, so this must run
            // after it. They are left in the state, where a render without the dialog picks them
            // up.
            if (!dialog) {
                p2.lo = static_cast<int>(st.lo), p2.hi = static_cast<int>(st.hi);
            } else {
                const DNPoints pt = dnContrastPoints(st.hist[0].data(), S, cv, c[33] != 0);
                p2.lo = pt.lo, p2.hi = pt.hi;
                st.lo = pt.lo, st.hi = pt.hi;
            }
        } else if (manual) {
            p2.lo = 0, p2.hi = MX;
            p2.mid = (p2.hi - p2.lo) / 2;
        }
        // Equal points would divide by 0; the huge range sends levels to 0 instead.
        p2.range = p2.hi != p2.lo ? p2.hi - p2.lo : 2147483647;
        p2.autoC = cv > 0 && !manual;
        p2.manualC = cv != 0 && manual;
        p2.m = cv * S;
        p2.expo = c[8] != 0 && !fixPass;
        if (p2.expo) {
            cachedCurve(dnExposurePercent(c[8]), p2.curve);
        }
        p2.sat = c[55] != 0 && !fixPass;
        p2.satFix = c[49] != 0;
        // Black and white is applied here when pass 1 has not stored it, either because pass 1 did
        // not run or because equal colours make cast1 report nothing to write.
        p2.bw = c[39] && c[83] && (!work || equal);
        p2.hist1 = dialog && whole && c[9] >= 2 && c[9] <= 5;
        p2.sums = dialog && whole && c[9] >= 7;
        // Without dither or Sat Fix each channel goes through the same table.
        p2.fast = !p2.satFix && c[24] == 0;
        const std::vector<long long> key2{p2.autoC, p2.manualC, p2.lo, p2.hi, p2.mid, p2.range, p2.m, p2.expo,
                                          p2.expo ? dnExposurePercent(c[8]) : 0, c[13], S};
        if (p2.fast && !(sameKey(st.cache.contrastKey, key2) && p2.lut.size() == static_cast<std::size_t>(LEVELS))) {
            p2.lut.resize(LEVELS);
            int step = 0;
            for (int q = 0; q < LEVELS; ++q) {
                // The coordinates and step matter to the dither alone, and these tables are built
                // just when dither is off.
                int v = contrast2(q, 0, 0, step);
                // The clamp between contrast and exposure is the one the slower route makes, so
                // both give the same values.
                if (p2.expo) v = exposure2(std::clamp(v, 0, MX), 0, 0, step);
                p2.lut[q] = v;
            }
        }
    }

    [[gnu::always_inline]] void contrast2Pixel(int x, int y, int* v, Partial& part) const {
        if (p2.bw) v[0] = v[1] = v[2] = dnLuma(v[0], v[1], v[2]);
        if (p2.fast) {
            for (int i = 0; i < 3; ++i) v[i] = p2.lut[v[i]];
        } else {
            // Restarting the count at each pixel makes its dither independent of how many pixels
            // the worker has handled before.
            int step = 3;
            auto f = [&](int q) { return contrast2(q, x, y, step); };
            if (p2.autoC || p2.manualC) {
                if (p2.satFix) quoMapLuma(v, f);
                else for (int i = 0; i < 3; ++i) v[i] = f(v[i]);
            }
            if (p2.expo) {
                for (int i = 0; i < 3; ++i) v[i] = std::clamp(v[i], 0, MX);
                auto e = [&](int q) { return exposure2(q, x, y, step); };
                if (p2.satFix) quoMapLuma(v, e);
                else for (int i = 0; i < 3; ++i) v[i] = e(v[i]);
            }
        }
        if (p2.sat) quoSaturate(v, c[55], c[54]);
        for (int i = 0; i < 3; ++i) v[i] = std::clamp(v[i], 0, MX);
        if (p2.hist1) ++part.hist[(v[0] + v[1] + v[2]) / 3];
        if (p2.sums) part.sum += (v[0] + v[1] + v[2]) / S, ++part.count;
    }

    bool pass2() {
        // Cleared here because mergeHist adds to it. The points of this pass were already read
        // from the other histogram.
        if (p2.hist1) st.hist[1].assign(LEVELS, 0);
        if (p2.sums) st.expSum = st.expCount = 0;
        resetPartials(p2.hist1);
        const bool tables = p2.fast && !p2.bw;
        const bool ok = rows(1, [&](int y, Partial& part) {
            if (tables) return contrastRowTables(y, part);
            T* out = outRow(y);
            for (int x = X0; x < X1; ++x) {
                int v[3];
                load(out, px.outPlanes, x, v);
                contrast2Pixel(x, y, v, part);
                if (p.writeOutput && inside(x, y)) store(out, x, v);
            }
        });
        if (!ok) return false;
        if (p2.hist1) mergeHist(1);
        if (p2.sums) mergeSums();
        return true;
    }

    // ---- pass 3: exposure fix and extras ----
    const int* searchCurve(int pc) {
        auto& cache = st.cache;
        // The curves are built when first asked for and dropped together when c[13] changes. They
        // have 256 entries in 8-bit units at either sample depth. The outer list keeps its size in
        // between, so the pointers handed to the search stay valid.
        if (cache.curveS != c[13]) {
            cache.curves.assign(451, {});
            cache.curveS = c[13];
        }
        auto& cv = cache.curves[std::clamp(pc, 0, 450)];
        if (cv.empty()) {
            cv.resize(256);
            dnCurve(pc, c[13], 255, 255, cv.data());
        }
        return cv.data();
    }

    // The histogram decides for modes 2 to 5 and the mean from 7 on; other modes give 0. A render
    // without the dialog, or of a part of the image, reuses the amount stored by an earlier one,
    // since a part alone would give another result.
    int fixAmount() {
        const int mode = c[9];
        if (mode == 0) return 0;
        if (!(dialog && whole)) return st.fix;
        int f = 0;
        if (mode >= 2 && mode <= 5) {
            // Without pass 2 the image after pass 1 is what pass 3 receives, so its histogram
            // stands in for the second one.
            if (!contrastPass) st.hist[1] = st.hist[0];
            f = dnFixFromHistogram(st.hist[1].data(), S, mode, [this](int pc) { return searchCurve(pc); });
        } else if (mode >= 7) {
            // With equal colours and no contrast, pass 3 receives the input itself, so the mean is
            // counted from there and replaces the sums of pass 1.
            if (equal && c[40] == 0) {
                st.expSum = st.expCount = 0;
                for (int y = Y0; y < Y1; ++y) {
                    const T* in = inRow(y);
                    for (int x = X0; x < X1; ++x) {
                        int v[3];
                        load(in, px.inPlanes, x, v);
                        st.expSum += (v[0] + v[1] + v[2]) / S;
                        ++st.expCount;
                    }
                }
            }
            f = dnFixFromMean(mode, st.expSum, st.expCount);
        }
        st.fix = f;
        return f;
    }

    struct Pass3 {
        bool loop = false, stripes, extrasOn, satFix, snap, bw, sat, fast;
        int legendEnd;
        std::int64_t rowBytes = 0;
        std::vector<int> curve, extras, colSrc, colStripe, lut;
    } p3;

    [[gnu::always_inline]] int curve3(const int* table, int q, int x, int y, int& step) const {
        // Stripe curves have 256 entries with results in sample units, so just the index is scaled
        // down: in 16 bits, 16384 reads entry 128.
        if (p3.stripes) return table[std::clamp(q / S, 0, 255)];
        return table[std::clamp(q, 0, N - 1)] + (S == 1 && c[24] ? dither(seed, x, y, step++) : 0);
    }

    void setUpPass3() {
        // The amount may depend on the counts of passes 1 and 2, so with the dialog up this has to
        // wait until they are finished.
        const int f = fixAmount();
        p3.stripes = dialog && c[25] == 16;
        // An automatic fix can come out as 0; when nothing else is set either, the pass is
        // skipped.
        p3.loop = c[8] != 0 || f != 0 || c[55] != 0 || c[41] != 0 || c[43] != 0 || p3.stripes;
        if (!p3.loop) return;
        const int e = c[8] != 0 ? dnExposurePercent(c[8]) : 100;
        if (!p3.stripes) {
            cachedCurve(dnCombinedPercent(e, f), p3.curve);
        }
        auto& sc = st.cache.stripeCurves;
        // Drag state 89 reuses the six curves of an earlier render if there are any; other stripe
        // renders build them anew.
        if (p3.stripes && (p.dragState != 89 || sc.empty())) {
            sc.resize(6 * 256);
            for (int k = 0; k < 6; ++k)
                dnCurve(dnCombinedPercent(dnExposurePercent(dnExposureStripe(k)), f), c[13], 255, MX, sc.data() + 256 * k);
        }
        p3.extrasOn = c[41] != 0 || c[43] != 0;
        p3.satFix = c[49] != 0;
        if (p3.extrasOn) {
            p3.extras.resize(N);
            // With c[49] on the table holds amounts to add, otherwise finished values;
            // exposure3Pixel reads it accordingly.
            dnExtrasTable(c[41], c[51], c[43], c[52], p3.satFix, S, N, p3.extras.data());
        }
        p3.snap = dialog && c[12] != 0 && c[25] >= 2;
        p3.rowBytes = std::int64_t(W) * px.outPlanes * sizeof(T);
        p3.colSrc.resize(W);
        p3.colStripe.assign(W, 0);
        for (int x = X0; x < X1; ++x) {
            int xs = x;
            if (p3.stripes) {
                const int sxs = c[12] ? 0 : static_cast<int>(p.splitX / z);
                p3.colStripe[x - X0] = std::clamp(dnStripe(x - X0 - sxs, W, 6), 0, 5);
                if (c[12]) xs = multiPos(x, X0, W / 6 + 1, static_cast<int>((p.splitX - X0) * 5 / (6.0 * z)));
            }
            // load() does not check its column, so the source is held inside the piece.
            p3.colSrc[x - X0] = std::clamp(xs, X0, X1 - 1);
        }
        // As in pass 2, black and white is applied here just when no earlier pass has stored it.
        p3.bw = c[39] && c[83] && ((!work && !contrastPass) || equal);
        p3.sat = c[55] != 0;
        p3.legendEnd = Y0 + H / 20;
        p3.fast = !p3.satFix && !p3.stripes && !(S == 1 && c[24]);
        // Saturation is missing from the key because it mixes the channels and is applied after
        // the lookup.
        const std::vector<long long> key3{dnCombinedPercent(e, f), c[13], p3.extrasOn, c[41], c[51], c[43], c[52], S};
        if (p3.fast && !(sameKey(st.cache.exposureKey, key3) && p3.lut.size() == static_cast<std::size_t>(LEVELS))) {
            p3.lut.resize(LEVELS);
            int step = 0;
            for (int q = 0; q < LEVELS; ++q) {
                const int v = curve3(p3.curve.data(), q, 0, 0, step);
                p3.lut[q] = p3.extrasOn ? p3.extras[std::clamp(v, 0, N - 1)] : v;
            }
        }
    }

    [[gnu::always_inline]] void exposure3Pixel(int x, int y, int* v) const {
        if (p3.bw) v[0] = v[1] = v[2] = dnLuma(v[0], v[1], v[2]);
        const int* table = p3.stripes ? st.cache.stripeCurves.data() + 256 * p3.colStripe[x - X0] : p3.curve.data();
        if (p3.fast) {
            for (int i = 0; i < 3; ++i) v[i] = p3.lut[v[i]];
        } else {
            int step = 6;
            auto f = [&](int q) { return curve3(table, q, x, y, step); };
            if (p3.satFix) quoMapLuma(v, f);
            else for (int i = 0; i < 3; ++i) v[i] = f(v[i]);
            if (p3.extrasOn) {
                if (!p3.satFix) {
                    for (int i = 0; i < 3; ++i) v[i] = p3.extras[std::clamp(v[i], 0, N - 1)];
                } else {
                    // One amount, looked up by the mean, goes to all three channels, so their
                    // differences stay: (100, 120, 140) with an amount of 10 becomes (110, 130,
                    // 150).
                    const int a = p3.extras[std::clamp((v[0] + v[1] + v[2]) / 3, 0, N - 1)];
                    for (int i = 0; i < 3; ++i) v[i] += a;
                }
            }
        }
        if (p3.sat) quoSaturate(v, c[55], c[54]);
        // The top twentieth of each stripe becomes a grey swatch showing what its curve makes of
        // mid-grey 128.
        if (p3.stripes && y < p3.legendEnd) v[0] = v[1] = v[2] = table[128];
    }

    bool pass3() {
        if (!p3.loop) return true;
        if (p3.snap) {
            // The pass writes into the rows it reads. When columns read from other columns the
            // rows must be saved first, before a worker starts.
            st.cache.snapshot.resize(static_cast<std::size_t>(p3.rowBytes * H));
            for (int y = Y0; y < Y1; ++y)
                std::memcpy(st.cache.snapshot.data() + (y - Y0) * p3.rowBytes, outRow(y), static_cast<std::size_t>(p3.rowBytes));
        }
        resetPartials(false);
        const bool tables = p3.fast && !p3.bw;
        return rows(1, [&](int y, Partial& part) {
            T* out = outRow(y);
            const T* from = p3.snap ? reinterpret_cast<const T*>(st.cache.snapshot.data() + (y - Y0) * p3.rowBytes) : out;
            if (tables) return exposureRowTables(y, from, p3.snap);
            for (int x = X0; x < X1; ++x) {
                int v[3];
                load(from, px.outPlanes, p3.snap ? p3.colSrc[x - X0] : x, v);
                exposure3Pixel(x, y, v);
                if (p.writeOutput && inside(x, y)) store(out, x, v);
            }
        });
    }

    // The final render: the three passes pixel by pixel in one sweep. Nothing it needs comes
    // from another pixel (the points and the amount are the state's), so the bytes are those of
    // three sweeps.
    bool fused() {
        const bool three = fixPass && p3.loop;
        // Counts the fix pass even when it has nothing to do, because progressRows counted it too.
        const int passes = (work ? 1 : 0) + (contrastPass ? 1 : 0) + (fixPass ? 1 : 0);
        resetPartials(false);
        return rows(std::max(passes, 1), [&](int y, Partial& part) {
            RowSet r;
            rowSet(y, r);
            // Row and columns are read in place: without the dialog there is no "Multi" shift.
            const T* in = inRow(y);
            T* out = outRow(y);
            for (int x = X0; x < X1; ++x) {
                int v[3];
                load(in, px.inPlanes, x, v);
                bool changed = false;
                if (work) {
                    // cast1 changes its argument even when it reports nothing to write, so it
                    // works on a copy and v keeps the input for the next pass.
                    int w[3] = {v[0], v[1], v[2]};
                    if (cast1(x, y, r, w, part)) v[0] = w[0], v[1] = w[1], v[2] = w[2], changed = true;
                }
                if (contrastPass) contrast2Pixel(x, y, v, part), changed = true;
                if (three) exposure3Pixel(x, y, v), changed = true;
                if (changed) store(out, x, v);
            }
        });
    }

    // The one sweep when every pass is a per-channel table (no shadow or highlight weighting, no
    // dither, no Sat Fix, no black and white): tables and flags held in locals, so that the
    // output's stores make the loop reload nothing. -1 when it does not apply, else as fused().
    int fusedTables() {
        const bool three = fixPass && p3.loop;
        const bool castOn = work && !base.none && c[60] >= 2;
        // These tests must name everything the loop below leaves out; a missed case would give
        // other bytes than fused().
        if (work && (p1.bw || (castOn && (!p1.fast || c[24] != 0)))) return -1;
        if (contrastPass && (!p2.fast || p2.bw)) return -1;
        if (three && (!p3.fast || p3.bw)) return -1;
        // The same condition under which cast1 asks for a write outside "Multi".
        const bool sat1 = work && p1.satHere, write1 = work && (!base.none || sat1);
        const bool sat2 = contrastPass && p2.sat, sat3 = three && p3.sat;
        const int* C = castOn ? p1.lutC.data() : nullptr;
        const int* L = castOn ? p1.lutL.data() : nullptr;
        const int* t2 = contrastPass ? p2.lut.data() : nullptr;
        const int* t3 = three ? p3.lut.data() : nullptr;
        const int s = c[55], method = c[54], inPl = px.inPlanes, outPl = px.outPlanes, w = W;
        const int passes = (work ? 1 : 0) + (contrastPass ? 1 : 0) + (fixPass ? 1 : 0);
        resetPartials(false);
        const std::uint8_t* inBase = px.in;
        std::uint8_t* outBase = px.out;
        const std::int64_t inRB = px.inRowBytes, outRB = px.outRowBytes;
        const int y0 = Y0;
        const bool work1 = work;
        return rows(std::max(passes, 1), [=](int y, Partial&) {
            // The closure's members copied to locals: stores of 8-bit samples could alias them.
            const int* const Cr = C, *const Lr = L, *const T2 = t2, *const T3 = t3;
            const bool w1 = write1, wk = work1, s1 = sat1, s2 = sat2, s3 = sat3;
            const int sv = s, sm = method, ip = inPl, op = outPl, n = w;
            const T* in = reinterpret_cast<const T*>(inBase + std::int64_t(y - y0) * inRB);
            T* out = reinterpret_cast<T*>(outBase + std::int64_t(y - y0) * outRB);
            for (int x = 0; x < n; ++x) {
                const T* q = in + std::int64_t(x) * ip;
                int v[3] = {q[0], q[1], q[2]};
                bool changed = false;
                if (Cr) {
                    // The mean is taken before the first channel is replaced, since all three
                    // lookups need the uncorrected value.
                    const int l = (v[0] + v[1] + v[2]) / 3;
                    v[0] = Cr[v[0]] + Lr[l];
                    v[1] = Cr[LEVELS + v[1]] + Lr[LEVELS + l];
                    v[2] = Cr[2 * LEVELS + v[2]] + Lr[2 * LEVELS + l];
                }
                if (w1) {
                    if (s1) quoSaturate(v, sv, sm);
                    for (int& k : v) k = std::clamp(k, 0, TOP);
                    changed = true;
                } else if (wk) {
                    v[0] = q[0], v[1] = q[1], v[2] = q[2];
                }
                if (T2) {
                    for (int& k : v) k = T2[k];
                    if (s2) quoSaturate(v, sv, sm);
                    // This clamp also keeps the index of the next table in range; after the last
                    // table the final clamp at the store does it.
                    for (int& k : v) k = std::clamp(k, 0, MX);
                    changed = true;
                }
                if (T3) {
                    for (int& k : v) k = T3[k];
                    if (s3) quoSaturate(v, sv, sm);
                    changed = true;
                }
                if (changed) {
                    T* o = out + std::int64_t(x) * op;
                    o[0] = static_cast<T>(std::clamp(v[0], 0, TOP));
                    o[1] = static_cast<T>(std::clamp(v[1], 0, TOP));
                    o[2] = static_cast<T>(std::clamp(v[2], 0, TOP));
                }
            }
        }) ? 1 : 0;
    }

    // ---- overlays and read-outs ----
    void castReadout() {
        if (!dialog || p.dragState > 90 || !hk.setCtlTextFormat) return;
        const int sR = dnR(st.source), sG = dnG(st.source), sB = dnB(st.source);
        // The cast is measured as the distance of red and blue from green. A source of (180, 120,
        // 90) gives 60 + 30 = 90, shown as 35.3 percent. If the result measures (126, 120, 114),
        // 12 remain, 4.7 percent, and the cast removed is 100 - 12 * 100 / 90 = 86.7 percent.
        const int d = std::abs(sG - sR) + std::abs(sG - sB);
        const int method = c[31];
        bool measured = false;
        std::uint32_t after = 0;
        if (method == 0 && d > 0) {
            after = dnMeasureMarquees(px, p.m1, p.m2, p.marqueeCount, z, true);
            measured = true;
        } else if (((method >= 1 && method <= 4) || method == 7) && d > 0) {
            after = dnMeasureCast(px, method, true);
            measured = true;
        }
        if (method == 0 && measured) {
            // hint() judges this result colour rather than the source, so the read-out has to run
            // before it.
            judged = after;
            judgedSet = true;
        }
        const int d2 = measured ? std::abs(dnG(after) - dnR(after)) + std::abs(dnG(after) - dnB(after)) : 0;
        if (d > 0 && (method < 5 || method == 7))
            hk.setCtlTextFormat(94, 184, {d / 255.0 * 100, d2 / 255.0 * 100, 100 - d2 * 100.0 / d});
        else
            hk.setCtlTextFormat(94, 185, {d / 255.0 * 100});
        if (hk.redrawContainer) hk.redrawContainer(94);
    }
    std::uint32_t judged = 0;
    bool judgedSet = false;

    void blownHighlights() {
        if (!p.dialogUI || !dialog) return;
        const bool info = c[105] == 2;
        if (c[17] != 0 && p.dragState < 91) {
            std::int64_t n = 0;
            for (int y = Y0; y < Y1; ++y) {
                const T* in = inRow(y);
                T* out = outRow(y);
                for (int x = X0; x < X1; ++x) {
                    int a[3], b[3];
                    load(in, px.inPlanes, x, a);
                    load(out, px.outPlanes, x, b);
                    // Counts pixels that are white in the result but had no channel at white in
                    // the input, so highlights already white before are not blamed on the
                    // correction. They are drawn as black and white columns.
                    if (b[0] >= MX && b[1] >= MX && b[2] >= MX && a[0] < MX && a[1] < MX && a[2] < MX) {
                        const int v = (x & 1) ? MX : 0, q[3] = {v, v, v};
                        if (p.writeOutput) store(out, x, q);
                        ++n;
                    }
                }
            }
            st.blown = n;
            if (info && hk.setCtlText && hk.text) {
                char buf[600];
                // The share refers to the rendered piece, and the area is held at 1 or more for
                // the division.
                const std::int64_t area = std::max<std::int64_t>(1, std::int64_t(W) * H);
                std::snprintf(buf, sizeof buf, "%s: %.2f%%", hk.text(183).c_str(), static_cast<double>(n) * 100 / area);
                hk.setCtlText(17, buf);
            }
        } else if (info) {
            if (hk.setCtlText && hk.text) hk.setCtlText(17, hk.text(183));
            if (hk.redrawInfoPage) hk.redrawInfoPage();
        }
    }

    void neutralOverlay() {
        if (c[27] == 0 && p.dragState > 90) return;
        // With c[83] off, black and white is a last step over the finished colours; with it on,
        // the passes themselves turn the pixel grey before correcting it.
        const bool neutral = c[29] != 0 && dialog, bwOn = c[39] != 0 && c[83] == 0;
        if (!(neutral || bwOn) || !p.writeOutput) return;
        forkJoin(threads, [&](int worker, int count) {
            for (int y = Y0 + worker; y < Y1; y += count) {
                const T* in = inRow(y);
                T* out = outRow(y);
                for (int x = X0; x < X1; ++x) {
                    int o[3];
                    load(out, px.outPlanes, x, o);
                    const int q = dnLuma(o[0], o[1], o[2]);
                    if (neutral) {
                        int a[3];
                        load(in, px.inPlanes, x, a);
                        // The test looks at the input. Hidden are pixels that are not near
                        // neutral, have a channel above 229 or have all three below 84, so an
                        // input of (60, 60, 60) disappears while (100, 100, 100) can stay.
                        const bool odd = !dnNearNeutral(a[0], a[1], a[2]) || a[0] > 229 * S || a[1] > 229 * S ||
                                         a[2] > 229 * S || (a[0] < 84 * S && a[1] < 84 * S && a[2] < 84 * S);
                        if (odd) {
                            // Hidden pixels become a checkerboard of 8 by 8 squares in light grey
                            // and white.
                            const int v = (((x / 8) + (y / 8)) & 1) ? 255 * S : 192 * S, w[3] = {v, v, v};
                            store(out, x, w);
                            continue;
                        }
                        if (!bwOn) continue;
                    }
                    if (q != 0) {
                        const int w[3] = {q, q, q};
                        store(out, x, w);
                    }
                }
            }
        });
    }

    // Writes one point of an overlay line: colour planes v (Lab's a and b planes lab), alpha full.
    void mark(int x, int y, int v, bool labAB) const {
        // Lines may lie partly or wholly outside the piece, so callers need not clip them.
        if (x < X0 || x >= X1 || y < Y0 || y >= Y1 || !p.writeOutput) return;
        T* q = outRow(y) + std::int64_t(x - X0) * px.outPlanes;
        const int cp = colourPlanes();
        for (int i = 0; i < cp; ++i) q[i] = static_cast<T>(labAB && i > 0 ? 128 * S : v);
        if (hasAlpha()) q[cp] = static_cast<T>(TOP);
    }

    void splitLines() {
        const int v = c[25];
        if (!dialog || v <= 0) return;
        if (v >= 11 && v <= 14 && !(p.dragState < 91 || p.dragState == 101)) return;
        auto vertical = [&](int x) {
            for (int y = Y0; y < Y1; ++y) mark(x, y, (y & 1) ? MX : 0, false);
        };
        auto horizontal = [&](int y) {
            for (int x = X0; x < X1; ++x) mark(x, y, (x & 1) ? MX : 0, false);
        };
        // The same position as in comparisonRect, so the line sits on the border of the corrected
        // part.
        if (v == 2 || v == 3) vertical(X0 + sx + W / 2);
        if (v == 4 || v == 5) horizontal(Y0 + sy + H / 2);
        if (v == 7 || v == 13 || v == 14 || v == 16) {
            const int n = v == 7 ? 7 : 6;
            // Six stripes have five inner borders; the sixth line closes the last stripe when the
            // split has moved left. Otherwise it falls outside and mark() drops it. Seven stripes
            // need all six lines.
            for (int k = 1; k <= 6; ++k) vertical(X0 + sx + (W * k) / n);
        }
        if (v == 8 || v == 9 || (v >= 11 && v <= 14)) {
            const int n = v == 8 ? 7 : 6;
            for (int k = 1; k <= 6; ++k) horizontal(Y0 + sy + (H * k) / n);
        }
    }

    struct Box {
        int left, top, right, bottom;
    };
    // A marquee in piece pixels, corners in either order, clipped to the piece.
    Box marqueeBox(const double m[4]) const {
        const int a = static_cast<int>(m[0]) / z, b = static_cast<int>(m[1]) / z;
        const int t = static_cast<int>(m[2]) / z, u = static_cast<int>(m[3]) / z;
        return {std::max(std::min(a, b), 0), std::max(std::min(t, u), 0), std::min(std::max(a, b), px.X - 1),
                std::min(std::max(t, u), px.Y - 1)};
    }

    void marqueeOutlines() {
        if (!dialog || c[31] != 0) return;
        const int ph = st.phase;
        const bool lab = px.imageMode == 9;
        // Dashes of 3 black and 3 white pixels: at phase 0, positions 0 to 2 are black and 3 to 5
        // white. The phase grows by 1 with each drawing, which makes the outline appear to move.
        auto edge = [&](int pos) { return (std::abs(pos - ph) % 6) < 3 ? 0 : MX; };
        auto draw = [&](const Box& b) {
            for (int y = b.top; y <= b.bottom; ++y) {
                mark(b.left, y, edge(y), lab);
                mark(b.right, y, edge(y), lab);
            }
            for (int x = b.left; x <= b.right; ++x) {
                mark(x, b.top, edge(x), lab);
                mark(x, b.bottom, edge(x), lab);
            }
        };
        draw(marqueeBox(p.m1));
        if (p.marqueeCount == 2) draw(marqueeBox(p.m2));
        st.phase += 1;
    }

    void colourName() {
        if (!dialog || p.dragState > 90 || !p.dialogUI) return;
        int entry;
        if (c[62] == 5) {
            static const int limits[] = {2000, 2500, 3000, 3500, 4000, 4500, 5500, 6000, 7000, 7500, 8000, 8500};
            entry = 198;
            // Takes the first limit above c[5]: 5000 passes six limits, stops at 5500 and gives
            // entry 186 + 6 = 192. A value equal to a limit belongs to the next entry, and 8500 or
            // more keeps 198.
            for (int i = 0; i < 12; ++i)
                if (c[5] < limits[i]) {
                    entry = 186 + i;
                    break;
                }
        } else {
            const std::uint32_t col = p.activeSwatch == 1 ? st.source : st.target;
            int hsl[3];
            rgb2hslTriple(dnR(col), dnG(col), dnB(col), 255, hsl);
            const int h = hsl[0];
            // Hue is a circle on a scale up to 255, so both ends, up to 20 and above 232, share
            // entry 140.
            entry = h <= 20 ? 140 : h < 63 ? 157 : h < 106 ? 141 : h < 148 ? 155 : h < 191 ? 142 : h <= 232 ? 156 : 140;
        }
        st.colourNameEntry = entry;
        if (hk.setCtlText && hk.text) hk.setCtlText(44, hk.text(entry));
        if (hk.redrawContainer) hk.redrawContainer(44);
    }

    void hint() {
        if (!dialog || !p.dialogUI) return;
        const int drag = p.dragState;
        int entry = 0, colour = 0;
        if (c[59] == 0) {
            entry = 215;
        } else if (c[31] != 0) {
            if (drag > 90) return;
            entry = 215;
        } else {
            const bool judge = (drag <= 90 && c[27] == 0) || (drag >= 92 && c[27] != 0);
            if (!judge) return;
            // Prefers the colour measured in the result, then the last row's stripe, and else the
            // adjusted source colour.
            std::uint32_t col = judgedSet ? judged : haveStripe ? lastStripe : dnPack(R, G, B);
            const int r = dnR(col), g = dnG(col), b = dnB(col);
            const Box m = marqueeBox(p.m1);
            colour = 255;
            // The first test that fits wins, so a colour that is both tinted and too bright is
            // reported as tinted.
            if (!dnNearNeutral(r, g, b)) entry = 210;
            else if (r >= 230 || g >= 230 || b >= 230) entry = 211;
            else if (r < 84 && g < 84 && b < 84) entry = 212;
            else if (std::int64_t(m.right - m.left) * (m.bottom - m.top) < 64) entry = 213;
            else entry = 214, colour = 0;
        }
        st.hintEntry = entry;
        if (hk.setCtlFontColor) hk.setCtlFontColor(47, colour);
        if (hk.setCtlText && hk.text) hk.setCtlText(47, hk.text(entry));
    }

    void histogramAndTiming(Clock::time_point t0) {
        if (!p.dialogUI) return;
        if (c[105] == 1 && c[28] == 1) {
            if (dialog && p.dragState < 91 && hk.refreshHistogram) hk.refreshHistogram();
        } else if (hk.clearHistogram) {
            hk.clearHistogram();
        }
        if (!dialog) return;
        if (p.dragState == 0) {
            const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            const std::int64_t area = std::max<std::int64_t>(1, std::int64_t(W) * H);
            // Scales the measured time up to the full image by area: 6000 by 4000 against a piece
            // of 600 by 400 is a factor of 100, so 50 ms are shown as 5.0 s. The factor is a whole
            // number, rounded down.
            const std::int64_t A = std::int64_t(p.imageW) * p.imageH / area;
            if (hk.setCtlText) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%d ms -> %.1f s", static_cast<int>(ns * 1000 / 1e9), A * ns / 1e9);
                hk.setCtlText(112, buf);
            }
            if (hk.updateProgress) hk.updateProgress(0, 0);
        }
        if (hk.setCtlState) {
            hk.setCtlState(252, 2);
            hk.setCtlState(112, 3);
        }
        if (p.mouseUp && hk.setHostCursor) hk.setHostCursor(false);
        if (hk.setPreviewCursor) hk.setPreviewCursor(p.cursor);
    }

    void prepareTables() {
        auto& cache = st.cache;
        // The weights depend on the sample depth alone, so they are rebuilt when it changes.
        if (cache.weightScale != S) {
            dnWeights(S, cache.weights);
            cache.weightScale = S;
        }
        for (auto& h : st.hist)
            if (h.size() != static_cast<std::size_t>(LEVELS)) h.assign(LEVELS, 0);
        // Pass 1 adds to this histogram, so the counts of the previous render must go first.
        if (dialog && whole && (((c[9] >= 2 && c[9] <= 5) || c[40] > 0) && c[20] < 7)) st.hist[0].assign(LEVELS, 0);
    }
};

namespace {

// A grey piece renders as colours of three equal channels in a private copy; its one channel then
// takes the result's luminance, so the preview and every band show what the final render writes.
template <class T>
bool renderGrey(DNRenderState& st, const DNRenderParams& prm, const QuoPixels& pix) {
    const int w = pix.x1 - pix.x0, h = pix.y1 - pix.y0;
    const std::size_t n = std::size_t(w) * h * 3;
    std::vector<T> in(n), out(n);
    for (int y = 0; y < h; ++y) {
        const T* a = reinterpret_cast<const T*>(pix.in + std::int64_t(y) * pix.inRowBytes);
        const T* b = reinterpret_cast<const T*>(pix.out + std::int64_t(y) * pix.outRowBytes);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            in[i] = in[i + 1] = in[i + 2] = a[std::int64_t(x) * pix.inPlanes];
            // The old output is copied as well, because pixels a pass does not write keep what is
            // there, and later passes read it.
            out[i] = out[i + 1] = out[i + 2] = b[std::int64_t(x) * pix.outPlanes];
        }
    }
    QuoPixels rgb = pix;
    // Setting three channels also keeps dnRender from coming back here, as it chooses this route
    // by the channel count.
    rgb.channels = rgb.Z = rgb.inPlanes = rgb.outPlanes = 3;
    rgb.in = reinterpret_cast<const std::uint8_t*>(in.data());
    rgb.out = reinterpret_cast<std::uint8_t*>(out.data());
    rgb.inRowBytes = rgb.outRowBytes = std::int64_t(w) * 3 * static_cast<int>(sizeof(T));
    DNRenderParams p = prm;
    p.writeOutput = true;  // into the private copy
    const bool ok = dnRender<T>(st, p, rgb);
    // Without permission to write, the state and the dialog have still been updated; just the copy
    // back is left out.
    if (!prm.writeOutput) return ok;
    constexpr int top = sizeof(T) == 1 ? 255 : 32768;
    for (int y = 0; y < h; ++y) {
        T* b = reinterpret_cast<T*>(pix.out + std::int64_t(y) * pix.outRowBytes);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            b[std::int64_t(x) * pix.outPlanes] = static_cast<T>(std::clamp(dnLuma(out[i], out[i + 1], out[i + 2]), 0, top));
        }
    }
    return ok;
}

}  // namespace

// Returns false when a sweep was aborted and true otherwise, also for an empty piece. Measured
// colours are stored in the state early and stay there after an abort.
template <class T>
bool dnRender(DNRenderState& st, const DNRenderParams& prm, const QuoPixels& pix) {
    if (quoGreyPixel(pix.channels) && pix.x1 > pix.x0 && pix.y1 > pix.y0) return renderGrey<T>(st, prm, pix);
    const auto t0 = Clock::now();
    DNRenderParams p = prm;
    // Without the dialog the passes must run whatever c[229] says; the change is made in the local
    // copy.
    if (!p.dialogUp) p.c[229] = 1;
    // The measuring pass computes into a private copy, so that every pass measures the
    // corrected image and nothing reaches the host's output.
    QuoPixels px = pix;
    if (!p.writeOutput) {
        const std::int64_t rowBytes = std::int64_t(px.x1 - px.x0) * px.outPlanes * static_cast<int>(sizeof(T));
        st.cache.scratch.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, rowBytes * (px.y1 - px.y0))));
        // The copy starts with the present output because the later passes and the overlays read
        // pixels that pass 1 may leave alone.
        for (int y = px.y0; y < px.y1; ++y)
            std::memcpy(st.cache.scratch.data() + (y - px.y0) * rowBytes, px.out + std::int64_t(y - px.y0) * px.outRowBytes,
                        static_cast<std::size_t>(rowBytes));
        px.out = st.cache.scratch.data();
        px.outRowBytes = rowBytes;
        p.writeOutput = true;
    }
    // The renderer copies the controls but keeps references to p and its hooks, so p has to be
    // final before this line and must outlive r.
    DNRenderer<T> r(st, p, px);
    const DNRenderHooks& hk = p.hooks;
    if (r.W <= 0 || r.H <= 0) return true;
    const bool watch = p.dragState == 0 && p.mouseUp && hk.setHostCursor;
    if (watch) hk.setHostCursor(true);
    if (p.dialogUp && hk.setCtlState) {
        hk.setCtlState(112, 0);
        hk.setCtlState(252, 3);
    }
    // Each step uses what the one before has settled: colours() needs the pass flags from setUp()
    // and the source measure() may just have replaced, and correction() and the passes need the
    // adjusted colours and the rectangle.
    r.setUp();
    const bool passes = r.measure();
    r.colours();
    r.comparisonRect();
    if (passes && r.c[229] != 0) {
        r.prepareTables();
        r.correction();
        r.setUpPass1();
        if (!p.dialogUp) {
            // Without the dialog no amount depends on the pixels of this render, so the passes can
            // be set up before the sweep.
            if (r.contrastPass) r.setUpPass2();
            if (r.fixPass) r.setUpPass3();
            const int tables = r.fusedTables();
            // A negative answer means the table sweep does not apply and has written nothing, so
            // fused() starts from an untouched output; 0 means it was aborted.
            if (tables == 0 || (tables < 0 && !r.fused())) return false;
        } else {
            if (r.work && !r.pass1()) return false;
            if (r.contrastPass) {
                // This set-up reads the histogram pass 1 has just filled, and the one of pass 3
                // reads the counts of both, so they cannot move ahead of the sweeps.
                r.setUpPass2();
                if (!r.pass2()) return false;
            }
            if (r.fixPass) {
                r.setUpPass3();
                if (!r.pass3()) return false;
            }
        }
        // Measures the result, so it has to come before the overlays paint over it.
        r.castReadout();
    }
    r.blownHighlights();
    r.neutralOverlay();
    r.splitLines();
    r.marqueeOutlines();
    r.colourName();
    r.hint();
    r.histogramAndTiming(t0);
    if (watch && !p.dialogUp) hk.setHostCursor(false);
    return true;
}

// The template's body is in this source file, so other sources can link to just the two sample
// types named here.
template bool dnRender<std::uint8_t>(DNRenderState&, const DNRenderParams&, const QuoPixels&);
template bool dnRender<std::uint16_t>(DNRenderState&, const DNRenderParams&, const QuoPixels&);

bool dnRenderPiece(DNRenderState& st, const DNRenderParams& p, const QuoPixels& px) {
    return px.deep() ? dnRender<std::uint16_t>(st, p, px) : dnRender<std::uint8_t>(st, p, px);
}
