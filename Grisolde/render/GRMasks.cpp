/*
 * Turns mask, vignette and frame settings into pixel weights, mostly 0 to 255, and frame zones.
 * The make functions derive positions, widths and tables once from the settings; the const methods
 * then read them for each pixel. Some results come back unclamped and are limited by the caller.
 * The row versions must agree with their single-pixel counterparts, because a render may use
 * either.
 */
#include "GRMasks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "QuoCellOps.h"
#include "QuoColor.h"

namespace grisolde {

// Masking with 255 turns differences into distances around the hue circle. Borders 240, 10, 30, 50
// give widths 26, 20 and 20; hue 253 lies 13 into the rise and gets 13 * 255 / 26 = 127.
int hueWeight(int h, const int bd[4]) {
    const int ab = (bd[1] - bd[0]) & 255, bc = (bd[2] - bd[1]) & 255, cd = (bd[3] - bd[2]) & 255;
    const int da = (h - bd[0]) & 255;
    // A ramp of width 0 yields 0, as if its width were the largest integer.
    if (da <= ab) return ab ? da * 255 / ab : 0;
    if (da < ab + bc) return 255;
    if (da <= ab + bc + cd) return cd ? 255 - (da - ab - bc) * 255 / cd : 255;
    return 0;
}

ColorMask ColorMask::make(int l, int rr, int gr, int br, int limit) {
    ColorMask m;
    m.l = l, m.rr = rr, m.gr = gr, m.br = br, m.limit = limit;
    for (int d = 0; d < 256; ++d) m.byDistance[d] = scl(255 - d, 255 - limit, 255, 0, 255);
    return m;
}

// Rebuilds the colour at the reference's lightness, so the pixel's own lightness plays no part;
// the distance is the largest difference in one channel.
int ColorMask::ofHueSat(int h, int sa) const {
    int c[3];
    hsl2rgbTriple(h, sa, l, 255, c);
    const int d = std::max({std::abs(c[0] - rr), std::abs(c[1] - gr), std::abs(c[2] - br)});
    return d < 256 ? byDistance[d] : scl(255 - d, 255 - limit, 255, 0, 255);
}

int ColorMask::value(int r, int g, int b) const {
    if (limit < 1) return 0;
    int hsl[3];
    rgb2hslTriple(r, g, b, 255, hsl);
    return ofHueSat(hsl[0], hsl[1]);
}

int ColorMask::clamped(int r, int g, int b) const {
    if (limit < 1) return 0;
    int hsl[3];
    rgb2hslTriple(r, g, b, 255, hsl);
    return clamped(hsl);
}

int ColorMask::clamped(const int hsl[3]) const {
    if (limit < 1) return 0;
    // 16-bit inputs reach 256, beyond the table.
    if (byHueSat && hsl[0] < 256 && hsl[1] < 256) return byHueSat[hsl[0] * 256 + hsl[1]];
    return std::clamp(ofHueSat(hsl[0], hsl[1]), 0, 255);
}

// Calls ofHueSat, not clamped, which could read the very table being filled. Each hue has its own
// 256 bytes, so parts with separate hue ranges can run at once.
void ColorMask::tabulate(std::uint8_t* table, int h0, int h1) const {
    for (int h = h0; h < h1; ++h)
        for (int sa = 0; sa < 256; ++sa) table[h * 256 + sa] = std::uint8_t(std::clamp(ofHueSat(h, sa), 0, 255));
}

int toneBand(int v, int T, int L) {
    // With L of 0 or less this test holds for every v, so the division by 2 * L below never meets
    // zero.
    if (v <= T - 2 * L || v >= T + 2 * L) return 0;
    const int d = std::abs(T - v);
    if (L <= 128) return 255 - d * 255 / (2 * L);
    return ((255 - d) * (511 - 2 * L) + 510 * L - 65280) / 255;
}

Radial Radial::make(int X, int Y, int offset, int density, int ovality, int rotation) {
    Radial r;
    const double a = (180 - rotation) * kRadians;
    r.sin = fsin(a), r.cos = fcos(a);
    const std::int64_t R = isqrt(std::int64_t(Y / 2) * Y / 2 + std::int64_t(X / 2) * X / 2);
    // The ramp is centred on R * offset / 255. An 800 x 600 image has R = 500; offset 255 and
    // density 64 give width 500 and start 250, a ramp from 250 to 750.
    const std::int64_t t = 2 * R * offset / 255;
    r.width = t * density / 128;
    if (r.width == 0) r.width = 1;
    r.byWidth = Divider(r.width);
    r.start = R * offset / 255 - t * density / 256;
    r.ovalDivisor = 101 - std::clamp(ovality, -100, 100);
    if (r.width > 0 && r.width < (std::int64_t(1) << 40) && std::abs(r.start) < (std::int64_t(1) << 24)) {
        // The value falls as the distance grows: the last distance of 255 and the first of 0,
        // estimated and then settled on the exact values.
        std::int64_t full = r.start + r.width / 255, none = r.start + r.width;
        while (r.ofDistance(full + 1) >= 255) ++full;
        while (full >= 0 && r.ofDistance(full) < 255) --full;
        while (none > 0 && r.ofDistance(none - 1) <= 0) --none;
        while (r.ofDistance(none) > 0) ++none;
        // Squared bounds let clamped skip the root: a truncated root is at most full exactly when
        // the squared distance is below (full + 1) squared. Start 250 and width 500 give full =
        // 251 and fullBelow = 63504.
        r.fullBelow = full < 0 ? 0 : (full + 1) * (full + 1);
        r.noneFrom = none <= 0 ? 0 : none * none;
        r.rowsInDouble = r.noneFrom <= (std::int64_t(1) << 50);
    }
    return r;
}

// Below 2^50 the truncated root of the truncated square and the truncated quotient by the
// width come out exactly in double, so the row vectorises.
[[gnu::target_clones("avx2", "default")]] void Radial::clampedRow(int dx0, double dy, int n, int* out) const {
    if (!rowsInDouble) {
        for (int i = 0; i < n; ++i) out[i] = clamped(double(dx0 + i), dy);
        return;
    }
    const double sn = sin, cs = cos, od = ovalDivisor, full = double(fullBelow), none = double(noneFrom);
    const double st = double(start), wd = double(width);
    for (int i = 0; i < n; ++i) {
        const double dx = double(dx0 + i);
        const double u = sn * dx + cs * dy, w = cs * dx - sn * dy;
        const double d = u * u + (w * w * 100) / od;
        const double q = std::trunc((std::trunc(std::sqrt(std::trunc(d))) - st) * 255 / wd);
        const double v = std::clamp(255 - q, 0.0, 255.0);
        out[i] = d < full ? 255 : d >= none ? 0 : int(v);
    }
}

Linear Linear::make(int Y, int offset, int density, int rotation) {
    Linear l;
    const double a = (360 - rotation) * kRadians;
    l.sin = fsin(a), l.cos = fcos(a);
    // The ramp extends by half to either side of d: Y = 510, offset 128 and density 100 give half
    // = 100 and d = 256, so it runs from 156 to 356.
    const std::int64_t half = std::int64_t(Y) * density / 510, d = std::int64_t(offset) * Y / 255;
    l.start = d - half;
    l.width = 2 * half;
    if (l.width == 0) l.width = 1;
    l.halfY = Y / 2;
    return l;
}

std::int64_t Linear::raw(double dx, double dy) const {
    const auto p = static_cast<std::int64_t>(halfY + dx * sin + dy * cos);
    return 255 - (p - start) * 255 / width;
}

FrameBox FrameBox::make(int X, int Y, int outside, int border, int inside) {
    const std::int64_t n = std::min(X, Y);
    return {int(outside * n / 2000), int(border * n / 8000), int(n * inside / 4000)};
}

int FrameBox::zone(int x, int y, int X, int Y) const {
    auto within = [&](int m) { return x < m || y < m || x >= X - m || y >= Y - m; };
    // The margins are nested, so the narrowest must be tested first; with bw = 0 the second test
    // repeats the first and no line appears.
    if (within(o)) return 1;
    if (within(o + bw)) return 2;
    if (within(o + bw + in)) return 1;
    return 0;
}

[[gnu::target_clones("avx2", "default")]] void FrameBox::zoneRow(int x0, int y, int X, int Y, int n, int* out) const {
    const int m1 = o, m2 = o + bw, m3 = o + bw + in;
    for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        auto within = [x, y, X, Y](int m) { return x < m || y < m || x >= X - m || y >= Y - m; };
        out[i] = within(m1) ? 1 : within(m2) ? 2 : within(m3) ? 1 : 0;
    }
}

}  // namespace grisolde
