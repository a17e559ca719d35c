// Tone tables: Brighten, S/H-contrast curve, Stretch, clip limit.
#include "TXTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A table entry to check: the control value, the index and the expected output. The Stretch test
// leaves control at 0, as its table is built from points.
struct LevelCase {
    int control, in, out;
};

// The numbers fit a power curve rounded down, 255 * (in / 255)^(1 / base): at 300 the base is
// 3.12, and 64 gives 163.7, so 163.
TEST(TenebrixTables, BrightenTable8) {
    const LevelCase cases[] = {
        {100, 64, 125}, {100, 128, 179}, {100, 200, 225},
        {-300, 64, 16}, {-300, 128, 64}, {-300, 200, 156},
        {300, 64, 163}, {300, 128, 204}, {300, 200, 235},
    };
    std::uint8_t t[256];
    for (const auto& k : cases) {
        txBrightenTable<std::uint8_t>(k.control, t);
        EXPECT_EQ(t[k.in], k.out) << "c46 " << k.control << " at " << k.in;
    }
    EXPECT_NEAR(1 / txBrightenBase(-300), 1 / 0.5003, 1e-3);
    EXPECT_NEAR(1 / txBrightenBase(300), 1 / 3.12, 1e-9);
}

TEST(TenebrixTables, BrightenTable16StaysInRange) {
    // 16-bit samples run from 0 to 32768 inclusive, hence 32769 entries.
    std::vector<std::uint16_t> t(32769);
    for (int v : {-300, -1, 1, 300, 500, 900}) {
        txBrightenTable<std::uint16_t>(v, t.data());
        EXPECT_EQ(t[0], 0);
        // ASSERT ends the test at the first bad entry instead of reporting thousands.
        for (int i = 1; i <= 32768; ++i) ASSERT_LE(t[i], 32768);
        for (int i = 1; i <= 32768; ++i) ASSERT_GE(t[i], t[i - 1]) << v;
    }
}

TEST(TenebrixTables, ContrastCurve8) {
    // The shadow values fit 128 * (in / 128)^3: 64 gives 16 and 100 gives 61. From 128 up nothing
    // moves, and the highlight control in turn leaves 100 alone.
    const LevelCase shadows[] = {{100, 32, 2}, {100, 64, 16}, {100, 100, 61}, {100, 128, 128}, {100, 200, 200}};
    const LevelCase highlights[] = {{100, 150, 183}, {100, 192, 240}, {100, 100, 100}};
    std::uint8_t t[256];
    for (const auto& k : shadows) {
        txContrastCurve<std::uint8_t>(k.control, 0, t);
        EXPECT_EQ(t[k.in], k.out) << "c40 at " << k.in;
    }
    for (const auto& k : highlights) {
        txContrastCurve<std::uint8_t>(0, k.control, t);
        EXPECT_EQ(t[k.in], k.out) << "c44 at " << k.in;
    }
}

TEST(TenebrixTables, ContrastCurve16EndsAtFullScale) {
    std::vector<std::uint16_t> t(32769);
    txContrastCurve<std::uint16_t>(-100, 100, t.data());
    EXPECT_EQ(t[32768], 32768);
    EXPECT_EQ(t[16384], 16384);
    for (int i = 0; i <= 32768; ++i) ASSERT_LE(t[i], 32768);
}

TEST(TenebrixTables, Stretch) {
    std::vector<int> t(256);
    // Black 10 and white 250 spread 240 levels over 255: 130 gives 120 * 255 / 240 = 127.5, so
    // 127. Values outside the points end at 0 or 255.
    txStretchTable<std::uint8_t>({10, 250, true}, t.data());
    const LevelCase cases[] = {{0, 5, 0}, {0, 130, 127}, {0, 250, 255}, {0, 255, 255}, {0, 0, 0}};
    for (const auto& k : cases) EXPECT_EQ(t[k.in], k.out) << k.in;
}

TEST(TenebrixTables, StretchWithCrossedPointsIsIdentity) {
    std::vector<int> t(256);
    // White below or equal to black leaves no positive span to divide by, so the table must map
    // each value to itself.
    for (TXStretchPoints p : {TXStretchPoints{200, 100, true}, TXStretchPoints{127, 127, true}, TXStretchPoints{0, 0, true}}) {
        txStretchTable<std::uint8_t>(p, t.data());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i) << p.black << ".." << p.white;
    }
}

TEST(TenebrixTables, StretchPointsFromHistogram) {
    // The histogram grows from block to block, so the checks depend on their order.
    std::vector<std::int64_t> hist(256, 0);
    // Nothing in the darkest values: no stretch.
    hist[100] = 50;
    hist[250] = 5;
    TXStretchPoints p = txStretchPoints<std::uint8_t>(hist.data(), 10);
    EXPECT_FALSE(p.stretch);
    EXPECT_EQ(p.white, 255);
    // Equal dark and bright counts: 0..255.
    hist[2] = 5;
    p = txStretchPoints<std::uint8_t>(hist.data(), 10);
    EXPECT_TRUE(p.stretch);
    EXPECT_EQ(p.black, 0);
    EXPECT_EQ(p.white, 255);
    // More dark than bright: white point at 255 - S, black point where the dark count reaches the bright one.
    hist[3] = 4;
    // Dark now counts 5 + 4 = 9 against 5 bright. White becomes 255 - 10 = 245, and the dark count
    // reaches 5 at value 2.
    p = txStretchPoints<std::uint8_t>(hist.data(), 10);
    EXPECT_EQ(p.white, 245);
    EXPECT_EQ(p.black, 2);
    // At the largest Stretch the table still never inverts.
    std::vector<int> t(256);
    p = txStretchPoints<std::uint8_t>(hist.data(), 128);
    txStretchTable<std::uint8_t>(p, t.data());
    for (int i = 1; i < 256; ++i) ASSERT_GE(t[i], t[i - 1]);
    // A table of zeros would also pass the order check, so the top entry must be above 0.
    EXPECT_GT(t[255], 0);
}

// Limits are whole tenths, so 160 means 16.0. Strength 0 gives 20 at both details tried; at
// strength 100 details 50 and 80 share 160, while 320 drops to 40.
TEST(TenebrixTables, AceClipLimit) {
    struct Case {
        int detail, strength, tenths;
    } cases[] = {{20, 0, 20}, {80, 100, 160}, {50, 100, 160}, {320, 100, 40}, {320, 0, 20}, {120, 50, 70}};
    for (const auto& k : cases) EXPECT_EQ(txAceClipTenths(k.detail, k.strength), k.tenths) << k.detail << " " << k.strength;
}

}  // namespace
