#include "TXMinMax.h"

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

// pullIn over the rows of a strip of n columns: c and pairs step by their image rows, mx and mn
// are packed n a row. One call a strip keeps the call out of the row loop.
template <class T>
[[gnu::always_inline]] inline void pullInRows(const T* c, std::ptrdiff_t cStride, const T* mx, const T* mn, int n, int rows,
                                              int range, T* pairs, std::ptrdiff_t pairStride) {
    for (int y = 0; y < rows; ++y) {
        const std::size_t o = static_cast<std::size_t>(y) * n;
        pullIn(c + y * cStride, mx + o, mn + o, n, range, pairs + y * pairStride);
    }
}
[[gnu::target_clones("avx2", "default")]] void pullInStrip(const std::uint8_t* c, std::ptrdiff_t cStride, const std::uint8_t* mx,
                                                          const std::uint8_t* mn, int n, int rows, int range,
                                                          std::uint8_t* pairs, std::ptrdiff_t pairStride) {
    pullInRows(c, cStride, mx, mn, n, rows, range, pairs, pairStride);
}
[[gnu::target_clones("avx2", "default")]] void pullInStrip(const std::uint16_t* c, std::ptrdiff_t cStride,
                                                          const std::uint16_t* mx, const std::uint16_t* mn, int n, int rows,
                                                          int range, std::uint16_t* pairs, std::ptrdiff_t pairStride) {
    pullInRows(c, cStride, mx, mn, n, rows, range, pairs, pairStride);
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
            pullInStrip(s.row(0) + x0, X, k.outMax.data(), k.outMin.data(), lanes, Y, range, pairs + static_cast<std::ptrdiff_t>(x0) * 2,
                        static_cast<std::ptrdiff_t>(X) * 2);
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
// Every offset 1 .. jmax above and below row y (clamped to 0 .. Y - 1) of the strip at `minima`
// and `maxima` (rows `stride` apart).
template <class T>
[[gnu::always_inline]] inline void toleranceColumnAll(const T* minima, const T* maxima, std::ptrdiff_t stride, int y, int Y,
                                                      int jmax, int n, const std::uint16_t* k, const std::uint16_t* lo,
                                                      const std::uint16_t* hi, std::uint16_t* mn, std::uint16_t* mx) {
    for (int j = 1; j <= jmax; ++j)
        for (int r : {std::max(y - j, 0), std::min(y + j, Y - 1)})
            toleranceColumnStep(minima + r * stride, maxima + r * stride, j, n, k, lo, hi, mn, mx);
}
[[gnu::target_clones("avx2", "default")]] void toleranceColumn(const std::uint8_t* minima, const std::uint8_t* maxima,
                                                              std::ptrdiff_t stride, int y, int Y, int jmax, int n,
                                                              const std::uint16_t* k, const std::uint16_t* lo,
                                                              const std::uint16_t* hi, std::uint16_t* mn, std::uint16_t* mx) {
    toleranceColumnAll(minima, maxima, stride, y, Y, jmax, n, k, lo, hi, mn, mx);
}
[[gnu::target_clones("avx2", "default")]] void toleranceColumn(const std::uint16_t* minima, const std::uint16_t* maxima,
                                                              std::ptrdiff_t stride, int y, int Y, int jmax, int n,
                                                              const std::uint16_t* k, const std::uint16_t* lo,
                                                              const std::uint16_t* hi, std::uint16_t* mn, std::uint16_t* mx) {
    toleranceColumnAll(minima, maxima, stride, y, Y, jmax, n, k, lo, hi, mn, mx);
}

// Scratch of one worker of the tolerance variant.
struct ToleranceWork {
    std::vector<std::uint16_t> ext, k, lo, hi, mx, mn;
    std::vector<int> loOut, hiOut;
    void size(std::size_t n, std::size_t e) {
        if (ext.size() < e) ext.resize(e);
        if (k.size() < n) {
            for (auto* v : {&k, &lo, &hi, &mx, &mn}) v->resize(n);
            loOut.resize(n);
            hiOut.resize(n);
        }
    }
};

// Above this radius the search through the trees of last positions is cheaper than trying every
// neighbour (the tree of 16-bit values is deeper and larger, so it pays off later).
template <class T>
constexpr int kTreeRadius = sizeof(T) == 1 ? 16 : 96;

// Last position at which each value was seen, in a max-tree over the values, for sweeps whose
// positions only grow: which values occur in a window ending at the sweep is then a query of
// O(log values), whatever the window's length. Each sweep starts its positions past the
// reach of the one before, so the tree is cleared only when the clock runs out.
class LastSeen {
public:
    explicit LastSeen(int values) {
        while (P_ < values) P_ *= 2;
        t_.assign(2 * static_cast<std::size_t>(P_), kNever);
    }
    // Position 0 of a new sweep of n positions with windows reaching back at most 65535.
    int startSweep(int n) {
        if (clock_ > (1 << 30)) {
            std::fill(t_.begin(), t_.end(), kNever);
            clock_ = 0;
        }
        const int base = clock_ + 65536;
        clock_ = base + n;
        return base;
    }
    void see(int v, int pos) {
        for (int i = v + P_; i >= 1; i >>= 1) t_[i] = pos;
    }
    // Largest v <= H seen at a position >= T; -1 when none.
    int largestAtMost(int H, int T) const {
        int i = H + P_;
        if (t_[i] >= T) return H;
        for (; i > 1; i >>= 1) {
            if ((i & 1) && t_[i - 1] >= T) {
                i = i - 1;
                while (i < P_) i = t_[2 * i + 1] >= T ? 2 * i + 1 : 2 * i;
                return i - P_;
            }
        }
        return -1;
    }
    // Smallest v >= L seen at a position >= T; -1 when none.
    int smallestAtLeast(int L, int T) const {
        int i = L + P_;
        if (t_[i] >= T) return L;
        for (; i > 1; i >>= 1) {
            if (!(i & 1) && t_[i + 1] >= T) {
                i = i + 1;
                while (i < P_) i = t_[2 * i] >= T ? 2 * i : 2 * i + 1;
                return i - P_;
            }
        }
        return -1;
    }

private:
    static constexpr int kNever = std::numeric_limits<int>::min() / 2;
    int P_ = 1;
    int clock_ = 0;
    std::vector<int> t_;
};

// Extremes within a value band over windows of any radius along one line of n samples: for
// every position i, hiOut = the largest sample <= hiq[i] and loOut = the smallest >= loq[i] among
// positions i - k[i] .. i + k[i] (clipped to the line), or -1 when there is none. One sweep from
// each end, each window half found in the tree of last positions.
template <class V>
void bandExtremes(const V* a, const V* b, int n, const std::uint16_t* k, const std::uint16_t* loq,
                  const std::uint16_t* hiq, int* loOut, int* hiOut, LastSeen& ta, LastSeen& tb) {
    // Positions from the left end.
    int ba = ta.startSweep(n), bb = &ta == &tb ? ba : tb.startSweep(n);
    for (int i = 0; i < n; ++i) {
        ta.see(a[i], ba + i);
        tb.see(b[i], bb + i);
        loOut[i] = ta.smallestAtLeast(loq[i], ba + i - k[i]);
        hiOut[i] = tb.largestAtMost(hiq[i], bb + i - k[i]);
    }
    // Positions from the right end.
    ba = ta.startSweep(n);
    bb = &ta == &tb ? ba : tb.startSweep(n);
    for (int i = n - 1; i >= 0; --i) {
        const int pa = ba + (n - 1 - i), pb = bb + (n - 1 - i);
        ta.see(a[i], pa);
        tb.see(b[i], pb);
        const int lo = ta.smallestAtLeast(loq[i], pa - k[i]), hi = tb.largestAtMost(hiq[i], pb - k[i]);
        if (lo >= 0 && (loOut[i] < 0 || lo < loOut[i])) loOut[i] = lo;
        if (hi > hiOut[i]) hiOut[i] = hi;
    }
}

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
    const bool tree = kmax > kTreeRadius<T>;
    std::vector<std::pair<std::unique_ptr<LastSeen>, std::unique_ptr<LastSeen>>> trees(QUO_MAX_THREADS);
    if (tree)
        for (auto& t : trees) t = {std::make_unique<LastSeen>(top + 1), std::make_unique<LastSeen>(top + 1)};
    // Column pass through the trees: the strip is laid out column by column first.
    struct StripWork {
        std::vector<T> mn, mx;
        std::vector<std::uint16_t> k, lo, hi;
        std::vector<int> loOut, hiOut;
    };
    std::vector<StripWork> strips(tree ? QUO_MAX_THREADS : 0);
    auto columnsByTree = [&](int worker, int x0, int lanes) {
        StripWork& sw = strips[worker];
        const std::size_t n = static_cast<std::size_t>(Y) * lanes;
        for (auto* v : {&sw.mn, &sw.mx}) v->resize(n);
        for (auto* v : {&sw.k, &sw.lo, &sw.hi}) v->resize(n);
        sw.loOut.resize(Y);
        sw.hiOut.resize(Y);
        for (int y = 0; y < Y; ++y) {
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X + x0;
            for (int l = 0; l < lanes; ++l) {
                const std::size_t i = static_cast<std::size_t>(l) * Y + y;
                const int mn0 = tMin[o + l];
                sw.mn[i] = static_cast<T>(mn0);
                sw.mx[i] = tMax[o + l];
                sw.k[i] = static_cast<std::uint16_t>(radius(x0 + l, y));
                // The band of the column pass is centred on the row pass's minimum.
                sw.lo[i] = static_cast<std::uint16_t>(std::max(0, mn0 - tol));
                sw.hi[i] = static_cast<std::uint16_t>(std::min(top, mn0 + tol));
            }
        }
        for (int l = 0; l < lanes; ++l) {
            const std::size_t c0 = static_cast<std::size_t>(l) * Y;
            bandExtremes(&sw.mn[c0], &sw.mx[c0], Y, &sw.k[c0], &sw.lo[c0], &sw.hi[c0], sw.loOut.data(), sw.hiOut.data(),
                         *trees[worker].first, *trees[worker].second);
            for (int y = 0; y < Y; ++y) {
                const int M0 = sw.mx[c0 + y], q = sw.hiOut[y];
                T* d = pairs + (static_cast<std::ptrdiff_t>(y) * X + x0 + l) * 2;
                d[0] = static_cast<T>(sw.loOut[y]);
                d[1] = static_cast<T>(q >= sw.lo[c0 + y] && q > M0 ? q : M0);
            }
        }
    };
    twoPass(
        X, Y, run,
        [&](int worker, int y) {
            ToleranceWork& wk = work[worker];
            wk.size(X, tree ? 0 : static_cast<std::size_t>(X) + 2 * kmax);
            const T* r = s.row(y);
            int jmax = 0;
            for (int x = 0; x < X; ++x) {
                const int c = r[x], k = radius(x, y);
                jmax = std::max(jmax, k);
                wk.k[x] = static_cast<std::uint16_t>(k);
                wk.lo[x] = static_cast<std::uint16_t>(std::max(0, c - tol));
                wk.hi[x] = static_cast<std::uint16_t>(std::min(top, c + tol));
                wk.mx[x] = wk.mn[x] = static_cast<std::uint16_t>(c);
            }
            const std::ptrdiff_t o = static_cast<std::ptrdiff_t>(y) * X;
            if (tree) {
                // Both extremes come from the row itself, so one tree serves both queries.
                LastSeen& t = *trees[worker].first;
                bandExtremes(r, r, X, wk.k.data(), wk.lo.data(), wk.hi.data(), wk.loOut.data(), wk.hiOut.data(), t, t);
                for (int x = 0; x < X; ++x) {
                    tMin[o + x] = static_cast<T>(wk.loOut[x]);
                    tMax[o + x] = static_cast<T>(wk.hiOut[x]);
                }
                return;
            }
            std::fill(wk.ext.begin(), wk.ext.begin() + kmax, r[0]);
            std::copy(r, r + X, wk.ext.begin() + kmax);
            std::fill(wk.ext.begin() + kmax + X, wk.ext.begin() + 2 * kmax + X, r[X - 1]);
            toleranceRow(wk.ext.data(), kmax, jmax, X, wk.k.data(), wk.lo.data(), wk.hi.data(), wk.mx.data(), wk.mn.data());
            for (int x = 0; x < X; ++x) {
                tMin[o + x] = static_cast<T>(wk.mn[x]);
                tMax[o + x] = static_cast<T>(wk.mx[x]);
            }
        },
        [&](int worker, int x0, int lanes) {
            ToleranceWork& wk = work[worker];
            if (tree) return columnsByTree(worker, x0, lanes);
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
                toleranceColumn(tMin + x0, tMax + x0, X, y, Y, jmax, lanes, wk.k.data(), wk.lo.data(), wk.hi.data(),
                                wk.mn.data(), wk.mx.data());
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
