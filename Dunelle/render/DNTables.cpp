/*
 * Does the arithmetic of the colour-cast render as free functions that keep no state between
 * calls: results go into the caller's tables or come back as small values. Most work in integers,
 * with scale 1 for 8-bit levels and 128 for 16-bit ones, whose histogram has an extra cell 32768.
 * Both histogram analyses can reduce it to 256 coarse levels first. An exposure becomes a percent,
 * may be merged with a fix amount, and then shapes a curve. The stripe pick rebuilds its values
 * from the header's stripe helpers.
 */
#include "DNTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "QuoColor.h"

// Only a3 and a6 grow with scale; a14 stays within one byte at both depths. In 8-bit, a3 rises
// from 0 to about 254 near level 127 and falls back, while a6 runs from about 2 at level 0 to
// about 254 at level 128.
void dnWeights(int scale, DNWeights& w) {
    const int n = 256 * scale, cellMax = scale == 1 ? 255 : 65535;
    const double twoPi = 6.2831853;
    auto cell = [cellMax](double v) { return std::clamp(static_cast<int>(v), 0, cellMax); };
    w.a14.resize(n);
    w.a3.resize(n);
    w.a6.resize(n);
    for (int i = 0; i < n; ++i) {
        w.a14[i] = cell(std::fabs(std::sqrt(i / (scale * 255.0))) * 255);
        w.a3[i] = cell(std::sin(i * twoPi / (scale * 509.0)) * scale * 254);
        w.a6[i] = cell(static_cast<int>(std::sin((scale * 192 + i) * twoPi / (scale * 256.0)) * scale * 126) + scale * 128);
    }
}

// Piecewise linear, steeper for brightening: 100 gives 170, 200 gives 310, 300 gives 450, while
// -100 gives 63, -200 gives 42 and -300 gives 35. Values beyond 300 either way are held, so
// results stay in 35..450, the range that dnFixFromHistogram also searches.
int dnExposurePercent(int v) {
    if (v >= 1 && v <= 100) return 100 + (7 * v) / 10;
    if (v >= 101 && v <= 200) return (14 * v - 1400) / 10 + 170;
    if (v >= 201) return (14 * std::min(v, 300) - 2800) / 10 + 310;
    if (v <= -1 && v >= -100) return 100 + (375 * v) / 1000;
    if (v <= -101 && v >= -200) return static_cast<int>(2.0 * (v + 100) / 10 + 62.5);
    if (v <= -201) return static_cast<int>((std::max(v, -300) + 200) * 75 / 1000.0 + 42.5);
    return 100;
}

int dnCombinedPercent(int e, int f) {
    // From 100 up, percents simply add. Below 100 the darkening is first turned into its
    // reciprocal distance t, so f cancels it in like units: e = 50 gives t = 100, f = 40 leaves 60
    // and returns 10000 / 160 = 62, and f = 150 overshoots to 150.
    if (f == 0 || e >= 100) return e + f;
    if (e == 0) e = 1;
    const int q = 10000 / e, t = q - 100;
    return t > f ? 10000 / (100 - f + t) : f + 200 - q;
}

void dnCurve(int e, int S, int M, int outMax, int* table) {
    if (e <= 0) e = 1;
    const double up = e / 100.0, down = 100.0 / e;
    for (int i = 0; i <= M; ++i) {
        // Both candidates keep 0 and M fixed at 0 and outMax. Where a is not above b, S blends
        // them: -100 takes b, 100 takes a, 0 the mean. With e = 200, S = 0, M = outMax = 255 and i
        // = 64, a is 112, b is 128 and the entry is 120. Elsewhere b is used alone.
        const int a = outMax - static_cast<int>(std::pow(static_cast<double>(M - i) / M, up) * outMax + 0.5);
        const int b = static_cast<int>(std::pow(static_cast<double>(i) / M, down) * outMax + 0.5);
        table[i] = a <= b ? ((100 - S) * b + (100 + S) * a) / 200 : b;
    }
}

namespace {

// Threshold of the point search: (c * total) / 10000, at least 1.
std::int64_t threshold(int c, std::int64_t total, bool oneForC1) {
    const std::int64_t ct = static_cast<std::int64_t>(c) * total;
    // The floor of 1 keeps an empty cell from meeting the threshold. With oneForC1, c = 1 accepts
    // a single pixel however large the total is.
    if (std::llabs(ct) < 10000 || (oneForC1 && c == 1)) return 1;
    return ct / 10000;
}

}  // namespace

void dnCoarse(const std::int64_t* hist, int scale, std::int64_t coarse[256]) {
    if (scale == 1) {
        std::copy(hist, hist + 256, coarse);
        return;
    }
    for (int k = 0; k < 256; ++k) {
        std::int64_t s = 0;
        for (int i = 128 * k; i < 128 * k + 128; ++i) s += hist[i];
        coarse[k] = s;
    }
    // The loop ends at cell 32767, so full white would be lost without this.
    coarse[255] += hist[32768];
}

// Boost adds up pixels from each end until they reach a share of the whole image; without it, a
// single coarse level must reach a share of the fullest level. With c = 100 and a peak of 50000
// the threshold is 500, and if level 12 is the first to hold that many, lo becomes 11.
DNPoints dnContrastPoints(const std::int64_t* hist, int scale, int c, bool boost) {
    const int N = 256 * scale, last = scale == 1 ? 255 : 32768;  // the top cell a read may reach
    DNPoints p;
    if (boost) {
        std::int64_t T = 0;
        for (int i = 0; i <= last; ++i) T += hist[i];
        const std::int64_t t = threshold(c, T, false);
        p.lo = N - 1;
        std::int64_t run = 0;
        for (int i = 0; i < N; ++i) {
            run += hist[i];
            if (run >= t) {
                p.lo = i == 0 ? 0 : i - 1;
                break;
            }
        }
        p.hi = 0;
        run = 0;
        // Starts at N so that the 16-bit walk includes cell 32768; the std::min keeps the 8-bit
        // read inside its 256 cells.
        for (int j = N; j >= 0; --j) {
            run += hist[std::min(j, last)];
            if (run >= t) {
                p.hi = j == N ? 255 * scale : j + 1;
                break;
            }
        }
    } else {
        std::int64_t level[257];
        dnCoarse(hist, scale, level);
        // The single top cell is weighted by scale to compare with levels that sum 128 cells. It
        // is left out of the peak P, and a hit on it puts hi at 255.
        level[256] = static_cast<std::int64_t>(scale) * hist[last];
        std::int64_t P = 0;
        for (int k = 0; k < 256; ++k) P = std::max(P, level[k]);
        const std::int64_t t = threshold(c, P, true);
        p.lo = 255;
        for (int k = 0; k < 256; ++k)
            if (level[k] >= t) {
                p.lo = k == 0 ? 0 : k - 1;
                break;
            }
        p.hi = 0;
        for (int k = 256; k >= 0; --k)
            if (level[k] >= t) {
                p.hi = k == 256 ? 255 : k + 1;
                break;
            }
        p.lo *= scale;
        p.hi *= scale;
    }
    // An empty histogram meets no threshold and leaves the starting values crossed, so it ends
    // here with the full range.
    if (p.hi < p.lo) {
        p.lo = 0;
        p.hi = 255 * scale;
    }
    return p;
}

namespace {

struct Shares {
    int sh, mid, hi;
};
// Per mille of the three tonal ranges of 256 levels (below 85, 85..170, above 170).
Shares sharesOf(const std::int64_t* level) {
    std::int64_t s = 0, m = 0, h = 0;
    for (int i = 0; i < 256; ++i) (i < 85 ? s : i <= 170 ? m : h) += level[i];
    std::int64_t total = s + m + h;
    // A huge divisor makes all three shares 0 for an empty histogram instead of dividing by zero.
    if (total == 0) total = 2147483647;
    return {static_cast<int>(s * 1000 / total), static_cast<int>(m * 1000 / total), static_cast<int>(h * 1000 / total)};
}

}  // namespace

// Picks a direction and two tonal ranges to balance, then tries percents outward from 100,
// remapping the coarse histogram through each curve until the brighter range overtakes the darker
// one, or the reverse when darkening. The curve callback must return 256 readable entries for
// every percent tried.
int dnFixFromHistogram(const std::int64_t* hist, int scale, int mode, const std::function<const int*(int p)>& curve) {
    // Shares of the level histogram itself: with 256 levels of 8-bit the same as the coarse ones.
    std::int64_t coarse[256];
    dnCoarse(hist, scale, coarse);
    const Shares s0 = sharesOf(coarse);
    const int sh = s0.sh, mid = s0.mid, hi = s0.hi;
    const int L = std::max({sh, mid, hi});
    bool brighten = false;
    int pair = 1;
    switch (mode) {
        case 2:
            // Highlights may lead and the image still be brightened if shadows are within a
            // twentieth of them: with hi = 400, sh = 390 qualifies. Pair 1 compares shadows with
            // midtones, 2 shadows with highlights, 3 midtones with highlights.
            if (L == sh) brighten = true, pair = 1;
            else if (L == hi && sh > L - L / 20) brighten = true, pair = 1;
            else if (L == mid) pair = 2, brighten = sh >= hi;
            else pair = 3;
            break;
        case 3:
            // Enhance Shadows only lifts shadows: an image with at least as many midtones as
            // shadows is left as it is.
            if (sh <= mid) return 0;
            pair = 1, brighten = true;
            break;
        case 4: pair = 2, brighten = sh >= hi; break;
        case 5: pair = 3, brighten = mid >= hi; break;
        default: return 0;
    }
    const int far = brighten ? 450 : 35, step = brighten ? 1 : -1;
    // Without a crossing, the percent with the smallest gap is used. Shares are per mille, so a
    // gap of 1000 never counts as an improvement.
    int best = 1000, bestP = far, stopP = 0;
    std::int64_t level[256];
    for (int p = 100; brighten ? p <= 450 : p >= 35; p += step) {
        const int* cv = curve(p);
        std::fill(level, level + 256, 0);
        for (int i = 0; i < 256; ++i) level[std::clamp(cv[i], 0, 255)] += coarse[i];
        const Shares s = sharesOf(level);
        const int a = pair == 3 ? s.mid : s.sh, b = pair == 1 ? s.mid : s.hi;
        if (brighten ? b >= a : b <= a) {
            stopP = p;
            break;
        }
        if (std::abs(b - a) < best) best = std::abs(b - a), bestP = p;
    }
    int result = 100;
    // The limits 35 and 450 themselves are rejected; if neither candidate lies strictly between
    // them, the amount is 0.
    if (stopP > 35 && stopP < 450) result = stopP;
    else if (bestP > 35 && bestP < 450) result = bestP;
    return result - 100;
}

int dnFixFromMean(int mode, std::int64_t sum, std::int64_t count) {
    // The mean is truncated to a whole level, and an empty count gives 128, for which the search
    // below finds 0.
    const double m = count ? static_cast<double>(sum / (count * 3)) : 128.0;
    int fp = 0;
    // Finds the smallest v whose power curve lifts the mean to at least 128: a mean of 64 gives
    // 100, which mode 9 halves to 50. A mean of 8 or less never gets there and keeps 0.
    for (int v = -99; v <= 399; ++v)
        if (static_cast<int>(std::pow(m / 255, 100.0 / (v + 100)) * 255 + 0.5) > 127) {
            fp = v;
            break;
        }
    switch (mode) {
        case 7: return fp / 8;
        case 8: return fp / 4;
        case 9: return fp / 2;
        case 10: return (3 * fp) / 4;
        case 11: return fp;
        default: return 0;
    }
}

void dnExtrasTable(int h, int hc0, int s, int sc0, bool satFix, int scale, int n, int* table) {
    // A negative amount mirrors its centre shift.
    const int hc = h > 0 ? hc0 : -hc0, sc = s > 0 ? sc0 : -sc0;
    const int A = (hc + 192) * scale, B = (sc + 64) * scale;
    for (int i = 0; i < n; ++i) {
        const int r = 255 * scale - i;
        int shadow = 0, high = 0;
        // Each tent climbs from 0 to its full amount at its peak and falls to 0 at 255 * scale. A
        // peak at level 0 has no rising side, so the test on sc + 64 also avoids a division by
        // zero.
        if (s != 0) shadow = (sc + 64 != 0 && i <= B) ? (s * scale * i) / B : (s * scale * r) / ((191 - sc) * scale);
        if (h != 0) {
            if (i <= A) high = (h * scale * i) / A;
            else if (hc != 63) high = (h * scale * r) / ((63 - hc) * scale);
            else high = h * scale;  // peak at white: the levels above it keep the peak
        }
        // With satFix the table holds only the offset, not the level plus offset. Nothing is
        // clamped, so entries can fall below 0 or pass white.
        table[i] = (satFix ? 0 : i) + shadow + high;
    }
}

std::uint32_t dnHueColour(int hue, int sat) {
    int c[3];
    hsl2rgbTriple(hue, sat, 128, 255, c);
    return dnPack(c[0], c[1], c[2]);
}

std::uint32_t dnTempColour(int T) {
    const int r = ct2R(T), g = ct2G(T), b = ct2B(T), m = (r + g + b) / 3;
    return dnPack((64 * r + 191 * m) / 255, (64 * g + 191 * m) / 255, (64 * b + 191 * m) / 255);
}

std::uint32_t dnGridTempColour(std::uint32_t row, int s) {
    const int r = dnR(row), g = dnG(row), b = dnB(row), m = (r + g + b) / 3;
    return dnPack((s * r + (255 - s) * m) / 255, (s * g + (255 - s) * m) / 255, (s * b + (255 - s) * m) / 255);
}

DNPick dnStripePick(int view, int px, int py, int left, int top, int right, int bottom, int sx, int sy) {
    const int Wd = right - left, Ht = bottom - top, e = (px - left) - sx, d = (py - top) - sy;
    // Clicks before the first stripe count as stripe 0. With Ht = 600, d = 250 gives row 2, which
    // the Adjust Cast view turns into -34.
    const int row = std::max(dnStripe(d, Ht, 6), 0), col = std::max(dnStripe(e, Wd, 6), 0);
    DNPick p;
    switch (view) {
        case 7:
        case 8:
            p.kind = 1;
            // The clamp is needed because dnCastTypeStripe sets no upper limit of its own.
            p.value = dnCastTypeStripe(std::clamp(view == 7 ? dnStripe(e, Wd, 7) : dnStripe(d, Ht, 7), 0, 6));
            break;
        case 9:
            p.kind = 2;
            p.value = dnAdjustStripe(row);
            break;
        case 11:
        case 13:
            p.kind = 3;
            p.model = 1;
            p.slider5 = dnHueStripe(row);
            p.slider6 = view == 11 ? 64 : dnGridSaturation(col);
            p.colour = dnHueColour(p.slider5, p.slider6);
            break;
        case 12:
        case 14:
            p.kind = 3;
            p.model = 5;
            p.slider5 = dnTempStripe(row);
            p.slider6 = view == 12 ? 64 : dnGridSaturation(col);
            p.colour = dnTempColour(p.slider5);
            // The row colour is already mixed with grey, so the column saturation mixes it a
            // second time.
            if (view == 14) p.colour = dnGridTempColour(p.colour, p.slider6);
            break;
        case 16:
            p.kind = 4;
            p.value = dnExposureStripe(col);
            break;
        default: break;
    }
    return p;
}

int dnContrastForLevel(int level) {
    switch (level) {
        case 0: return 0;
        case 2: return 1;
        case 3: return 20;
        case 4: return 100;
        case 5: return 500;
        case 6: return 1000;
        default: return -1;
    }
}

// The bounds lie between the presets of dnContrastForLevel, so each preset maps back to its own
// level.
int dnLevelForContrast(int v) {
    if (v <= 0) return 0;
    if (v == 1) return 2;
    if (v < 60) return 3;
    if (v < 250) return 4;
    if (v < 750) return 5;
    return 6;
}

// Hue and lightness choose the branch through the saturated colour; the original channels then
// weight two linear estimates. A saturated 255, 128, 0 gives a = 2104 and b = 1000, and with R =
// 200 and G = 150 the result is 1473.
int dnTemperatureEstimate(std::uint32_t colour) {
    const int R = dnR(colour), G = dnG(colour), B = dnB(colour);
    int hsl[3], sat[3];
    rgb2hslTriple(R, G, B, 255, hsl);
    hsl2rgbTriple(hsl[0], 255, hsl[2], 255, sat);
    const int Rp = sat[0], Gp = sat[1], Bp = sat[2];
    auto div = [](std::int64_t a, std::int64_t b) { return static_cast<int>(a / (b != 0 ? b : 2147483647)); };
    if (Rp == 255 && Bp <= 109) {
        const std::int64_t a = 2200 * Gp / 255 + 1000, b = 2200 * Bp / 109 + 1000;
        return div(a * G + b * R, R + G);
    }
    if (Rp >= 197 && Bp <= 254) {
        const std::int64_t a = 5000 - (1800 * Rp - 354600) / 58, b = 3200 + (1800 * Bp - 196200) / 146;
        return div(a * R + b * B, R + B);
    }
    if (Rp >= 150 && Bp == 255) return 6250 - (1250 * Rp - 187500) / 47;
    if (Rp >= 102 && Bp == 255) {
        const std::int64_t a = 9000 - (2750 * Rp - 280500) / 48, b = 9000 - (2750 * Gp - 555500) / 53;
        return div(a * R + b * G, R + G);
    }
    // What remains is either low in red, taken as the coldest value, or has middling red without
    // full blue, taken as the warmest.
    return Rp < 102 ? 9000 : 1000;
}
