/*
 * Tests the colour conversions at three levels: known reference values, single-pixel functions
 * compared with formulas in real numbers, and whole-image functions compared with the single-pixel
 * ones. The HSL reference functions truncate to int in the same places as the tested code must, so
 * those comparisons are exact; only round trips have a tolerance. Several forms return one
 * component at a time and may answer from a cache, which is why some tests mix colours, scales and
 * threads. The exhaustive loops use kColourStride to thin out the colours in sanitised builds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "QuoColor.h"

TEST(Colour, LabReferenceColours) {
    struct Case {
        // Lightness runs from 0 to 256 and the two colour axes are centred on 128, so any grey has
        // 128 in both. White's 256 does not fit a byte.
        int r, g, b, L, a, bb;
    } cases[] = {{255, 255, 255, 256, 128, 128}, {0, 0, 0, 0, 128, 128}, {128, 128, 128, 195, 128, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(rgb2lab(c.r, c.g, c.b, 0), c.L) << c.r;
        EXPECT_EQ(rgb2lab(c.r, c.g, c.b, 1), c.a) << c.r;
        EXPECT_EQ(rgb2lab(c.r, c.g, c.b, 2), c.bb) << c.r;
    }
    for (int c = 0; c < 3; ++c) EXPECT_EQ(lab2rgb(256, 128, 128, c), 255);
    int green[3];
    rgb2labTriple(0, 255, 0, green);
    // The way back is not clamped: pure green returns with a red of -1, so a caller that stores
    // bytes has to limit the result itself.
    EXPECT_EQ(lab2rgb(green[0], green[1], green[2], 0), -1);
}

TEST(Colour, HslReferenceAndCacheScale) {
    EXPECT_EQ(rgb2hsl(255, 0, 0, 0, QUO_HSL_SCALE8), 0);
    EXPECT_EQ(rgb2hsl(255, 0, 0, 1, QUO_HSL_SCALE8), 255);
    // Lightness is half of 255 + 0, that is 127.5, truncated.
    EXPECT_EQ(rgb2hsl(255, 0, 0, 2, QUO_HSL_SCALE8), 127);
    // The same triple at the other scale is computed, not taken from the cache.
    EXPECT_EQ(rgb2hsl(255, 0, 0, 1, QUO_HSL_SCALE16), 32640);
    EXPECT_EQ(rgb2hsl_safe(255, 0, 0, 1, QUO_HSL_SCALE8), 255);
    // The in-place form clamps its input first: 300, -5, 0 is treated as 255, 0, 0 and gives the
    // values of pure red. Without clamping, the saturation would come out above 255. Hue,
    // saturation and lightness replace the three arguments.
    int r = 300, g = -5, b = 0;
    EXPECT_EQ(rgb2hsl_fast8(&r, &g, &b), 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 127);
}

TEST(Colour, HslRoundTripsStayClose) {
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                int h = r, s = g, l = b;
                rgb2hsl_fast8(&h, &s, &l);
                hsl2rgb_fast8(&h, &s, &l);
                // Integer hues carry 256 steps for six sectors, so a few levels are lost.
                ASSERT_NEAR(h, r, 8) << r << " " << g << " " << b;
                ASSERT_NEAR(s, g, 8);
                ASSERT_NEAR(l, b, 8);
                int v[3];
                // 255 * 128 = 32640 is full scale in the 16-bit form, so the same tolerance of 8
                // is 128 times finer there.
                rgb2hslTriple(r * 128, g * 128, b * 128, QUO_HSL_SCALE16, v);
                ASSERT_NEAR(hsl2rgb(v[0], v[1], v[2], 0, QUO_HSL_SCALE16), r * 128, 8);
                ASSERT_NEAR(hsl2rgb_safe(v[0], v[1], v[2], 2, QUO_HSL_SCALE16), b * 128, 8);
                int R = r * 128, G = g * 128, B = b * 128;
                rgb2hsl_fast16(&R, &G, &B);
                // The return value is the last component, blue, while red and green are left in R
                // and G.
                ASSERT_NEAR(hsl2rgb_fast16(&R, &G, &B), b * 128, 8);
            }
}

TEST(Colour, CachesAreSafeAcrossThreads) {
    // Each thread asks for its own colour's components one by one; a shared one-entry cache
    // would hand out another thread's results.
    std::vector<std::thread> ts;
    // The workers only count mismatches; the check is made once, after they have been joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([t, &wrong] {
            for (int i = 0; i < 20000; ++i) {
                // Blue is t * 30 and differs between threads, so no two threads ever ask for the
                // same colour.
                const int r = (t * 31 + i) & 255, g = (i * 7) & 255, b = t * 30;
                int want[3];
                rgb2hslTriple(r, g, b, QUO_HSL_SCALE8, want);
                for (int c = 0; c < 3; ++c)
                    if (rgb2hsl(r, g, b, c, QUO_HSL_SCALE8) != want[c]) ++wrong;
                int lab[3];
                rgb2labTriple(r, g, b, lab);
                if (rgb2lab(r, g, b, 1) != lab[1]) ++wrong;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The HSL formulas in real numbers on scale s, written out plainly: every fast form must give
// exactly these values.
void referenceRgb2hsl(int r, int g, int b, int s, int out[3]) {
    const double R = double(r) / s, G = double(g) / s, B = double(b) / s;
    const double mx = std::max({R, G, B}), mn = std::min({R, G, B}), L = (mx + mn) / 2;
    double H = 0, S = 0;
    if (mx != mn) {
        const double d = mx - mn;
        S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        // The order of the tests decides ties: where red and green are both largest, the red
        // formula applies. Only that formula can give a negative hue, which is moved up by a full
        // turn below.
        H = R == mx ? (G - B) / d : G == mx ? (B - R) / d + 2 : (R - G) / d + 4;
        H /= 6;
        if (H < 0) H += 1;
    }
    out[0] = int(H * s), out[1] = int(S * s), out[2] = int(L * s);
}

void referenceHsl2rgb(int h, int sat, int l, int s, int out[3]) {
    const double H = double(h) / s, S = double(sat) / s, L = double(l) / s;
    // Without saturation the hue has no meaning, and the three parts are simply the lightness.
    if (S == 0) {
        out[0] = out[1] = out[2] = int(L * s);
        return;
    }
    const double q = L <= 0.5 ? (1 + S) * L : L + S - L * S, p = 2 * L - q;
    // Each part reads the same curve a third of a turn apart. For 21, 255, 127 on scale 255, p is
    // 0 and q about 0.996. Green has t = 0.082, on the rising piece, and gives 0.492 * 255 = 125.
    // Blue has t = -0.251, moved up to 0.749, where the curve is back at p = 0.
    auto channel = [&](double t) {
        if (t < 0) t += 1;
        else if (t > 1) t -= 1;
        if (6 * t < 1) return p + (q - p) * 6 * t;
        if (2 * t < 1) return q;
        if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    out[0] = int(channel(H + 1.0 / 3) * s), out[1] = int(channel(H) * s), out[2] = int(channel(H - 1.0 / 3) * s);
}

// Both directions of one triple against the reference; the message names the first mismatch.
::testing::AssertionResult hslMatches(int a, int b, int c, int scale) {
    struct Direction {
        const char* name;
        void (*fast)(int, int, int, int, int*);
        void (*reference)(int, int, int, int, int*);
    } directions[] = {{"rgb2hsl", rgb2hslTriple, referenceRgb2hsl}, {"hsl2rgb", hsl2rgbTriple, referenceHsl2rgb}};
    for (const Direction& d : directions) {
        int got[3], want[3];
        d.fast(a, b, c, scale, got);
        d.reference(a, b, c, scale, want);
        if (!std::equal(got, got + 3, want))
            return ::testing::AssertionFailure() << d.name << " " << a << "," << b << "," << c << " scale " << scale
                                                 << ": " << got[0] << "," << got[1] << "," << got[2] << " want "
                                                 << want[0] << "," << want[1] << "," << want[2];
    }
    return ::testing::AssertionSuccess();
}

#if defined(__SANITIZE_ADDRESS__)
// An odd step has no factor in common with 256, so the lowest byte still runs through all its
// values.
constexpr int kColourStride = 7;  // a sanitised build checks a spread seventh of the colours
#else
constexpr int kColourStride = 1;
#endif

TEST(Colour, HslMatchesTheRealFormulaForEvery8BitTriple) {
    // The three bytes of i are the three components, the first in the lowest byte.
    for (uint32_t i = 0; i < (1u << 24); i += kColourStride)
        ASSERT_TRUE(hslMatches(int(i & 255), int((i >> 8) & 255), int(i >> 16), QUO_HSL_SCALE8));
}

TEST(Colour, HslMatchesTheRealFormulaOnOtherScales) {
    for (int scale : {QUO_HSL_SCALE16, 32768, 999}) {
        // The ends and the sixths of the scale, where pieces of the formulas meet, with neighbours.
        std::vector<int> v;
        for (int k = 0; k <= 6; ++k)
            for (int d = -2; d <= 2; ++d) v.push_back(std::clamp(k * scale / 6 + d, 0, scale));
        // The list is used for all three components, so its length counts cubed: 35 + 131 = 166
        // values on scale 32640 already make over 4.5 million triples.
        for (int x = 0; x <= scale; x += 251 * kColourStride) v.push_back(x);
        for (int a : v)
            for (int b : v)
                for (int c : v) ASSERT_TRUE(hslMatches(a, b, c, scale));
        // The scale is the seed, so a failing triple turns up again on the next run.
        std::mt19937 rng(scale);
        std::uniform_int_distribution<int> any(0, scale);
        for (int i = 0; i < 3000000 / kColourStride; ++i) ASSERT_TRUE(hslMatches(any(rng), any(rng), any(rng), scale));
    }
}

// Unlike rgb2hsl_fast8, the triple forms do not clamp; they have to carry out-of-range input
// through the formula just as the reference does.
TEST(Colour, HslOutsideTheScaleFollowsTheRealFormula) {
    // Saturations above the scale (a filter colour of full contrast), negative and too large values.
    const int cases[][4] = {{20, 456, 128, 255},  {200, 300, 60, 255}, {-5, 100, 100, 255},
                            {10, 20, 300, 255},   {100, 0, 32768, 32640}, {32768, 16000, 20000, 32640},
                            {-1, -1, -1, 32640},  {100, 200, 250, 7}};
    for (const auto& c : cases) EXPECT_TRUE(hslMatches(c[0], c[1], c[2], c[3]));
}

// For 12, 4, 4 on scale 8 the parts are 1.5 and 0.5: they add up to 2, L is 1 and S is 1 / (2 -
// 2). For -5, 5, 5 the sum is 0 and S divides by it. The expected values are written out because
// converting an infinity to int is undefined in C++, so referenceRgb2hsl cannot be used here.
TEST(Colour, HslOfAnInfiniteSaturationSaturatesAtTheIntRange) {
    // Lightness exactly 1 or 0 with two different components: the quotient of the saturation is
    // infinite; hue and lightness stay the real formula's.
    const int cases[][5] = {{12, 4, 4, 8, 8}, {-5, 5, 5, 255, 0}, {4, 4, -4, 32640, 0}};
    for (const auto& c : cases) {
        int hsl[3];
        rgb2hslTriple(c[0], c[1], c[2], c[3], hsl);
        EXPECT_EQ(hsl[1], INT_MAX) << c[0] << "," << c[1] << "," << c[2];
        EXPECT_EQ(hsl[2], c[4]) << c[0] << "," << c[1] << "," << c[2];
    }
}

TEST(Colour, HslMemoKeepsInterleavedColoursApart) {
    // Colours asked for in turn, component by component, at both scales.
    std::vector<std::array<int, 3>> colours;
    for (int i = 0; i < 40; ++i) colours.push_back({(i * 37) & 255, (i * 91 + 5) & 255, (i * 13 + 200) & 255});
    // With the component in the outermost loop, a colour is asked for again only after the 39
    // others and the other scale. An entry that compared less than the full colour and scale would
    // return a stale value.
    for (int c = 0; c < 3; ++c)
        for (int scale : {QUO_HSL_SCALE8, QUO_HSL_SCALE16})
            for (const auto& k : colours) {
                int want[3];
                referenceRgb2hsl(k[0], k[1], k[2], scale, want);
                ASSERT_EQ(rgb2hsl(k[0], k[1], k[2], c, scale), want[c]) << k[0] << "," << k[1] << "," << k[2];
                referenceHsl2rgb(k[0], k[1], k[2], scale, want);
                ASSERT_EQ(hsl2rgb(k[0], k[1], k[2], c, scale), want[c]) << k[0] << "," << k[1] << "," << k[2];
            }
}

TEST(Colour, YCbCr) {
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 0, 128), 100);
    // The last argument is the centre of the two chroma components, so a grey gives exactly that
    // number for both.
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 1, 128), 128);
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 2, 128), 128);
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 3, 128), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ycbcr2rgb(100, 128, 128, c, 128), 100);
    // Pure blue reaches the far end of its axis: half of 32640 is 16320, added to the centre.
    EXPECT_EQ(rgb2ycbcr(0, 0, 32640, 1, 16384), 16384 + 16320);
}

TEST(Colour, Temperature) {
    struct Case {
        double T;
        int r, g, b;
    } cases[] = {{1000, 255, 6, 0}, {3000, 255, 234, 74}, {6500, 159, 255, 255}, {10000, 100, 199, 255}};
    for (const Case& c : cases) {
        int r, g, b;
        EXPECT_EQ(RGBFromTemp(c.T, &r, &g, &b), 1);
        EXPECT_EQ(r, c.r) << c.T;
        EXPECT_EQ(g, c.g) << c.T;
        EXPECT_EQ(b, c.b) << c.T;
        EXPECT_EQ(ct2G(c.T), c.g);
    }
    // The rows are 5 nm apart, starting at 380: 380 + 35 * 5 = 555.
    EXPECT_EQ(cieColourMatch[35][1], 1.0);   // 555 nm
    EXPECT_EQ(cieColourMatch[40][0], 0.9163);  // 580 nm
}

TEST(Colour, BlackBodyAtVeryLowTemperaturesIsDefined) {
    // Below about 29 K every term of the sum underflows; the colour then follows the red end
    // of the spectrum instead of turning into 0 / 0.
    int r0, g0, b0;
    // 40 K is low enough to show the red limit but still above the underflow, so it serves as the
    // expected colour for the temperatures below, zero and negative ones included.
    RGBFromTemp(40, &r0, &g0, &b0);
    for (double T : {29.0, 20.0, 5.0, 1.0, 0.0, -10.0}) {
        double x, y, z;
        BlackBody(T, &x, &y, &z);
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << T;
        // The result is scaled so that its largest part is 1, which would fail if the sum were 0.
        EXPECT_DOUBLE_EQ(DMAX1(x, y, z), 1.0) << T;
        int r, g, b;
        RGBFromTemp(T, &r, &g, &b);
        EXPECT_EQ(r, r0) << T;
        EXPECT_EQ(g, g0) << T;
        EXPECT_EQ(b, b0) << T;
    }
    EXPECT_EQ(r0, 255);
    EXPECT_EQ(g0, 0);
}

TEST(Colour, Packing) {
    EXPECT_EQ(RGB1(1, 2, 3), 1 + 2 * 256 + 3 * 65536);
    // Only the low byte of each part is kept: 257 becomes 1 and -1 becomes 255. Nothing is
    // saturated.
    EXPECT_EQ(RGB1(257, -1, 0), 1 + 255 * 256);
    EXPECT_EQ(Aval(0xFF000000u), 255);
    const uint32_t c = RGBA(10, 20, 30, 40);
    EXPECT_EQ(Rval(c), 10); EXPECT_EQ(Gval(c), 20); EXPECT_EQ(Bval(c), 30); EXPECT_EQ(Aval(c), 40);
    EXPECT_EQ(DMAX1(1, 3, 2), 3);
}

// Interleaved RGB, colour c * kColourStride at pixel c, srcStep bytes a pixel.
std::vector<uint8_t> colourRamp(int pixels, int srcStep) {
    // Bytes beyond the third of a pixel keep the filler, so a conversion that steps wrongly
    // through the source picks up 0xA5 and fails.
    std::vector<uint8_t> rgb(size_t(pixels) * srcStep, 0xA5);
    for (int i = 0; i < pixels; ++i) {
        const uint32_t c = uint32_t(i) * kColourStride;
        uint8_t* p = &rgb[size_t(i) * srcStep];
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
    return rgb;
}

TEST(Colour, WholeImageConversionsMatchThePixelFormsForEveryColour) {
    // With a stride of 1 this is 4096 x 4096, one pixel for each 24-bit colour. A stride of 7
    // gives 585 rows, and the few colours that do not fill a row are dropped.
    const int W = 4096, H = (1 << 24) / kColourStride / W;
    const std::vector<uint8_t> rgb = colourRamp(W * H, 3);
    std::vector<uint8_t> hsl(size_t(W) * H * 3);
    std::vector<int16_t> lab(hsl.size());
    rgb2hslImage8(rgb.data(), W * 3, 3, hsl.data(), W * 3, W, H, 8);
    // The destination row length is counted in elements, not bytes, so the same W * 3 serves for
    // both the 8-bit and the 16-bit output.
    rgb2labImage8(rgb.data(), W * 3, 3, lab.data(), W * 3, W, H, 8);
    for (int i = 0; i < W * H; ++i) {
        const uint8_t* p = &rgb[size_t(i) * 3];
        int r = p[0], g = p[1], b = p[2], v[3];
        rgb2labTriple(r, g, b, v);
        rgb2hsl_fast8(&r, &g, &b);
        const uint8_t* h = &hsl[size_t(i) * 3];
        const int16_t* q = &lab[size_t(i) * 3];
        ASSERT_TRUE(h[0] == r && h[1] == g && h[2] == b) << "HSL of colour " << i * kColourStride;
        ASSERT_TRUE(q[0] == v[0] && q[1] == v[1] && q[2] == v[2]) << "Lab of colour " << i * kColourStride;
    }
}

TEST(Colour, WholeImageConversionsHonourStepsTailsAndThreads) {
    // Widths off the internal chunk size, a fourth byte per pixel, padded destination rows.
    struct Case {
        // Nine rows on 16 threads leave some threads without a row, and the single pixel is the
        // smallest image.
        int width, height, srcStep, threads;
    } cases[] = {{1, 1, 3, 1}, {257, 5, 4, 3}, {1000, 9, 3, 16}, {300, 40, 4, 8}};
    for (const Case& c : cases) {
        const int pad = 5;
        const std::vector<uint8_t> rgb = colourRamp(c.width * c.height, c.srcStep);
        const int64_t srcRow = int64_t(c.width) * c.srcStep, dstRow = int64_t(c.width) * 3 + pad;
        // Both outputs are filled with a marker beforehand, and the loop at the end of each row
        // checks that the five padding elements still hold it.
        std::vector<uint8_t> hsl(size_t(dstRow) * c.height, 0xEE);
        std::vector<int16_t> lab(hsl.size(), 0x7777), lab1(lab);
        rgb2hslImage8(rgb.data(), srcRow, c.srcStep, hsl.data(), dstRow, c.width, c.height, c.threads);
        rgb2labImage8(rgb.data(), srcRow, c.srcStep, lab.data(), dstRow, c.width, c.height, c.threads);
        // A run on one thread into a second buffer with the same markers, so that comparing the
        // whole vectors covers the padding too.
        rgb2labImage8(rgb.data(), srcRow, c.srcStep, lab1.data(), dstRow, c.width, c.height, 1);
        EXPECT_EQ(lab, lab1) << c.width;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = &rgb[size_t(y * c.width + x) * c.srcStep];
                int r = p[0], g = p[1], b = p[2], v[3];
                rgb2labTriple(r, g, b, v);
                rgb2hsl_fast8(&r, &g, &b);
                // Destination offset in elements: for width 257, dstRow is 257 * 3 + 5 = 776, so
                // pixel (2, 1) starts at 776 + 6 = 782.
                const size_t o = size_t(y * dstRow + x * 3);
                ASSERT_TRUE(hsl[o] == r && hsl[o + 1] == g && hsl[o + 2] == b) << c.width << " " << x << "," << y;
                ASSERT_TRUE(lab[o] == v[0] && lab[o + 1] == v[1] && lab[o + 2] == v[2]) << c.width << " " << x << "," << y;
            }
            for (int k = 0; k < pad; ++k) {
                ASSERT_EQ(hsl[size_t(y * dstRow + c.width * 3 + k)], 0xEE) << c.width;
                ASSERT_EQ(lab[size_t(y * dstRow + c.width * 3 + k)], 0x7777) << c.width;
            }
        }
    }
}
