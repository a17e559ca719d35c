#include "TXRender.h"

#include "QuoBlur.h"
#include "TXClahe.h"
#include "TXEdge.h"
#include "TXFinal.h"
#include "TXMinMax.h"
#include "TXMix.h"
#include "TXShadows.h"
#include "TXTables.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>

#include <sys/mman.h>

// Planes of a large image ask for huge pages: in small ones a 24-megapixel render would take
// some hundred thousand page faults as its fresh planes are first written, and as many pages to
// give back when it ends.
void TXRenderState::allocate(Buffer& b, std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    b = Buffer{};  // the old storage goes first, so that the two are never held at once
    void* p = nullptr;
    if (bytes >= 2 * kHuge) {
        bytes = (bytes + kHuge - 1) / kHuge * kHuge;
        p = std::aligned_alloc(kHuge, bytes);
        if (p) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it the pages are small
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p) throw std::bad_alloc();
    b.storage.reset(static_cast<std::uint8_t*>(p));
    b.bytes = bytes;
}

void TXRenderState::release() {
    invalidate();
    for (auto& b : buffers_) b = Buffer{};
}

std::size_t TXRenderState::bytesHeld() const {
    std::size_t n = 0;
    for (const auto& b : buffers_) n += b.bytes;
    return n;
}

namespace {

enum Slot {
    kLum, kDynamic, kAdaptive, kLocal, kLocalBlur, kExtremes, kScratch, kEdge3,
    // Tables of 256 or 32769 entries.
    kBrighten, kSoftIn, kBrighten16, kSoftOut, kEqualize, kStretch, kTone, kCurve, kHistogram, kSlotCount,
    // Planes of the mix, in those of the Adaptive layer's own steps, which are done by then.
    kEdge12 = kEdge3, kMix = kScratch
};
constexpr int kTableEntries = 32769;
static_assert(kSlotCount <= TXRenderState::kBufferSlots);
enum Layer { kDyn = 0, kAda = 1, kLoc = 2 };

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

template <class T>
QuoCellPlane cellPlane(T* p, int X, int Y, int Z) {
    return QuoCellPlane{p, static_cast<int>(sizeof(T)), X, Y, Z};
}

// The recursive blur of one-channel planes of w x h cells in one run of the workers: every
// plane's row pass, then, once all workers are through them, every column pass.
template <class T>
void blurPlanes(std::initializer_list<T*> planes, int w, int h, int radius, int threads) {
    if (radius <= 0) return;
    QuoBarrier barrier;
    barrier.createSync(std::clamp(threads, 1, QUO_MAX_THREADS));
    forkJoin(
        threads,
        [&](int worker, int count) {
            for (T* p : planes) fastGauss_Y(cellPlane(p, w, h, 1), radius, false, worker, count);
            barrier.waitForSync(1);
            for (T* p : planes) fastGauss_X(cellPlane(p, w, h, 1), radius, false, worker, count);
        },
        &barrier);
    barrier.deleteSync();
}

// Luminance of one row of interleaved samples; PLANES > 0 fixes the samples per pixel at
// compile time, so that the loads vectorise. A grey pixel (one or two planes) is a colour
// whose three channels are its one sample.
template <int PLANES, class T>
[[gnu::always_inline]] inline void lumaRowBody(const T* in, int planesRt, int w, int* __restrict Y) {
    const int planes = PLANES > 0 ? PLANES : planesRt;
    if (quoGreyPixel(planes)) {
        for (int x = 0; x < w; ++x) Y[x] = quoLuma(in[x * planes], in[x * planes], in[x * planes]);
        return;
    }
    for (int x = 0; x < w; ++x) Y[x] = quoLuma(in[x * planes], in[x * planes + 1], in[x * planes + 2]);
}
template <class T>
[[gnu::always_inline]] inline void lumaRowAny(const T* in, int planes, int w, int* Y) {
    if (planes == 3) lumaRowBody<3>(in, 3, w, Y);
    else if (planes == 1) lumaRowBody<1>(in, 1, w, Y);
    else lumaRowBody<0>(in, planes, w, Y);
}
[[gnu::target_clones("avx2", "default")]] void lumaRow(const std::uint8_t* in, int planes, int w, int* Y) {
    lumaRowAny(in, planes, w, Y);
}
[[gnu::target_clones("avx2", "default")]] void lumaRow(const std::uint16_t* in, int planes, int w, int* Y) {
    lumaRowAny(in, planes, w, Y);
}

// The luminance row Y into the plane, through the brighten table when there is one. Its own
// function, so that the pointers are values the stores cannot change.
template <class T>
void storeLuma(const int* Y, const T* brighten, int w, T* d) {
    if (brighten)
        for (int x = 0; x < w; ++x) d[x] = brighten[Y[x]];
    else
        for (int x = 0; x < w; ++x) d[x] = static_cast<T>(Y[x]);
}
// The local layer's soft-light input of row Y into both of its planes.
void storeSoftLightIn(const int* Y, const std::uint16_t* slIn, const std::uint16_t* brighten, int w, std::uint16_t* loc,
                      std::uint16_t* blur) {
    if (brighten)
        for (int x = 0; x < w; ++x) loc[x] = blur[x] = brighten[slIn[Y[x]]];
    else
        for (int x = 0; x < w; ++x) loc[x] = blur[x] = slIn[Y[x]];
}

// Soft-light overlay of the local layer in 1.15 fixed point: v the pixel, b its blurred
// neighbourhood, compress (c20) and expand e. The wide products are taken in double, exact for
// these sizes, and both arms of each choice are computed (each from operands kept in its own
// range, so neither overflows), so the row vectorises.
[[gnu::always_inline]] inline void overlayRowBody(const std::uint16_t* __restrict vr, const std::uint16_t* __restrict br, int w,
                                                  int compress, int e, int* __restrict res) {
    for (int x = 0; x < w; ++x) {
        const int v = vr[x], b = br[x];
        const int vLow = std::min(v, 16383), vHigh = std::max(v, 16384);
        const int oLow = (2 * (32768 - b) * vLow) / 32768, oHigh = 32768 - (2 * (32768 - vHigh) * b) / 32768;
        const int o = v < 16384 ? oLow : oHigh;
        const int d = v + 16384 - b;
        const int n = o * compress + v * (100 - compress), f = n / 100;
        const double lo = 2.0 * d * f / 32768, hi = 2.0 * (32768 - d) * (32768 - f) / 32768;
        const int gLow = static_cast<int>(lo), gHigh = 32768 - static_cast<int>(hi);
        const int g = n < 16384 * 100 ? gLow : gHigh;
        // Expand above 100 extrapolates past either end of the scale; the result is kept on it,
        // since the tables that read it end there.
        res[x] = std::clamp((g * e + f * (100 - e)) / 100, 0, 32768);
    }
}
[[gnu::target_clones("avx2", "default")]] void overlayRow(const std::uint16_t* vr, const std::uint16_t* br, int w, int compress,
                                                         int e, int* res) {
    overlayRowBody(vr, br, w, compress, e, res);
}

// Margins of the Adaptive layer's stretch: u from "Highlights", t from "Shadows", p = 2 x Boost.
struct StretchMargins {
    int u, t, p;
    bool widen;
};

// Stretch of one row between the margins around each pixel's local extremes; -1 marks a pixel
// whose range is empty (it repeats the pixel before it). The quotient is taken in floating point,
// which truncates exactly like the integer one and vectorises: for 8-bit samples the numerator
// is below 2^16 in size, so a float's relative error (2^-24) stays below the 1/numerator gap to
// the next integer; 16-bit numerators need a double.
template <bool Widen, class T>
[[gnu::always_inline]] inline void stretchRowBody(const T* __restrict L, const T* __restrict lows, const T* __restrict highs, int w,
                                                  StretchMargins m, int* __restrict res) {
    constexpr int k = txScale<T>(), M = txMax<T>();
    using Quotient = std::conditional_t<sizeof(T) == 1, float, double>;
    const int u = m.u, t = m.t, p = m.p;
    for (int x = 0; x < w; ++x) {
        int lo = lows[x], hi = highs[x];
        const int span = hi - lo, v = L[x];
        const int top = std::min(255 * k, (p * t * k + (span * t / 255) * (100 - p)) / 100 + hi);
        const int bottom = std::max(0, lo - (p * u * k + (span * u / 255) * (100 - p)) / 100);
        if (Widen) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        const Quotient q = static_cast<Quotient>((top - bottom) * (v - lo)) / static_cast<Quotient>(hi != lo ? hi - lo : 1);
        const int r = std::clamp(static_cast<int>(q) + bottom, 0, M);
        res[x] = lo != hi ? r : -1;
    }
}
template <class T>
[[gnu::always_inline]] inline void stretchRow(const T* L, const T* lows, const T* highs, int w, const StretchMargins& m, int* res) {
    if (m.widen) stretchRowBody<true>(L, lows, highs, w, m, res);
    else stretchRowBody<false>(L, lows, highs, w, m, res);
}
[[gnu::target_clones("avx2", "default")]] void stretchRows(const std::uint8_t* L, const std::uint8_t* lows,
                                                          const std::uint8_t* highs, int w, const StretchMargins& m, int* res) {
    stretchRow(L, lows, highs, w, m, res);
}
[[gnu::target_clones("avx2", "default")]] void stretchRows(const std::uint16_t* L, const std::uint16_t* lows,
                                                          const std::uint16_t* highs, int w, const StretchMargins& m, int* res) {
    stretchRow(L, lows, highs, w, m, res);
}

}  // namespace

template <class T>
struct TXRenderer {
    static constexpr int k = txScale<T>(), M = txMax<T>(), levels = txLevels<T>();

    TXRenderState& st;
    const TXRenderParams& prm;
    TXControls c;
    const TXGeometry& g;
    const TXImage<T>& img;
    const TXRenderHooks& hk;
    QuoAbort abort;
    TXRun run;
    int w, h, z;
    std::int64_t cells;
    bool dynOn = false, adaOn = false, locOn = false, edgeFlag = false;
    bool dynDo = false, adaDo = false, locDo = false;
    double minMaxMs = 0;
    bool adaTolerance = false;
    int progress = 0, total = 0;
    Clock::time_point lapStart = Clock::now();

    // Reports the time since the last stage to the stage hook.
    void lap(const char* stage) {
        if (hk.stageDone) hk.stageDone(stage, msSince(lapStart));
        lapStart = Clock::now();
    }

    TXRenderer(TXRenderState& s, const TXRenderParams& p, const TXGeometry& geo, const TXImage<T>& im)
        : st(s), prm(p), c(p.c), g(geo), img(im), hk(p.hooks) {
        w = g.w();
        h = g.h();
        z = std::max(1, g.zoom);
        cells = static_cast<std::int64_t>(w) * h;
        abort.test = hk.testAbort;
        run.threads = p.threads > 0 ? p.threads : threadCountFor(1 - c[219]);
        run.abort = &abort;
    }

    // Starts a step that reports `rows` rows of progress.
    const TXRun& step(int rows) {
        run.progressBase = progress;
        run.progressTotal = total;
        abort.progress = hk.updateProgress;
        // The host is asked once as each step starts: rows go to whichever worker is free, so
        // worker 0, the one that asks, may take few of them.
        run.stop(0, 0);
        progress += rows;
        return run;
    }

    TXPlane<T> plane(Slot s) { return {st.template buffer<T>(s, cells), w, h}; }
    // Key of a table of parameter v at this depth (never -1).
    static std::int64_t tableKey(int v) { return static_cast<std::int64_t>(v) * 4 + static_cast<std::int64_t>(sizeof(T)); }
    static TXPlane<const T> cview(TXPlane<T> p) { return {p.p, p.w, p.h}; }

    std::vector<int> key(int layer) const {
        std::vector<int> v{z, g.x0, g.x1, g.y0, g.y1, g.W, g.H};
        static constexpr int dyn[] = {10, 12, 14, 15, 16, 46};
        static constexpr int ada[] = {30, 36, 19, 31, 34, 38, 35, 32, 33, 46};
        static constexpr int loc[] = {22, 20, 21, 24, 25, 46};
        if (layer == kDyn) for (int i : dyn) v.push_back(c[i]);
        if (layer == kAda) for (int i : ada) v.push_back(c[i]);
        if (layer == kLoc) {
            for (int i : loc) v.push_back(c[i]);
            v.push_back(localIntensity());  // the Shadows step depends on it
        }
        return v;
    }
    int localIntensity() const { return std::max(1, c[0] == 5 ? c[29] : c[72]); }

    void chooseLayers() {
        const int m = c[0];
        const bool mix = m == 0 || m == 7;
        dynOn = (m == 3 && c[18] >= 1) || (mix && c[70] >= 1);
        adaOn = (m == 4 && c[37] >= 1) || (mix && c[71] >= 1);
        locOn = (m == 5 && c[29] >= 1) || (mix && c[72] >= 1);
        const auto edges = [&](int ctl) { return c[ctl] == 3 || c[ctl] == 4; };
        edgeFlag = mix && ((c[70] >= 1 && edges(74)) || (c[71] >= 1 && edges(76)) || (c[72] >= 1 && edges(78)));
        // The final render computes every layer again; its buffers stay for the next render.
        if (!prm.dialogUp) st.invalidate();
        const auto stale = [&](int layer, bool on) {
            if (!on) return false;
            if (st.keys_[layer] == key(layer)) return false;
            st.keys_[layer].clear();  // marked current again only once recomputed in full
            return true;
        };
        dynDo = stale(kDyn, dynOn);
        adaDo = stale(kAda, adaOn);
        locDo = stale(kLoc, locOn);
        total = 2 * h + (adaDo ? w + 3 * h : 0) + (locDo ? (c[25] > 0 ? 4 : 3) * h : 0);
    }

    // Luminance plane (brightened), and the local layer's soft-light input in the same pass.
    bool luminance() {
        T* br = nullptr;
        if (c[46] != 0) br = st.template table<T>(kBrighten, kTableEntries, tableKey(c[46]), [&](T* t) { txBrightenTable<T>(c[46], t); });
        std::uint16_t *slIn = nullptr, *br16 = nullptr, *loc = nullptr, *blur = nullptr;
        if (locDo) {
            const int q = 100 - (4 * c[24]) / 5;
            slIn = st.template table<std::uint16_t>(kSoftIn, kTableEntries, tableKey(q), [&](std::uint16_t* t) { txSoftLightIn<T>(q, t); });
            if (c[46] != 0)
                br16 = st.template table<std::uint16_t>(kBrighten16, kTableEntries, tableKey(c[46]),
                                                        [&](std::uint16_t* t) { txBrightenTable<std::uint16_t>(c[46], t); });
            loc = st.template buffer<std::uint16_t>(kLocal, cells);
            blur = st.template buffer<std::uint16_t>(kLocalBlur, cells);
        }
        TXPlane<T> lum = plane(kLum);
        // The Dynamic layer starts from the luminance: its copy is made here, row by row.
        T* dyn = dynDo ? plane(kDynamic).p : nullptr;
        const TXRun& r = step(h);
        TXQueue rows(h);
        forkJoin(r.threads, [&](int worker, int) {
            std::vector<int> Y(w);
            for (int y; rows.next(y);) {
                if (r.stop(worker, y)) return;
                lumaRow(img.in.row(y), img.in.planes, w, Y.data());
                storeLuma(Y.data(), br, w, lum.row(y));
                if (dyn) std::copy(lum.row(y), lum.row(y) + w, dyn + static_cast<std::ptrdiff_t>(y) * w);
                if (slIn) {
                    const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * w;
                    storeSoftLightIn(Y.data(), slIn, br16, w, loc + o, blur + o);
                }
            }
        });
        return !r.aborted();
    }

    bool dynamicLayer() {
        TXPlane<T> dyn = plane(kDynamic);  // holds the luminance (see luminance())
        TXAceParams p;
        p.regions = c[10];
        p.strength = 255;
        p.clipTenths = txAceClipTenths(c[10], c[12]);
        p.percentile = 5 * c[12] + 1;
        p.equalShare = 100 - c[14];
        p.shadowLift = (4 * c[16]) / 10;
        p.highlightPress = (4 * c[15]) / 10;
        adaptiveHistogramEqualization(dyn, p, step(0));
        if (run.aborted()) return false;
        st.keys_[kDyn] = key(kDyn);
        return true;
    }

    bool adaptiveLayer() {
        const int soft = (170 * c[35]) / 100 + 10;
        const int R = std::max(2, static_cast<int>(static_cast<std::int64_t>(std::min(g.W, g.H)) * c[30] / 1000));
        int B = ((10 * R) / 4) / z;
        if (soft < 100) B = (B * soft) / 100;
        else if (soft > 100) B = static_cast<int>(B * 100.0 / (200 - soft));
        TXPlane<T> lum = plane(kLum);
        T* ext = st.template buffer<T>(kExtremes, 2 * cells);  // minima, then maxima
        T* scratch = st.template buffer<T>(kScratch, 2 * cells);
        adaTolerance = c[19] == 0;
        if (adaTolerance) {
            TXPlane<T> mask = plane(kEdge3);
            const bool useMask = c[36] != 0;
            if (useMask) {
                calcBlurredEdgeMask<T>(cview(lum), mask, 60 / z, step(0));
                if (run.aborted()) return false;
                lap("adaptive edge mask");
            }
            const TXPlane<const T> m = cview(mask);
            const auto t0 = Clock::now();
            calcSpecialMinMax<T>(cview(lum), scratch, ext, useMask ? &m : nullptr, R, (128 * c[31]) / 100, g.inputScale,
                                 step(h + w));
            minMaxMs = msSince(t0);
        } else {
            calcSpecialMinMaxFast<T>(cview(lum), scratch, ext, c[36] ? 2 * R : R, c[31], g.inputScale, step(h + w));
        }
        if (run.aborted()) return false;
        lap("adaptive extremes");
        // As two planes of one channel, which the blur moves in blocks.
        blurPlanes({ext, ext + cells}, w, h, B, run.threads);
        lap("adaptive blur");
        progress += h;

        // Stretch of every pixel between its margins around the local extremes.
        const StretchMargins margins{(128 * c[32]) / 100 + 128, (128 * c[33]) / 100 + 128, 2 * c[34], c[38] == 0};
        TXPlane<T> out = plane(kAdaptive);
        // A pixel with an empty range repeats the pixel before it; rows are done in parallel
        // and their leading run of such pixels is filled from the previous row afterwards.
        std::vector<int> lead(h), last(h);
        const TXRun& r = step(h);
        TXQueue rows(h);
        forkJoin(r.threads, [&](int worker, int) {
            std::vector<int> res(w);
            for (int y; rows.next(y);) {
                if (r.stop(worker, y)) return;
                const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * w;
                stretchRows(lum.row(y), ext + o, ext + cells + o, w, margins, res.data());
                T* d = out.row(y);
                // Most rows have no pixel with an empty range: then the row is the result as it is.
                int least = 0;
                for (int x = 0; x < w; ++x) least = std::min(least, res[x]);
                if (least == 0) {
                    for (int x = 0; x < w; ++x) d[x] = static_cast<T>(res[x]);
                    lead[y] = 0;
                    last[y] = res[w - 1];
                    continue;
                }
                int prev = -1, first = w;
                for (int x = 0; x < w; ++x) {
                    if (res[x] >= 0) {
                        prev = res[x];
                        if (first == w) first = x;
                    }
                    if (prev >= 0) d[x] = static_cast<T>(prev);
                }
                lead[y] = first;
                last[y] = prev;
            }
        });
        if (r.aborted()) return false;
        int carry = 255 * k;
        for (int y = 0; y < h; ++y) {
            T* d = out.row(y);
            std::fill(d, d + lead[y], static_cast<T>(carry));
            if (last[y] >= 0) carry = last[y];
        }
        st.keys_[kAda] = key(kAda);
        return true;
    }

    bool localLayer() {
        const int I = localIntensity();
        const int e = c[21] <= 100 ? c[21] / 2 : (3 * c[21] - 300) / 2 + 50;
        const int radius = static_cast<int>(static_cast<std::int64_t>(std::min(g.W, g.H)) * c[22] / 100) / z;
        const int q = 100 - (4 * c[24]) / 5;
        std::uint16_t* loc = st.template buffer<std::uint16_t>(kLocal, cells);
        std::uint16_t* blur = st.template buffer<std::uint16_t>(kLocalBlur, cells);
        blurPlanes({blur}, w, h, radius, run.threads);
        progress += h;
        lap("local blur");
        std::uint16_t* out =
            st.template table<std::uint16_t>(kSoftOut, kTableEntries, tableKey(q), [&](std::uint16_t* t) { txSoftLightOut<T>(q, t); });
        const bool shadows = c[25] > 0;
        const int compress = c[20];
        const TXRun& r = step(h);
        TXQueue rows(h);
        forkJoin(r.threads, [&](int worker, int) {
            std::vector<int> res(w);
            for (int y; rows.next(y);) {
                if (r.stop(worker, y)) return;
                std::uint16_t* vr = loc + static_cast<std::ptrdiff_t>(y) * w;
                std::uint16_t* br = blur + static_cast<std::ptrdiff_t>(y) * w;
                overlayRow(vr, br, w, compress, e, res.data());
                if (shadows)
                    for (int x = 0; x < w; ++x) vr[x] = br[x] = static_cast<std::uint16_t>(res[x]);
                else
                    for (int x = 0; x < w; ++x) vr[x] = out[res[x]];
            }
        });
        if (r.aborted()) return false;
        if (shadows) {
            blurPlanes({blur}, w, h, radius, run.threads);
            const TXShadows sp{16384.0 * c[24] / 100, (((100 * c[25]) / I) * c[24] / 250) / 100.0};
            const TXRun& r2 = step(h);
            TXQueue rows(h);
            forkJoin(r2.threads, [&](int worker, int) {
                std::vector<int> res(w);
                for (int y; rows.next(y);) {
                    if (r2.stop(worker, y)) return;
                    std::uint16_t* vr = loc + static_cast<std::ptrdiff_t>(y) * w;
                    txShadowsRow(vr, blur + static_cast<std::ptrdiff_t>(y) * w, w, sp, res.data());
                    for (int x = 0; x < w; ++x) vr[x] = out[txClamp(res[x], 0, 32768)];
                }
            });
            if (r2.aborted()) return false;
        }
        st.keys_[kLoc] = key(kLoc);
        return true;
    }

    // The layers the mix reads, with the blurred edge mask when a mix mode needs it. Null
    // when the user aborted.
    bool mixInputs(TXLayers<T>& L) {
        TXPlane<T> lum = plane(kLum);
        L.base = cview(lum);
        L.dynamic = dynOn ? st.template buffer<T>(kDynamic, cells) : nullptr;
        L.adaptive = adaOn ? st.template buffer<T>(kAdaptive, cells) : nullptr;
        L.local = locOn ? st.template buffer<std::uint16_t>(kLocal, cells) : nullptr;
        if (edgeFlag) {
            TXPlane<T> m = plane(kEdge12);
            calcBlurredEdgeMask<T>(cview(lum), m, 60 / z, step(0));
            if (run.aborted()) return false;
            L.mask = m.p;
        }
        return true;
    }

    // Tone chain of the final stage composed into one table; null when it is the identity.
    const int* toneTable(const T* mix) {
        int *eq = nullptr, *stretch = nullptr, *tone = st.template buffer<int>(kTone, kTableEntries);
        T* curve = nullptr;
        if (c[41] > 0 || c[42] > 0) {
            // One histogram per worker (its rows stay below 2^32 cells), summed after the join.
            std::int64_t* hist = st.template buffer<std::int64_t>(kHistogram, levels * (QUO_MAX_THREADS / 2 + 1));
            auto* part = reinterpret_cast<std::uint32_t*>(hist + levels);
            const int n = std::clamp(run.threads, 1, QUO_MAX_THREADS);
            std::fill(part, part + static_cast<std::size_t>(n) * levels, 0u);
            TXQueue rows(h);
            const int used = forkJoin(n, [&](int worker, int) {
                std::uint32_t* hp = part + static_cast<std::size_t>(worker) * levels;
                for (int y; rows.next(y);)
                    for (int x = 0; x < w; ++x) ++hp[mix[static_cast<std::ptrdiff_t>(y) * w + x]];
            });
            std::fill(hist, hist + levels, 0);
            for (int t = 0; t < used; ++t)
                for (int i = 0; i < levels; ++i) hist[i] += part[static_cast<std::size_t>(t) * levels + i];
            if (c[42] > 0) {
                eq = st.template buffer<int>(kEqualize, kTableEntries);
                txEqualizeTable<T>(hist, cells, eq);
            }
            if (c[41] > 0) {
                stretch = st.template buffer<int>(kStretch, kTableEntries);
                TXStretchPoints sp;
                // Without a preview before it (silent or scripted run) the points come from
                // this image, as they would in the dialog.
                if (prm.dialogUp || st.stretchBlack >= st.stretchWhite) {
                    sp = txStretchPoints<T>(hist, c[41]);
                    if (prm.dialogUp) {
                        st.stretchBlack = sp.black;
                        st.stretchWhite = sp.white;
                    }
                } else {
                    sp.black = st.stretchBlack;
                    sp.white = st.stretchWhite;
                    sp.stretch = true;
                }
                txStretchTable<T>(sp, stretch);
            }
        }
        if (c[40] != 0 || c[44] != 0) {
            int hc = c[44];
            if (c[45] != 0 && c[44] != c[40]) {
                hc = c[40];
                if (hk.setCtlVal) hk.setCtlVal(44, c[40]);
            }
            curve = st.template buffer<T>(kCurve, kTableEntries);
            txContrastCurve<T>(c[40], hc, curve);
        }
        if (!eq && !stretch && !curve) return nullptr;
        txComposeTone<T>(c[42], eq, stretch, curve, tone);
        return tone;
    }

    bool effect() {
        if (!luminance()) return false;
        lap("luminance");
        if (dynDo && !dynamicLayer()) return false;
        lap("dynamic");
        if (adaDo && !adaptiveLayer()) return false;
        lap("adaptive stretch");
        if (locDo && !localLayer()) return false;
        lap("local");
        // Global Contrast, or no layer: the mix is the brightened luminance itself.
        const bool mixed = (dynOn || adaOn || locOn) && c[0] != 2;
        TXLayers<T> L;
        if (mixed && !mixInputs(L)) return false;
        // Stretch and Equalize need the histogram of the whole mix before the final stage;
        // otherwise the mix is computed pixel by pixel inside it.
        const bool planeFirst = c[41] > 0 || c[42] > 0;
        const T* mix = plane(kLum).p;
        if (mixed && planeFirst) {
            T* out = st.template buffer<T>(kMix, cells);
            calcTheMix(c, L, out, edgeFlag, step(0));
            if (run.aborted()) return false;
            mix = out;
        }
        lap("mix");
        TXFinalArgs<T> a;
        a.w = w;
        a.h = h;
        a.P = {mix, w, h};
        a.tone = toneTable(mix);
        a.color1 = prm.color1;
        a.color2 = prm.color2;
        a.selection = prm.selectionPreview && prm.dialogUp;
        a.mask = img.mask;
        a.dialogUp = prm.dialogUp;
        a.inputScale = g.inputScale;
        a.splitX = prm.splitX;
        a.splitY = prm.splitY;
        a.x0 = g.x0;
        a.y0 = g.y0;
        a.in = img.in;
        a.out = img.out;
        lap("tables");
        if (mixed && !planeFirst) {
            if (!edgeFlag) L.mask = nullptr;
            const TXMixer<T> mixer(c, L);
            txFinal(c, a, [&](int y, int* v, std::vector<std::int64_t>& scratch) {
                if (scratch.size() < static_cast<std::size_t>(w)) scratch.resize(w);
                txMixRow(mixer, static_cast<std::ptrdiff_t>(y) * w, w, v, reinterpret_cast<typename TXMixer<T>::Acc*>(scratch.data()));
            }, step(h));
        } else {
            calcTXFinal(c, a, step(h));
        }
        lap("final");
        return !run.aborted();
    }

    void splitLine() {
        const int dx = c[136] ? 0 : static_cast<int>(prm.splitX / z), dy = c[136] ? 0 : static_cast<int>(prm.splitY / z);
        auto set = [&](int xr, int yr, int y) {
            T* o = img.out.row(yr) + static_cast<std::ptrdiff_t>(xr) * img.out.planes;
            const T v = static_cast<T>((y & 1) ? 255 * k : 0);
            for (int ch = 0; ch < 3; ++ch) o[quoChannel(img.out.planes, ch)] = v;
        };
        if (c[39] == 2 || c[39] == 3) {
            const int xr = w / 2 + dx;
            if (xr >= 0 && xr < w)
                for (int yr = 0; yr < h; ++yr) set(xr, yr, g.y0 + yr);
        } else if (c[39] == 4 || c[39] == 5) {
            const int yr = h / 2 + dy;
            if (yr >= 0 && yr < h)
                for (int xr = 0; xr < w; ++xr) set(xr, yr, g.x0 + xr);
        }
    }

    void blownHighlights() {
        const int T0 = 255 * k;
        const int g = quoChannel(img.in.planes, 1), b = quoChannel(img.in.planes, 2);
        const int og = quoChannel(img.out.planes, 1), ob = quoChannel(img.out.planes, 2);
        std::int64_t count = 0;
        for (int y = 0; y < h; ++y) {
            const T* s = img.in.row(y);
            T* o = img.out.row(y);
            for (int x = 0; x < w; ++x, s += img.in.planes, o += img.out.planes) {
                if (s[0] < T0 && s[g] < T0 && s[b] < T0 && o[0] >= T0 && o[og] >= T0 && o[ob] >= T0) {
                    o[0] = o[og] = o[ob] = 0;
                    ++count;
                }
            }
        }
        if (c[9] == 2 && hk.setCtlText) {
            char text[256];
            const std::string label = hk.languageText ? hk.languageText(25, 93) : std::string();
            std::snprintf(text, sizeof text, "%s: %.2f%%", label.c_str(), cells ? 100.0 * count / cells : 0.0);
            hk.setCtlText(206, text);
        }
    }
};

template <class T>
bool renderTenebrix(TXRenderState& st, const TXRenderParams& prm, const TXGeometry& g, const TXImage<T>& img) {
    const auto t0 = Clock::now();
    TXRenderer<T> r(st, prm, g, img);
    const TXRenderHooks& hk = prm.hooks;
    const bool dialog = prm.dialogUp;
    // The watch cursor comes back to the arrow on every way out, with or without the dialog.
    struct CursorGuard {
        const TXRenderHooks& hk;
        bool shown;
        ~CursorGuard() {
            if (shown) hk.setHostCursor(false);
        }
    } cursor{hk, prm.mouseUp && static_cast<bool>(hk.setHostCursor)};
    // A render without the dialog is the run's last: its working planes go back on every way out.
    struct ReleaseGuard {
        TXRenderState& st;
        bool release;
        ~ReleaseGuard() {
            if (release) st.release();
        }
    } releaseGuard{st, !dialog};
    if (cursor.shown) hk.setHostCursor(true);
    if (dialog && hk.setCtlState) {
        hk.setCtlState(210, 0);
        hk.setCtlState(252, 3);
    }
    if (!dialog) r.c[229] = 1;
    const TXControls& c = r.c;
    if (g.w() <= 0 || g.h() <= 0) return true;

    r.chooseLayers();
    const bool effectOn = c[229] != 0 && prm.splitDrag != 101;
    if (effectOn && !r.effect()) return false;

    // Time estimate of the whole image from this piece.
    const double elapsedMs = msSince(t0);
    st.lastElapsedMs = elapsedMs;
    const double A = static_cast<double>(static_cast<std::int64_t>(g.W) * g.H / std::max<std::int64_t>(1, r.cells));
    if (r.adaDo && r.adaTolerance) {
        int n = countProcessors();
        if (n >= 2) n = static_cast<int>(0.9 * n);
        const int R1 = static_cast<int>(static_cast<std::int64_t>(std::min(g.W, g.H)) * c[22] / 100);
        const int R2 = std::max(1, R1 / r.z);  // a local radius of 0 at this zoom counts as 1
        st.estimate = ((elapsedMs - r.minMaxMs) + 2.0 * (static_cast<double>(R1) / R2) / n * r.minMaxMs) * A / 1000.0;
    } else {
        st.estimate = A * elapsedMs / 1000.0;
    }

    if (dialog && c[229] != 0 && c[206] != 0) r.blownHighlights();
    else if (dialog && c[9] == 2) {
        if (hk.setCtlText && hk.languageText) hk.setCtlText(206, hk.languageText(25, 93));
        if (hk.redrawInfoPage) hk.redrawInfoPage();
    }
    // Drawn after the blown-highlight marks, so that its bright dashes are not taken for them.
    if (dialog && c[229] != 0 && c[39] >= 2) r.splitLine();

    if (!dialog) return true;
    if (hk.refreshPreview) hk.refreshPreview();
    if (c[9] == 1) {
        if (hk.triggerEvent) {
            hk.triggerEvent(1);
            hk.triggerEvent(0);
        }
    } else if (hk.clearHistogram) {
        hk.clearHistogram();
    }
    if (prm.splitDrag != 101) {
        if (hk.setCtlText) {
            char text[64];
            std::snprintf(text, sizeof text, "%d ms -> %.1f s", static_cast<int>(elapsedMs), st.estimate);
            hk.setCtlText(210, text);
        }
        if (hk.updateProgress) hk.updateProgress(0, 0);
    }
    if (hk.setCtlState) {
        hk.setCtlState(252, 2);
        hk.setCtlState(210, 3);
    }
    if (hk.setPreviewCursor) {
        int cur = 0;
        if (prm.tool == 1) cur = 1;
        else if (prm.tool == 2) cur = c[136] ? 4 : (c[39] <= 3 ? 2 : 3);
        hk.setPreviewCursor(cur);
    }
    return true;
}

template bool renderTenebrix<std::uint8_t>(TXRenderState&, const TXRenderParams&, const TXGeometry&, const TXImage<std::uint8_t>&);
template bool renderTenebrix<std::uint16_t>(TXRenderState&, const TXRenderParams&, const TXGeometry&, const TXImage<std::uint16_t>&);
