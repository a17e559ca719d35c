#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "QuoColor.h"

TEST(Colour, LabReferenceColours) {
    struct Case {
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
    EXPECT_EQ(lab2rgb(green[0], green[1], green[2], 0), -1);
}

TEST(Colour, HslReferenceAndCacheScale) {
    EXPECT_EQ(rgb2hsl(255, 0, 0, 0, QUO_HSL_SCALE8), 0);
    EXPECT_EQ(rgb2hsl(255, 0, 0, 1, QUO_HSL_SCALE8), 255);
    EXPECT_EQ(rgb2hsl(255, 0, 0, 2, QUO_HSL_SCALE8), 127);
    // The same triple at the other scale is computed, not taken from the cache.
    EXPECT_EQ(rgb2hsl(255, 0, 0, 1, QUO_HSL_SCALE16), 32640);
    EXPECT_EQ(rgb2hsl_safe(255, 0, 0, 1, QUO_HSL_SCALE8), 255);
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
                rgb2hslTriple(r * 128, g * 128, b * 128, QUO_HSL_SCALE16, v);
                ASSERT_NEAR(hsl2rgb(v[0], v[1], v[2], 0, QUO_HSL_SCALE16), r * 128, 8);
                ASSERT_NEAR(hsl2rgb_safe(v[0], v[1], v[2], 2, QUO_HSL_SCALE16), b * 128, 8);
                int R = r * 128, G = g * 128, B = b * 128;
                rgb2hsl_fast16(&R, &G, &B);
                ASSERT_NEAR(hsl2rgb_fast16(&R, &G, &B), b * 128, 8);
            }
}

TEST(Colour, CachesAreSafeAcrossThreads) {
    // Each thread asks for its own colour's components one by one; a shared one-entry cache
    // would hand out another thread's results.
    std::vector<std::thread> ts;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        ts.emplace_back([t, &wrong] {
            for (int i = 0; i < 20000; ++i) {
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

TEST(Colour, YCbCr) {
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 0, 128), 100);
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 1, 128), 128);
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 2, 128), 128);
    EXPECT_EQ(rgb2ycbcr(100, 100, 100, 3, 128), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(ycbcr2rgb(100, 128, 128, c, 128), 100);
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
    EXPECT_EQ(cieColourMatch[35][1], 1.0);   // 555 nm
    EXPECT_EQ(cieColourMatch[40][0], 0.9163);  // 580 nm
}

TEST(Colour, BlackBodyAtVeryLowTemperaturesIsDefined) {
    // Below about 29 K every term of the sum underflows; the colour then follows the red end
    // of the spectrum instead of turning into 0 / 0.
    int r0, g0, b0;
    RGBFromTemp(40, &r0, &g0, &b0);
    for (double T : {29.0, 20.0, 5.0, 1.0, 0.0, -10.0}) {
        double x, y, z;
        BlackBody(T, &x, &y, &z);
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << T;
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
    EXPECT_EQ(RGB1(257, -1, 0), 1 + 255 * 256);
    EXPECT_EQ(Aval(0xFF000000u), 255);
    const uint32_t c = RGBA(10, 20, 30, 40);
    EXPECT_EQ(Rval(c), 10); EXPECT_EQ(Gval(c), 20); EXPECT_EQ(Bval(c), 30); EXPECT_EQ(Aval(c), 40);
    EXPECT_EQ(DMAX1(1, 3, 2), 3);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kColourStride = 7;  // a sanitised build checks a spread seventh of the colours
#else
constexpr int kColourStride = 1;
#endif

// Interleaved RGB, colour c * kColourStride at pixel c, srcStep bytes a pixel.
std::vector<uint8_t> colourRamp(int pixels, int srcStep) {
    std::vector<uint8_t> rgb(size_t(pixels) * srcStep, 0xA5);
    for (int i = 0; i < pixels; ++i) {
        const uint32_t c = uint32_t(i) * kColourStride;
        uint8_t* p = &rgb[size_t(i) * srcStep];
        p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
    return rgb;
}

TEST(Colour, WholeImageConversionsMatchThePixelFormsForEveryColour) {
    const int W = 4096, H = (1 << 24) / kColourStride / W;
    const std::vector<uint8_t> rgb = colourRamp(W * H, 3);
    std::vector<uint8_t> hsl(size_t(W) * H * 3);
    std::vector<int16_t> lab(hsl.size());
    rgb2hslImage8(rgb.data(), W * 3, 3, hsl.data(), W * 3, W, H, 8);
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
        int width, height, srcStep, threads;
    } cases[] = {{1, 1, 3, 1}, {257, 5, 4, 3}, {1000, 9, 3, 16}, {300, 40, 4, 8}};
    for (const Case& c : cases) {
        const int pad = 5;
        const std::vector<uint8_t> rgb = colourRamp(c.width * c.height, c.srcStep);
        const int64_t srcRow = int64_t(c.width) * c.srcStep, dstRow = int64_t(c.width) * 3 + pad;
        std::vector<uint8_t> hsl(size_t(dstRow) * c.height, 0xEE);
        std::vector<int16_t> lab(hsl.size(), 0x7777), lab1(lab);
        rgb2hslImage8(rgb.data(), srcRow, c.srcStep, hsl.data(), dstRow, c.width, c.height, c.threads);
        rgb2labImage8(rgb.data(), srcRow, c.srcStep, lab.data(), dstRow, c.width, c.height, c.threads);
        rgb2labImage8(rgb.data(), srcRow, c.srcStep, lab1.data(), dstRow, c.width, c.height, 1);
        EXPECT_EQ(lab, lab1) << c.width;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = &rgb[size_t(y * c.width + x) * c.srcStep];
                int r = p[0], g = p[1], b = p[2], v[3];
                rgb2labTriple(r, g, b, v);
                rgb2hsl_fast8(&r, &g, &b);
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
