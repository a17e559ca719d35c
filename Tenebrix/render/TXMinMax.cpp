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

template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T* scratch, T* pairs, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run) {
    const int X = s.w, Y = s.h;
    if (X <= 0 || Y <= 0) return;
    const int R0 = inputScale > 1.0 ? static_cast<int>(R / inputScale) : R;
    const int tol = tolerance * txScale<T>();
    T* tMin = scratch;
    T* tMax = scratch + s.cells();
    auto radius = [&](int x, int y) {
        if (!mask) return R0;
        const int v = mask->row(y)[x];
        const int level = sizeof(T) == 2 ? v >> 7 : v;
        const int f = level > 64 ? 191 : 255 - 4 * level;
        return std::max(2, (2 * R0 * f) / 255);
    };
    std::vector<std::vector<int>> radii(QUO_MAX_THREADS);
    twoPass(
        X, Y, run,
        [&](int, int y) {
            const T* r = s.row(y);
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            for (int x = 0; x < X; ++x) {
                const int c = r[x], k = radius(x, y);
                int mn = c, M = c;
                for (int j = -k; j <= k; ++j) {
                    const int v = r[std::clamp(x + j, 0, X - 1)];
                    if (c - tol <= v && v <= c + tol) {
                        M = std::max(M, v);
                        mn = std::min(mn, v);
                    }
                }
                tMin[o + x] = static_cast<T>(mn);
                tMax[o + x] = static_cast<T>(M);
            }
        },
        [&](int worker, int x0, int lanes) {
            std::vector<int>& ks = radii[worker];
            ks.resize(lanes);
            for (int y = 0; y < Y; ++y) {
                int kMax = 0;
                for (int l = 0; l < lanes; ++l) kMax = std::max(kMax, ks[l] = radius(x0 + l, y));
                T* d = pairs + (static_cast<std::ptrdiff_t>(y) * X + x0) * 2;
                const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X + x0;
                for (int l = 0; l < lanes; ++l) {
                    d[2 * l] = tMin[o + l];
                    d[2 * l + 1] = tMax[o + l];
                }
                // Rows above and below, nearest first does not matter: the tests are order-free.
                for (int j = -kMax; j <= kMax; ++j) {
                    if (j == 0) continue;
                    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(std::clamp(y + j, 0, Y - 1)) * X + x0;
                    for (int l = 0; l < lanes; ++l) {
                        if (std::abs(j) > ks[l]) continue;
                        const int mn0 = tMin[o + l];
                        const int a = tMin[n + l], b = tMax[n + l];
                        if (a < d[2 * l] && mn0 - tol <= a && a <= mn0 + tol) d[2 * l] = static_cast<T>(a);
                        if (b > d[2 * l + 1] && mn0 - tol <= b && b <= mn0 + tol) d[2 * l + 1] = static_cast<T>(b);
                    }
                }
            }
        });
}

template void calcSpecialMinMaxFast<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, int, int, double, const TXRun&);
template void calcSpecialMinMaxFast<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, const TXPlane<const std::uint8_t>*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, const TXPlane<const std::uint16_t>*, int, int, double, const TXRun&);
