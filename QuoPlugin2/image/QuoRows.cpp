/*
 * Turns interleaved rows of 8- or 16-bit samples into int rows of one channel each, and back. The
 * entry points forward to splitRow and joinRow, which give rows of exactly three planes to an AVX2
 * kernel when quoHasAvx2 allows it. The kernel returns how many pixels it did in whole blocks, and
 * a plain loop takes the rest, or the entire row for other layouts. One row may pass through both
 * paths, so they have to agree on every value.
 */
#include "QuoRows.h"

#include "QuoThreads.h"

#include <immintrin.h>

#include <algorithm>

namespace {

// Forced inline so that each target_clones wrapper below gets these loops built for its own
// instruction set. The __restrict pointers are a promise by the caller: the int rows may overlap
// neither the source nor one another.
template <class T>
[[gnu::always_inline]] inline void splitBody(const T* __restrict q, int P, bool rgb, int n, int* __restrict r,
                                              int* __restrict g, int* __restrict b) {
    if (!rgb || P < 3) {
        for (int i = 0; i < n; ++i) r[i] = g[i] = b[i] = q[std::int64_t(i) * P];
    } else if (P == 3) {
        for (int i = 0; i < n; ++i) r[i] = q[3 * i], g[i] = q[3 * i + 1], b[i] = q[3 * i + 2];
    } else if (P == 4) {
        for (int i = 0; i < n; ++i) r[i] = q[4 * i], g[i] = q[4 * i + 1], b[i] = q[4 * i + 2];
    } else {
        for (int i = 0; i < n; ++i) {
            const T* o = q + std::int64_t(i) * P;
            r[i] = o[0], g[i] = o[1], b[i] = o[2];
        }
    }
}
[[gnu::target_clones("avx2", "default")]] void splitPlain(const std::uint8_t* q, int P, bool rgb, int n, int* r, int* g,
                                                          int* b) {
    splitBody(q, P, rgb, n, r, g, b);
}
[[gnu::target_clones("avx2", "default")]] void splitPlain(const std::uint16_t* q, int P, bool rgb, int n, int* r, int* g,
                                                          int* b) {
    splitBody(q, P, rgb, n, r, g, b);
}

// maxv is the largest value stored, which for 16-bit samples is 32768 and not the type's own
// limit: 40000 becomes 32768 and -5 becomes 0.
template <class T, int maxv>
[[gnu::always_inline]] inline void joinBody(T* __restrict q, int P, int n, const int* __restrict r, const int* __restrict g,
                                             const int* __restrict b) {
    auto put = [](int v) { return static_cast<T>(std::clamp(v, 0, maxv)); };
    if (P < 3) {
        for (int i = 0; i < n; ++i) q[std::int64_t(i) * P] = put(r[i]);
    } else if (P == 3) {
        for (int i = 0; i < n; ++i) q[3 * i] = put(r[i]), q[3 * i + 1] = put(g[i]), q[3 * i + 2] = put(b[i]);
    } else {
        for (int i = 0; i < n; ++i) {
            T* o = q + std::int64_t(i) * P;
            o[0] = put(r[i]), o[1] = put(g[i]), o[2] = put(b[i]);
        }
    }
}
[[gnu::target_clones("avx2", "default")]] void joinPlain(std::uint8_t* q, int P, int n, const int* r, const int* g,
                                                         const int* b) {
    joinBody<std::uint8_t, 255>(q, P, n, r, g, b);
}
// The bound has to match the one in the 16-bit join3, or the last pixels of a row would clamp
// differently from the rest.
[[gnu::target_clones("avx2", "default")]] void joinPlain(std::uint16_t* q, int P, int n, const int* r, const int* g,
                                                         const int* b) {
    joinBody<std::uint16_t, 32768>(q, P, n, r, g, b);
}

// Three interleaved channels to and from three rows by byte shuffles, 16 bytes of each channel
// at a time (the compiler makes slow code of the stride-3 loops). E is the sample size.
#define QUO_ROWS_AVX2 __attribute__((target("avx2")))
// Masks for _mm_shuffle_epi8, built at compile time for blocks of three 16-byte registers. A mask
// byte of -128 has its top bit set, which makes the shuffle write zero at that place.
template <int E>
struct Shuffle3 {
    // split[c][k]: the bytes of input register k holding channel c, at their output places;
    // join[k][c]: the bytes of channel c's register that belong in output register k.
    std::int8_t split[3][3][16], join[3][3][16];
    constexpr Shuffle3() : split{}, join{} {
        constexpr int per = 16 / E;  // samples a register
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < per; ++j)
                    for (int b = 0; b < E; ++b) {
                        // With E = 1, channel 1 of pixel 5 is sample 16, so split[1][1][5] is 0
                        // (the first byte of register 1), while registers 0 and 2 have -128 there.
                        const int e = 3 * j + c;  // channel c of pixel j in the interleaved samples
                        split[c][k][j * E + b] = static_cast<std::int8_t>(e / per == k ? e % per * E + b : -128);
                        // The same sample on the way back: register 1, place 0 is sample 16, and
                        // 16 % 3 = 1, 16 / 3 = 5, so it comes from byte 5 of channel 1.
                        const int f = per * k + j;  // output sample j of register k
                        join[k][c][j * E + b] = static_cast<std::int8_t>(f % 3 == c ? f / 3 * E + b : -128);
                    }
    }
};
// For each output byte just one of the three masks picks a source and the other two give zero, so
// OR merges the parts without mixing them.
QUO_ROWS_AVX2 inline __m128i shuffled(const __m128i (&x)[3], const std::int8_t (&m)[3][16]) {
    const __m128i a = _mm_shuffle_epi8(x[0], _mm_loadu_si128(reinterpret_cast<const __m128i*>(m[0])));
    const __m128i b = _mm_shuffle_epi8(x[1], _mm_loadu_si128(reinterpret_cast<const __m128i*>(m[1])));
    const __m128i c = _mm_shuffle_epi8(x[2], _mm_loadu_si128(reinterpret_cast<const __m128i*>(m[2])));
    return _mm_or_si128(_mm_or_si128(a, b), c);
}
// Pixels of three 8-bit planes, 16 at a time; returns the pixels done.
QUO_ROWS_AVX2 int split3(const std::uint8_t* q, int n, int* r, int* g, int* b) {
    static constexpr Shuffle3<1> sh;
    int* out[3] = {r, g, b};
    int i = 0;
    // A block is 48 bytes, exactly 16 pixels, so the loads never reach past the row; with n = 20
    // one block runs and 16 is returned.
    for (; i + 16 <= n; i += 16) {
        const __m128i* src = reinterpret_cast<const __m128i*>(q + 3 * i);
        const __m128i x[3] = {_mm_loadu_si128(src), _mm_loadu_si128(src + 1), _mm_loadu_si128(src + 2)};
        for (int c = 0; c < 3; ++c) {
            const __m128i v = shuffled(x, sh.split[c]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i), _mm256_cvtepu8_epi32(v));
            // The widening reads only the low 8 bytes, so the upper half is shifted down first.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i + 8), _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8)));
        }
    }
    return i;
}
// Pixels of three 16-bit planes, 8 at a time.
QUO_ROWS_AVX2 int split3(const std::uint16_t* q, int n, int* r, int* g, int* b) {
    static constexpr Shuffle3<2> sh;
    int* out[3] = {r, g, b};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i* src = reinterpret_cast<const __m128i*>(q + 3 * i);
        const __m128i x[3] = {_mm_loadu_si128(src), _mm_loadu_si128(src + 1), _mm_loadu_si128(src + 2)};
        for (int c = 0; c < 3; ++c)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[c] + i), _mm256_cvtepu16_epi32(shuffled(x, sh.split[c])));
    }
    return i;
}
// Rows clamped to 0..255 into three 8-bit planes, 16 pixels at a time.
QUO_ROWS_AVX2 int join3(std::uint8_t* q, int n, const int* r, const int* g, const int* b) {
    static constexpr Shuffle3<1> sh;
    const int* in[3] = {r, g, b};
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i x[3];
        for (int c = 0; c < 3; ++c) {
            // Signed saturation to 16 bits, then unsigned to 8, is the clamp (an unsigned first
            // step would turn 32768..65535 into negative 16-bit values, and those into 0).
            const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + i));
            const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + i + 8));
            // Packing 128-bit halves keeps the pixels in order, where a 256-bit pack would work
            // within each lane and interleave them. 70000 goes to 32767, then 255.
            x[c] = _mm_packus_epi16(_mm_packs_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1)),
                                    _mm_packs_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1)));
        }
        __m128i* dst = reinterpret_cast<__m128i*>(q + 3 * i);
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(dst + k, shuffled(x, sh.join[k]));
    }
    return i;
}
// Rows clamped to 0..32768 into three 16-bit planes, 8 pixels at a time.
QUO_ROWS_AVX2 int join3(std::uint16_t* q, int n, const int* r, const int* g, const int* b) {
    static constexpr Shuffle3<2> sh;
    const int* in[3] = {r, g, b};
    const __m256i top = _mm256_set1_epi32(32768);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i x[3];
        for (int c = 0; c < 3; ++c) {
            // The signed minimum caps the top and leaves negatives alone; the unsigned pack then
            // turns those into 0, and 32768 still fits.
            const __m256i v = _mm256_min_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[c] + i)), top);
            x[c] = _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        }
        __m128i* dst = reinterpret_cast<__m128i*>(q + 3 * i);
        for (int k = 0; k < 3; ++k) _mm_storeu_si128(dst + k, shuffled(x, sh.join[k]));
    }
    return i;
}

template <class T>
void splitRow(const T* q, int P, bool rgb, int n, int* r, int* g, int* b) {
    // Without the rgb test, a three-plane row meant as grey would get three different channels.
    const int i = rgb && P == 3 && quoHasAvx2() ? split3(q, n, r, g, b) : 0;
    // For 20 8-bit pixels with 16 done, this starts at sample 48 and handles the last 4.
    if (i < n) splitPlain(q + std::int64_t(i) * P, P, rgb, n - i, r + i, g + i, b + i);
}
template <class T>
void joinRow(T* q, int P, int n, const int* r, const int* g, const int* b) {
    // There is no rgb flag here: a three-plane row takes all three channels.
    const int i = P == 3 && quoHasAvx2() ? join3(q, n, r, g, b) : 0;
    if (i < n) joinPlain(q + std::int64_t(i) * P, P, n - i, r + i, g + i, b + i);
}

}  // namespace

void quoSplitRow(const std::uint8_t* q, int planes, bool rgb, int n, int* r, int* g, int* b) {
    splitRow(q, planes, rgb, n, r, g, b);
}
void quoSplitRow(const std::uint16_t* q, int planes, bool rgb, int n, int* r, int* g, int* b) {
    splitRow(q, planes, rgb, n, r, g, b);
}
void quoJoinRow(std::uint8_t* q, int planes, int n, const int* r, const int* g, const int* b) {
    joinRow(q, planes, n, r, g, b);
}
void quoJoinRow(std::uint16_t* q, int planes, int n, const int* r, const int* g, const int* b) {
    joinRow(q, planes, n, r, g, b);
}
