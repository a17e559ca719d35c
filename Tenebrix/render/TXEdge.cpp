#include "TXEdge.h"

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
    forkJoin(run.threads, [&](int worker, int count) {
        Slot& slot = slots[worker];
        for (int y = 1 + worker; y < Y - 1; y += count) {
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
template int getEdgeIntensity<std::uint8_t>(TXPlane<const std::uint8_t>, bool, int);
template int getEdgeIntensity<std::uint16_t>(TXPlane<const std::uint16_t>, bool, int);
template void hMedian<std::uint8_t>(TXChannels<const std::uint8_t>, TXChannels<std::uint8_t>, int, int, const TXRun&);
template void hMedian<std::uint16_t>(TXChannels<const std::uint16_t>, TXChannels<std::uint16_t>, int, int, const TXRun&);
