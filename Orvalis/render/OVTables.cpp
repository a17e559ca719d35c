/*
 * Builds the lookup tables that turn brightness, contrast, amplify and shift settings into
 * per-level output values, and sorts hues into six colour rows. The two vector-returning functions
 * size a table for the bit depth and have the matching entry function fill it whole. An entry
 * function writes just its own index range and shares no state, so separate ranges of one table
 * can be filled in parallel once the caller has sized it.
 */
#include "OVTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Rows are the R, G and B channels, columns the colour rows. Each column sums to zero, so equal
// channels weigh nothing, and columns 3 to 5 are columns 0 to 2 negated.
const int kOVColorWeight[3][6] = {
    {100, -50, -50, -100, 50, 50},
    {-50, 100, -50, 50, -100, 50},
    {-50, -50, 100, 50, 50, -100},
};

namespace {

// Brightness base g for B > 0: piecewise linear through (0, 100) ... (500, 500), over 100.
double brightnessBase(int B) {
    double f;
    // For example, B = 150 gives 196 + 0.59 * 50 = 225.5, so g = 2.255.
    if (B <= 100) f = 100 + 0.96 * B;
    else if (B <= 200) f = 196 + 0.59 * (B - 100);
    else if (B <= 300) f = 255 + 0.57 * (B - 200);
    else if (B <= 400) f = 312 + 0.73 * (B - 300);
    else f = 385 + 1.15 * (B - 400);
    return f / 100;
}

int toInt(double v) { return static_cast<int>(v); }

}  // namespace

std::vector<int> ovToneTable(int B, int C, int A, bool deep) {
    std::vector<int> t(ovTableSize(deep));
    ovToneEntries(B, C, A, deep, 0, ovTableSize(deep), t.data());
    return t;
}

void ovToneEntries(int B, int C, int A, bool deep, int i0, int i1, int* t) {
    const int S = ovFull(deep), M = deep ? 16384 : 128;
    const int cellMax = deep ? 65535 : 255;
    double e = 1, k = 1;
    if (B != 0) {
        // The 0.167 keeps g above zero at B = -500, where the first term vanishes.
        const double g = B > 0 ? brightnessBase(B) : ((B + 500) / 100.0) / 6 + 0.167;
        e = 1 / g;
        k = C > 0 ? e + C * e / -200.0 : e + C * e / -50.0;
    } else {
        const double x = C >= 0 ? (2.0 * C + 100) / 100 : (2.0 * C + 200) / 300 + 0.33;
        e = k = 1 / x;
    }
    for (int i = i0; i < i1; ++i) {
        int v = i;
        if (B != 0) v = deep ? toInt(std::pow(i / 32768.0, e) * 32767 + 0.5) : toInt(std::pow(i / 255.0, e) * 255);
        if (B != 0 || C != 0) {
            if (v < M) {
                // With B = 0 and C = 100 the exponent is 3, so 8-bit level 64 drops to 16. The
                // other branch mirrors this: 192 rises to 240, and M itself stays put.
                v = toInt(std::pow(static_cast<double>(v) / M, 1 / k) * M + (deep ? 0.5 : 0));
            } else if (v > M) {
                v = deep ? 32767 - toInt(std::pow((32767 - v) / 16383.0, 1 / k) * 16383 + 0.5)
                         : 256 - toInt(std::pow((256 - v) / 128.0, 1 / k) * 128);
            }
        }
        // Positive A scales up from 0, negative A pulls down from S: at 8 bits, level 100 becomes
        // 150 for A = 64 and 23 for A = -64.
        if (A > 0) v = v + A * v / 128;
        else if (A < 0) v = v + (S - v) * A / 128;
        t[i] = std::clamp(v, 0, cellMax);
    }
}

std::vector<int> ovShiftTable(int shift, bool deep) {
    std::vector<int> t(ovTableSize(deep));
    ovShiftEntries(shift, deep, 0, ovTableSize(deep), t.data());
    return t;
}

void ovShiftEntries(int shift, bool deep, int i0, int i1, int* t) {
    shift = std::clamp(shift, 0, 100);
    // Shift 100 would divide by zero; its limit keeps only the top entry.
    const double g = shift >= 100 ? std::numeric_limits<double>::infinity() : 100.0 / (100 - shift);
    for (int i = i0; i < i1; ++i) {
        const double x = deep ? i / 32766.0 : i / 255.0;
        // Shift 50 gives exponent 2, so 8-bit entry 128 becomes 64.
        const double p = std::isinf(g) ? (x >= 1 ? 1.0 : 0.0) : std::pow(x, g);
        t[i] = deep ? toInt(p * 32766 + 0.5) : toInt(p * 255);
    }
}

OVColorShiftTable ovColorShiftTable() {
    OVColorShiftTable t{};
    for (int i = 0; i < 255; ++i) {
        t.bump[i] = toInt(std::sin(i * 0.012344175442043222) * 254);
        t.root[i] = toInt(std::sqrt(i / 255.0) * 255);
    }
    t.bump[255] = t.root[255] = 0;
    return t;
}

int ovHueColor(int hue) {
    // Row 0 wraps round the end of the hue scale, hence the two-sided test.
    if (hue < 22 || hue > 234) return 0;
    if (hue <= 64) return 5;
    if (hue <= 107) return 1;
    if (hue <= 150) return 3;
    if (hue <= 192) return 2;
    return 4;
}
