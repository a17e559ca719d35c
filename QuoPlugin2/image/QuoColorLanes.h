// The HSL formulas of one pixel as straight-line code, for the scalar conversions and for loops
// that run them in vector lanes: choices are selects, so a loop of them vectorises (with
// -fno-trapping-math, which lets both arms of a division be computed), and the operations are
// the same in either use, so both give the same bits.
#pragma once

#include <algorithm>

// HSL of components on the unit scale; a grey (largest = smallest) has hue and saturation 0.
[[gnu::always_inline]] inline void quoHslReal(double R, double G, double B, double& H, double& S, double& L) {
    const double mx = std::max(std::max(R, G), B), mn = std::min(std::min(R, G), B);
    const double d = mx - mn;
    L = (mx + mn) / 2;
    // One quotient each, of the chosen dividend and divisor; the offset 0 added to a hue of red
    // only turns -0 into +0.
    const double s = d / (L < 0.5 ? mx + mn : 2 - mx - mn);
    double h = (R == mx ? G - B : G == mx ? B - R : R - G) / d + (R == mx ? 0.0 : G == mx ? 2.0 : 4.0);
    h /= 6;
    h = h < 0 ? h + 1 : h;
    const bool grey = mx == mn;
    H = grey ? 0 : h, S = grey ? 0 : s;
}

// One component of the HSL-to-RGB conversion at hue position t.
[[gnu::always_inline]] inline double quoHueToRgb(double p, double q, double t) {
    t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
    const double rise = p + (q - p) * 6 * t, fall = p + (q - p) * (2.0 / 3 - t) * 6;
    return 6 * t < 1 ? rise : 2 * t < 1 ? q : 3 * t < 2 ? fall : p;
}

// RGB on the unit scale of an HSL colour; saturation 0 gives the lightness in every component.
[[gnu::always_inline]] inline void quoRgbReal(double H, double S, double L, double& R, double& G, double& B) {
    const double q = L <= 0.5 ? (1 + S) * L : L + S - L * S, p = 2 * L - q;
    const double r = quoHueToRgb(p, q, H + 1.0 / 3), g = quoHueToRgb(p, q, H), b = quoHueToRgb(p, q, H - 1.0 / 3);
    const bool grey = S == 0;
    R = grey ? L : r, G = grey ? L : g, B = grey ? L : b;
}
