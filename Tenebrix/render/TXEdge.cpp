#include "TXEdge.h"

#include "QuoBlur.h"

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Gradient magnitude of row m (rows t above, b below) at x = 1 .. X - 2, on the destination's
// scale. The square root is taken in double, exact for these sums, and truncated.
template <class S, class D>
[[gnu::always_inline]] inline void magnitudeRowBody(const S* __restrict t, const S* __restrict m, const S* __restrict b, int X,
                                                    D* __restrict d) {
    constexpr int dMax = txMax<D>();
    for (int x = 1; x < X - 1; ++x) {
        const int gh = (t[x - 1] + 2 * m[x - 1] + b[x - 1]) - (t[x + 1] + 2 * m[x + 1] + b[x + 1]);
        const int gv = (t[x - 1] + 2 * t[x] + t[x + 1]) - (b[x - 1] + 2 * b[x] + b[x + 1]);
        const double q = static_cast<double>(gh) * gh + static_cast<double>(gv) * gv;
        const int v = static_cast<int>(__builtin_sqrt(q)) * 255 / 360;
        d[x] = static_cast<D>(std::min(v, dMax));
    }
}
// Wider vectors where the processor has them.
[[gnu::target_clones("avx2", "default")]] void magnitudeRow(
    const std::uint8_t* t, const std::uint8_t* m, const std::uint8_t* b, int X, std::uint8_t* d) {
    magnitudeRowBody(t, m, b, X, d);
}
[[gnu::target_clones("avx2", "default")]] void magnitudeRow(
    const std::uint16_t* t, const std::uint16_t* m, const std::uint16_t* b, int X, std::uint16_t* d) {
    magnitudeRowBody(t, m, b, X, d);
}

// One line of a separable blur: out[x] = (w0 v0[x] + sum over t of wt[t] (below[t][x] + above[t][x]))
// / sum, at most maxv. The sums are exact in 32 bits (the caller checks), and a quotient of such
// integers taken in double truncates to the integer one: the gap to the next integer, at least
// 1 / sum, is far above the double's rounding at these sizes.
template <class T, class Src>
[[gnu::always_inline]] inline void tapsBody(Src src, int h, const int* wt, int sum, int maxv, int X, int* __restrict acc,
                                            T* __restrict out) {
    const T* mid = src(0);
    for (int x = 0; x < X; ++x) acc[x] = wt[0] * mid[x];
    for (int t = 1; t <= h; ++t) {
        const T* __restrict a = src(-t);
        const T* __restrict b = src(t);
        const int w = wt[t];
        for (int x = 0; x < X; ++x) acc[x] += w * (a[x] + b[x]);
    }
    const double d = sum;
    for (int x = 0; x < X; ++x) out[x] = static_cast<T>(std::min(static_cast<int>(acc[x] / d), maxv));
}
// Rows: line[x + h] holds the sample at x, its mirrored neighbours on both sides.
template <class T>
[[gnu::always_inline]] inline void rowTapsBody(const T* line, int h, const int* wt, int sum, int maxv, int X, int* acc, T* out) {
    tapsBody<T>([&](int t) { return line + h + t; }, h, wt, sum, maxv, X, acc, out);
}
// Columns: rows[h + t] is the row t away from the one written.
template <class T>
[[gnu::always_inline]] inline void columnTapsBody(const T* const* rows, int h, const int* wt, int sum, int maxv, int X, int* acc,
                                                  T* out) {
    tapsBody<T>([&](int t) { return rows[h + t]; }, h, wt, sum, maxv, X, acc, out);
}
[[gnu::target_clones("avx2", "default")]] void rowTaps(const std::uint8_t* line, int h, const int* wt, int sum, int maxv, int X,
                                                      int* acc, std::uint8_t* out) {
    rowTapsBody(line, h, wt, sum, maxv, X, acc, out);
}
[[gnu::target_clones("avx2", "default")]] void rowTaps(const std::uint16_t* line, int h, const int* wt, int sum, int maxv, int X,
                                                      int* acc, std::uint16_t* out) {
    rowTapsBody(line, h, wt, sum, maxv, X, acc, out);
}
[[gnu::target_clones("avx2", "default")]] void columnTaps(const std::uint8_t* const* rows, int h, const int* wt, int sum, int maxv,
                                                         int X, int* acc, std::uint8_t* out) {
    columnTapsBody(rows, h, wt, sum, maxv, X, acc, out);
}
[[gnu::target_clones("avx2", "default")]] void columnTaps(const std::uint16_t* const* rows, int h, const int* wt, int sum, int maxv,
                                                         int X, int* acc, std::uint16_t* out) {
    columnTapsBody(rows, h, wt, sum, maxv, X, acc, out);
}

// Index j mirrored into 0 .. L - 1 about the first and the last sample (which are not repeated),
// as often as it takes.
int mirrored(int j, int L) {
    if (L == 1) return 0;
    const int period = 2 * (L - 1);
    j = std::abs(j) % period;
    return j < L ? j : period - j;
}

}  // namespace

template <class S, class D>
int calcEdgeMask(TXPlane<const S> src, TXPlane<D> dst, bool direction, TXBox box, const TXRun& run) {
    const int X = src.w, Y = src.h;
    const int scale = txScale<S>();
    const int dMax = txMax<D>();
    struct Slot {
        std::int64_t sum = 0, count = 0;
    };
    Slot slots[QUO_MAX_THREADS];
    QuoQueue rows(Y - 2);
    forkJoin(run.threads, [&](int worker, int) {
        Slot& slot = slots[worker];
        for (int r; rows.next(r);) {
            const int y = r + 1;
            if (run.stop(worker, y)) return;
            const S* t = src.row(y - 1);
            const S* m = src.row(y);
            const S* b = src.row(y + 1);
            D* d = dst.row(y);
            if (!direction) {
                magnitudeRow(t, m, b, X, d);
                if (y <= box.top || y >= box.bottom) continue;
                for (int x = std::max(1, box.left + 1); x < std::min(X - 1, box.right); ++x)
                    if (d[x] > 16 * scale) {
                        slot.sum += d[x] / scale;
                        ++slot.count;
                    }
                continue;
            }
            for (int x = 1; x < X - 1; ++x) {
                const std::int64_t gh = (t[x - 1] + 2 * m[x - 1] + b[x - 1]) - (t[x + 1] + 2 * m[x + 1] + b[x + 1]);
                const std::int64_t gv = (t[x - 1] + 2 * t[x] + t[x + 1]) - (b[x - 1] + 2 * b[x] + b[x + 1]);
                std::int64_t v = static_cast<std::int64_t>(
                    (std::atan2(static_cast<double>(gh), static_cast<double>(gv)) + 3.1415927) * (255.0 * scale) / 6.2831854);
                v = std::clamp<std::int64_t>(v, 0, dMax);
                d[x] = static_cast<D>(v);
                if (v > 16 * scale && box.left < x && x < box.right && box.top < y && y < box.bottom) {
                    slot.sum += v / scale;
                    ++slot.count;
                }
            }
        }
    });
    // The border repeats its inner neighbours, so a later blur spreads no undefined cells.
    if (X >= 3 && Y >= 3) {
        for (int y = 1; y < Y - 1; ++y) {
            D* d = dst.row(y);
            d[0] = d[1];
            d[X - 1] = d[X - 2];
        }
        std::copy(dst.row(1), dst.row(1) + X, dst.row(0));
        std::copy(dst.row(Y - 2), dst.row(Y - 2) + X, dst.row(Y - 1));
    } else {
        std::fill(dst.p, dst.p + dst.cells(), D(0));
    }
    std::int64_t sum = 0, cnt = 0;
    for (const Slot& s : slots) {
        sum += s.sum;
        cnt += s.count;
    }
    return cnt ? static_cast<int>(sum / cnt) : 0;
}

template <class T>
void calcBlurredEdgeMask(TXPlane<const T> src, TXPlane<T> dst, int radius, const TXRun& run) {
    const int X = src.w, Y = src.h;
    constexpr int maxv = txMax<T>();
    const QuoPreciseKernel k = preciseGaussKernel(radius, 1);
    if (X < 3 || Y < 3 || radius <= 0 || static_cast<std::int64_t>(k.sum) * maxv > INT_MAX) {
        calcEdgeMask<T, T>(src, dst, false, TXBox{}, run);
        if (!run.aborted()) fastPreciseGauss(QuoCellPlane{dst.p, static_cast<int>(sizeof(T)), X, Y, 1}, radius, 1, run.threads, run.abort);
        return;
    }
    const int h = k.h, ring = 2 * h + 1;
    const int* wt = k.weight + h;  // wt[t] for t = 0 .. h
    forkJoin(run.threads, [&](int worker, int count) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(Y) * worker / count);
        const int y1 = static_cast<int>(static_cast<std::int64_t>(Y) * (worker + 1) / count);
        if (y0 >= y1) return;
        // Row-blurred magnitudes of the rows s - h .. s + h around the row written, row s in slot
        // s % ring; a mirrored row lies in that range too, or the range covers every row.
        std::vector<T> rows(static_cast<std::size_t>(ring) * X), edge(X), line(X + 2 * static_cast<std::size_t>(h));
        std::vector<int> acc(X);
        std::vector<const T*> taps(ring);
        auto slot = [&](int s) { return rows.data() + static_cast<std::size_t>(s % ring) * X; };
        auto blurRow = [&](int s) {
            // The border rows and columns repeat their inner neighbours.
            const int m = std::clamp(s, 1, Y - 2);
            magnitudeRow(src.row(m - 1), src.row(m), src.row(m + 1), X, edge.data());
            edge[0] = edge[1];
            edge[X - 1] = edge[X - 2];
            std::copy(edge.begin(), edge.end(), line.begin() + h);
            for (int i = 1; i <= h; ++i) {
                line[h - i] = edge[mirrored(-i, X)];
                line[h + X - 1 + i] = edge[mirrored(X - 1 + i, X)];
            }
            rowTaps(line.data(), h, wt, k.sum, maxv, X, acc.data(), slot(s));
        };
        int next = std::max(0, y0 - h);  // the first row not blurred yet
        for (int y = y0; y < y1; ++y) {
            if (run.stop(worker, y)) return;
            for (const int last = std::min(Y - 1, y + h); next <= last; ++next) blurRow(next);
            for (int t = -h; t <= h; ++t) taps[h + t] = slot(mirrored(y + t, Y));
            columnTaps(taps.data(), h, wt, k.sum, maxv, X, acc.data(), dst.row(y));
        }
    });
}

template <class T>
int getEdgeIntensity(TXPlane<const T> a, bool dialogUp, int threads) {
    if (!dialogUp || a.cells() == 0) return 0;
    constexpr int bins = sizeof(T) == 1 ? 256 : 32769;
    // One histogram of the whole plane, so the result does not depend on the thread count.
    std::vector<std::int64_t> part(static_cast<std::size_t>(QUO_MAX_THREADS) * bins, 0);
    const int used = forkJoin(threads, [&](int worker, int count) {
        std::int64_t* h = &part[static_cast<std::size_t>(worker) * bins];
        for (int y = worker; y < a.h; y += count) {
            const T* r = a.row(y);
            for (int x = 0; x < a.w; ++x) ++h[std::min<int>(r[x], bins - 1)];
        }
    });
    const std::int64_t limit = a.cells() / 200;
    std::int64_t run = 0;
    int R = 0;
    for (int b = bins - 1; b >= 0; --b) {
        for (int w = 0; w < used; ++w) run += part[static_cast<std::size_t>(w) * bins + b];
        if (run > limit) {
            R = b + 1;
            break;
        }
    }
    if constexpr (sizeof(T) == 2) R = static_cast<int>(R / 128.5);
    return std::max(0, 255 - R);
}

template <class T>
void hMedian(TXChannels<const T> src, TXChannels<T> dst, int channels, int r, const TXRun& run) {
    auto at = [&](int x, int y, int c) { return int(src.at(x, y, c)); };
    forkJoin(run.threads, [&](int worker, int count) {
        hMedianRows(at, src.w, src.h, dst, channels, r, worker, count,
                    [&](int w, int y) { return run.stop(w, y); });
    });
}

template int calcEdgeMask<std::uint8_t, std::uint8_t>(TXPlane<const std::uint8_t>, TXPlane<std::uint8_t>, bool, TXBox, const TXRun&);
template int calcEdgeMask<std::uint16_t, std::uint16_t>(TXPlane<const std::uint16_t>, TXPlane<std::uint16_t>, bool, TXBox, const TXRun&);
template void calcBlurredEdgeMask<std::uint8_t>(TXPlane<const std::uint8_t>, TXPlane<std::uint8_t>, int, const TXRun&);
template void calcBlurredEdgeMask<std::uint16_t>(TXPlane<const std::uint16_t>, TXPlane<std::uint16_t>, int, const TXRun&);
template int getEdgeIntensity<std::uint8_t>(TXPlane<const std::uint8_t>, bool, int);
template int getEdgeIntensity<std::uint16_t>(TXPlane<const std::uint16_t>, bool, int);
template void hMedian<std::uint8_t>(TXChannels<const std::uint8_t>, TXChannels<std::uint8_t>, int, int, const TXRun&);
template void hMedian<std::uint16_t>(TXChannels<const std::uint16_t>, TXChannels<std::uint16_t>, int, int, const TXRun&);
