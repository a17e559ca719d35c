#include "QuoBlur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <vector>

namespace {

// A set of parallel lines: element (k, lane) at base[k * posStride + lane * laneStride].
template <class T>
struct Lines {
    T* base;
    ptrdiff_t posStride, laneStride;
    int L;
    T& at(int k, int lane) const { return base[k * posStride + lane * laneStride]; }
};

// Positions [skip0, skip1) are left out: nothing read or written, recursion state kept.
struct Skip {
    int s0 = 0, s1 = 0;
    bool operator()(int k) const { return k >= s0 && k < s1; }
};

// Eight lines side by side in four register pairs; element-wise the same operations in the
// same order as one line alone.
struct vd8 {
    __m128d h[4];
};
inline vd8 operator*(double a, const vd8& v) {
    const __m128d s = _mm_set1_pd(a);
    return {{_mm_mul_pd(s, v.h[0]), _mm_mul_pd(s, v.h[1]), _mm_mul_pd(s, v.h[2]), _mm_mul_pd(s, v.h[3])}};
}
inline vd8 operator+(const vd8& a, const vd8& b) {
    return {{_mm_add_pd(a.h[0], b.h[0]), _mm_add_pd(a.h[1], b.h[1]), _mm_add_pd(a.h[2], b.h[2]),
             _mm_add_pd(a.h[3], b.h[3])}};
}

// Lane packs of the recursion: one line as a double, eight lines (adjacent cells, so a pack
// loads and stores whole) as a vd8; eight lines hide the recursion's latency.
constexpr int kPack = 8;

template <class T>
inline void loadPack(const Lines<T>& ln, int k, double& p) {
    p = double(ln.at(k, 0));
}
// Eight adjacent cells widened to doubles.
inline void widen(__m128i lo32, __m128i hi32, vd8& p) {
    p.h[0] = _mm_cvtepi32_pd(lo32);
    p.h[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(lo32, 0xEE));
    p.h[2] = _mm_cvtepi32_pd(hi32);
    p.h[3] = _mm_cvtepi32_pd(_mm_shuffle_epi32(hi32, 0xEE));
}
inline void loadPack(const Lines<uint8_t>& ln, int k, vd8& p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&ln.at(k, 0))), zero);
    widen(_mm_unpacklo_epi16(w16, zero), _mm_unpackhi_epi16(w16, zero), p);
}
inline void loadPack(const Lines<uint16_t>& ln, int k, vd8& p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ln.at(k, 0)));
    widen(_mm_unpacklo_epi16(w16, zero), _mm_unpackhi_epi16(w16, zero), p);
}

// Clamped to 0..maxv, truncated toward zero: four int32 pairs as two vectors of four.
inline void narrow(const vd8& y, int maxv, __m128i& lo, __m128i& hi) {
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(double(maxv));
    __m128i q[4];
    for (int i = 0; i < 4; ++i) q[i] = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(y.h[i], zero), top));
    lo = _mm_unpacklo_epi64(q[0], q[1]);
    hi = _mm_unpacklo_epi64(q[2], q[3]);
}
inline void storePack(const Lines<uint8_t>& ln, int k, const vd8& y, int maxv) {
    __m128i lo, hi;
    narrow(y, maxv, lo, hi);
    const __m128i w16 = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&ln.at(k, 0)), _mm_packus_epi16(w16, w16));
}
inline void storePack(const Lines<uint16_t>& ln, int k, const vd8& y, int maxv) {
    __m128i lo, hi;
    narrow(y, maxv, lo, hi);
    // 0..32768 shifted into the signed range packs without saturation, then shifts back.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i w16 = _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&ln.at(k, 0)), _mm_xor_si128(w16, _mm_set1_epi16(-32768)));
}
template <class T>
inline void storePack(const Lines<T>& ln, int k, double y, int maxv) {
    ln.at(k, 0) = T(int(std::clamp(y, 0.0, double(maxv))));
}

// Sixteen lines in four 256-bit register pairs, for processors with AVX2: four registers a value
// keep the recursion's latency hidden. Built only into the flattened iirWide below; element-wise
// the same multiplies and adds in the same order as one line alone (AVX2 has no fused
// multiply-add, so none is formed).
#define QUO_AVX2 __attribute__((target("avx2")))
constexpr int kWidePack = 16;
struct vd16 {
    __m256d a, b, c, d;
};
QUO_AVX2 inline vd16 operator*(double a, const vd16& v) {
    const __m256d s = _mm256_set1_pd(a);
    return {_mm256_mul_pd(s, v.a), _mm256_mul_pd(s, v.b), _mm256_mul_pd(s, v.c), _mm256_mul_pd(s, v.d)};
}
QUO_AVX2 inline vd16 operator+(const vd16& a, const vd16& b) {
    return {_mm256_add_pd(a.a, b.a), _mm256_add_pd(a.b, b.b), _mm256_add_pd(a.c, b.c), _mm256_add_pd(a.d, b.d)};
}
// Sixteen int32 cells (two vectors) widened to doubles.
QUO_AVX2 inline void widen(__m256i lo, __m256i hi, vd16& p) {
    p.a = _mm256_cvtepi32_pd(_mm256_castsi256_si128(lo));
    p.b = _mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1));
    p.c = _mm256_cvtepi32_pd(_mm256_castsi256_si128(hi));
    p.d = _mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1));
}
QUO_AVX2 inline void loadPack(const Lines<uint8_t>& ln, int k, vd16& p) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&ln.at(k, 0)));
    widen(_mm256_cvtepu8_epi32(b), _mm256_cvtepu8_epi32(_mm_unpackhi_epi64(b, b)), p);
}
QUO_AVX2 inline void loadPack(const Lines<uint16_t>& ln, int k, vd16& p) {
    const __m128i* s = reinterpret_cast<const __m128i*>(&ln.at(k, 0));
    widen(_mm256_cvtepu16_epi32(_mm_loadu_si128(s)), _mm256_cvtepu16_epi32(_mm_loadu_si128(s + 1)), p);
}
// Clamped to 0..maxv, truncated toward zero: int32 quads 0..3.
QUO_AVX2 inline void narrow(const vd16& y, int maxv, __m128i (&q)[4]) {
    const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(double(maxv));
    q[0] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(y.a, zero), top));
    q[1] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(y.b, zero), top));
    q[2] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(y.c, zero), top));
    q[3] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(y.d, zero), top));
}
QUO_AVX2 inline void storePack(const Lines<uint8_t>& ln, int k, const vd16& y, int maxv) {
    __m128i q[4];
    narrow(y, maxv, q);
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&ln.at(k, 0)), b);
}
QUO_AVX2 inline void storePack(const Lines<uint16_t>& ln, int k, const vd16& y, int maxv) {
    __m128i q[4];
    narrow(y, maxv, q);
    __m128i* d = reinterpret_cast<__m128i*>(&ln.at(k, 0));
    _mm_storeu_si128(d, _mm_packus_epi32(q[0], q[1]));
    _mm_storeu_si128(d + 1, _mm_packus_epi32(q[2], q[3]));
}

template <int G>
using Pack = std::conditional_t<G == 1, double, std::conditional_t<G == kPack, vd8, vd16>>;

// The recursive Gaussian over G (1, kPack or kWidePack) lines at once; every lane computes
// exactly what one line alone would, so the grouping never changes a result.
template <class T, int G>
void iirLines(const Lines<T>& ln, const QuoGaussCoeffs& c, int w, bool edge, int maxv, Skip skip) {
    using V = Pack<G>;
    const int L = ln.L;
    const double B = c.B, c1 = c.c1, c2 = c.c2, c3 = c.c3;
    V y1, y2, y3, p;
    // Inlined, so that the recursion state stays in registers.
    auto step = [&](const V& in) __attribute__((always_inline)) {
        const V y = B * in + c1 * y1 + c2 * y2 + c3 * y3;
        y3 = y2, y2 = y1, y1 = y;
    };
    // Start: the first sample repeated, or a reflection in front of the line that stays inside it.
    loadPack(ln, edge ? 0 : std::min(2 * w, L - 1), p);
    y1 = y2 = y3 = p;
    if (edge) {
        for (int i = 0; i < 2 * w; ++i) step(p);
    } else {
        for (int i = 2 * w; i >= 1; --i) {
            const int k = std::min(i, L - 1);
            if (skip(k)) continue;
            loadPack(ln, k, p);
            step(p);
        }
    }
    for (int k = 0; k < L; ++k) {
        if (skip(k)) continue;
        loadPack(ln, k, p);
        step(p);
        storePack(ln, k, y1, maxv);
    }
    if (edge && w >= 1) {
        loadPack(ln, L - 1, p);
        for (int i = 0; i < w; ++i) step(p);
    }
    for (int k = L - 1; k >= 0; --k) {
        if (skip(k)) continue;
        loadPack(ln, k, p);
        step(p);
        storePack(ln, k, y1, maxv);
    }
}

// The sixteen-line recursion, built for AVX2 only with everything inlined into it; wideLines()
// says whether this processor has it.
QUO_AVX2 __attribute__((flatten)) void iirWide(const Lines<uint8_t>& ln, const QuoGaussCoeffs& c, int w, bool edge,
                                             int maxv, Skip skip) {
    iirLines<uint8_t, kWidePack>(ln, c, w, edge, maxv, skip);
}
QUO_AVX2 __attribute__((flatten)) void iirWide(const Lines<uint16_t>& ln, const QuoGaussCoeffs& c, int w, bool edge,
                                             int maxv, Skip skip) {
    iirLines<uint16_t, kWidePack>(ln, c, w, edge, maxv, skip);
}
std::atomic<bool> gNarrowLinesOnly{false};
bool wideLines() {
    return quoHasAvx2() && !gNarrowLinesOnly.load(std::memory_order_relaxed);
}

// Columns of the position matrix: X * Z cells a row, each cell index one column line.
constexpr int columnLanes(int cellBytes) { return cellBytes == 1 ? 64 : 32; }  // one cache line a row

template <class T>
struct PlaneT {
    T* d;
    int X, Y, Z;
    ptrdiff_t rowElems() const { return ptrdiff_t(X) * Z; }
};

// The items a worker takes: every count-th from its own index, or the next free one of a queue
// shared by the run's workers.
struct Share {
    int worker = 0, count = 1;
    QuoQueue* queue = nullptr;
    template <class Body>
    void each(ptrdiff_t n, const Body& body) const {
        if (queue) {
            for (int i; queue->next(i) && i < n;) body(ptrdiff_t(i));
        } else {
            for (ptrdiff_t i = worker; i < n; i += count) body(i);
        }
    }
};

// Row pass: groups of `lanes` rows of one channel, each channel's groups in turn.
template <class T, class Body>
void forRowGroups(const PlaneT<T>& p, int lanes, const Share& share, const Body& body) {
    const int groups = (p.Y + lanes - 1) / lanes;
    share.each(ptrdiff_t(groups) * p.Z, [&](ptrdiff_t i) {
        const int z = int(i / groups), yTop = int(i % groups) * lanes;
        Lines<T> ln{p.d + yTop * p.rowElems() + z, p.Z, p.rowElems(), p.X};
        body(ln, yTop, std::min(lanes, p.Y - yTop));
    });
}

// Column pass: blocks of adjacent cell columns.
template <class T, class Body>
void forColumnBlocks(const PlaneT<T>& p, int lanes, const Share& share, const Body& body) {
    const ptrdiff_t cols = p.rowElems();
    share.each((cols + lanes - 1) / lanes, [&](ptrdiff_t b) {
        const ptrdiff_t j0 = b * lanes;
        Lines<T> ln{p.d + j0, p.rowElems(), 1, p.Y};
        body(ln, j0, int(std::min<ptrdiff_t>(lanes, cols - j0)));
    });
}

// n lines of a group, kPack at a time while they last (packs need adjacent lanes).
template <class T>
void iirGroup(const Lines<T>& ln, int n, const QuoGaussCoeffs& c, int w, bool edge, int maxv, Skip skip) {
    int j = 0;
    for (; ln.laneStride == 1 && wideLines() && j + kWidePack <= n; j += kWidePack)
        iirWide(Lines<T>{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L}, c, w, edge, maxv, skip);
    for (; ln.laneStride == 1 && j + kPack <= n; j += kPack) {
        Lines<T> pack{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L};
        iirLines<T, kPack>(pack, c, w, edge, maxv, skip);
    }
    for (; j < n; ++j) {
        Lines<T> one{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L};
        iirLines<T, 1>(one, c, w, edge, maxv, skip);
    }
}

// 8 x 8 cells transposed: row i of the block at in + i * inStride becomes column i of the block
// at out + i * outStride.
inline void transpose8x8(const uint8_t* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i * inStride));
    const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    for (int i = 0; i < 4; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * i) * outStride), c[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * i + 1) * outStride), _mm_unpackhi_epi64(c[i], c[i]));
    }
}
inline void transpose8x8(const uint16_t* in, ptrdiff_t inStride, uint16_t* out, ptrdiff_t outStride) {
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * inStride));
    __m128i b[8];
    for (int h = 0; h < 2; ++h) {  // rows 0..3, then 4..7
        const __m128i* q = r + 4 * h;
        const __m128i a0 = _mm_unpacklo_epi16(q[0], q[1]), a1 = _mm_unpackhi_epi16(q[0], q[1]);
        const __m128i a2 = _mm_unpacklo_epi16(q[2], q[3]), a3 = _mm_unpackhi_epi16(q[2], q[3]);
        b[4 * h + 0] = _mm_unpacklo_epi32(a0, a2);  // columns 0, 1
        b[4 * h + 1] = _mm_unpackhi_epi32(a0, a2);  // 2, 3
        b[4 * h + 2] = _mm_unpacklo_epi32(a1, a3);  // 4, 5
        b[4 * h + 3] = _mm_unpackhi_epi32(a1, a3);  // 6, 7
    }
    for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * i) * outStride), _mm_unpacklo_epi64(b[i], b[4 + i]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * i + 1) * outStride), _mm_unpackhi_epi64(b[i], b[4 + i]));
    }
}

// m (a multiple of 8) rows side by side (lane j = row j) into a scratch line of adjacent cells,
// or back; whole 8 x 8 blocks transposed where the rows' cells are adjacent.
template <class T>
void exchangeRows(const Lines<T>& ln, const Lines<T>& t, int m, bool toScratch) {
    int k = 0;
    if (ln.posStride == 1) {
        for (; k + 8 <= ln.L; k += 8) {
            for (int j = 0; j < m; j += 8) {
                if (toScratch) transpose8x8(&ln.at(k, j), ln.laneStride, &t.at(k, j), t.posStride);
                else transpose8x8(&t.at(k, j), t.posStride, &ln.at(k, j), ln.laneStride);
            }
        }
    }
    for (; k < ln.L; ++k) {
        for (int j = 0; j < m; ++j) {
            if (toScratch) t.at(k, j) = ln.at(k, j);
            else ln.at(k, j) = t.at(k, j);
        }
    }
}

// The row pass over rows yTop .. yTop + n - 1, every channel. Eight or sixteen rows go side by
// side into the scratch, whole rows of X * Z cells at a time, so that cell c of the rows is
// scratch line c and channel z is every Z-th of those lines; a short last group of the wide
// build goes eight rows that way and the rest one line at a time.
template <class T>
void gaussRowGroup(const PlaneT<T>& p, int yTop, int n, int lanes, const QuoGaussCoeffs& c, int w, bool edge, int maxv,
                   T* scratch) {
    const ptrdiff_t rowElems = p.rowElems();
    T* top = p.d + yTop * rowElems;
    int m = 0;
    if (n >= kPack) {
        m = n == lanes ? lanes : kPack;
        const Lines<T> cells{top, 1, rowElems, int(rowElems)};
        const Lines<T> t{scratch, m, 1, int(rowElems)};
        exchangeRows(cells, t, m, true);
        for (int z = 0; z < p.Z; ++z) {
            const Lines<T> channel{scratch + z * m, ptrdiff_t(p.Z) * m, 1, p.X};
            if (m == kWidePack) iirWide(channel, c, w, edge, maxv, Skip{});
            else iirLines<T, kPack>(channel, c, w, edge, maxv, Skip{});
        }
        exchangeRows(cells, t, m, false);
    }
    for (int z = 0; z < p.Z && m < n; ++z) {
        const Lines<T> rest{top + m * rowElems + z, p.Z, rowElems, p.X};
        iirGroup<T>(rest, n - m, c, w, edge, maxv, Skip{});
    }
}

template <class T>
void gaussRows(const PlaneT<T>& p, int radius, bool edge, const Share& share, const QuoExcludedRect* ex) {
    const QuoGaussCoeffs c = gaussCoeffs(radius);
    const int w = gaussWarmup(p.X, p.Y, radius), maxv = sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16;
    const int lanes = wideLines() ? kWidePack : kPack;
    if (!ex) {
        std::vector<T> scratch(size_t(p.rowElems()) * lanes);
        share.each((p.Y + lanes - 1) / lanes, [&](ptrdiff_t g) {
            const int yTop = int(g) * lanes;
            gaussRowGroup(p, yTop, std::min(lanes, p.Y - yTop), lanes, c, w, edge, maxv, scratch.data());
        });
        return;
    }
    // Rows of the rectangle are left out entirely, columns of it skipped in the others.
    const Skip skip{ex->left, ex->right};
    forRowGroups(p, lanes, share, [&](const Lines<T>& ln, int yTop, int n) {
        if (yTop + n <= ex->top || yTop >= ex->bottom) {
            iirGroup<T>(ln, n, c, w, false, maxv, skip);
            return;
        }
        for (int j = 0; j < n; ++j) {
            if (yTop + j >= ex->top && yTop + j < ex->bottom) continue;
            Lines<T> one{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L};
            iirLines<T, 1>(one, c, w, false, maxv, skip);
        }
    });
}

template <class T>
void gaussColumns(const PlaneT<T>& p, int radius, bool edge, const Share& share, const QuoExcludedRect* ex) {
    const QuoGaussCoeffs c = gaussCoeffs(radius);
    const int w = gaussWarmup(p.X, p.Y, radius), maxv = sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16;
    constexpr int G = columnLanes(sizeof(T));
    forColumnBlocks(p, G, share, [&](const Lines<T>& ln, ptrdiff_t j0, int n) {
        if (!ex) {
            iirGroup<T>(ln, n, c, w, edge, maxv, Skip{});
            return;
        }
        const Skip skip{ex->top, ex->bottom};
        for (int j = 0; j < n; ++j) {
            const ptrdiff_t x = (j0 + j) / p.Z;  // column lines of the rectangle are left out
            if (x >= ex->left && x < ex->right) continue;
            Lines<T> one{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L};
            iirLines<T, 1>(one, c, w, false, maxv, skip);
        }
    });
}

template <class F>
void withPlane(const QuoCellPlane& p, F&& f) {
    if (p.cellBytes == 1) f(PlaneT<uint8_t>{static_cast<uint8_t*>(p.data), p.X, p.Y, p.Z});
    else f(PlaneT<uint16_t>{static_cast<uint16_t*>(p.data), p.X, p.Y, p.Z});
}

bool blurrable(const QuoCellPlane& p) {
    return p.data && (p.cellBytes == 1 || p.cellBytes == 2) && p.X > 0 && p.Y > 0 && p.Z > 0;
}

// Mirror index about the first and the last sample, for any distance.
inline int reflect(int j, int L) {
    if (L == 1) return 0;
    const int period = 2 * (L - 1);
    j = std::abs(j) % period;
    return j < L ? j : period - j;
}

// Direct convolution. The kernel's sums are exact in 32 bits (at most 255 weights of at most
// 255 on cells of at most 32768: below 2^31), and its divisor is at most 65025. The quotient is
// taken in double: (acc + 1/2) / sum lies at least 1/2 / sum > 2^-17 away from every integer,
// and its product by the rounded reciprocal is within (acc + 1/2) / sum * 2^-52 < 2^-20 of it,
// so the truncation is the integer quotient acc / sum.
static_assert(sizeof(QuoPreciseKernel::weight) / sizeof(int) * 255 < (1 << 17));

template <class T>
struct PreciseTaps {
    const int* wt;   // wt[t] for t = 0 .. h
    int h;
    double recip;    // 1 / the weights' sum
    int maxv;
};

// out[i] = acc[i] / sum, held to 0..maxv.
template <class T>
[[gnu::always_inline]] inline void preciseQuotients(const int32_t* __restrict acc, int n, const PreciseTaps<T>& k,
                                                    T* __restrict out) {
    for (int i = 0; i < n; ++i) out[i] = T(std::clamp(int((acc[i] + 0.5) * k.recip), 0, k.maxv));
}

// Sums of the taps over cells [c0, c0 + m) of a line, `at(t)` the line t away (t = -h .. h),
// then their quotients into out. Blocks of kTapBlock cells keep their sums in registers
// through every tap.
constexpr int kTapBlock = 16;
template <class T, int M, class Src>
[[gnu::always_inline]] inline void tapCells(const Src& at, int c0, int m, const PreciseTaps<T>& k, T* __restrict out) {
    const int n = M > 0 ? M : m;
    int32_t s[kTapBlock];
    const auto* __restrict centre = at(0) + c0;
    for (int i = 0; i < n; ++i) s[i] = k.wt[0] * int32_t(centre[i]);
    for (int t = 1; t <= k.h; ++t) {
        const auto* __restrict a = at(-t) + c0;
        const auto* __restrict b = at(t) + c0;
        const int w = k.wt[t];
        for (int i = 0; i < n; ++i) s[i] += w * (int32_t(a[i]) + int32_t(b[i]));
    }
    preciseQuotients(s, n, k, out + c0);
}
template <class T, class Src>
[[gnu::always_inline]] inline void tapLine(const Src& at, int n, const PreciseTaps<T>& k, T* out) {
    int c = 0;
    for (; c + kTapBlock <= n; c += kTapBlock) tapCells<T, kTapBlock>(at, c, kTapBlock, k, out);
    if (c < n) tapCells<T, 0>(at, c, n - c, k, out);
}

// One row of n cells: `mid` holds them with `stride`-apart neighbours (the channel's next
// position) on both sides, h deep.
template <class T>
[[gnu::always_inline]] inline void preciseRowBody(const int32_t* mid, int n, ptrdiff_t stride, const PreciseTaps<T>& k,
                                                  T* out) {
    tapLine<T>([&](int t) { return mid + t * stride; }, n, k, out);
}

// One output row of n cells from the rows t away (rows[h + t], t = -h .. h).
template <class T>
[[gnu::always_inline]] inline void preciseColumnBody(const T* const* rows, int n, const PreciseTaps<T>& k, T* out) {
    tapLine<T>([&](int t) { return rows[k.h + t]; }, n, k, out);
}

// Wider vectors where the processor has them.
[[gnu::target_clones("avx2", "default")]] void preciseRow(const int32_t* mid, int n, ptrdiff_t stride,
                                                         const PreciseTaps<uint8_t>& k, uint8_t* out) {
    preciseRowBody(mid, n, stride, k, out);
}
[[gnu::target_clones("avx2", "default")]] void preciseRow(const int32_t* mid, int n, ptrdiff_t stride,
                                                         const PreciseTaps<uint16_t>& k, uint16_t* out) {
    preciseRowBody(mid, n, stride, k, out);
}
[[gnu::target_clones("avx2", "default")]] void preciseColumn(const uint8_t* const* rows, int n,
                                                            const PreciseTaps<uint8_t>& k, uint8_t* out) {
    preciseColumnBody(rows, n, k, out);
}
[[gnu::target_clones("avx2", "default")]] void preciseColumn(const uint16_t* const* rows, int n,
                                                            const PreciseTaps<uint16_t>& k, uint16_t* out) {
    preciseColumnBody(rows, n, k, out);
}

// Row pass of the direct blur over the rows a worker takes: each row copied with its mirrored
// ends (per channel), then convolved back into place.
template <class T, class Stop>
void preciseRows(const PlaneT<T>& p, const PreciseTaps<T>& k, const Share& share, const Stop& stop) {
    const int h = k.h, Z = p.Z;
    const ptrdiff_t n = p.rowElems();
    std::vector<int32_t> line(size_t(p.X + 2 * h) * Z);
    share.each(p.Y, [&](ptrdiff_t y) {
        if (stop(int(y))) return;
        T* row = p.d + y * n;
        for (int i = -h; i < p.X + h; ++i) {
            const T* src = row + ptrdiff_t(reflect(i, p.X)) * Z;
            int32_t* d = &line[size_t(i + h) * Z];
            for (int z = 0; z < Z; ++z) d[z] = src[z];
        }
        preciseRow(&line[size_t(h) * Z], int(n), Z, k, row);
    });
}

// Column pass over strips of `width` cell columns, each strip top to bottom in place: the
// original cells of the last h + 1 rows written are kept in a ring, rows further down are
// still untouched in the plane. A mirrored row at or above the one written is within h of it.
template <class T, class Stop>
void preciseColumns(const PlaneT<T>& p, const PreciseTaps<T>& k, int width, const Share& share, const Stop& stop) {
    const int h = k.h, Y = p.Y;
    const ptrdiff_t cols = p.rowElems();
    std::vector<T> ring(size_t(h + 1) * width);
    std::vector<const T*> rows(size_t(2 * h + 1));
    share.each((cols + width - 1) / width, [&](ptrdiff_t strip) {
        const ptrdiff_t x0 = strip * width;
        const int n = int(std::min<ptrdiff_t>(width, cols - x0));
        if (stop(int(x0))) return;
        auto cell = [&](int y) { return p.d + y * cols + x0; };
        for (int y = 0; y < Y; ++y) {
            T* kept = &ring[size_t(y % (h + 1)) * width];
            std::copy(cell(y), cell(y) + n, kept);
            for (int t = -h; t <= h; ++t) {
                const int r = reflect(y + t, Y);
                rows[size_t(h + t)] = r > y ? cell(r) : &ring[size_t(r % (h + 1)) * width];
            }
            preciseColumn(rows.data(), n, k, cell(y));
        }
    });
}

}  // namespace

void setBlurNarrowLinesOnly(bool on) { gNarrowLinesOnly.store(on, std::memory_order_relaxed); }

QuoCellPlane planeOf(const QuoArray* a) {
    if (!a || !a->buf || (a->cellBytes != 1 && a->cellBytes != 2)) return {};
    return {a->buf, a->cellBytes, a->X, a->Y, a->Z};
}

QuoGaussCoeffs gaussCoeffs(int radius) {
    const double q = radius / 10.0, q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    QuoGaussCoeffs c{};
    c.c1 = b1 / b0, c.c2 = b2 / b0, c.c3 = b3 / b0;
    c.B = 1 - (c.c1 + c.c2 + c.c3);
    return c;
}

int gaussWarmup(int X, int Y, int radius) { return std::max(0, std::min({X / 2, Y / 2, radius / 10})); }

void fastGauss_Y(const QuoCellPlane& p, int radius, bool edge, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussRows(pl, radius, edge, Share{worker, count}, nullptr); });
}
void fastGauss_X(const QuoCellPlane& p, int radius, bool edge, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussColumns(pl, radius, edge, Share{worker, count}, nullptr); });
}
void fastGauss_Y(const QuoCellPlane& p, int radius, bool edge, QuoQueue& items) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussRows(pl, radius, edge, Share{0, 1, &items}, nullptr); });
}
void fastGauss_X(const QuoCellPlane& p, int radius, bool edge, QuoQueue& items) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussColumns(pl, radius, edge, Share{0, 1, &items}, nullptr); });
}
void fastGauss_Y2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussRows(pl, radius, false, Share{worker, count}, &ex); });
}
void fastGauss_X2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussColumns(pl, radius, false, Share{worker, count}, &ex); });
}

int fastGauss(const QuoCellPlane& p, int radius, int threads, bool edge) {
    if (!blurrable(p)) return 0;
    if (radius <= 0) return 1;
    const QuoBlurJob job{p, radius, edge};
    fastGaussPlanes(&job, 1, threads);
    return 1;
}

void fastGaussPlanes(const QuoBlurJob* jobs, int count, int threads) {
    constexpr int kMost = 16;  // planes a run takes at once
    for (int first = 0; first < count; first += kMost) {
        const int n = std::min(kMost, count - first);
        const QuoBlurJob* part = jobs + first;
        if (std::none_of(part, part + n, [](const QuoBlurJob& j) { return j.radius > 0 && blurrable(j.plane); })) continue;
        QuoQueue rows[kMost], columns[kMost];
        auto pass = [&](QuoQueue* queues, auto blur) {
            forkJoinShared(threads, [&](int, int) {
                for (int i = 0; i < n; ++i)
                    if (part[i].radius > 0) blur(part[i], queues[i]);
            });
        };
        pass(rows, [](const QuoBlurJob& j, QuoQueue& q) { fastGauss_Y(j.plane, j.radius, j.edge, q); });
        pass(columns, [](const QuoBlurJob& j, QuoQueue& q) { fastGauss_X(j.plane, j.radius, j.edge, q); });
    }
}

QuoPreciseKernel preciseGaussKernel(int radius, int mode) {
    constexpr double ln255 = 5.541263545158426;
    radius = std::min(radius, 625);
    const double t = std::fabs(2.0 * radius / 10 + 1) + 1;
    const double v = t * t / ln255;
    const int h = std::min(127, int(std::ceil(std::sqrt(v * ln255))));
    QuoPreciseKernel k;
    int full[255];
    for (int i = 0; i <= h; ++i) full[h + i] = full[h - i] = i == 0 ? 255 : int(255 * std::exp(-double(i) * i / v));
    int keep = h;
    if (mode != 0)
        while (keep > 0 && full[h + keep] < 10) --keep;
    k.h = keep;
    for (int i = -keep; i <= keep; ++i) {
        k.weight[keep + i] = full[h + i];
        k.sum += full[h + i];
    }
    return k;
}

int fastPreciseGauss(const QuoCellPlane& p, int radius, int mode, int threads, QuoAbort* abort) {
    if (!blurrable(p)) return 0;
    if (radius <= 0) return 1;
    const QuoPreciseKernel kernel = preciseGaussKernel(radius, mode);
    withPlane(p, [&](auto pl) {
        using T = std::remove_pointer_t<decltype(pl.d)>;
        const PreciseTaps<T> k{kernel.weight + kernel.h, kernel.h, 1.0 / kernel.sum, sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16};
        // The host is asked from the calling thread only, whichever workers it runs.
        const std::thread::id caller = std::this_thread::get_id();
        auto stop = [&](int done, int total) {
            return abort && abort->poll(std::this_thread::get_id() == caller ? 0 : 1, done, total);
        };
        QuoQueue rows, strips;
        if (stop(0, pl.Y)) return;
        forkJoinShared(threads, [&](int, int) { preciseRows(pl, k, Share{0, 1, &rows}, [&](int y) { return stop(y, pl.Y); }); });
        // Strips of whole cache lines, about four per worker.
        const ptrdiff_t cols = pl.rowElems();
        const int width = int(std::clamp<ptrdiff_t>((cols / (4 * std::max(threads, 1)) + 31) / 32 * 32, 32, 512));
        if (stop(0, int(cols))) return;
        forkJoinShared(threads, [&](int, int) {
            preciseColumns(pl, k, width, Share{0, 1, &strips}, [&](int x0) { return stop(x0, int(cols)); });
        });
    });
    return 1;
}

// Luma

bool calcYCCOperands(const QuoArray* dst, const QuoArray* source, const QuoPixels& px) {
    if (!dst || !dst->buf || (dst->cellBytes != 1 && dst->cellBytes != 2)) return false;
    const int pad = dst->pad, cb = dst->cellBytes;
    const int bandW = px.x1 - px.x0, bandH = px.y1 - px.y0;
    if (dst->Z != 1 || bandW <= 0 || bandH <= 0 || px.X < 1 || px.Y < 1) return false;
    if (int64_t(dst->X) < int64_t(bandW) + 2 * pad || int64_t(dst->Y) < int64_t(bandH) + 2 * pad) return false;
    if (source) {
        if (!source->buf || source->cellBytes != cb || source->Z < 3) return false;
        if (source->X - 2 * source->pad < px.X || source->Y - 2 * source->pad < px.Y) return false;
    } else if (!px.in || px.sampleBytes() != cb || px.inPlanes < 1) {
        return false;
    }
    return true;
}

void calcYCCRows(QuoArray* dst, const QuoArray* source, const QuoPixels& px, int worker, int count) {
    const int pad = dst->pad, cb = dst->cellBytes;
    const int m = px.imageMode;
    const bool rgbInput = (m == 3 || m == 4 || m == 11 || m == 13) && px.inPlanes >= 3;
    auto luma = [](int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; };
    auto sample = [&](const QuoArray* a, int x, int y, int z) {
        const int64_t i = a->index(x, y, z);
        return cb == 2 ? int(a->cells<uint16_t>()[i]) : int(a->cells<uint8_t>()[i]);
    };
    for (int y = px.y0 - pad + worker; y < px.y1 + pad; y += count) {
        const int cy = std::clamp(y, 0, px.Y - 1);
        for (int x = px.x0 - pad; x < px.x1 + pad; ++x) {
            const int cx = std::clamp(x, 0, px.X - 1);
            int v;
            if (source) {
                v = luma(sample(source, cx, cy, 0), sample(source, cx, cy, 1), sample(source, cx, cy, 2));
            } else {
                const int ix = px.clampInX(cx), iy = px.clampInY(cy);
                v = rgbInput ? luma(px.inAt(ix, iy, 0), px.inAt(ix, iy, 1), px.inAt(ix, iy, 2)) : px.inAt(ix, iy, 0);
            }
            const int64_t i = dst->index(x - px.x0, y - px.y0, 0);
            if (cb == 2) dst->cells<uint16_t>()[i] = uint16_t(v);
            else dst->cells<uint8_t>()[i] = uint8_t(v);
        }
    }
}

int calcYCC(QuoArray* dst, const QuoArray* source, const QuoPixels& px, int threads) {
    if (!calcYCCOperands(dst, source, px)) return 0;
    forkJoinShared(threads, [&](int worker, int count) { calcYCCRows(dst, source, px, worker, count); });
    return 1;
}
