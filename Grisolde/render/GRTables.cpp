#include "GRTables.h"

#include <algorithm>
#include <cmath>

namespace grisolde {
namespace {

int cell(int v, bool sixteen) { return std::clamp(v, 0, sixteen ? 65535 : 255); }
int roundHalf(double x) { return int(x + 0.5); }

}  // namespace

double brightenGain(int b) {
    if (b < 0) return (b + 500) / 600.0 + 0.167;
    if (b <= 100) return (0.96 * b + 100) / 100;
    if (b <= 200) return (0.59 * (b - 100) + 196) / 100;
    if (b <= 300) return (0.57 * (b - 200) + 255) / 100;
    if (b <= 400) return (0.73 * (b - 300) + 312) / 100;
    return (1.15 * (b - 400) + 385) / 100;  // and on beyond the sliders' reach
}

ToneCurve::ToneCurve(int b_, int S, int H, int A_, bool sixteen_) : b(b_), A(A_), sixteen(sixteen_) {
    if (b != 0) {
        g = 1 / brightenGain(b);
        const double kS = S <= 0 ? g - S * g / 50 : g - S * g / 200;
        const double kH = H <= 0 ? g - H * g / 50 : g - H * g / 200;
        eS = 1 / kS, eH = 1 / kH;
    } else {
        eS = S < 0 ? (S + 200) / 200.0 : (2.0 * S + 100) / 100;
        eH = H < 0 ? (H + 200) / 200.0 : (2.0 * H + 100) / 100;
    }
    bendS = b != 0 || S != 0, bendH = b != 0 || H != 0;
}

void ToneCurve::fill(std::uint16_t* t, int from, int to) const {
    const int max = sixteen ? 32640 : 255;
    for (int i = from; i < to; ++i) {
        int v;
        if (!sixteen) {
            v = b != 0 ? int(255 * std::pow(i / 255.0, g)) : i;
            if (v < 128 && bendS) v = int(128 * std::pow(v / 128.0, eS));
            if (v > 128 && bendH) v = 256 - int(128 * std::pow((256 - v) / 128.0, eH));
        } else {
            v = b != 0 ? roundHalf(32767 * std::pow(i / 32768.0, g)) : i;
            if (v < 16384 && bendS) v = roundHalf(16384 * std::pow(v / 16384.0, eS));
            if (v > 16384 && bendH) v = 32767 - roundHalf(16383 * std::pow((32767 - v) / 16383.0, eH));
        }
        if (A > 0) v += A * v / 128;
        else if (A < 0) v += (max - v) * A / 128;
        t[i] = std::uint16_t(cell(v, sixteen));
    }
}

Table toneTable(int b, int S, int H, int A, bool sixteen) {
    Table t(std::size_t(tableSize(sixteen)));
    ToneCurve(b, S, H, A, sixteen).fill(t.data(), 0, tableSize(sixteen));
    return t;
}

double selectiveExponent(int e, int brighten) {
    if (brighten == 0) return e < 0 ? (e + 200) / 200.0 : (2.0 * e + 100) / 100;
    return e <= 0 ? 1 / (1 - e / 50.0) : 1 / (1 - e / 200.0);
}

void SelectiveCurve::fill(std::uint16_t* t, int from, int to) const {
    for (int j = from; j < to; ++j) {
        int v;
        if (!sixteen) {
            v = j < 128 ? int(128 * std::pow(j / 128.0, x))
                : j == 128 ? 128
                           : 256 - int(128 * std::pow((256 - j) / 128.0, x));
        } else {
            v = j < 16384 ? int(16384 * std::pow(j / 16384.0, x) + 0.5)
                : j == 16384 ? 16384
                             : 32767 - int(16383 * std::pow((32767 - j) / 16383.0, x) + 0.5);
        }
        t[j] = std::uint16_t(cell(v, sixteen));
    }
}

Table selectiveCurve(int e, int brighten, bool sixteen) {
    Table t(std::size_t(tableSize(sixteen)));
    SelectiveCurve{selectiveExponent(e, brighten), sixteen}.fill(t.data(), 0, tableSize(sixteen));
    return t;
}

TintCurve::TintCurve(const TintShifts& ts, int row_, bool sixteen_) : row(row_), sixteen(sixteen_), C(ts.contrast) {
    int X[3] = {ts.red, ts.green, ts.blue};
    if (ts.preserve) {
        const int lum = (715 * X[1] + 213 * X[0] + 128000 + 72 * X[2]) / 1000 - 128;
        for (int& v : X) v = std::clamp(v - lum, -127, 128);
    }
    x = X[row % 3];
    switch (row / 3) {
    case 0: used = ts.tonality >= 1; break;
    case 1: used = ts.tonality != -100 && ts.tonality != 100; break;
    default: used = ts.tonality < 0; break;
    }
}

void TintCurve::fill(std::uint16_t* t, int from, int to) const {
    const int s = sixteen ? 128 : 1;
    const int N = tableSize(sixteen), top = N - 1;
    const int k = ((C + 127) / 4 + 1) * s;
    const int ch = row % 3;
    switch (row / 3) {
    case 0:
        for (int j = from; j < to; ++j) {
            const long long v = (static_cast<long long>(x) * (top - j) / 128 + j) * (-27 - C) +
                                (static_cast<long long>(x) * j / 64 + j) * (C + 227);
            t[j] = std::uint16_t(std::clamp<long long>(v / 200, 0, top));
        }
        break;
    case 1: {
        const double gX = x <= 0 ? x / 128.0 + 1 : x / 32.0 + 1;
        const int wLow = ch == 2 ? -154 - C : -27 - C, wHigh = ch == 2 ? C + 354 : C + 227;
        for (int j = from; j < to; ++j) {
            const int lo = roundHalf(top * std::pow(double(j) / top, 1 / gX));
            const int hi = top - roundHalf(top * std::pow(double(top - j) / top, gX));
            t[j] = std::uint16_t(std::clamp((wLow * lo + wHigh * hi) / 200, 0, top));
        }
        break;
    }
    default: {
        const double fX = x < 0 ? (2.0 * x + 200) / 300 + 0.33 : (2.0 * x + 100) / 100;
        const int rk = sixteen ? 32767 - k : 256 - k;
        for (int j = from; j < to; ++j) {
            int v;
            if (j < k) v = int(k * std::pow(double(j) / k, fX));
            else if (j == k) v = k;
            else if (!sixteen) v = top + 1 - int(rk * std::pow(double(top + 1 - j) / rk, fX));
            else v = top - int(rk * std::pow(double(top - j) / rk, fX));
            t[j] = std::uint16_t(cell(v, sixteen));
        }
        break;
    }
    }
}

Table tintRow(const TintShifts& ts, int row, bool sixteen) {
    const TintCurve curve(ts, row, sixteen);
    if (!curve.used) return {};
    Table t(std::size_t(tableSize(sixteen)));
    curve.fill(t.data(), 0, tableSize(sixteen));
    return t;
}

const std::array<int, 1024>& sineTable() {
    static const std::array<int, 1024> t = [] {
        std::array<int, 1024> v{};
        for (int k = 0; k < 1024; ++k) v[k] = int(std::sin(2.0 * M_PI * k / 1024.0) * 512.0);
        return v;
    }();
    return t;
}

}  // namespace grisolde
