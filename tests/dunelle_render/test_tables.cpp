// Formulas and tables of the colour-cast render against the filter's published numbers.
#include "DNTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(DunelleTables, ExposurePercents) {
    const int cases[][2] = {{0, 100},   {1, 100},   {50, 135},  {100, 170},  {150, 240}, {200, 310},
                            {300, 450}, {-50, 82},  {-100, 63}, {-150, 52},  {-200, 42}, {-300, 35}};
    for (auto& c : cases) EXPECT_EQ(dnExposurePercent(c[0]), c[1]) << "EV " << c[0];
}

TEST(DunelleTables, ComparisonStripes) {
    const int exposure[] = {63, 82, 100, 135, 170, 240};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(dnExposurePercent(dnExposureStripe(k)), exposure[k]) << k;
    const int adjust[] = {-100, -67, -34, 0, 33, 66, 100};
    const int sat[] = {85, 43, 0, 42, 85, 128, 170};
    const int cast[] = {3, 4, 5, 7, 8, 9, 10};
    const int temp[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(dnAdjustStripe(k), adjust[k]) << k;
        EXPECT_EQ(dnGridSaturation(k), sat[k]) << k;
        EXPECT_EQ(dnCastTypeStripe(k), cast[k]) << k;
        EXPECT_EQ(dnTempStripe(k), temp[k]) << k;
    }
    EXPECT_EQ(dnAdjustStripe(7), 100);
    EXPECT_EQ(dnGridSaturation(7), 170);
    EXPECT_EQ(dnStripe(5, 0, 7), 0);  // an empty span is one stripe
}

TEST(DunelleTables, LuminanceKeepsWhiteAndGrey) {
    EXPECT_EQ(dnLuma(255, 255, 255), 255);
    EXPECT_EQ(dnLuma(32768, 32768, 32768), 32768);
    for (int v : {0, 1, 77, 128, 254}) EXPECT_EQ(dnLuma(v, v, v), v);
    EXPECT_EQ(dnLuma(255, 0, 0), 54);
    EXPECT_EQ(dnLuma(0, 255, 0), 182);
}

TEST(DunelleTables, ContrastLevels) {
    const int level[] = {0, 2, 3, 4, 5, 6}, contrast[] = {0, 1, 20, 100, 500, 1000};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dnContrastForLevel(level[i]), contrast[i]);
        EXPECT_EQ(dnLevelForContrast(contrast[i]), level[i]);
    }
    const int slider[][2] = {{2, 3}, {59, 3}, {60, 4}, {249, 4}, {250, 5}, {749, 5}, {750, 6}, {1500, 6}};
    for (auto& s : slider) EXPECT_EQ(dnLevelForContrast(s[0]), s[1]) << s[0];
}

TEST(DunelleTables, TemperatureEstimate) {
    EXPECT_EQ(dnTemperatureEstimate(dnPack(0, 255, 0)), 9000);
    const int warm = dnTemperatureEstimate(dnPack(255, 140, 60));
    EXPECT_GT(warm, 1000);
    EXPECT_LT(warm, 4000);
    // Pure red: a = 5000 - (1800 * 254 - 354600) / 58, weighted by red alone.
    EXPECT_EQ(dnTemperatureEstimate(dnPack(255, 0, 0)), 5000 - (1800 * 254 - 354600) / 58);
}

TEST(DunelleTables, WeightTables) {
    for (int scale : {1, 128}) {
        DNWeights w;
        dnWeights(scale, w);
        const int n = 256 * scale;
        ASSERT_EQ(static_cast<int>(w.a6.size()), n);
        // Raised cosine: 2 * scale at both ends, 254 * scale in the middle.
        EXPECT_EQ(w.a6[0], 2 * scale);
        EXPECT_EQ(w.a6[128 * scale], 254 * scale);
        EXPECT_NEAR(w.a6[n - 1], 2 * scale, scale);
        // Half sine: 0 at black, largest near the middle; the last levels clamp at 0.
        EXPECT_EQ(w.a3[0], 0);
        EXPECT_EQ(w.a3[n - 1], 0);
        EXPECT_EQ(w.a3[64 * scale], static_cast<int>(std::sin(64 * 6.2831853 / 509) * scale * 254));
        // Square root in 0..255.
        EXPECT_EQ(w.a14[0], 0);
        EXPECT_EQ(w.a14[64 * scale], 127);
        EXPECT_EQ(w.a14[255 * scale], 255);
    }
}

// The curve written out from its definition, for comparison.
int curveEntry(int e, int S, int M, int i) {
    const int a = M - static_cast<int>(std::pow((M - i) / double(M), e / 100.0) * M + 0.5);
    const int b = static_cast<int>(std::pow(i / double(M), 100.0 / e) * M + 0.5);
    return a <= b ? ((100 - S) * b + (100 + S) * a) / 200 : b;
}

TEST(DunelleTables, ExposureCurves) {
    std::vector<int> t(32768);
    dnCurve(100, 0, 255, 255, t.data());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    const int cases[][2] = {{170, 0}, {63, 0}, {240, 50}, {35, -100}, {450, 300}};
    for (auto& c : cases) {
        for (int M : {255, 32767}) {
            dnCurve(c[0], c[1], M, M, t.data());
            for (int i : {0, 1, M / 10, M / 3, M / 2, (2 * M) / 3, M - 1, M})
                EXPECT_EQ(t[i], curveEntry(c[0], c[1], M, i)) << "e " << c[0] << " S " << c[1] << " i " << i;
        }
    }
    // A brightening curve lifts the middle, a darkening one lowers it; both keep the ends.
    dnCurve(170, 0, 255, 255, t.data());
    EXPECT_GT(t[128], 128);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    dnCurve(63, 0, 255, 255, t.data());
    EXPECT_LT(t[128], 128);
    // Stripe curves: 256 entries scaled to 16-bit white.
    dnCurve(100, 0, 255, 32640, t.data());
    EXPECT_EQ(t[255], 32640);
    EXPECT_EQ(t[128], 128 * 128);
}

TEST(DunelleTables, CombinedPercent) {
    const int cases[][3] = {{100, 0, 100}, {100, 20, 120}, {170, -30, 140}, {63, 0, 63},
                            {63, 20, 72},  {63, 70, 112},  {0, 20, 1},      {0, 0, 0}};
    for (auto& c : cases) EXPECT_EQ(dnCombinedPercent(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(DunelleTables, ContrastPoints) {
    for (int scale : {1, 128}) {
        const int levels = scale == 1 ? 256 : 32769;
        std::vector<std::int64_t> h(levels, 0);
        // Empty histogram: no stretch.
        DNPoints p = dnContrastPoints(h.data(), scale, 20, false);
        EXPECT_EQ(p.lo, 0);
        EXPECT_EQ(p.hi, 255 * scale);
        // Everything in the top cell with Boost: the white point is white.
        h[levels - 1] = 1000;
        p = dnContrastPoints(h.data(), scale, 20, true);
        EXPECT_EQ(p.hi, 255 * scale);
        // A range of levels 50..200 without Boost: points just outside it.
        std::fill(h.begin(), h.end(), 0);
        for (int k = 50; k <= 200; ++k)
            for (int i = 0; i < scale; ++i) h[k * scale + i] = 10;
        p = dnContrastPoints(h.data(), scale, 20, false);
        EXPECT_EQ(p.lo, 49 * scale);
        EXPECT_EQ(p.hi, 201 * scale);
        // With Boost the points come from the running sums of single cells.
        p = dnContrastPoints(h.data(), scale, 20, true);
        if (scale == 1) {
            EXPECT_EQ(p.lo, 49);
            EXPECT_EQ(p.hi, 201);
        } else {
            EXPECT_GT(p.lo, 50 * scale - 1);
            EXPECT_LT(p.lo, 51 * scale);
            EXPECT_GT(p.hi, 200 * scale);
            EXPECT_LT(p.hi, 201 * scale);
        }
    }
    // 16-bit whites (32768) have their own cell: an all-white image keeps its white point white.
    std::vector<std::int64_t> h(32769, 0);
    h[32768] = 500;
    const DNPoints p = dnContrastPoints(h.data(), 128, 20, false);
    EXPECT_EQ(p.hi, 32640);
    EXPECT_LT(p.lo, p.hi);
}

TEST(DunelleTables, FixFromMean) {
    // A mean of 128 or more needs no brightening.
    for (int mode = 7; mode <= 11; ++mode) EXPECT_LE(dnFixFromMean(mode, 3 * 200 * 100, 100), 0);
    // A dark image: the first f' whose curve lifts the mean above 127, shared out by the mode.
    const int m = 60;
    int fp = 0;
    for (int v = -99; v <= 399; ++v)
        if (static_cast<int>(std::pow(m / 255.0, 100.0 / (v + 100)) * 255 + 0.5) > 127) {
            fp = v;
            break;
        }
    ASSERT_GT(fp, 0);
    const int expect[] = {fp / 8, fp / 4, fp / 2, (3 * fp) / 4, fp};
    for (int mode = 7; mode <= 11; ++mode) EXPECT_EQ(dnFixFromMean(mode, 3 * m * 1000, 1000), expect[mode - 7]);
    EXPECT_EQ(dnFixFromMean(11, 0, 0), dnFixFromMean(11, 3 * 128, 1));  // no pixels: mean 128
}

TEST(DunelleTables, FixFromHistogram) {
    auto curve = [](int p) {
        static std::vector<int> t(256);
        dnCurve(p, 0, 255, 255, t.data());
        return t.data();
    };
    std::vector<std::int64_t> h(256, 0);
    // A dark image: Autodetect and Enhance Shadows brighten it.
    for (int i = 10; i < 70; ++i) h[i] = 100;
    for (int i = 90; i < 120; ++i) h[i] = 20;
    EXPECT_GT(dnFixFromHistogram(h.data(), 1, 2, curve), 0);
    EXPECT_GT(dnFixFromHistogram(h.data(), 1, 3, curve), 0);
    // Enhance Shadows on an image with at least as many midtones as shadows: f = 0.
    std::fill(h.begin(), h.end(), 0);
    for (int i = 60; i < 90; ++i) h[i] = 10;
    for (int i = 90; i < 160; ++i) h[i] = 10;
    EXPECT_EQ(dnFixFromHistogram(h.data(), 1, 3, curve), 0);
    // A bright image: Fix Highlights darkens.
    std::fill(h.begin(), h.end(), 0);
    for (int i = 180; i < 250; ++i) h[i] = 100;
    for (int i = 100; i < 150; ++i) h[i] = 10;
    EXPECT_LT(dnFixFromHistogram(h.data(), 1, 5, curve), 0);
}

TEST(DunelleTables, ExtrasTents) {
    std::vector<int> t(32768);
    // Highlights 10 with H-Contrast 0: a tent peaking at 192 with +10.
    dnExtrasTable(10, 0, 0, 0, false, 1, 256, t.data());
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[192], 202);
    EXPECT_EQ(t[96], 96 + 5);
    EXPECT_EQ(t[255], 255);
    // Shadows -8 with S-Contrast 0: a dip peaking at 64; Sat Fix keeps only the offsets.
    dnExtrasTable(0, 0, -8, 0, true, 1, 256, t.data());
    EXPECT_EQ(t[64], -8);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 0);
    // 16-bit with H-Contrast 63: the peak sits at white and the levels above it keep it.
    dnExtrasTable(20, 63, 0, 0, false, 128, 32768, t.data());
    EXPECT_EQ(t[32640], 32640 + 20 * 128);
    EXPECT_EQ(t[32767], 32767 + 20 * 128);
}

TEST(DunelleTables, StripePicks) {
    // Split point at 0 on a 70-pixel-wide view: sevenths of 10 pixels.
    EXPECT_EQ(dnStripePick(7, 25, 5, 0, 0, 70, 70, 0, 0).value, 5);
    EXPECT_EQ(dnStripePick(7, 35, 5, 0, 0, 70, 70, 0, 0).value, 7);
    EXPECT_EQ(dnStripePick(7, 5, 5, 0, 0, 70, 70, 30, 0).value, 3);  // left of the split point
    EXPECT_EQ(dnStripePick(8, 5, 69, 0, 0, 70, 70, 0, 0).value, 10);
    EXPECT_EQ(dnStripePick(9, 5, 1, 0, 0, 60, 60, 0, 0).value, -100);
    EXPECT_EQ(dnStripePick(16, 2, 5, 0, 0, 60, 60, 0, 0).value, -100);
    EXPECT_EQ(dnStripePick(16, 59, 5, 0, 0, 60, 60, 0, 0).value, 150);
    // Colour picks are the colours the views draw.
    const DNPick t = dnStripePick(12, 5, 25, 0, 0, 60, 60, 0, 0);
    EXPECT_EQ(t.kind, 3);
    EXPECT_EQ(t.model, 5);
    EXPECT_EQ(t.slider5, 3000);
    EXPECT_EQ(t.colour, dnTempColour(3000));
    const DNPick g = dnStripePick(13, 25, 15, 0, 0, 60, 60, 0, 0);  // column 2: saturation 0
    EXPECT_EQ(g.slider6, 0);
    EXPECT_EQ(dnR(g.colour), dnG(g.colour));
    EXPECT_EQ(dnG(g.colour), dnB(g.colour));
    // Previews narrower than seven pixels pick without dividing by zero.
    for (int view : {7, 8, 9, 11, 12, 13, 14, 16})
        for (int size : {0, 1, 5}) EXPECT_NO_FATAL_FAILURE(dnStripePick(view, 1, 1, 0, 0, size, size, 0, 0));
}

}  // namespace
