#include "TXMinMax.h"

#include <vector>

namespace {

struct MaxOp {
    template <class T> static T f(T a, T b) { return a > b ? a : b; }
};
struct MinOp {
    template <class T> static T f(T a, T b) { return a < b ? a : b; }
};

// Running extreme of `lanes` parallel lines over the window p - h .. p + h, positions clamped
// into 0 .. L - 1 (van Herk / Gil-Werman: blocks of 2h + 1 with prefix and suffix extremes).
// Position p of lane l is in[p * step + l]; results go to out[p * lanes + l].
template <class Op, class T>
void runningExtreme(const T* in, std::ptrdiff_t step, int L, int lanes, int h, T* out, std::vector<T>& pre,
                    std::vector<T>& suf) {
    const int K = 2 * h + 1, E = L + 2 * h;
    pre.resize(static_cast<std::size_t>(E) * lanes);
    suf.resize(static_cast<std::size_t>(E) * lanes);
    auto src = [&](int j) { return in + static_cast<std::ptrdiff_t>(std::clamp(j - h, 0, L - 1)) * step; };
    for (int j = 0; j < E; ++j) {
        const T* v = src(j);
        T* p = &pre[static_cast<std::size_t>(j) * lanes];
        if (j % K == 0) std::copy(v, v + lanes, p);
        else {
            const T* q = p - lanes;
            for (int l = 0; l < lanes; ++l) p[l] = Op::f(q[l], v[l]);
        }
    }
    for (int j = E - 1; j >= 0; --j) {
        const T* v = src(j);
        T* p = &suf[static_cast<std::size_t>(j) * lanes];
        if (j % K == K - 1 || j == E - 1) std::copy(v, v + lanes, p);
        else {
            const T* q = p + lanes;
            for (int l = 0; l < lanes; ++l) p[l] = Op::f(q[l], v[l]);
        }
    }
    for (int x = 0; x < L; ++x) {
        const T* a = &suf[static_cast<std::size_t>(x) * lanes];
        const T* b = &pre[static_cast<std::size_t>(x + K - 1) * lanes];
        T* o = out + static_cast<std::ptrdiff_t>(x) * lanes;
        for (int l = 0; l < lanes; ++l) o[l] = Op::f(a[l], b[l]);
    }
}

constexpr int kStrip = 64;  // columns per work item of a column pass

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
    const int top = txMax<T>(), cap = 255 * txScale<T>();
    const int wScaled = inputScale > 1.0 ? static_cast<int>(w / inputScale) : w;
    const int h = std::max(0, wScaled / 2);
    T* tMax = scratch;
    T* tMin = scratch + s.cells();
    struct Work {
        std::vector<T> pre, suf, mx, mn;
    };
    std::vector<Work> work(QUO_MAX_THREADS);
    twoPass(
        X, Y, run,
        [&](int worker, int y) {
            Work& k = work[worker];
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            runningExtreme<MaxOp>(s.row(y), 1, X, 1, h, tMax + o, k.pre, k.suf);
            runningExtreme<MinOp>(s.row(y), 1, X, 1, h, tMin + o, k.pre, k.suf);
            // The minimum starts from 255 * scale, so it never reports more.
            for (int x = 0; x < X; ++x) tMin[o + x] = static_cast<T>(std::min<int>(tMin[o + x], cap));
        },
        [&](int worker, int x0, int lanes) {
            Work& k = work[worker];
            k.mx.resize(static_cast<std::size_t>(Y) * lanes);
            k.mn.resize(static_cast<std::size_t>(Y) * lanes);
            runningExtreme<MaxOp>(tMax + x0, X, Y, lanes, h, k.mx.data(), k.pre, k.suf);
            runningExtreme<MinOp>(tMin + x0, X, Y, lanes, h, k.mn.data(), k.pre, k.suf);
            for (int y = 0; y < Y; ++y) {
                const T* c0 = s.row(y) + x0;
                T* d = pairs + (static_cast<std::ptrdiff_t>(y) * X + x0) * 2;
                for (int l = 0; l < lanes; ++l) {
                    int M = k.mx[static_cast<std::size_t>(y) * lanes + l];
                    int mn = k.mn[static_cast<std::size_t>(y) * lanes + l];
                    if (range <= 99) {
                        const int c = c0[l], a = std::abs(c - mn), b = std::abs(M - c);
                        // The mirrored extreme can leave the sample range; keep it inside.
                        if (a < b) M = txClamp(((a + c) * (100 - range) + range * M) / 100, 0, top);
                        else mn = txClamp(((c - b) * (100 - range) + range * mn) / 100, 0, top);
                    }
                    d[2 * l] = static_cast<T>(mn);
                    d[2 * l + 1] = static_cast<T>(M);
                }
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
