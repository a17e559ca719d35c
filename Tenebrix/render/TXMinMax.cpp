#include "TXMinMax.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <memory>
#include <thread>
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

// Runs row(worker, y) for every row, the workers taking rows as they come free, waits until every
// row is done, then col(worker, x0, columns) for the strips of `strip` columns likewise. Worker 0
// reports its rows, then Y + strip start. The wait is for the rows, not for the other workers: a
// worker the system starts late finds the rows done and goes straight to the strips.
template <class Row, class Col>
void twoPass(int X, int Y, int strip, const TXRun& run, Row row, Col col) {
    TXQueue rows(Y), strips((X + strip - 1) / strip);
    std::atomic<int> rowsDone{0};
    forkJoin(run.threads, [&](int worker, int) {
        for (int y; rows.next(y);) {
            if (run.stop(worker, y)) return;
            row(worker, y);
            rowsDone.fetch_add(1, std::memory_order_release);
        }
        // An abort leaves rows undone.
        while (rowsDone.load(std::memory_order_acquire) < Y) {
            if (run.aborted()) return;
            std::this_thread::yield();
        }
        for (int k; strips.next(k);) {
            if (run.stop(worker, Y + k * strip)) return;
            col(worker, k * strip, std::min(strip, X - k * strip));
        }
    });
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
inline std::int64_t searchCost(int length, int flags) { return static_cast<std::int64_t>(length) * ((flags & 1) + (flags >> 1)); }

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

// The runs of a line of E positions (lo and hi holding its samples): with `levels` > 0, the runs
// of 2^j positions for j = 0 .. levels - 1, level after level (E cells each); else the runs of
// `len` positions in place, by doubling and one last partial step.
template <class T>
void makeRuns(T* lo, T* hi, int E, int levels, int len) {
    if (levels > 0) {
        for (int j = 1; j < levels; ++j) {
            const std::size_t from = static_cast<std::size_t>(j - 1) * E;
            widenRuns(lo + from, hi + from, lo + from + E, hi + from + E, E - (1 << j) + 1, std::size_t{1} << (j - 1));
        }
        return;
    }
    int have = 1;
    for (; 2 * have <= len; have *= 2) widenRuns(lo, hi, lo, hi, E - 2 * have + 1, have);
    if (have < len) widenRuns(lo, hi, lo, hi, E - len + 1, len - have);
}

// The windows of a pass: radius kFixed without the mask, else by mask level (16-bit levels are
// the value >> 7; above 64 every level has one radius, so 255 stands for all of them). A window
// i - k .. i + k is two overlapping runs of 2^j positions, i - k .. i - k + 2^j - 1 and
// i + k - 2^j + 1 .. i + k, where 2^j <= 2 k + 1 < 2^(j + 1); without the mask, two runs of
// kFixed + 1. Lines are laid out with P repeats of their end samples on either side, so that no
// window is clipped: a window's set of values is the clipped window's.
struct Windows {
    bool masked;
    int kFixed, P, levels, tol;
    std::array<std::uint16_t, 256> radii;
    std::array<std::uint8_t, 256> level;
};

// Band extremes of one line of n samples (the row pass: Same, a and b the row; the column pass: a
// and b the row pass's minima and maxima down a column), the band of position i being a[i] - tol
// .. a[i] + tol. The plain extremes of the window answer where they lie in the band (the largest
// sample <= H of a window whose maximum is <= H is that maximum; likewise the minimum); the other
// windows are searched sample by sample, unless that would look at more samples than the line's
// structure costs. The row pass's pixel is in its own window and band, so both extremes exist; the
// column pass's band is centred on the row pass's minimum mn0, which is in it, so the smallest
// exists, and the largest is the row pass's maximum M0 unless a larger one lies in the band.
template <class T>
struct LineWork {
    std::vector<T> lo, hi;          // runs of the padded line
    std::vector<std::uint16_t> k;   // radii of the line, for the structure
    std::vector<int> pending, loOut, hiOut;
    std::array<int, 256> first{}, second{};  // where a window's two runs start, by mask level
    int firstFor = -1;                       // the line length the starts are for
    LineStructure<T> line;

    // m: the line's mask levels (nullptr without the mask). Results to lows[i] and highs[i].
    template <bool Same>
    void extremes(const T* a, const T* b, const std::uint8_t* m, int n, const Windows& w, T* lows, T* highs) {
        const int P = w.P, E = n + 2 * P, tol = w.tol;
        const std::size_t cells = static_cast<std::size_t>(w.masked ? w.levels : 1) * E;
        if (lo.size() < cells) {
            lo.resize(cells);
            hi.resize(cells);
        }
        if (k.size() < static_cast<std::size_t>(n)) {
            for (auto* v : {&loOut, &hiOut}) v->resize(n);
            k.resize(n);
        }
        T *L = lo.data(), *H = hi.data();
        std::fill(L, L + P, a[0]);
        std::copy(a, a + n, L + P);
        std::fill(L + P + n, L + E, a[n - 1]);
        std::fill(H, H + P, b[0]);
        std::copy(b, b + n, H + P);
        std::fill(H + P + n, H + E, b[n - 1]);
        const int fixedRun = w.kFixed + 1;
        makeRuns(L, H, E, w.masked ? w.levels : 0, fixedRun);
        if (w.masked) {
            if (firstFor != n) {
                for (int v = 0; v < 256; ++v) {
                    first[v] = w.level[v] * E + P - w.radii[v];
                    second[v] = w.level[v] * E + P + w.radii[v] - (1 << w.level[v]) + 1;
                }
                firstFor = n;
            }
            for (int i = 0; i < n; ++i) {
                const int p = i + first[m[i]], q = i + second[m[i]];
                lows[i] = std::min(L[p], L[q]);
                highs[i] = std::max(H[p], H[q]);
            }
        } else {
            const int p = P - w.kFixed, q = P + w.kFixed - fixedRun + 1;
            for (int i = 0; i < n; ++i) {
                lows[i] = std::min(L[i + p], L[i + q]);
                highs[i] = std::max(H[i + p], H[i + q]);
            }
        }
        auto radius = [&](int i) -> int { return w.masked ? w.radii[m[i]] : w.kFixed; };
        pending.clear();
        std::int64_t searched = 0;
        for (int i = 0; i < n; ++i) {
            const int c = a[i], flags = (lows[i] + tol < c ? 1 : 0) | (highs[i] > c + tol ? 2 : 0);
            if (flags) {
                pending.push_back(i * 4 + flags);
                const int r = radius(i);
                searched += searchCost(std::min(n - 1, i + r) - std::max(0, i - r) + 1, flags);
            }
        }
        if (pending.empty()) return;
        // The column pass keeps M0 where the largest found is outside the band or below it.
        auto high = [&](int i, int q) {
            if constexpr (Same) return q;
            else return q >= a[i] - tol && q > b[i] ? q : static_cast<int>(b[i]);
        };
        if (searched <= kSearchPerPosition * n) {
            for (const int e : pending) {
                const int i = e >> 2, r = radius(i), l = std::max(0, i - r), len = std::min(n - 1, i + r) - l + 1;
                if (e & 1) lows[i] = static_cast<T>(lowestAtLeast(a + l, len, static_cast<T>(a[i] - tol)));
                if (e & 2) highs[i] = static_cast<T>(high(i, highestAtMost(b + l, len, static_cast<T>(a[i] + tol))));
            }
            return;
        }
        for (int i = 0; i < n; ++i) k[i] = static_cast<std::uint16_t>(radius(i));
        line.template extremes<Same>(a, b, n, k.data(), tol, loOut.data(), hiOut.data());
        for (const int e : pending) {
            const int i = e >> 2;
            if (e & 1) lows[i] = static_cast<T>(loOut[i]);
            if (e & 2) highs[i] = static_cast<T>(high(i, hiOut[i]));
        }
    }
};

// Mask levels of n mask samples (16-bit levels are the value >> 7; above 64 every level has
// one radius, so 255 stands for all of them).
inline std::uint8_t maskLevel(std::uint8_t v) { return v; }
inline std::uint8_t maskLevel(std::uint16_t v) { return static_cast<std::uint8_t>(std::min(255, v >> 7)); }
inline void toMaskLevels(const std::uint16_t* __restrict v, int n, std::uint8_t* __restrict m) {
    for (int i = 0; i < n; ++i) m[i] = maskLevel(v[i]);
}

// A tile of 16 x 16 bytes or 8 x 8 16-bit samples turned over: row i of the source (rows ss
// apart) becomes column i of the destination (rows ds apart). Each round interleaves every row
// with the one half a tile below, which rotates the bits of (row, column) by one; log2(16) or
// log2(8) rounds swap row and column.
inline void turnTile(const std::uint8_t* src, std::ptrdiff_t ss, std::uint8_t* dst, std::ptrdiff_t ds) {
    __m128i r[16], t[16];
    for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * ss));
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 8; ++i) {
            t[2 * i] = _mm_unpacklo_epi8(r[i], r[i + 8]);
            t[2 * i + 1] = _mm_unpackhi_epi8(r[i], r[i + 8]);
        }
        std::copy(t, t + 16, r);
    }
    for (int i = 0; i < 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * ds), r[i]);
}
inline void turnTile(const std::uint16_t* src, std::ptrdiff_t ss, std::uint16_t* dst, std::ptrdiff_t ds) {
    __m128i r[8], t[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * ss));
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) {
            t[2 * i] = _mm_unpacklo_epi16(r[i], r[i + 4]);
            t[2 * i + 1] = _mm_unpackhi_epi16(r[i], r[i + 4]);
        }
        std::copy(t, t + 8, r);
    }
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * ds), r[i]);
}

// A strip of `lanes` columns of the planes a and b and of the mask's levels (mask nullptr: none),
// rows `stride` apart, laid out column by column in A, B and M (Y cells a column): whole tiles
// turned over where the strip is full, single samples elsewhere.
template <class T>
void gatherColumns(const T* a, const T* b, const T* mask, std::ptrdiff_t stride, int Y, int lanes, int S, T* A, T* B,
                   std::uint8_t* M) {
    constexpr int tile = 16 / sizeof(T);
    int y = 0;
    if (lanes == S) {
        for (; y + tile <= Y; y += tile) {
            for (int c = 0; c < S; c += tile) {
                const std::ptrdiff_t o = y * stride + c;
                const std::size_t d = static_cast<std::size_t>(c) * Y + y;
                turnTile(a + o, stride, A + d, Y);
                turnTile(b + o, stride, B + d, Y);
                if (!mask) continue;
                if constexpr (sizeof(T) == 1) {
                    turnTile(mask + o, stride, M + d, Y);
                } else {
                    // Levels value >> 7, 256 saturated to 255 by the pack to bytes.
                    T t[tile * tile];
                    turnTile(mask + o, stride, t, tile);
                    for (int i = 0; i < tile; ++i) {
                        const __m128i v = _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i * tile)), 7);
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(M + d + static_cast<std::size_t>(i) * Y), _mm_packus_epi16(v, v));
                    }
                }
            }
        }
    }
    for (; y < Y; ++y) {
        const std::ptrdiff_t o = y * stride;
        for (int c = 0; c < lanes; ++c) {
            A[static_cast<std::size_t>(c) * Y + y] = a[o + c];
            B[static_cast<std::size_t>(c) * Y + y] = b[o + c];
        }
        if (mask)
            for (int c = 0; c < lanes; ++c) M[static_cast<std::size_t>(c) * Y + y] = maskLevel(mask[o + c]);
    }
}

// The reverse for the results: `lanes` columns of lows and highs to the rows of two planes.
template <class T>
void scatterColumns(const T* lows, const T* highs, std::ptrdiff_t stride, int Y, int lanes, int S, T* outLo, T* outHi) {
    constexpr int tile = 16 / sizeof(T);
    int y = 0;
    if (lanes == S) {
        for (; y + tile <= Y; y += tile) {
            for (int c = 0; c < S; c += tile) {
                const std::size_t d = static_cast<std::size_t>(c) * Y + y;
                turnTile(lows + d, Y, outLo + y * stride + c, stride);
                turnTile(highs + d, Y, outHi + y * stride + c, stride);
            }
        }
    }
    for (; y < Y; ++y) {
        const std::ptrdiff_t o = y * stride;
        for (int c = 0; c < lanes; ++c) {
            outLo[o + c] = lows[static_cast<std::size_t>(c) * Y + y];
            outHi[o + c] = highs[static_cast<std::size_t>(c) * Y + y];
        }
    }
}

}  // namespace

template <class T>
void calcSpecialMinMax(TXPlane<const T> s, T*, T* ext, const TXPlane<const T>* mask, int R, int tolerance,
                       double inputScale, const TXRun& run) {
    const int X = s.w, Y = s.h;
    if (X <= 0 || Y <= 0) return;
    const int R0 = inputScale > 1.0 ? static_cast<int>(R / inputScale) : R;
    // The row pass leaves its minima and maxima where the results go: a strip of the column pass
    // reads its columns of both before it writes them.
    T* tMin = ext;
    T* tMax = ext + s.cells();
    Windows w{};
    w.masked = mask != nullptr;
    w.kFixed = std::max(0, R0);
    w.tol = tolerance * txScale<T>();
    for (int v = 0; v < 256; ++v) {
        const int f = v > 64 ? 191 : 255 - 4 * v;
        w.radii[v] = static_cast<std::uint16_t>(std::max(2, (2 * R0 * f) / 255));
        w.level[v] = static_cast<std::uint8_t>(31 - std::countl_zero(2u * w.radii[v] + 1));
    }
    w.P = w.masked ? *std::max_element(w.radii.begin(), w.radii.end()) : w.kFixed;
    w.levels = *std::max_element(w.level.begin(), w.level.end()) + 1;
    // Column strips of 32 bytes, laid out column by column (a row at a time, so that each image
    // row is read once a strip) and written back likewise.
    constexpr int S = 32 / sizeof(T);
    struct Work {
        LineWork<T> line;
        std::vector<std::uint8_t> levels;  // mask levels of a row, or of a strip column by column
        std::vector<T> strip;              // a strip's minima, maxima, results column by column
    };
    std::vector<Work> work(QUO_MAX_THREADS);
    twoPass(
        X, Y, S, run,
        [&](int worker, int y) {
            Work& wk = work[worker];
            const T* r = s.row(y);
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            // 8-bit mask samples are their levels.
            const std::uint8_t* m = nullptr;
            if constexpr (sizeof(T) == 1) {
                if (mask) m = mask->row(y);
            } else if (mask) {
                wk.levels.resize(std::max<std::size_t>(wk.levels.size(), X));
                toMaskLevels(mask->row(y), X, wk.levels.data());
                m = wk.levels.data();
            }
            wk.line.template extremes<true>(r, r, m, X, w, tMin + o, tMax + o);
        },
        [&](int worker, int x0, int lanes) {
            Work& wk = work[worker];
            const std::size_t n = static_cast<std::size_t>(Y) * S;
            wk.strip.resize(std::max(wk.strip.size(), 4 * n));
            if (mask) wk.levels.resize(std::max(wk.levels.size(), n));
            T *A = wk.strip.data(), *B = A + n, *lows = B + n, *highs = lows + n;
            std::uint8_t* M = wk.levels.data();
            gatherColumns(tMin + x0, tMax + x0, mask ? mask->row(0) + x0 : nullptr, X, Y, lanes, S, A, B, M);
            for (int c = 0; c < lanes; ++c) {
                const std::size_t o = static_cast<std::size_t>(c) * Y;
                wk.line.template extremes<false>(A + o, B + o, mask ? M + o : nullptr, Y, w, lows + o, highs + o);
            }
            scatterColumns(lows, highs, X, Y, lanes, S, ext + x0, ext + s.cells() + x0);
        });
}

template void calcSpecialMinMaxFast<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, int, int, double, const TXRun&);
template void calcSpecialMinMaxFast<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint8_t>(TXPlane<const std::uint8_t>, std::uint8_t*, std::uint8_t*, const TXPlane<const std::uint8_t>*, int, int, double, const TXRun&);
template void calcSpecialMinMax<std::uint16_t>(TXPlane<const std::uint16_t>, std::uint16_t*, std::uint16_t*, const TXPlane<const std::uint16_t>*, int, int, double, const TXRun&);
