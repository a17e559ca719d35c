// Lookup tables a render builds once: the general tone curve, the per-range contrast curves of
// Selective B/W and the nine tint curves of Enhanced colorize. Each has 256 entries in 8-bit and
// 32768 in 16-bit, stored clamped to the cell range (0..255, 0..65535).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace grisolde {

using Table = std::vector<std::uint16_t>;

// G of the Brighten curve, piecewise linear in b; the gamma is 1 / G.
double brightenGain(int b);

// Entries of the tables: 256 in 8-bit, 32768 in 16-bit.
constexpr int tableSize(bool sixteen) { return sixteen ? 32768 : 256; }

// Each table below is also a curve that fills its entries from..to - 1 of t alone, so that a
// render fills a table in parts side by side.

// The general tone table from Brighten (b), S-Contrast, H-Contrast and Amplify.
struct ToneCurve {
    int b = 0, A = 0;
    bool sixteen = false;
    double g = 1, eS = 1, eH = 1;
    bool bendS = false, bendH = false;
    ToneCurve(int b, int sContrast, int hContrast, int amplify, bool sixteen);
    void fill(std::uint16_t* t, int from, int to) const;
};
Table toneTable(int b, int sContrast, int hContrast, int amplify, bool sixteen);

// The contrast curve of one hue range with contrast e; its exponent depends on whether
// Brighten is in use.
double selectiveExponent(int e, int brighten);
struct SelectiveCurve {
    double x = 1;  // the exponent
    bool sixteen = false;
    void fill(std::uint16_t* t, int from, int to) const;
};
Table selectiveCurve(int e, int brighten, bool sixteen);

// Enhanced colorize, row 0..8 of its tint tables: 0..2 highlights, 3..5 midtones, 6..8 shadows
// (red, green, blue each); rows that the tonality does not use are empty.
struct TintShifts {
    int red = 0, green = 0, blue = 0;
    int contrast = 0, tonality = 0;
    bool preserve = false;
};
struct TintCurve {
    int row = 0;
    bool sixteen = false;
    int C = 0, x = 0;   // the contrast, the row's channel shift
    bool used = false;  // whether the tonality uses the row
    TintCurve(const TintShifts& t, int row, bool sixteen);
    void fill(std::uint16_t* t, int from, int to) const;
};
Table tintRow(const TintShifts& t, int row, bool sixteen);

// trunc(512 sin(2 pi k / 1024)) for k = 0..1023: one period for Pseudo-Solarization.
const std::array<int, 1024>& sineTable();

// Truncating division by a divisor fixed for one render, done as a multiplication: exact for
// numerators below 2^32 in magnitude and divisors 1..2^32 (the product's error stays below 1/d).
struct Divider {
    std::int64_t d = 1;
    std::uint64_t m = 0;  // floor((2^64 - 1) / d) + 1
    Divider() = default;
    explicit Divider(std::int64_t divisor) : d(divisor) {
        if (d > 1) m = ~std::uint64_t(0) / std::uint64_t(d) + 1;
    }
    int div(std::int64_t n) const {
        if (d == 1) return int(n);
        if (d < 1) return int(n / d);
        const std::uint64_t a = std::uint64_t(n < 0 ? -n : n);
        const auto q = std::int64_t((static_cast<unsigned __int128>(a) * m) >> 64);
        return int(n < 0 ? -q : q);
    }
};

// Truncating division of 32-bit numerators by a divisor |d| >= 2 fixed for a render, as a 32-bit
// multiplication that vectorises (unlike Divider's 128-bit one):
// with l = ceil(log2 |d|) and m = floor(2^(31 + l) / |d|) + 1 (below 2^32), n m / 2^(31 + l)
// truncates to n / |d| for every |n| < 2^31.
struct RowDivider {
    std::uint32_t m = 0;
    int shift = 0;  // l - 1, after the high half
    bool negative = false;
    explicit RowDivider(std::int64_t d) : negative(d < 0) {
        const std::uint64_t a = std::uint64_t(d < 0 ? -d : d);
        int l = 1;
        while ((std::uint64_t(1) << l) < a) ++l;
        m = std::uint32_t((std::uint64_t(1) << (31 + l)) / a + 1);
        shift = l - 1;
    }
    [[gnu::always_inline]] int operator()(int n) const {
        const std::uint32_t u = std::uint32_t(n < 0 ? -n : n);
        const int q = int(std::uint32_t((std::uint64_t(u) * m) >> 32) >> shift);
        return (n < 0) != negative ? -q : q;
    }
    static bool takes(std::int64_t d) { return (d >= 2 || d <= -2) && d > -(std::int64_t(1) << 31) && d < (std::int64_t(1) << 31); }
};

// scl(v, lo, hi, 0, top) for ends fixed over a render, without its 128-bit division; the same
// values while |top * (v - lo)| stays below 2^31 (the render's ramps stay far below it).
struct Ramp {
    int lo = 0, top = 0;
    bool flat = true;
    Divider span;
    Ramp() = default;
    Ramp(int lo_, int hi, int top_) : lo(lo_), top(top_), flat(hi == lo_), span(std::int64_t(hi) - lo_) {}
    int at(int v) const { return flat ? 0 : span.div(std::int64_t(top) * (std::int64_t(v) - lo)); }
};

// Entry i of a table, the index clamped into it.
inline int lookup(const Table& t, int i) {
    const int last = int(t.size()) - 1;
    return t[i < 0 ? 0 : i > last ? last : i];
}

}  // namespace grisolde
