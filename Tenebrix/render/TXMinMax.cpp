#include "TXMinMax.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Scratch of one worker for the running extremes.
template <class T>
struct ExtremeWork {
    std::vector<T> preMax, sufMax, preMin, sufMin, outMax, outMin, ext;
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
    for (auto* v : {&w.preMax, &w.sufMax, &w.preMin, &w.sufMin, &w.ext})
        if (v->size() < static_cast<std::size_t>(E)) v->resize(E);
    T* ext = w.ext.data();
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
// (range <= 99), stored as minimum and maximum. The mirrored extreme can leave the sample
// range, so it is kept inside.
template <class T>
[[gnu::always_inline]] inline void pullIn(const T* c, const T* mx, const T* mn, int n, int range, T* lows, T* highs) {
    constexpr int top = txMax<T>();
    if (range > 99) {
        for (int l = 0; l < n; ++l) {
            lows[l] = mn[l];
            highs[l] = mx[l];
        }
        return;
    }
    for (int l = 0; l < n; ++l) {
        const int v = c[l], lo = mn[l], hi = mx[l];
        const int a = std::abs(v - lo), b = std::abs(hi - v);
        const int M = std::clamp(((a + v) * (100 - range) + range * hi) / 100, 0, top);
        const int m = std::clamp(((v - b) * (100 - range) + range * lo) / 100, 0, top);
        lows[l] = static_cast<T>(a < b ? lo : m);
        highs[l] = static_cast<T>(a < b ? M : hi);
    }
}

// pullIn over the rows of a strip of n columns: c and the results step by image rows, mx and mn
// are packed n a row. One call a strip keeps the call out of the row loop.
template <class T>
[[gnu::always_inline]] inline void pullInRows(const T* c, std::ptrdiff_t cStride, const T* mx, const T* mn, int n, int rows,
                                              int range, T* lows, T* highs) {
    for (int y = 0; y < rows; ++y) {
        const std::size_t o = static_cast<std::size_t>(y) * n;
        pullIn(c + y * cStride, mx + o, mn + o, n, range, lows + y * cStride, highs + y * cStride);
    }
}
[[gnu::target_clones("avx2", "default")]] void pullInStrip(const std::uint8_t* c, std::ptrdiff_t cStride, const std::uint8_t* mx,
                                                          const std::uint8_t* mn, int n, int rows, int range,
                                                          std::uint8_t* lows, std::uint8_t* highs) {
    pullInRows(c, cStride, mx, mn, n, rows, range, lows, highs);
}
[[gnu::target_clones("avx2", "default")]] void pullInStrip(const std::uint16_t* c, std::ptrdiff_t cStride,
                                                          const std::uint16_t* mx, const std::uint16_t* mn, int n, int rows,
                                                          int range, std::uint16_t* lows, std::uint16_t* highs) {
    pullInRows(c, cStride, mx, mn, n, rows, range, lows, highs);
}

constexpr int kStrip = 32;  // columns per work item of the plain extremes' column pass

// Runs row(worker, y) for every row, the workers taking rows as they come free, meets the other
// workers, then col(worker, x0, columns) for the strips of `strip` columns likewise. Worker 0
// reports its rows, then Y + strip start.
template <class Row, class Col>
void twoPass(int X, int Y, int strip, const TXRun& run, Row row, Col col) {
    QuoBarrier barrier;
    // An abort releases the workers waiting at the barrier.
    barrier.createSync(std::clamp(run.threads, 1, QUO_MAX_THREADS), run.abort ? run.abort->flag() : nullptr);
    TXQueue rows(Y), strips((X + strip - 1) / strip);
    forkJoin(
        run.threads,
        [&](int worker, int) {
            for (int y; rows.next(y);) {
                if (run.stop(worker, y)) break;
                row(worker, y);
            }
            barrier.waitForSync(1);
            if (run.aborted()) return;
            for (int k; strips.next(k);) {
                if (run.stop(worker, Y + k * strip)) return;
                col(worker, k * strip, std::min(strip, X - k * strip));
            }
        },
        &barrier);
    barrier.deleteSync();
}

}  // namespace

template <class T>
void calcSpecialMinMaxFast(TXPlane<const T> s, T* scratch, T* ext, int w, int range, double inputScale,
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
        X, Y, kStrip, run,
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
            pullInStrip(s.row(0) + x0, X, k.outMax.data(), k.outMin.data(), lanes, Y, range, ext + x0, ext + s.cells() + x0);
        });
}

namespace {

// The values 0 .. V - 1 present in a window of a line, as counts and a bit set over the values
// (64 values a word) with one or two levels of words above it: adding or removing a sample and
// finding the largest value at most H or the smallest at least L take a few word operations.
template <int V>
class WindowValues {
    static constexpr int kWords0 = (V + 63) / 64, kWords1 = (kWords0 + 63) / 64;
    static constexpr bool kThreeLevels = kWords1 > 1;
    static_assert(kWords1 <= 64);

public:
    // Without branches on the data: which words change is as good as random in a photograph.
    void add(int v) {
        ++count_[v];
        const int w0 = v >> 6, w1 = w0 >> 6;
        b0_[w0] |= bit(v & 63);
        b1_[w1] |= bit(w0 & 63);
        if constexpr (kThreeLevels) b2_ |= bit(w1);
    }
    void remove(int v) {
        const std::uint64_t gone = --count_[v] == 0;
        const int w0 = v >> 6, w1 = w0 >> 6;
        b0_[w0] &= ~(gone << (v & 63));
        b1_[w1] &= ~(static_cast<std::uint64_t>(b0_[w0] == 0) << (w0 & 63));
        if constexpr (kThreeLevels) b2_ &= ~(static_cast<std::uint64_t>(b1_[w1] == 0) << w1);
    }
    // Largest value <= H in the window; -1 when none.
    int largestAtMost(int H) const {
        const int w0 = H >> 6, w1 = w0 >> 6;
        if (const std::uint64_t m = b0_[w0] & upTo(H & 63)) return w0 * 64 + top(m);
        if (const std::uint64_t m = b1_[w1] & below(w0 & 63)) return lastIn(w1 * 64 + top(m));
        if constexpr (kThreeLevels) {
            if (const std::uint64_t m = b2_ & below(w1)) {
                const int u = top(m);
                return lastIn(u * 64 + top(b1_[u]));
            }
        }
        return -1;
    }
    // Smallest value >= L in the window; -1 when none.
    int smallestAtLeast(int L) const {
        const int w0 = L >> 6, w1 = w0 >> 6;
        if (const std::uint64_t m = b0_[w0] & from(L & 63)) return w0 * 64 + low(m);
        if (const std::uint64_t m = b1_[w1] & above(w0 & 63)) return firstIn(w1 * 64 + low(m));
        if constexpr (kThreeLevels) {
            if (const std::uint64_t m = b2_ & above(w1)) {
                const int u = low(m);
                return firstIn(u * 64 + low(b1_[u]));
            }
        }
        return -1;
    }

private:
    static std::uint64_t bit(int i) { return std::uint64_t{1} << i; }
    static std::uint64_t upTo(int i) { return i == 63 ? ~std::uint64_t{0} : (bit(i + 1) - 1); }
    static std::uint64_t below(int i) { return bit(i) - 1; }
    static std::uint64_t from(int i) { return ~std::uint64_t{0} << i; }
    static std::uint64_t above(int i) { return i == 63 ? 0 : ~std::uint64_t{0} << (i + 1); }
    static int top(std::uint64_t m) { return 63 - __builtin_clzll(m); }
    static int low(std::uint64_t m) { return __builtin_ctzll(m); }
    int lastIn(int w0) const { return w0 * 64 + top(b0_[w0]); }
    int firstIn(int w0) const { return w0 * 64 + low(b0_[w0]); }

    std::array<std::uint32_t, V> count_{};
    std::array<std::uint64_t, kWords0> b0_{};
    std::array<std::uint64_t, kWords1> b1_{};
    std::uint64_t b2_ = 0;
};

// Radii up to this are searched sample by sample: the edge mask makes the radius jump between
// its least and most near edges, and the window then follows only the wide ones.
constexpr int kDirectRadius = 6;

// Band extremes along one line of n samples: for every position i, hiOut = the largest b <= hiq[i]
// and loOut = the smallest a >= loq[i] among positions i - k[i] .. i + k[i] (clipped to the line,
// which repeats its end samples), or -1 when there is none. Short radii look at each sample; for
// the others a window is moved from one such position to the next, which adds and removes a
// sample or two where radii change little. `same` tells that a and b are one line, so one set of
// values serves both.
template <bool Same, class T, class Values>
void bandExtremes(const T* a, const T* b, int n, const std::uint16_t* k, const std::uint16_t* loq, const std::uint16_t* hiq,
                  int* loOut, int* hiOut, Values& wa, Values& wb) {
    int l = 0, r = -1;  // the window held, empty at first
    auto add = [&](int p) {
        wa.add(a[p]);
        if constexpr (!Same) wb.add(b[p]);
    };
    auto remove = [&](int p) {
        wa.remove(a[p]);
        if constexpr (!Same) wb.remove(b[p]);
    };
    const Values& vb = Same ? wa : wb;
    for (int i = 0; i < n; ++i) {
        const int nl = std::max(0, i - k[i]), nr = std::min(n - 1, i + k[i]);
        if (k[i] <= kDirectRadius) {
            const int L = loq[i], H = hiq[i];
            int lo = INT_MAX, hi = -1;
            for (int p = nl; p <= nr; ++p) {
                const int u = a[p], v = b[p];
                lo = u >= L && u < lo ? u : lo;
                hi = v <= H && v > hi ? v : hi;
            }
            loOut[i] = lo == INT_MAX ? -1 : lo;
            hiOut[i] = hi;
            continue;
        }
        if (nl == l + 1 && nr == r + 1) {  // the usual step: the window slides by one
            add(++r);
            remove(l++);
        } else {
            while (r < nr) add(++r);
            while (l > nl) add(--l);
            while (r > nr) remove(r--);
            while (l < nl) remove(l++);
        }
        loOut[i] = wa.smallestAtLeast(loq[i]);
        hiOut[i] = vb.largestAtMost(hiq[i]);
    }
    while (l <= r) remove(l++);
}

// The same band extremes for 8-bit samples, without moving anything: each position's window is
// two overlapping runs of 2^j positions, and the set of values in a run (a 256-bit mask) is built
// for every start by doubling j in place. Positions are taken level by level, so that one table
// of masks serves the whole line.
class LineMasks {
public:
    template <bool Same>
    void extremes(const std::uint8_t* a, const std::uint8_t* b, int n, const std::uint16_t* k, const std::uint16_t* loq,
                  const std::uint16_t* hiq, int* loOut, int* hiOut) {
        const std::size_t cells = 4 * static_cast<std::size_t>(n);
        if (ma_.size() < cells) {
            ma_.resize(cells);
            mb_.resize(cells);
            order_.resize(n);
            level_.resize(n);
        }
        int start[33] = {};
        int top = 0;
        for (int i = 0; i < n; ++i) {
            const int len = std::min(n - 1, i + k[i]) - std::max(0, i - k[i]) + 1;
            const int j = 31 - std::countl_zero(static_cast<unsigned>(len));
            level_[i] = static_cast<std::uint8_t>(j);
            ++start[j + 1];
            top = std::max(top, j);
        }
        for (int j = 1; j <= 32; ++j) start[j] += start[j - 1];
        int fill[33];
        std::copy(start, start + 33, fill);
        for (int i = 0; i < n; ++i) order_[fill[level_[i]]++] = i;
        setBits(a, n, ma_.data());
        if (!Same) setBits(b, n, mb_.data());
        const std::uint64_t* mb = Same ? ma_.data() : mb_.data();
        for (int j = 0; j <= top; ++j) {
            if (j > 0) {
                const std::size_t shift = std::size_t{4} << (j - 1);
                widen(ma_.data(), cells, shift);
                if (!Same) widen(mb_.data(), cells, shift);
            }
            for (int o = start[j]; o < start[j + 1]; ++o) {
                const int i = order_[o];
                const int l = std::max(0, i - k[i]), q = std::min(n - 1, i + k[i]) - (1 << j) + 1;
                loOut[i] = lowestAtLeast(&ma_[4 * static_cast<std::size_t>(l)], &ma_[4 * static_cast<std::size_t>(q)], loq[i]);
                hiOut[i] = highestAtMost(mb + 4 * static_cast<std::size_t>(l), mb + 4 * static_cast<std::size_t>(q), hiq[i]);
            }
        }
    }

private:
    static void setBits(const std::uint8_t* v, int n, std::uint64_t* m) {
        std::fill(m, m + 4 * static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i) m[4 * static_cast<std::size_t>(i) + (v[i] >> 6)] = std::uint64_t{1} << (v[i] & 63);
    }
    // Runs of 2^(j-1) to runs of 2^j: the run at i joins the one at i + 2^(j-1), where there is one.
    [[gnu::target_clones("avx2", "default")]] static void widen(std::uint64_t* m, std::size_t cells, std::size_t shift) {
        for (std::size_t x = 0; x + shift < cells; ++x) m[x] |= m[x + shift];
    }
    static int lowestAtLeast(const std::uint64_t* p, const std::uint64_t* q, int L) {
        for (int w = L >> 6; w < 4; ++w) {
            std::uint64_t m = p[w] | q[w];
            if (w == L >> 6) m &= ~std::uint64_t{0} << (L & 63);
            if (m) return w * 64 + std::countr_zero(m);
        }
        return -1;
    }
    static int highestAtMost(const std::uint64_t* p, const std::uint64_t* q, int H) {
        for (int w = H >> 6; w >= 0; --w) {
            std::uint64_t m = p[w] | q[w];
            if (w == H >> 6 && (H & 63) != 63) m &= (std::uint64_t{1} << ((H & 63) + 1)) - 1;
            if (m) return w * 64 + 63 - std::countl_zero(m);
        }
        return -1;
    }

    std::vector<std::uint64_t> ma_, mb_;
    std::vector<int> order_;
    std::vector<std::uint8_t> level_;
};

// The smallest of v[0 .. n - 1] that is at least L (the caller knows that one is), and the
// largest that is at most H, 0 when none is. Every sample is looked at, 32 bytes at a time.
template <class T>
struct Vector32;
template <>
struct Vector32<std::uint8_t> {
    typedef std::uint8_t type __attribute__((vector_size(32)));
};
template <>
struct Vector32<std::uint16_t> {
    typedef std::uint16_t type __attribute__((vector_size(32)));
};
template <class T>
using Bytes32 = typename Vector32<T>::type;
template <class T>
[[gnu::always_inline]] inline int lowestAtLeastBody(const T* v, int n, T L) {
    constexpr T none = std::numeric_limits<T>::max();
    constexpr int lanes = 32 / sizeof(T);
    using V = Bytes32<T>;
    const V low = V{} + L, nothing = V{} + none;
    V m = nothing;
    int p = 0;
    for (; p + lanes <= n; p += lanes) {
        V x;
        std::memcpy(&x, v + p, sizeof x);
        const V t = x >= low ? x : nothing;
        m = t < m ? t : m;
    }
    T r = none;
    for (int l = 0; l < lanes; ++l) r = std::min(r, m[l]);
    for (; p < n; ++p) r = v[p] >= L ? std::min(r, v[p]) : r;
    return r;
}
template <class T>
[[gnu::always_inline]] inline int highestAtMostBody(const T* v, int n, T H) {
    constexpr int lanes = 32 / sizeof(T);
    using V = Bytes32<T>;
    const V high = V{} + H;
    V m = V{};
    int p = 0;
    for (; p + lanes <= n; p += lanes) {
        V x;
        std::memcpy(&x, v + p, sizeof x);
        const V t = x <= high ? x : V{};
        m = t > m ? t : m;
    }
    T r = 0;
    for (int l = 0; l < lanes; ++l) r = std::max(r, m[l]);
    for (; p < n; ++p) r = v[p] <= H ? std::max(r, v[p]) : r;
    return r;
}
[[gnu::target_clones("avx2", "default")]] int lowestAtLeast(const std::uint8_t* v, int n, std::uint8_t L) {
    return lowestAtLeastBody(v, n, L);
}
[[gnu::target_clones("avx2", "default")]] int lowestAtLeast(const std::uint16_t* v, int n, std::uint16_t L) {
    return lowestAtLeastBody(v, n, L);
}
[[gnu::target_clones("avx2", "default")]] int highestAtMost(const std::uint8_t* v, int n, std::uint8_t H) {
    return highestAtMostBody(v, n, H);
}
[[gnu::target_clones("avx2", "default")]] int highestAtMost(const std::uint16_t* v, int n, std::uint16_t H) {
    return highestAtMostBody(v, n, H);
}

// Samples the structures below cost a position, in samples looked at by a search: a line whose
// searches would look at more takes the structure.
constexpr std::int64_t kSearchPerPosition = 256;

// Band extremes of a whole line through its structure: masks of the 256 values of 8-bit samples,
// the moving window for 16-bit ones; for every position i, the band being a[i] - tol .. a[i] + tol
// (kept on the sample range), loOut[i] the smallest a >= the band's low end in i's window and
// hiOut[i] the largest b <= its high end (-1 when none).
template <class T>
struct LineStructure {
    LineMasks masks;
    std::unique_ptr<WindowValues<txMax<T>() + 1>> wa, wb;
    std::vector<std::uint16_t> loq, hiq;

    template <bool Same>
    void extremes(const T* a, const T* b, int n, const std::uint16_t* k, int tol, int* loOut, int* hiOut) {
        constexpr int M = txMax<T>();
        if (loq.size() < static_cast<std::size_t>(n)) {
            loq.resize(n);
            hiq.resize(n);
        }
        for (int i = 0; i < n; ++i) {
            loq[i] = static_cast<std::uint16_t>(std::max(0, a[i] - tol));
            hiq[i] = static_cast<std::uint16_t>(std::min(M, a[i] + tol));
        }
        if constexpr (sizeof(T) == 1) {
            masks.extremes<Same>(a, b, n, k, loq.data(), hiq.data(), loOut, hiOut);
        } else {
            if (!wa) {
                wa = std::make_unique<WindowValues<txMax<T>() + 1>>();
                wb = std::make_unique<WindowValues<txMax<T>() + 1>>();
            }
            bandExtremes<Same>(a, b, n, k, loq.data(), hiq.data(), loOut, hiOut, *wa, *wb);
        }
    }
};

// Samples a search of the searched extremes `flags` (1: minimum, 2: maximum) of a window looks at.
inline std::int64_t searchCost(int length, int flags) {
    return static_cast<std::int64_t>(length) * std::popcount(static_cast<unsigned>(flags));
}

// Runs of length m to runs of length m + shift (shift <= m): lo[p] takes the minimum of
// fromLo[p] and fromLo[p + shift], hi[p] the maximum, for p < count. In place when lo is fromLo
// (ascending, so that every read is of the shorter runs).
template <class T>
[[gnu::always_inline]] inline void widenRunsBody(const T* fromLo, const T* fromHi, T* lo, T* hi, std::size_t count,
                                                 std::size_t shift) {
    using V = Bytes32<T>;
    constexpr std::size_t lanes = 32 / sizeof(T);
    std::size_t p = 0;
    for (; p + lanes <= count; p += lanes) {
        V a, b, c, d;
        std::memcpy(&a, fromLo + p, sizeof a);
        std::memcpy(&b, fromLo + p + shift, sizeof b);
        std::memcpy(&c, fromHi + p, sizeof c);
        std::memcpy(&d, fromHi + p + shift, sizeof d);
        a = b < a ? b : a;
        c = d > c ? d : c;
        std::memcpy(lo + p, &a, sizeof a);
        std::memcpy(hi + p, &c, sizeof c);
    }
    for (; p < count; ++p) {
        lo[p] = std::min(fromLo[p], fromLo[p + shift]);
        hi[p] = std::max(fromHi[p], fromHi[p + shift]);
    }
}
[[gnu::target_clones("avx2", "default")]] void widenRuns(const std::uint8_t* fromLo, const std::uint8_t* fromHi,
                                                        std::uint8_t* lo, std::uint8_t* hi, std::size_t count,
                                                        std::size_t shift) {
    widenRunsBody(fromLo, fromHi, lo, hi, count, shift);
}
[[gnu::target_clones("avx2", "default")]] void widenRuns(const std::uint16_t* fromLo, const std::uint16_t* fromHi,
                                                        std::uint16_t* lo, std::uint16_t* hi, std::size_t count,
                                                        std::size_t shift) {
    widenRunsBody(fromLo, fromHi, lo, hi, count, shift);
}

// Lines of E positions, S lanes a position (position p of lane l at lo[p * S + l], likewise hi),
// turned in place into the minima and maxima of the runs of 2^j positions starting there, for
// j = 1 .. top in turn (the E - 2^j + 1 runs that fit); at(j) is called with the runs of 2^j.
template <class T, class At>
void doubleRuns(T* lo, T* hi, int E, int S, int top, At at) {
    at(0);
    for (int j = 1; j <= top; ++j) {
        widenRuns(lo, hi, lo, hi, static_cast<std::size_t>(E - (1 << j) + 1) * S, static_cast<std::size_t>(1 << (j - 1)) * S);
        at(j);
    }
}

// The same lines turned in place into the runs of `len` positions: runs of the largest power of
// two below, then one partial step.
template <class T>
void makeRuns(T* lo, T* hi, int E, int S, int len) {
    const int top = 31 - std::countl_zero(static_cast<unsigned>(len)), have = 1 << top;
    doubleRuns(lo, hi, E, S, top, [](int) {});
    if (have < len)
        widenRuns(lo, hi, lo, hi, static_cast<std::size_t>(E - len + 1) * S, static_cast<std::size_t>(len - have) * S);
}


// Where the column pass meets its strips: the plain extremes of the runs at i and q of every
// strip lane go to the image's rows (lows, and highs `cells` further), and a pixel whose band
// (around a, its row minimum, in a column-by-column copy of the strip) does not hold them is
// listed for a search as (y * S + lane) * 4 + flags. Plain arguments rather than captures: the
// compiler then keeps them in registers across the stores of 8-bit samples.
template <class T, int S>
struct StripOut {
    const T* __restrict L;
    const T* __restrict H;
    const T* __restrict A;  // the strip column by column
    int Y, tol;
    T* ext;
    std::ptrdiff_t X, cells;
    int* __restrict pending;
    int count;

    [[gnu::always_inline]] void put(int y, int c, std::size_t i, std::size_t q) {
        T* lows = ext + y * X + c;
        const int lo = std::min(L[i], L[q]), hi = std::max(H[i], H[q]), a = A[static_cast<std::size_t>(c) * Y + y];
        *lows = static_cast<T>(lo);
        lows[cells] = static_cast<T>(hi);
        const int flags = (lo + tol < a ? 1 : 0) | (hi > a + tol ? 2 : 0);
        pending[count] = (y * S + c) * 4 + flags;
        count += flags != 0;
    }
};

}  // namespace

template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T* scratch, T* ext, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run) {
    const int X = s.w, Y = s.h;
    if (X <= 0 || Y <= 0) return;
    const int R0 = inputScale > 1.0 ? static_cast<int>(R / inputScale) : R;
    const int tol = tolerance * txScale<T>();
    T* tMin = scratch;
    T* tMax = scratch + s.cells();
    // A window i - k .. i + k is two overlapping runs of 2^j positions, i - k .. i - k + 2^j - 1 and
    // i + k - 2^j + 1 .. i + k, where 2^j <= 2 k + 1 < 2^(j + 1). Lines are laid out with P repeats
    // of their end samples on either side, so that no window is clipped: a window's set of values
    // is the clipped window's. By mask level (16-bit levels are the value >> 7, up to 256): the
    // radius and its run level.
    std::array<std::uint16_t, 257> radii{};
    std::array<std::uint8_t, 257> levels{};
    for (int m = 0; m <= 256; ++m) {
        const int f = m > 64 ? 191 : 255 - 4 * m;
        radii[m] = static_cast<std::uint16_t>(std::max(2, (2 * R0 * f) / 255));
    }
    const int kFixed = std::max(0, R0);
    const int P = mask ? *std::max_element(radii.begin(), radii.end()) : kFixed;
    for (int m = 0; m <= 256; ++m) levels[m] = static_cast<std::uint8_t>(31 - std::countl_zero(2u * radii[m] + 1));
    const int top = 31 - std::countl_zero(2u * P + 1);
    auto level = [](T v) { return sizeof(T) == 2 ? v >> 7 : v; };
    auto radius = [&](int x, int y) -> int { return mask ? radii[level(mask->row(y)[x])] : kFixed; };
    // Without the mask every window is two runs of kFixed + 1 positions, one starting at the
    // window's start and one ending at its end.
    const int fixedRun = kFixed + 1;
    // Column strips of 32 bytes: a strip's runs, columns and mask levels stay in the core's cache.
    constexpr int S = 32 / sizeof(T);
    struct Work {
        std::vector<T> lo, hi;                      // runs of a padded line or strip
        std::vector<std::uint16_t> k;               // radii of a line
        std::vector<T> colA, colB;                  // a strip of the row pass's results, column by column
        std::vector<std::uint8_t> maskLevel, runLevel;  // a strip's mask levels and run levels
        std::vector<std::uint32_t> rowLevels;       // the run levels of each row of a strip, as bits
        std::vector<int> loOut, hiOut;              // band extremes of a line's searched positions
        std::vector<int> pending, found, sorted;    // positions to search: of a row, of a strip, by lane
        LineStructure<T> line;
    };
    std::vector<Work> work(QUO_MAX_THREADS);
    const std::size_t lineCells = static_cast<std::size_t>(std::max(X, Y));
    auto sized = [&](Work& wk, std::size_t runCells) -> Work& {
        if (wk.lo.size() < runCells) {
            wk.lo.resize(runCells);
            wk.hi.resize(runCells);
        }
        if (wk.k.size() < lineCells) {
            for (auto* v : {&wk.loOut, &wk.hiOut}) v->resize(lineCells);
            wk.k.resize(lineCells);
            for (auto* v : {&wk.colA, &wk.colB}) v->resize(static_cast<std::size_t>(Y) * S);
            for (auto* v : {&wk.maskLevel, &wk.runLevel}) v->resize(static_cast<std::size_t>(Y) * S);
            wk.rowLevels.resize(Y);
            wk.found.resize(static_cast<std::size_t>(Y) * S);
        }
        return wk;
    };
    twoPass(
        X, Y, S, run,
        [&](int worker, int y) {
            // The row's runs of every level side by side (without the mask, runs of one length).
            const int E = X + 2 * P;
            Work& wk = sized(work[worker], static_cast<std::size_t>(mask ? top + 1 : 1) * E);
            const T* r = s.row(y);
            T *L = wk.lo.data(), *H = wk.hi.data();
            std::fill(L, L + P, r[0]);
            std::copy(r, r + X, L + P);
            std::fill(L + P + X, L + E, r[X - 1]);
            std::copy(L, L + E, H);
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            T *lo = tMin + o, *hi = tMax + o;
            if (mask) {
                for (int j = 1; j <= top; ++j) {
                    const std::size_t from = static_cast<std::size_t>(j - 1) * E;
                    widenRuns(L + from, H + from, L + from + E, H + from + E, E - (1 << j) + 1, 1 << (j - 1));
                }
                // Where the two runs of a pixel's window start, from its position, by mask level.
                std::array<int, 257> first, second;
                for (int m = 0; m <= 256; ++m) {
                    first[m] = levels[m] * E + P - radii[m];
                    second[m] = levels[m] * E + P + radii[m] - (1 << levels[m]) + 1;
                }
                const T* mr = mask->row(y);
                for (int x = 0; x < X; ++x) {
                    const int m = level(mr[x]), i = x + first[m], j = x + second[m];
                    lo[x] = std::min(L[i], L[j]);
                    hi[x] = std::max(H[i], H[j]);
                }
            } else {
                makeRuns(L, H, E, 1, fixedRun);
                const int i = P - kFixed, j = P + kFixed - fixedRun + 1;
                for (int x = 0; x < X; ++x) {
                    lo[x] = std::min(L[x + i], L[x + j]);
                    hi[x] = std::max(H[x + i], H[x + j]);
                }
            }
            // The largest sample <= c + tol of a window whose maximum is <= c + tol is that
            // maximum (likewise the minimum); the others are searched. The pixel is in its own
            // window and band: both extremes exist.
            wk.pending.clear();
            std::int64_t searched = 0;
            for (int x = 0; x < X; ++x) {
                const int c = r[x], flags = (lo[x] + tol < c ? 1 : 0) | (hi[x] > c + tol ? 2 : 0);
                if (flags) {
                    wk.pending.push_back(x * 4 + flags);
                    const int k = radius(x, y);
                    searched += searchCost(std::min(X - 1, x + k) - std::max(0, x - k) + 1, flags);
                }
            }
            if (wk.pending.empty()) return;
            if (searched <= kSearchPerPosition * X) {
                for (const int e : wk.pending) {
                    const int x = e >> 2, k = radius(x, y), l = std::max(0, x - k), len = std::min(X - 1, x + k) - l + 1;
                    if (e & 1) lo[x] = static_cast<T>(lowestAtLeast(r + l, len, static_cast<T>(r[x] - tol)));
                    if (e & 2) hi[x] = static_cast<T>(highestAtMost(r + l, len, static_cast<T>(r[x] + tol)));
                }
                return;
            }
            std::uint16_t* k = wk.k.data();
            for (int x = 0; x < X; ++x) k[x] = static_cast<std::uint16_t>(radius(x, y));
            wk.line.template extremes<true>(r, r, X, k, tol, wk.loOut.data(), wk.hiOut.data());
            for (int x = 0; x < X; ++x) {
                lo[x] = static_cast<T>(wk.loOut[x]);
                hi[x] = static_cast<T>(wk.hiOut[x]);
            }
        },
        [&](int worker, int x0, int lanes) {
            const int E = Y + 2 * P;
            Work& wk = sized(work[worker], static_cast<std::size_t>(E) * S);
            T *L = wk.lo.data(), *H = wk.hi.data(), *A = wk.colA.data(), *B = wk.colB.data();
            std::uint8_t *ms = wk.maskLevel.data(), *rl = wk.runLevel.data();
            // One pass over the strip's rows: the runs' first level (S lanes a row, lanes past the
            // image repeating its last column), the strip column by column, and the mask levels
            // (above 64 every level has one radius, so 255 stands for 256).
            for (int y = 0; y < Y; ++y) {
                const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X + x0;
                T *l = L + static_cast<std::size_t>(y + P) * S, *h = H + static_cast<std::size_t>(y + P) * S;
                if (lanes == S) {
                    std::memcpy(l, tMin + o, sizeof(T) * S);
                    std::memcpy(h, tMax + o, sizeof(T) * S);
                } else {
                    for (int c = 0; c < S; ++c) {
                        l[c] = tMin[o + std::min(c, lanes - 1)];
                        h[c] = tMax[o + std::min(c, lanes - 1)];
                    }
                }
                for (int c = 0; c < lanes; ++c) {
                    A[static_cast<std::size_t>(c) * Y + y] = l[c];
                    B[static_cast<std::size_t>(c) * Y + y] = h[c];
                }
                if (mask) {
                    const T* m = mask->row(y) + x0;
                    std::uint32_t present = 0;
                    for (int c = 0; c < lanes; ++c) {
                        const int v = std::min(255, level(m[c]));
                        ms[y * S + c] = static_cast<std::uint8_t>(v);
                        rl[y * S + c] = levels[v];
                        present |= 1u << levels[v];
                    }
                    wk.rowLevels[y] = present;
                }
            }
            for (int p = 0; p < P; ++p) {
                const std::size_t first = static_cast<std::size_t>(P) * S, last = static_cast<std::size_t>(P + Y - 1) * S,
                                  before = static_cast<std::size_t>(p) * S, after = static_cast<std::size_t>(P + Y + p) * S;
                std::memcpy(L + before, L + first, sizeof(T) * S);
                std::memcpy(H + before, H + first, sizeof(T) * S);
                std::memcpy(L + after, L + last, sizeof(T) * S);
                std::memcpy(H + after, H + last, sizeof(T) * S);
            }
            // The band of the column pass is centred on the row pass's minimum mn0, which is in
            // it: the smallest one always exists, and the largest is the row pass's maximum M0
            // unless a larger one lies in the band.
            const std::size_t cells = s.cells();
            StripOut<T, S> out{L, H, A, Y, tol, ext + x0, X, static_cast<std::ptrdiff_t>(cells), wk.found.data(), 0};
            if (mask) {
                // Pixels are answered as the runs reach their level.
                const std::uint32_t* present = wk.rowLevels.data();
                doubleRuns(L, H, E, S, top, [&, P = P](int j) {
                    StripOut<T, S> o = out;
                    for (int y = 0; y < Y; ++y) {
                        if (!(present[y] >> j & 1)) continue;
                        const std::uint8_t *levelRow = rl + y * S, *maskRow = ms + y * S;
                        for (int c = 0; c < lanes; ++c) {
                            if (levelRow[c] != j) continue;
                            const int k = radii[maskRow[c]];
                            o.put(y, c, static_cast<std::size_t>(y + P - k) * S + c,
                                  static_cast<std::size_t>(y + P + k - (1 << j) + 1) * S + c);
                        }
                    }
                    out.count = o.count;
                });
            } else {
                makeRuns(L, H, E, S, fixedRun);
                const std::size_t i = static_cast<std::size_t>(P - kFixed) * S, q = static_cast<std::size_t>(P + kFixed - fixedRun + 1) * S;
                for (int y = 0; y < Y; ++y)
                    for (int c = 0; c < lanes; ++c) out.put(y, c, i + static_cast<std::size_t>(y) * S + c, q + static_cast<std::size_t>(y) * S + c);
            }
            if (out.count == 0) return;
            const int *found = wk.found.data(), *foundEnd = found + out.count;
            // The searched positions by lane, each lane's column searched where that looks at
            // few samples, else taken from its structure.
            int start[S + 1] = {};
            for (const int* e = found; e != foundEnd; ++e) ++start[(*e >> 2) % S + 1];
            for (int c = 0; c < S; ++c) start[c + 1] += start[c];
            wk.sorted.resize(out.count);
            int fill[S];
            std::copy(start, start + S, fill);
            for (const int* e = found; e != foundEnd; ++e) wk.sorted[fill[(*e >> 2) % S]++] = ((*e >> 2) / S) * 4 + (*e & 3);
            for (int c = 0; c < lanes; ++c) {
                const int *list = wk.sorted.data() + start[c], count = start[c + 1] - start[c];
                if (count == 0) continue;
                const T *a = A + static_cast<std::size_t>(c) * Y, *b = B + static_cast<std::size_t>(c) * Y;
                auto radiusAt = [&](int y) -> int { return mask ? radii[ms[y * S + c]] : kFixed; };
                auto store = [&](int y, int flags, int lowest, int q) {
                    T* lows = ext + static_cast<std::ptrdiff_t>(y) * X + x0 + c;
                    if (flags & 1) *lows = static_cast<T>(lowest);
                    if (flags & 2) lows[cells] = static_cast<T>(q >= a[y] - tol && q > b[y] ? q : b[y]);
                };
                std::int64_t searched = 0;
                for (int e = 0; e < count; ++e) {
                    const int y = list[e] >> 2, k = radiusAt(y);
                    searched += searchCost(std::min(Y - 1, y + k) - std::max(0, y - k) + 1, list[e] & 3);
                }
                if (searched <= kSearchPerPosition * Y) {
                    for (int e = 0; e < count; ++e) {
                        const int y = list[e] >> 2, flags = list[e] & 3, k = radiusAt(y);
                        const int b0 = std::max(0, y - k), len = std::min(Y - 1, y + k) - b0 + 1;
                        store(y, flags, flags & 1 ? lowestAtLeast(a + b0, len, static_cast<T>(a[y] - tol)) : 0,
                              flags & 2 ? highestAtMost(b + b0, len, static_cast<T>(a[y] + tol)) : 0);
                    }
                    continue;
                }
                std::uint16_t* k = wk.k.data();
                for (int y = 0; y < Y; ++y) k[y] = static_cast<std::uint16_t>(radiusAt(y));
                wk.line.template extremes<false>(a, b, Y, k, tol, wk.loOut.data(), wk.hiOut.data());
                for (int e = 0; e < count; ++e) {
                    const int y = list[e] >> 2;
                    store(y, list[e] & 3, wk.loOut[y], wk.hiOut[y]);
                }
            }
        });
}

template void calcSpecialMinMaxFast<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, int, int, double, const TXRun&);
template void calcSpecialMinMaxFast<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, const TXPlane<const std::uint8_t>*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, const TXPlane<const std::uint16_t>*, int, int, double, const TXRun&);
