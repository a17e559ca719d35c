#include "QuoBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <vector>

namespace {

constexpr int kRowLanes = 8;  // rows convolved side by side in the direct blur's row pass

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
bool wideLines() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Columns of the position matrix: X * Z cells a row, each cell index one column line.
constexpr int columnLanes(int cellBytes) { return cellBytes == 1 ? 64 : 32; }  // one cache line a row

template <class T>
struct PlaneT {
    T* d;
    int X, Y, Z;
    ptrdiff_t rowElems() const { return ptrdiff_t(X) * Z; }
};

// Row pass: groups of `lanes` rows of one channel, group g to worker g % count.
template <class T, class Body>
void forRowGroups(const PlaneT<T>& p, int lanes, int worker, int count, const Body& body) {
    const int groups = (p.Y + lanes - 1) / lanes;
    for (int z = 0; z < p.Z; ++z) {
        for (int g = worker; g < groups; g += count) {
            const int yTop = g * lanes;
            Lines<T> ln{p.d + yTop * p.rowElems() + z, p.Z, p.rowElems(), p.X};
            body(ln, yTop, std::min(lanes, p.Y - yTop));
        }
    }
}

// Column pass: blocks of adjacent cell columns, block b to worker b % count.
template <class T, class Body>
void forColumnBlocks(const PlaneT<T>& p, int lanes, int worker, int count, const Body& body) {
    const ptrdiff_t cols = p.rowElems();
    const ptrdiff_t blocks = (cols + lanes - 1) / lanes;
    for (ptrdiff_t b = worker; b < blocks; b += count) {
        const ptrdiff_t j0 = b * lanes;
        Lines<T> ln{p.d + j0, p.rowElems(), 1, p.Y};
        body(ln, j0, int(std::min<ptrdiff_t>(lanes, cols - j0)));
    }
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
void gaussRows(const PlaneT<T>& p, int radius, bool edge, int worker, int count, const QuoExcludedRect* ex) {
    const QuoGaussCoeffs c = gaussCoeffs(radius);
    const int w = gaussWarmup(p.X, p.Y, radius), maxv = sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16;
    const int lanes = wideLines() ? kWidePack : kPack;
    if (!ex) {
        std::vector<T> scratch(size_t(p.rowElems()) * lanes);
        const int groups = (p.Y + lanes - 1) / lanes;
        for (int g = worker; g < groups; g += count)
            gaussRowGroup(p, g * lanes, std::min(lanes, p.Y - g * lanes), lanes, c, w, edge, maxv, scratch.data());
        return;
    }
    // Rows of the rectangle are left out entirely, columns of it skipped in the others.
    const Skip skip{ex->left, ex->right};
    forRowGroups(p, lanes, worker, count, [&](const Lines<T>& ln, int yTop, int n) {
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
void gaussColumns(const PlaneT<T>& p, int radius, bool edge, int worker, int count, const QuoExcludedRect* ex) {
    const QuoGaussCoeffs c = gaussCoeffs(radius);
    const int w = gaussWarmup(p.X, p.Y, radius), maxv = sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16;
    constexpr int G = columnLanes(sizeof(T));
    forColumnBlocks(p, G, worker, count, [&](const Lines<T>& ln, ptrdiff_t j0, int n) {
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

// Direct convolution over G lines: each line copied with its reflected ends, then the kernel.
template <class T, int G>
void preciseLines(const Lines<T>& ln, const QuoPreciseKernel& k, std::vector<int32_t>& buf) {
    const int L = ln.L, h = k.h;
    buf.resize(size_t(L + 2 * h) * G);
    for (int i = -h; i < L + h; ++i) {
        const int s = reflect(i, L);
        int32_t* row = &buf[size_t(i + h) * G];
        for (int j = 0; j < G; ++j) row[j] = int32_t(ln.at(s, j));
    }
    const int* wt = k.weight + h;
    for (int i = 0; i < L; ++i) {
        const int32_t* mid = &buf[size_t(i + h) * G];
        int32_t sum[G];
        for (int j = 0; j < G; ++j) sum[j] = wt[0] * mid[j];
        for (int t = 1; t <= h; ++t) {
            const int32_t* lo = mid - ptrdiff_t(t) * G;
            const int32_t* hi = mid + ptrdiff_t(t) * G;
            for (int j = 0; j < G; ++j) sum[j] += wt[t] * (lo[j] + hi[j]);
        }
        const int maxv = sizeof(T) == 1 ? QUO_MAX8 : QUO_MAX16;
        for (int j = 0; j < G; ++j) ln.at(i, j) = T(std::clamp(sum[j] / k.sum, 0, maxv));
    }
}

template <class T, int G>
void preciseGroup(const Lines<T>& ln, int n, const QuoPreciseKernel& k, std::vector<int32_t>& buf) {
    if (n == G) return preciseLines<T, G>(ln, k, buf);
    for (int j = 0; j < n; ++j) {
        Lines<T> one{&ln.at(0, j), ln.posStride, ln.laneStride, ln.L};
        preciseLines<T, 1>(one, k, buf);
    }
}

}  // namespace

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
    withPlane(p, [&](auto pl) { gaussRows(pl, radius, edge, worker, count, nullptr); });
}
void fastGauss_X(const QuoCellPlane& p, int radius, bool edge, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussColumns(pl, radius, edge, worker, count, nullptr); });
}
void fastGauss_Y2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussRows(pl, radius, false, worker, count, &ex); });
}
void fastGauss_X2(const QuoCellPlane& p, int radius, QuoExcludedRect ex, int worker, int count) {
    if (!blurrable(p)) return;
    withPlane(p, [&](auto pl) { gaussColumns(pl, radius, false, worker, count, &ex); });
}

int fastGauss(const QuoCellPlane& p, int radius, int threads, bool edge) {
    if (!blurrable(p)) return 0;
    if (radius <= 0) return 1;
    forkJoin(threads, [&](int w, int n) { fastGauss_Y(p, radius, edge, w, n); });
    forkJoin(threads, [&](int w, int n) { fastGauss_X(p, radius, edge, w, n); });
    return 1;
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
    const QuoPreciseKernel k = preciseGaussKernel(radius, mode);
    constexpr int kColumnLanes = 16;
    withPlane(p, [&](auto pl) {
        using T = std::remove_pointer_t<decltype(pl.d)>;
        auto stop = [&](int worker, int done, int total) { return abort && abort->poll(worker, done, total); };
        forkJoin(threads, [&](int worker, int count) {
            std::vector<int32_t> buf;
            forRowGroups(pl, kRowLanes, worker, count, [&](const Lines<T>& ln, int yTop, int n) {
                if (stop(worker, yTop, pl.Y)) return;
                preciseGroup<T, kRowLanes>(ln, n, k, buf);
            });
        });
        if (abort && abort->aborted()) return;
        forkJoin(threads, [&](int worker, int count) {
            std::vector<int32_t> buf;
            forColumnBlocks(pl, kColumnLanes, worker, count, [&](const Lines<T>& ln, ptrdiff_t j0, int n) {
                if (stop(worker, int(j0), int(pl.rowElems()))) return;
                preciseGroup<T, kColumnLanes>(ln, n, k, buf);
            });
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
    forkJoin(threads, [&](int worker, int count) { calcYCCRows(dst, source, px, worker, count); });
    return 1;
}
