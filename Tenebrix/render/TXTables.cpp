/*
 * Builds lookup tables that turn tone settings and histograms into one array read per pixel value.
 * A histogram gives the stretch points, which become the stretch table, and its running sum gives
 * the equalize table; txComposeTone then chains these with a tone curve into one table. The
 * soft-light pair carries values to a 0..32768 scale and back. Callers own the arrays, and since
 * 16-bit values run to 32768 inclusive, a full table of that depth needs 32769 entries.
 */
#include "TXTables.h"

#include "TXFinal.h"

#include <cmath>

// Piecewise linear, with segments that meet at the joints: 100 gives 1.96 from either side, 200
// gives 2.55, 500 gives 5. Negative settings fall to about 0.5 at -300, so the result stays
// positive and can be divided by.
double txBrightenBase(int v) {
    v = txClamp(v, -300, 500);
    if (v < 0) return ((v + 500) / 100.0) / 6.0 + 0.167;
    if (v <= 100) return (0.96 * v + 100) / 100;
    if (v <= 200) return (0.59 * (v - 100) + 196) / 100;
    if (v <= 300) return (0.57 * (v - 200) + 255) / 100;
    if (v <= 400) return (0.73 * (v - 300) + 312) / 100;
    return (1.15 * (v - 400) + 385) / 100;
}

template <class T>
void txBrightenTable(int v, T* table) {
    // A base above 1 makes the exponent less than 1, which lifts the midtones: v = 100 gives 1 /
    // 1.96, and 8-bit level 64 becomes 125.
    const double e = 1.0 / txBrightenBase(v);
    if constexpr (sizeof(T) == 1) {
        for (int i = 0; i < 256; ++i) table[i] = static_cast<T>(txClamp(static_cast<int>(std::pow(i / 255.0, e) * 255.0), 0, 255));
    } else {
        for (int i = 0; i <= 32768; ++i)
            table[i] = static_cast<T>(txClamp(static_cast<int>(std::pow(i / 32768.0, e) * 32767.0 + 0.5), 0, 32768));
    }
}

// Gives 1 at 0, 3 at 100 and 0.33 at -100; above 1 the contrast curve steepens around the middle,
// below 1 it flattens.
double txContrastExponent(int v) { return v >= 0 ? (2.0 * v + 100) / 100 : (2.0 * v + 200) / 300 + 0.33; }

template <class T>
void txContrastCurve(int s, int hc, T* table) {
    // Each half bends on its own around a fixed midpoint: with both settings at 100, 8-bit level
    // 64 drops to 16 and 192 rises to 240.
    const double gS = txContrastExponent(s), gH = txContrastExponent(hc);
    if constexpr (sizeof(T) == 1) {
        for (int i = 0; i < 256; ++i) {
            double v = i;
            if (i < 128 && s != 0) v = std::pow(i / 128.0, gS) * 128.0;
            else if (i > 128 && hc != 0) v = 256.0 - std::pow((256 - i) / 128.0, gH) * 128.0;
            table[i] = static_cast<T>(txClamp(static_cast<int>(v), 0, 255));
        }
    } else {
        for (int i = 0; i <= 32768; ++i) {
            double v = i;
            // 32768 must stay out of the upper branch, where its base would be negative and a
            // fractional power of it NaN.
            if (i < 16384 && s != 0) v = std::pow(i / 16384.0, gS) * 16384.0 + 0.5;
            else if (i > 16384 && i <= 32767 && hc != 0) v = 32767.0 - std::pow((32767 - i) / 16383.0, gH) * 16383.0 - 0.5;
            table[i] = static_cast<T>(txClamp(static_cast<int>(v), 0, 32768));
        }
        table[32768] = 32768;
    }
}

template <class T>
TXStretchPoints txStretchPoints(const std::int64_t* hist, int S) {
    constexpr int k = txScale<T>();
    std::int64_t low = 0, high = 0;
    for (int i = 0; i < S * k; ++i) low += hist[i];
    for (int i = (255 - S) * k; i <= 255 * k; ++i) high += hist[i];
    TXStretchPoints p;
    // With either end band empty there is nothing to balance, so the full range is returned before
    // the stretch flag is set.
    if (low == 0 || high == 0) {
        p.black = 0;
        p.white = txMax<T>();
        return p;
    }
    p.stretch = true;
    // The fuller end moves its point inward only until it has passed as many pixels as the other
    // band holds. With low = 500 and high = 200, black is the first level whose running count
    // reaches 200.
    if (low > high) {
        p.white = (255 - S) * k;
        p.black = S * k;
        std::int64_t run = 0;
        for (int i = 0; i < S * k; ++i) {
            run += hist[i];
            if (run >= high) {
                p.black = i;
                break;
            }
        }
    } else if (low < high) {
        p.black = S * k;
        p.white = (255 - S) * k;
        std::int64_t run = 0;
        for (int i = 255 * k; i >= (255 - S) * k; --i) {
            run += hist[i];
            if (run >= low) {
                p.white = i;
                break;
            }
        }
    } else {
        p.black = 0;
        p.white = 255 * k;
    }
    return p;
}

template <class T>
void txStretchTable(TXStretchPoints p, int* table) {
    constexpr int levels = txLevels<T>(), top = txMax<T>();
    // Equal or crossed points would give scl an empty or reversed source range.
    const bool identity = !p.stretch || p.black >= p.white;
    for (int i = 0; i < levels; ++i) table[i] = identity ? i : txClamp(scl(i, p.black, p.white, 0, top), 0, top);
    table[0] = 0;
    if constexpr (sizeof(T) == 2) table[32768] = 32768;
}

template <class T>
void txEqualizeTable(const std::int64_t* hist, std::int64_t cells, int* table) {
    constexpr int levels = txLevels<T>(), top = txMax<T>();
    std::int64_t sum = 0;
    for (int i = 0; i < levels; ++i) {
        sum += hist[i];
        // The histogram must sum to cells, or the last entries miss top. The product is formed in
        // double, so large counts cannot overflow an integer.
        table[i] = cells > 0 ? static_cast<int>(static_cast<double>(sum) * top / static_cast<double>(cells)) : i;
    }
}

// A null table skips its step. The order matters, as each step indexes its table with the previous
// result: e = 25 with equalize[100] = 140 passes 110 on to the stretch.
template <class T>
void txComposeTone(int e, const int* equalize, const int* stretch, const T* curve, int* tone) {
    constexpr int levels = txLevels<T>();
    for (int i = 0; i < levels; ++i) {
        int v = i;
        if (equalize) v = (equalize[v] * e + (100 - e) * v) / 100;
        if (stretch) v = stretch[txClamp(v, 0, levels - 1)];
        if (curve) v = curve[txClamp(v, 0, levels - 1)];
        tone[i] = v;
    }
}

int txAceClipTenths(int detail, int strength) {
    int b;
    if (detail <= 80) b = 80;
    else if (detail <= 160) b = 80 - (detail - 80) / 2;
    else if (detail <= 320) b = 40 - (detail - 160) / 8;
    else b = 80;
    // Detail narrows only the upper end: at full strength, detail 80 gives 160, 160 gives 80 and
    // 320 gives 40, while strength 0 gives 20 throughout.
    return scl(strength, 0, 100, 20, 2 * b);
}

template <class T>
void txSoftLightIn(int q, std::uint16_t* table) {
    constexpr int levels = txLevels<T>();
    constexpr double top = txMax<T>();
    // The floor of 1 avoids dividing by zero.
    const double g = 100.0 / std::max(q, 1);
    for (int i = 0; i < levels; ++i) table[i] = static_cast<std::uint16_t>(txClamp(static_cast<int>(std::pow(i / top, g) * 32768.0), 0, 32768));
}

// Undoes txSoftLightIn for the same q of 1 or more, up to truncation: with q = 50, half of full
// scale goes in as 8192 and returns as about half.
template <class T>
void txSoftLightOut(int q, std::uint16_t* table) {
    constexpr int top = txMax<T>();
    const double g = q / 100.0;
    for (int i = 0; i <= 32768; ++i) table[i] = static_cast<std::uint16_t>(txClamp(static_cast<int>(std::pow(i / 32768.0, g) * top), 0, top));
}

// The template bodies live in this source file, so a new table template needs its line here to
// link from elsewhere.
#define TX_TABLES(T)                                                                \
    template void txBrightenTable<T>(int, T*);                                      \
    template void txContrastCurve<T>(int, int, T*);                                 \
    template TXStretchPoints txStretchPoints<T>(const std::int64_t*, int);          \
    template void txStretchTable<T>(TXStretchPoints, int*);                         \
    template void txEqualizeTable<T>(const std::int64_t*, std::int64_t, int*);      \
    template void txComposeTone<T>(int, const int*, const int*, const T*, int*);    \
    template void txSoftLightIn<T>(int, std::uint16_t*);                            \
    template void txSoftLightOut<T>(int, std::uint16_t*);
TX_TABLES(std::uint8_t)
TX_TABLES(std::uint16_t)
