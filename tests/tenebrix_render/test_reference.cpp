// Global Contrast through the whole render, against a reference written step by step from the
// description of the filter: Brighten table, luminance, histogram, Equalize and Stretch tables,
// the S/H-contrast curve and the final colour stage, pixel by pixel in the plainest form.
#include "TXRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// (oh - ol) * (v - il) / (ih - il) + ol, truncated; 0 when the input range is empty.
long long scaled(long long v, long long il, long long ih, long long ol, long long oh) {
    // The product is formed before the division so that the only truncation is the last step:
    // scaled(100, 4, 245, 0, 255) is 255 * 96 / 241 = 101. A v outside il..ih gives a result
    // outside ol..oh, so the caller clamps.
    return ih == il ? 0 : (oh - ol) * (v - il) / (ih - il) + ol;
}

int clampTo(long long v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }

// Holds the controls by reference, so the TXControls passed in must outlive the object.
struct Reference {
    const TXControls& c;
    bool wide;  // 16-bit samples
    // k is the number of table levels per 8-bit step, M the largest output value, and levels the
    // table length. 16-bit tables need 32769 entries because 32768 is itself a valid sample.
    int k, M, levels;

    Reference(const TXControls& cc, bool w) : c(cc), wide(w), k(w ? 128 : 1), M(w ? 32768 : 255), levels(w ? 32769 : 256) {}

    std::vector<int> brightenTable() const {
        // The pieces join at 100, 200, 300 and 400 (1.96, 2.55, 3.12, 3.85), and 0 gives exactly
        // 1. Since v is a double, the divisions by 100 and 6 keep their fractions.
        const double v = c[46];
        double g;
        if (v < 0) g = ((v + 500) / 100) / 6 + 0.167;
        else if (v <= 100) g = (0.96 * v + 100) / 100;
        else if (v <= 200) g = (0.59 * (v - 100) + 196) / 100;
        else if (v <= 300) g = (0.57 * (v - 200) + 255) / 100;
        else if (v <= 400) g = (0.73 * (v - 300) + 312) / 100;
        else g = (1.15 * (v - 400) + 385) / 100;
        // The exponent is the reciprocal, so g above 1 lifts the midtones: a control of 120 gives
        // g = 2.078 and an exponent of about 0.48.
        const double e = 1 / g;
        std::vector<int> t(levels);
        // The two depths round differently: 16-bit adds 0.5 before truncating, 8-bit only
        // truncates. The 16-bit scale is 32767, so entry 32768 comes out as 32767.
        for (int i = 0; i < levels; ++i)
            t[i] = wide ? clampTo(static_cast<long long>(std::pow(i / 32768.0, e) * 32767 + 0.5), 0, 32768)
                        : static_cast<int>(std::pow(i / 255.0, e) * 255);
        return t;
    }

    // Zero gives an exponent of 1, 100 gives 3 and -100 gives 0.33.
    static double curveExponent(int v) { return v >= 0 ? (2.0 * v + 100) / 100 : (2.0 * v + 200) / 300 + 0.33; }

    std::vector<int> curveTable() const {
        const double gS = curveExponent(c[40]), gH = curveExponent(c[44]);
        std::vector<int> t(levels);
        for (int i = 0; i < levels; ++i) {
            // Levels that neither half changes, the pivot among them, keep their own value.
            double v = i;
            if (!wide) {
                // Each half is a power curve pinned at the pivot 128, the upper one mirrored. With
                // c[40] = 30 the exponent is 1.6 and level 64 drops to 42.
                if (i < 128 && c[40] != 0) v = std::pow(i / 128.0, gS) * 128;
                else if (i > 128 && c[44] != 0) v = 256 - std::pow((256 - i) / 128.0, gH) * 128;
                t[i] = clampTo(static_cast<long long>(v), 0, 255);
            } else {
                // Here the pivot is 16384 and the upper half is measured down from 32767, so its
                // span is 16383. The half steps are part of the expected result: with c[44] set,
                // 32767 maps to 32766.
                if (i < 16384 && c[40] != 0) v = std::pow(i / 16384.0, gS) * 16384 + 0.5;
                else if (i > 16384 && i <= 32767 && c[44] != 0) v = 32767 - std::pow((32767 - i) / 16383.0, gH) * 16383 - 0.5;
                t[i] = clampTo(static_cast<long long>(v), 0, 32768);
            }
        }
        if (wide) t[32768] = 32768;
        return t;
    }

    // Maps each level to the share of pixels at or below it, scaled to M. The histogram must add
    // up to cells, which makes the last entry M, and cells must not be zero.
    std::vector<int> equalizeTable(const std::vector<long long>& hist, long long cells) const {
        std::vector<int> t(levels);
        long long sum = 0;
        for (int i = 0; i < levels; ++i) {
            sum += hist[i];
            t[i] = static_cast<int>(static_cast<double>(sum) * M / cells);
        }
        return t;
    }

    std::vector<int> stretchTable(const std::vector<long long>& hist) const {
        const int S = c[41];
        long long low = 0, high = 0;
        // The low zone leaves out level S * k, while the high zone includes both of its ends: at 8
        // bits, S = 10 counts 0..9 and 245..255. In 16-bit, levels above 32640 fall in neither
        // zone.
        for (int i = 0; i < S * k; ++i) low += hist[i];
        for (int i = (255 - S) * k; i <= 255 * k; ++i) high += hist[i];
        std::vector<int> t(levels, 0);
        // With either end zone empty, which includes S = 0, the table stays the identity.
        if (low == 0 || high == 0) {
            for (int i = 1; i < 256 * k && i < levels; ++i) t[i] = i;
        } else {
            int a = 0, b = 255 * k;
            // The fuller end is cut back to the pixel count of the emptier one. With S = 10, low =
            // 100 and high = 40, b becomes 245 and a is the first level where the running count
            // reaches 40. Equal counts keep the full range.
            if (low > high) {
                b = (255 - S) * k;
                a = S * k;
                long long run = 0;
                for (int i = 0; i < S * k; ++i) {
                    run += hist[i];
                    if (run >= high) {
                        a = i;
                        break;
                    }
                }
            } else if (low < high) {
                a = S * k;
                long long run = 0;
                for (int i = 255 * k; i >= (255 - S) * k; --i) {
                    run += hist[i];
                    if (run >= low) {
                        b = i;
                        break;
                    }
                }
            }
            // Levels below a come out negative and those above b exceed M, so the clamp flattens
            // both ends. With S = 128, a and b can coincide, and scaled() then returns 0.
            for (int i = 1; i < 256 * k && i < levels; ++i) t[i] = clampTo(scaled(i, a, b, 0, M), 0, M);
        }
        // The loops stop at 32767 and the table was filled with zeros, so without this line full
        // white would turn black.
        if (wide) t[32768] = 32768;
        return t;
    }

    int grey(const long long* p) const {
        const long long R = p[0], G = p[1], B = p[2];
        const long long mx = std::max({R, G, B}), mn = std::min({R, G, B});
        switch (c[54]) {
            // Taking the extremes off the sum leaves the median: 10, 50, 200 gives 260 - 200 - 10
            // = 50.
            case 2: return static_cast<int>(R + G + B - mx - mn);
            case 3: return static_cast<int>(0.2126 * R + 0.7152 * G + 0.0722 * B);
            case 4: return static_cast<int>((R + G + B) / 3);
            case 6: return static_cast<int>(R);
            case 7: return static_cast<int>(G);
            case 8: return static_cast<int>(B);
            case 9: return static_cast<int>((G + B) / 2);
            case 10: return static_cast<int>((R + B) / 2);
            case 11: return static_cast<int>((R + G) / 2);
            default: return static_cast<int>((mx + mn) / 2);
        }
    }

    // Keeps the colour differences of rgb and puts them around luminance v. cb and cr are held at
    // double scale, hence the divisions by 2000. A grey input gives v in all three channels; (255,
    // 0, 0) with v = 76 gives (254, 0, 0). Results may leave 0..M.
    static void withLuminance(const long long* rgb, long long v, long long* out) {
        const long long cb = (-169 * rgb[0] - 331 * rgb[1] + 500 * rgb[2]) / 500;
        const long long cr = (500 * rgb[0] - 418 * rgb[1] - 82 * rgb[2]) / 500;
        out[0] = (cr * 1402) / 2000 + v;
        out[1] = v - (cr * 714 + cb * 346) / 2000;
        out[2] = (cb * 1771) / 2000 + v;
    }

    // The picture's output, samples interleaved three a pixel.
    std::vector<int> render(const std::vector<int>& in, int w, int h) const {
        const long long cells = static_cast<long long>(w) * h;
        std::vector<int> lum(cells);
        const std::vector<int> brighten = brightenTable();
        for (long long i = 0; i < cells; ++i) {
            // The weights add up to 1000, so Y stays within the sample range and can index the
            // tables directly.
            int Y = (299 * in[3 * i] + 587 * in[3 * i + 1] + 114 * in[3 * i + 2]) / 1000;
            if (c[46] != 0) Y = brighten[Y];
            lum[i] = Y;
        }
        std::vector<long long> hist(levels, 0);
        for (int v : lum) ++hist[v];
        // The histogram is taken after Brighten but before Equalize, so the Stretch table is built
        // from counts that precede Equalize even though it is applied to equalized values.
        const std::vector<int> eq = equalizeTable(hist, cells), st = stretchTable(hist), curve = curveTable();
        std::vector<int> out(3 * cells);
        const int e = c[42], q = c[43], hi = c[60], sh = c[62], a = c[59], m = c[58], f = c[64];
        for (long long i = 0; i < cells; ++i) {
            const long long org[3] = {in[3 * i], in[3 * i + 1], in[3 * i + 2]};
            long long v = lum[i];
            // Both terms lie in 0..M, so for e up to 100 the blend is still a valid index for the
            // next table.
            if (e > 0) v = (eq[v] * e + (100 - e) * v) / 100;
            if (c[41] > 0) v = st[v];
            if (c[40] != 0 || c[44] != 0) v = curve[v];
            long long cur[3];
            withLuminance(org, v, cur);
            if (q != 0) {
                // Integer division first: q = 60 gives p = 15, and q between -3 and 3 gives 0. For
                // a grey pixel 3R - G - B equals v, so its luminance stays put.
                const long long p = q / 4;
                const long long vq = (p * (3 * cur[0] - cur[1] - cur[2]) + (100 - p) * v) / 100;
                const long long before[3] = {cur[0], cur[1], cur[2]};
                withLuminance(before, vq, cur);
            }
            // Protection is decided by the original pixel on the 8-bit scale at both depths;
            // 16-bit full white yields 256.
            const long long L = (299 * org[0] + 587 * org[1] + 114 * org[2]) / (wide ? 128000 : 1000);
            for (int ch = 0; ch < 3; ++ch) {
                // The weights add up to hi. With hi = 40 the blend starts above 215, and L = 235
                // mixes original and result half and half.
                if (hi > 0 && L > 255 - hi) cur[ch] = (org[ch] * (L - (255 - hi)) + cur[ch] * (255 - L)) / hi;
            }
            for (int ch = 0; ch < 3; ++ch) {
                // Works on the output of the highlight blend; with sh = 70, L = 35 gives equal
                // parts and L = 0 the original alone.
                if (sh > 0 && L < sh) cur[ch] = (cur[ch] * L + (sh - L) * org[ch]) / sh;
            }
            if (a != 0) {
                // Positive settings count double. For x = 100 and grey 80, a = 10 gives 104 and a
                // = -30 gives 94. The grey is taken once, before the loop overwrites the channels.
                const long long kk = a > 0 ? 2 * a : a;
                const long long g = grey(cur);
                for (auto& x : cur) x = (x * (100 + kk) - g * kk) / 100;
            }
            if (m > 0) {
                long long s8[3];
                for (int ch = 0; ch < 3; ++ch) s8[ch] = wide ? org[ch] >> 7 : org[ch];
                const long long mx = std::max({s8[0], s8[1], s8[2]}), mn = std::min({s8[0], s8[1], s8[2]});
                long long S = 0;
                // Saturation on a 0..255 scale: 200, 100, 50 gives 150 * 255 / 250 = 153. Greys
                // skip the division, which would be by zero for black.
                if (mx != mn) S = mx + mn <= 255 ? (mx - mn) * 255 / (mx + mn) : (mx - mn) * 255 / (512 - mx - mn);
                // The more saturated the original, the more of it returns. Strength is 2 * m
                // percent, so m = 35 uses 70% of that mix and 30% of the current value.
                for (int ch = 0; ch < 3; ++ch)
                    cur[ch] = (((cur[ch] * (255 - S) + S * org[ch]) / 255) * 2 * m + (100 - 2 * m) * cur[ch]) / 100;
            }
            if (f > 0)
                for (int ch = 0; ch < 3; ++ch) cur[ch] = (f * org[ch] + (100 - f) * cur[ch]) / 100;
            // The colour stages above pass on values outside 0..M; clamping earlier would change
            // the later blends.
            for (int ch = 0; ch < 3; ++ch) out[3 * i + ch] = clampTo(cur[ch], 0, M);
        }
        return out;
    }
};

// A picture with every corner of the colour cube, greys, dark and bright runs, on an odd width.
template <class T>
std::vector<T> picture(int w, int h) {
    constexpr int top = txMax<T>();
    std::vector<T> in(static_cast<std::size_t>(w) * h * 3);
    // A fixed seed and unsigned wraparound give the same picture on every run.
    unsigned s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                s = s * 1103515245u + 12345u;
                int v;
                // The three low bits of x switch the channels: x = 5 lights channels 0 and 2.
                if (y < 2) v = ((x >> ch) & 1) ? top : 0;                    // cube corners
                else if (y < 4) v = x * top / (w - 1);                       // greys
                else if (x < 6) v = static_cast<int>((s >> 16) % (top / 20 + 1));        // dark
                else if (x > w - 6) v = top - static_cast<int>((s >> 16) % (top / 20 + 1));  // bright
                else v = static_cast<int>((s >> 8) % (top + 1));
                in[(static_cast<std::size_t>(y) * w + x) * 3 + ch] = static_cast<T>(v);
            }
    return in;
}

// Renders one picture with renderTenebrix and with Reference, then compares every sample for exact
// equality, with no tolerance.
template <class T>
void expectLikeReference(const TXControls& c, const char* name) {
    const int w = 37, h = 23;
    std::vector<T> in = picture<T>(w, h), out = in;
    TXImage<T> img;
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(w) * 3 * static_cast<std::ptrdiff_t>(sizeof(T));
    img.in = {in.data(), rowBytes, 3};
    img.out = {out.data(), rowBytes, 3};
    TXGeometry g;
    g.x1 = g.W = w;
    g.y1 = g.H = h;
    TXRenderState st;
    TXRenderParams p;
    p.c = c;
    // The reference runs in a single pass, so the result must not depend on how the work is split.
    p.threads = 3;
    // A failed ASSERT returns from this helper only; the remaining cases still run.
    ASSERT_TRUE(renderTenebrix<T>(st, p, g, img));
    const std::vector<int> want = Reference(c, sizeof(T) == 2).render(std::vector<int>(in.begin(), in.end()), w, h);
    int wrong = 0;
    // Stops after five mismatches so that a broken stage does not flood the log.
    for (std::size_t i = 0; i < want.size() && wrong < 5; ++i)
        if (out[i] != want[i]) {
            ++wrong;
            // The unary plus makes 8-bit samples print as numbers rather than characters.
            ADD_FAILURE() << name << ", " << 8 * sizeof(T) << "-bit, pixel " << i / 3 << " channel " << i % 3 << ": " << +out[i]
                          << ", reference " << want[i];
        }
}

}  // namespace

TEST(TenebrixReference, GlobalContrastMatchesTheReferenceByteForByte) {
    struct Case {
        const char* name;
        // Pairs of control index and value, laid over the settings made in the loop below.
        std::vector<std::pair<int, int>> controls;
    };
    const Case cases[] = {
        {"neutral", {}},
        {"brighten, curves, stretch, equalize",
         {{46, 120}, {40, 30}, {44, -40}, {41, 10}, {42, 30}}},
        {"darken, polarize, protections, luminance saturation, mask, fade",
         {{46, -250}, {43, 60}, {60, 40}, {62, 70}, {59, -30}, {54, 3}, {58, 35}, {64, 20}}},
        {"strongest stretch and equalize, median saturation",
         {{46, 300}, {41, 128}, {42, 100}, {40, -100}, {44, 100}, {59, 100}, {54, 2}, {43, -100}}},
        {"highlight curve alone, channel greys", {{44, 70}, {59, 40}, {54, 9}, {62, 255}}},
    };
    for (const Case& k : cases) {
        TXControls c;
        c[0] = 2;
        c[229] = 1;
        // Set before the overrides so that a case can replace it. Where none does, the saturation
        // stage runs with kk = 20, so even "neutral" alters coloured pixels.
        c[59] = 10;
        for (auto [i, v] : k.controls) c[i] = v;
        expectLikeReference<std::uint8_t>(c, k.name);
        expectLikeReference<std::uint16_t>(c, k.name);
    }
}
