#include "TXMinMax.h"

#include <vector>

namespace {

// Scratch of one worker for the running extremes.
template <class T>
struct ExtremeWork {
    std::vector<T> preMax, sufMax, preMin, sufMin, outMax, outMin;
};

// Running maximum of inMax and minimum of inMin over the window p - h .. p + h, positions
// clamped into 0 .. L - 1, for `lanes` parallel lines (van Herk / Gil-Werman: blocks of
// 2h + 1 with prefix and suffix extremes, three comparisons a sample whatever h is). Position p
// of lane l is in[p * step + l]; results go to out[p * lanes + l]. LANES > 0 fixes the lane
// count at compile time.
template <int LANES, class T>
void runningExtremes(const T* inMax, const T* inMin, std::ptrdiff_t step, int L, int lanesRt, int h, T* outMax,
                     T* outMin, ExtremeWork<T>& w) {
    const int lanes = LANES > 0 ? LANES : lanesRt;
    const int K = 2 * h + 1, E = L + 2 * h;
    const std::size_t n = static_cast<std::size_t>(E) * lanes;
    if (w.preMax.size() < n) {
        w.preMax.resize(n);
        w.sufMax.resize(n);
        w.preMin.resize(n);
        w.sufMin.resize(n);
    }
    T *pM = w.preMax.data(), *sM = w.sufMax.data(), *pm = w.preMin.data(), *sm = w.sufMin.data();
    auto at = [&](int j) { return static_cast<std::ptrdiff_t>(std::clamp(j - h, 0, L - 1)) * step; };
    for (int j = 0, phase = 0; j < E; ++j, phase = phase == K - 1 ? 0 : phase + 1) {
        const T* a = inMax + at(j);
        const T* b = inMin + at(j);
        T* p = pM + static_cast<std::size_t>(j) * lanes;
        T* q = pm + static_cast<std::size_t>(j) * lanes;
        if (phase == 0) {
            for (int l = 0; l < lanes; ++l) p[l] = a[l], q[l] = b[l];
        } else {
            for (int l = 0; l < lanes; ++l) {
                p[l] = std::max(p[l - lanes], a[l]);
                q[l] = std::min(q[l - lanes], b[l]);
            }
        }
    }
    for (int j = E - 1, phase = (E - 1) % K; j >= 0; --j, phase = phase == 0 ? K - 1 : phase - 1) {
        const T* a = inMax + at(j);
        const T* b = inMin + at(j);
        T* p = sM + static_cast<std::size_t>(j) * lanes;
        T* q = sm + static_cast<std::size_t>(j) * lanes;
        if (phase == K - 1 || j == E - 1) {
            for (int l = 0; l < lanes; ++l) p[l] = a[l], q[l] = b[l];
        } else {
            for (int l = 0; l < lanes; ++l) {
                p[l] = std::max(p[l + lanes], a[l]);
                q[l] = std::min(q[l + lanes], b[l]);
            }
        }
    }
    for (int x = 0; x < L; ++x) {
        const std::size_t i = static_cast<std::size_t>(x) * lanes, k = static_cast<std::size_t>(x + K - 1) * lanes;
        for (int l = 0; l < lanes; ++l) {
            outMax[i + l] = std::max(sM[i + l], pM[k + l]);
            outMin[i + l] = std::min(sm[i + l], pm[k + l]);
        }
    }
}

// Running extremes of one row over x - h .. x + h (edges repeated): the row is laid out with its
// repeated edges once, so the prefix, suffix and combining sweeps run over plain arrays.
template <class T>
void rowExtremes(const T* s, int X, int h, T* outMax, T* outMin, ExtremeWork<T>& w) {
    const int K = 2 * h + 1, E = X + 2 * h;
    if (w.preMax.size() < static_cast<std::size_t>(E) + 1) {
        w.preMax.resize(E + 1);
        w.sufMax.resize(E + 1);
        w.preMin.resize(E + 1);
        w.sufMin.resize(E + 1);
        w.outMax.resize(E + 1);
    }
    T* ext = w.outMax.data();
    std::fill(ext, ext + h, s[0]);
    std::copy(s, s + X, ext + h);
    std::fill(ext + h + X, ext + E, s[X - 1]);
    T *pM = w.preMax.data(), *sM = w.sufMax.data(), *pm = w.preMin.data(), *sm = w.sufMin.data();
    for (int b = 0; b < E; b += K) {
        const int e = std::min(E, b + K);
        T a = ext[b], c = ext[b];
        for (int j = b; j < e; ++j) {
            a = std::max(a, ext[j]);
            c = std::min(c, ext[j]);
            pM[j] = a;
            pm[j] = c;
        }
        a = c = ext[e - 1];
        for (int j = e - 1; j >= b; --j) {
            a = std::max(a, ext[j]);
            c = std::min(c, ext[j]);
            sM[j] = a;
            sm[j] = c;
        }
    }
    for (int x = 0; x < X; ++x) {
        outMax[x] = std::max(sM[x], pM[x + K - 1]);
        outMin[x] = std::min(sm[x], pm[x + K - 1]);
    }
}

// The far extreme pulled toward the pixel c by `range` percent of the way back to its own value
// (range <= 99), stored as (minimum, maximum) pairs. The mirrored extreme can leave the sample
// range, so it is kept inside.
template <class T>
[[gnu::always_inline]] inline void pullIn(const T* c, const T* mx, const T* mn, int n, int range, T* pairs) {
    constexpr int top = txMax<T>();
    if (range > 99) {
        for (int l = 0; l < n; ++l) {
            pairs[2 * l] = mn[l];
            pairs[2 * l + 1] = mx[l];
        }
        return;
    }
    for (int l = 0; l < n; ++l) {
        const int v = c[l], lo = mn[l], hi = mx[l];
        const int a = std::abs(v - lo), b = std::abs(hi - v);
        const int M = std::clamp(((a + v) * (100 - range) + range * hi) / 100, 0, top);
        const int m = std::clamp(((v - b) * (100 - range) + range * lo) / 100, 0, top);
        pairs[2 * l] = static_cast<T>(a < b ? lo : m);
        pairs[2 * l + 1] = static_cast<T>(a < b ? M : hi);
    }
}

[[gnu::target_clones("avx2", "default")]] void pullInRow(const std::uint8_t* c, const std::uint8_t* mx, const std::uint8_t* mn,
                                                        int n, int range, std::uint8_t* pairs) {
    pullIn(c, mx, mn, n, range, pairs);
}
[[gnu::target_clones("avx2", "default")]] void pullInRow(const std::uint16_t* c, const std::uint16_t* mx,
                                                        const std::uint16_t* mn, int n, int range, std::uint16_t* pairs) {
    pullIn(c, mx, mn, n, range, pairs);
}

constexpr int kStrip = 32;  // columns per work item of a column pass

// Runs row(worker, y) for the worker's rows, meets the other workers, then col(worker, strip)
// for its strips of kStrip columns. Worker 0 reports rows, then Y + strip start.
template <class Row, class Col>
void twoPass(int X, int Y, const TXRun& run, Row row, Col col) {
    QuoBarrier barrier;
    // An abort releases the workers waiting at the barrier.
    barrier.createSync(std::clamp(run.threads, 1, QUO_MAX_THREADS), run.abort ? run.abort->flag() : nullptr);
    forkJoin(
        run.threads,
        [&](int worker, int count) {
            for (int y = worker; y < Y; y += count) {
                if (run.stop(worker, y)) break;
                row(worker, y);
            }
            barrier.waitForSync(1);
            if (run.aborted()) return;
            const int strips = (X + kStrip - 1) / kStrip;
            for (int k = worker; k < strips; k += count) {
                if (run.stop(worker, Y + k * kStrip)) return;
                col(worker, k * kStrip, std::min(kStrip, X - k * kStrip));
            }
        },
        &barrier);
    barrier.deleteSync();
}

}  // namespace

template <class T>
void calcSpecialMinMaxFast(TXPlane<const T> s, T* scratch, T* pairs, int w, int range, double inputScale,
                           const TXRun& run) {
    const int X = s.w, Y = s.h;
    if (X <= 0 || Y <= 0) return;
    const int cap = 255 * txScale<T>();
    const int wScaled = inputScale > 1.0 ? static_cast<int>(w / inputScale) : w;
    const int h = std::max(0, wScaled / 2);
    T* tMax = scratch;
    T* tMin = scratch + s.cells();
    std::vector<ExtremeWork<T>> work(QUO_MAX_THREADS);
    twoPass(
        X, Y, run,
        [&](int worker, int y) {
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            rowExtremes(s.row(y), X, h, tMax + o, tMin + o, work[worker]);
            // The minimum starts from 255 * scale, so it never reports more.
            if (txMax<T>() > cap)
                for (int x = 0; x < X; ++x) tMin[o + x] = static_cast<T>(std::min<int>(tMin[o + x], cap));
        },
        [&](int worker, int x0, int lanes) {
            ExtremeWork<T>& k = work[worker];
            k.outMax.resize(static_cast<std::size_t>(Y) * kStrip);
            k.outMin.resize(static_cast<std::size_t>(Y) * kStrip);
            if (lanes == kStrip)
                runningExtremes<kStrip>(tMax + x0, tMin + x0, X, Y, lanes, h, k.outMax.data(), k.outMin.data(), k);
            else
                runningExtremes<0>(tMax + x0, tMin + x0, X, Y, lanes, h, k.outMax.data(), k.outMin.data(), k);
            for (int y = 0; y < Y; ++y) {
                const std::size_t o = static_cast<std::size_t>(y) * lanes;
                pullInRow(s.row(y) + x0, k.outMax.data() + o, k.outMin.data() + o, lanes, range,
                          pairs + (static_cast<std::ptrdiff_t>(y) * X + x0) * 2);
            }
        });
}

namespace {

// One offset j of the tolerance search along a row: the samples at x - j and x + j (from the
// laid-out row ext, offset kmax) count where j is within the pixel's radius and the sample
// within lo..hi. Branch-free, so that it vectorises.
[[gnu::always_inline]] inline void toleranceRowStep(const std::uint16_t* ext, int kmax, int j, int n, const std::uint16_t* k,
                                                    const std::uint16_t* lo, const std::uint16_t* hi, std::uint16_t* mx,
                                                    std::uint16_t* mn) {
    const std::uint16_t* left = ext + kmax - j;
    const std::uint16_t* right = ext + kmax + j;
    for (int x = 0; x < n; ++x) {
        const bool in = j <= k[x];
        const std::uint16_t a = left[x], b = right[x];
        const bool okA = in && a >= lo[x] && a <= hi[x], okB = in && b >= lo[x] && b <= hi[x];
        std::uint16_t M = mx[x], m = mn[x];
        M = okA && a > M ? a : M;
        m = okA && a < m ? a : m;
        M = okB && b > M ? b : M;
        m = okB && b < m ? b : m;
        mx[x] = M;
        mn[x] = m;
    }
}
[[gnu::target_clones("avx2", "default")]] void toleranceRow(const std::uint16_t* ext, int kmax, int jmax, int n,
                                                           const std::uint16_t* k, const std::uint16_t* lo,
                                                           const std::uint16_t* hi, std::uint16_t* mx, std::uint16_t* mn) {
    for (int j = 1; j <= jmax; ++j) toleranceRowStep(ext, kmax, j, n, k, lo, hi, mx, mn);
}

// One row n of the column search: minima a and maxima b of the row pass that lie within the
// pixel's band lo..hi (centred on its own row minimum) extend its extremes.
template <class T>
[[gnu::always_inline]] inline void toleranceColumnStep(const T* a, const T* b, int j, int n, const std::uint16_t* k,
                                                       const std::uint16_t* lo, const std::uint16_t* hi, std::uint16_t* mn,
                                                       std::uint16_t* mx) {
    for (int l = 0; l < n; ++l) {
        const bool in = j <= k[l];
        const std::uint16_t va = a[l], vb = b[l];
        mn[l] = in && va < mn[l] && va >= lo[l] && va <= hi[l] ? va : mn[l];
        mx[l] = in && vb > mx[l] && vb >= lo[l] && vb <= hi[l] ? vb : mx[l];
    }
}
[[gnu::target_clones("avx2", "default")]] void toleranceColumn(const std::uint8_t* a, const std::uint8_t* b, int j, int n,
                                                              const std::uint16_t* k, const std::uint16_t* lo,
                                                              const std::uint16_t* hi, std::uint16_t* mn, std::uint16_t* mx) {
    toleranceColumnStep(a, b, j, n, k, lo, hi, mn, mx);
}
[[gnu::target_clones("avx2", "default")]] void toleranceColumn(const std::uint16_t* a, const std::uint16_t* b, int j, int n,
                                                              const std::uint16_t* k, const std::uint16_t* lo,
                                                              const std::uint16_t* hi, std::uint16_t* mn, std::uint16_t* mx) {
    toleranceColumnStep(a, b, j, n, k, lo, hi, mn, mx);
}

// Scratch of one worker of the tolerance variant.
struct ToleranceWork {
    std::vector<std::uint16_t> ext, k, lo, hi, mx, mn;
    void size(std::size_t n, std::size_t e) {
        if (ext.size() < e) ext.resize(e);
        if (k.size() < n) {
            for (auto* v : {&k, &lo, &hi, &mx, &mn}) v->resize(n);
        }
    }
};

}  // namespace

template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T* scratch, T* pairs, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run) {
    const int X = s.w, Y = s.h;
    if (X <= 0 || Y <= 0) return;
    constexpr int top = txMax<T>();
    const int R0 = inputScale > 1.0 ? static_cast<int>(R / inputScale) : R;
    const int tol = tolerance * txScale<T>();
    // With the mask the radius reaches 2 * R0 on flat ground (factor 255) and is at least 2.
    const int kmax = std::max(0, mask ? std::max(2, 2 * R0) : R0);
    T* tMin = scratch;
    T* tMax = scratch + s.cells();
    auto radius = [&](int x, int y) {
        if (!mask) return R0;
        const int v = mask->row(y)[x];
        const int level = sizeof(T) == 2 ? v >> 7 : v;
        const int f = level > 64 ? 191 : 255 - 4 * level;
        return std::max(2, (2 * R0 * f) / 255);
    };
    std::vector<ToleranceWork> work(QUO_MAX_THREADS);
    twoPass(
        X, Y, run,
        [&](int worker, int y) {
            ToleranceWork& wk = work[worker];
            wk.size(X, static_cast<std::size_t>(X) + 2 * kmax);
            const T* r = s.row(y);
            std::fill(wk.ext.begin(), wk.ext.begin() + kmax, r[0]);
            std::copy(r, r + X, wk.ext.begin() + kmax);
            std::fill(wk.ext.begin() + kmax + X, wk.ext.begin() + 2 * kmax + X, r[X - 1]);
            int jmax = 0;
            for (int x = 0; x < X; ++x) {
                const int c = r[x], k = radius(x, y);
                jmax = std::max(jmax, k);
                wk.k[x] = static_cast<std::uint16_t>(k);
                wk.lo[x] = static_cast<std::uint16_t>(std::max(0, c - tol));
                wk.hi[x] = static_cast<std::uint16_t>(std::min(top, c + tol));
                wk.mx[x] = wk.mn[x] = static_cast<std::uint16_t>(c);
            }
            toleranceRow(wk.ext.data(), kmax, jmax, X, wk.k.data(), wk.lo.data(), wk.hi.data(), wk.mx.data(), wk.mn.data());
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            for (int x = 0; x < X; ++x) {
                tMin[o + x] = static_cast<T>(wk.mn[x]);
                tMax[o + x] = static_cast<T>(wk.mx[x]);
            }
        },
        [&](int worker, int x0, int lanes) {
            ToleranceWork& wk = work[worker];
            wk.size(kStrip, 0);
            for (int y = 0; y < Y; ++y) {
                const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X + x0;
                int jmax = 0;
                for (int l = 0; l < lanes; ++l) {
                    const int k = radius(x0 + l, y), mn0 = tMin[o + l];
                    jmax = std::max(jmax, k);
                    wk.k[l] = static_cast<std::uint16_t>(k);
                    // The band of the column pass is centred on the row pass's minimum.
                    wk.lo[l] = static_cast<std::uint16_t>(std::max(0, mn0 - tol));
                    wk.hi[l] = static_cast<std::uint16_t>(std::min(top, mn0 + tol));
                    wk.mn[l] = static_cast<std::uint16_t>(mn0);
                    wk.mx[l] = static_cast<std::uint16_t>(tMax[o + l]);
                }
                for (int j = 1; j <= jmax; ++j)
                    for (int n : {std::max(y - j, 0), std::min(y + j, Y - 1)}) {
                        const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(n) * X + x0;
                        toleranceColumn(tMin + r, tMax + r, j, lanes, wk.k.data(), wk.lo.data(), wk.hi.data(), wk.mn.data(),
                                        wk.mx.data());
                    }
                T* d = pairs + o * 2;
                for (int l = 0; l < lanes; ++l) {
                    d[2 * l] = static_cast<T>(wk.mn[l]);
                    d[2 * l + 1] = static_cast<T>(wk.mx[l]);
                }
            }
        });
}

template void calcSpecialMinMaxFast<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, int, int, double, const TXRun&);
template void calcSpecialMinMaxFast<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, const TXPlane<const std::uint8_t>*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, const TXPlane<const std::uint16_t>*, int, int, double, const TXRun&);
