// Cast measurement: the automatic methods, the marquees and the adoption of a colour.
#include "DNMeasure.h"
#include "DNTables.h"
#include "Picture.h"

#include <gtest/gtest.h>

namespace {

template <class T>
Picture<T> uniform(int w, int h, int r, int g, int b) {
    Picture<T> p(w, h);
    p.fill([=](int, int, int z) { return z == 0 ? r : z == 1 ? g : b; });
    return p;
}

TEST(DunelleMeasure, UniformGreyByMethod) {
    struct Case {
        int grey;
        std::uint32_t m1, m2, m3, m4;
    };
    // Method 2 wants luminance 97..159; method 3 a level of 128 or more with a sum up to 704.
    const Case cases[] = {
        {50, dnPack(50, 50, 50), 0, 0, 0},
        {120, dnPack(120, 120, 120), dnPack(120, 120, 120), 0, 0},
        {200, dnPack(200, 200, 200), 0, dnPack(200, 200, 200), 0},
        {240, dnPack(240, 240, 240), 0, 0, 0},
    };
    for (const Case& c : cases) {
        Picture<std::uint8_t> p = uniform<std::uint8_t>(9, 7, c.grey, c.grey, c.grey);
        const QuoPixels px = p.piece();
        EXPECT_EQ(dnMeasureCast(px, 1, false), c.m1) << c.grey;
        EXPECT_EQ(dnMeasureCast(px, 2, false), c.m2) << c.grey;
        EXPECT_EQ(dnMeasureCast(px, 3, false), c.m3) << c.grey;
        EXPECT_EQ(dnMeasureCast(px, 4, false), c.m4) << c.grey;
        EXPECT_EQ(dnMeasureCast(px, 5, false), 0u);
    }
}

TEST(DunelleMeasure, PureWhite16BitIsWhite) {
    Picture<std::uint16_t> p = uniform<std::uint16_t>(6, 5, 32768, 32768, 32768);
    EXPECT_EQ(dnMeasureCast(p.piece(), 1, false), dnPack(255, 255, 255));
    int rgb[3];
    dnPixel8(p.piece(), false, 2, 2, rgb);
    EXPECT_EQ(rgb[0], 256);
}

TEST(DunelleMeasure, BrightChainOnlyClimbs) {
    Picture<std::uint8_t> p(5, 4);
    p.fill([](int x, int y, int) { return x == 0 && y == 0 ? 200 : 150; });
    EXPECT_EQ(dnMeasureCast(p.piece(), 3, false), dnPack(200, 200, 200));
}

TEST(DunelleMeasure, ColouredMidTonesAndMerge) {
    // Half the picture a coloured mid-tone, half a neutral grey.
    Picture<std::uint8_t> p(8, 4);
    p.fill([](int x, int, int z) { return x < 4 ? (z == 0 ? 200 : z == 1 ? 60 : 40) : 130; });
    EXPECT_EQ(dnMeasureCast(p.piece(), 4, false), dnPack(200, 60, 40));
    EXPECT_EQ(dnMeasureCast(p.piece(), 1, false), dnPack(130, 130, 130));
    // Near-neutral and mid-luminance agree on the grey; the merge keeps it.
    const std::uint32_t merged = dnMeasureCast(p.piece(), 7, false);
    EXPECT_NEAR(dnR(merged), 130, 1);
    EXPECT_EQ(dnR(merged), dnG(merged));
    EXPECT_EQ(dnG(merged), dnB(merged));
}

TEST(DunelleMeasure, MarqueesMeanAndOrder) {
    Picture<std::uint8_t> p(20, 10);
    p.fill([](int x, int, int z) {
        if (x < 10) return z == 0 ? 10 : z == 1 ? 20 : 31;
        return z == 0 ? 11 : z == 1 ? 20 : 30;
    });
    const QuoPixels px = p.piece();
    const double m1[4] = {1, 8, 1, 8}, m2[4] = {12, 18, 2, 9};
    EXPECT_EQ(dnMeasureMarquee(px, m1, 1, false), dnPack(10, 20, 31));
    EXPECT_EQ(dnMeasureMarquee(px, m2, 1, false), dnPack(11, 20, 30));
    EXPECT_EQ(dnMeasureMarquees(px, m1, m2, 2, 1, false), dnPack(10, 20, 30));
    EXPECT_EQ(dnMeasureMarquees(px, m1, m2, 1, 1, false), dnPack(10, 20, 31));
    // Drawn right to left and bottom to top: the same rectangle.
    const double back[4] = {18, 12, 9, 2};
    EXPECT_EQ(dnMeasureMarquee(px, back, 1, false), dnPack(11, 20, 30));
    // Full-image corners at zoom 2 are halved.
    const double zoomed[4] = {24, 36, 4, 18};
    EXPECT_EQ(dnMeasureMarquee(px, zoomed, 2, false), dnPack(11, 20, 30));
}

TEST(DunelleMeasure, MarqueeClippedToTheBand) {
    Picture<std::uint8_t> p(10, 30);
    p.fill([](int, int y, int) { return y < 10 ? 40 : y < 20 ? 100 : 250; });
    // A marquee over the whole picture seen from the middle band only reads that band.
    const double m[4] = {-5, 50, -5, 80};
    EXPECT_EQ(dnMeasureMarquee(p.piece(10, 20), m, 1, false), dnPack(100, 100, 100));
    const double outside[4] = {0, 9, 40, 50};
    EXPECT_EQ(dnMeasureMarquee(p.piece(10, 20), outside, 1, false), 0u);
}

TEST(DunelleMeasure, Adoption) {
    const std::uint32_t c = dnPack(200, 100, 50);
    EXPECT_EQ(dnAdopt(c, false).source, c);
    EXPECT_EQ(dnAdopt(c, false).target, dnPack(100, 100, 100));
    const int y = dnLuma(200, 100, 50);
    EXPECT_EQ(dnAdopt(c, true).target, dnPack(y, y, y));
}

}  // namespace
