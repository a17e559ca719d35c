#include "TXShadows.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

int txShadowValue(int v, int b, const TXShadows& s) {
    if (v >= s.T0) {
        const double j = s.T0 / (32768 - b) * s.a;
        if (j >= 1) v = static_cast<int>(std::pow(v / 32768.0, j) * 32768 + 0.5);
    } else {
        const double j = s.T0 / b * s.a + 1;
        v = static_cast<int>(std::pow(v / 32768.0, 1 / j) * 32768 + 0.5);
    }
    return v;
}

namespace {

// ln(v / 32768) for v = 1 .. 32768.
const double* logTable() {
    static const std::vector<double> t = [] {
        std::vector<double> l(32769, 0.0);
        for (int v = 1; v <= 32768; ++v) l[v] = std::log(v / 32768.0);
        return l;
    }();
    return t.data();
}

// e^y for -700 <= y <= 0 within a relative 2e-14, in operations that vector lanes have:
// y = k ln 2 + r with |r| <= ln 2 / 2 (the two-part ln 2 keeps k ln 2 exact), e^r by its series
// to r^11 / 11!, 2^k in the exponent bits.
[[gnu::always_inline]] inline double expNonPositive(double y) {
    constexpr double kRound = 6755399441055744.0;  // 1.5 x 2^52: adding it rounds to a whole number
    constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10;
    const double k = (y * 1.4426950408889634 + kRound) - kRound;
    const double r = (y - k * ln2Hi) - k * ln2Lo;
    double p = 1.0 / 39916800;
    p = p * r + 1.0 / 3628800;
    p = p * r + 1.0 / 362880;
    p = p * r + 1.0 / 40320;
    p = p * r + 1.0 / 5040;
    p = p * r + 1.0 / 720;
    p = p * r + 1.0 / 120;
    p = p * r + 1.0 / 24;
    p = p * r + 1.0 / 6;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(k + 1023 + 4503599627370496.0) & ((std::uint64_t(1) << 52) - 1)) << 52;
    return p * std::bit_cast<double>(bits);
}

// The power as e^(e ln x), taken where it decides the result: the approximation lies within
// 1e-9 of the exact 32768 x^e + 1/2 for every result from 1 up (its exponent is then above
// -11.2), so where that value is more than 1e-6 from a whole number both truncate alike. The
// others (-1) are left to std::pow.
[[gnu::always_inline]] inline void shadowsRowBody(const std::uint16_t* __restrict vr, const std::uint16_t* __restrict br, int n,
                                                  const TXShadows s, int* __restrict res) {
    const double* lg = logTable();
    for (int x = 0; x < n; ++x) {
        const int v = vr[x], b = std::clamp<int>(br[x], 1, 32767);
        const bool high = v >= s.T0;
        const double jHigh = s.T0 / (32768 - b) * s.a, eLow = 1 / (s.T0 / b * s.a + 1);
        const double e = high ? jHigh : eLow;
        // Below e^-700 the result is 0 either way.
        const double f = expNonPositive(std::max(e * lg[v], -700.0)) * 32768 + 0.5;
        const int whole = static_cast<int>(f);
        const double frac = f - whole;
        const bool settled = (frac > 1e-6) & (frac < 1 - 1e-6), kept = (high & (jHigh < 1)) | (v == 0);
        const int computed = settled ? whole : -1;
        res[x] = kept ? v : computed;
    }
}
[[gnu::target_clones("avx2", "default")]] void shadowsRowClones(const std::uint16_t* v, const std::uint16_t* b, int n,
                                                               const TXShadows& s, int* res) {
    shadowsRowBody(v, b, n, s, res);
}

}  // namespace

void txShadowsRow(const std::uint16_t* v, const std::uint16_t* b, int n, const TXShadows& s, int* res) {
    shadowsRowClones(v, b, n, s, res);
    for (int x = 0; x < n; ++x)
        if (res[x] < 0) res[x] = txShadowValue(v[x], std::clamp<int>(b[x], 1, 32767), s);
}
