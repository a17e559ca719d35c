// Tables and per-pixel rules of the lighting render against worked numbers.
#include "OVTables.h"

#include <gtest/gtest.h>

namespace {

struct ToneCase {
    int B, C, A;
    bool deep;
    // The rows use indices from 50 to 200, so each lies inside both the 256-entry table and the
    // 32768-entry deep one.
    int index, expected;
};

TEST(OrvalisToneTable, WorkedEntries) {
    const ToneCase cases[] = {
        {0, 0, 64, false, 100, 150},   // Amplify 64: 100 -> 150
        {0, 0, 128, false, 100, 200},  // Amplify 128: 100 -> 200
        {0, 0, 64, true, 100, 150},
        {0, 0, 128, true, 100, 200},
        {0, 0, -64, false, 200, 173},  // negative amplify: v + (S - v) A / 128
        {0, 0, 128, false, 200, 255},  // kept to the 1-byte cell
        {100, 0, 0, false, 64, 122},
        {100, 0, 0, false, 200, 249},
        {0, 50, 0, false, 64, 32},     // contrast alone: the S-curve
        {0, 50, 0, false, 200, 232},
        {0, 50, 0, false, 128, 128},   // the midpoint stays
        {-250, 0, 0, false, 100, 74},
        {300, -40, 0, false, 50, 166},
    };
    for (const auto& tc : cases) {
        // The table is rebuilt for each row. Amplify 128 doubles an entry: index 100 gives 200,
        // while index 200 would give 400 and is held at 255.
        const auto t = ovToneTable(tc.B, tc.C, tc.A, tc.deep);
        EXPECT_EQ(t[tc.index], tc.expected) << "B " << tc.B << " C " << tc.C << " A " << tc.A << " deep " << tc.deep;
    }
}

TEST(OrvalisToneTable, NeutralControlsGiveTheIdentity) {
    for (bool deep : {false, true}) {
        const auto t = ovToneTable(0, 0, 0, deep);
        // The size is asserted first because the loop below runs to t.size() and would pass on an
        // empty table.
        ASSERT_EQ(static_cast<int>(t.size()), deep ? 32768 : 256);
        for (int i = 0; i < static_cast<int>(t.size()); ++i) ASSERT_EQ(t[i], i) << i;
    }
}

TEST(OrvalisToneTable, EntriesStayInTheirCells) {
    for (bool deep : {false, true})
        for (int B : {-500, -1, 1, 500})
            for (int C : {-100, 100})
                for (int A : {-127, 128}) {
                    const auto t = ovToneTable(B, C, A, deep);
                    // The deep limit is the 2-byte 65535, not the last index 32767, so passing
                    // here does not make an entry a valid index into the same table.
                    for (int v : t) ASSERT_TRUE(v >= 0 && v <= (deep ? 65535 : 255)) << B << " " << C << " " << A;
                }
}

TEST(OrvalisShiftTable, ExponentFromShift) {
    const auto none = ovShiftTable(0, false);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[255], 255);
    EXPECT_EQ(ovShiftTable(50, false)[128], 64);  // exponent 2: (128/255)^2 * 255 = 64.25
    // Deep entries scale by 32766: (16383/32766)^2 * 32766 = 8191.5, which rounds up to 8192.
    EXPECT_EQ(ovShiftTable(50, true)[16383], 8192);
    // Shift 100 has no finite exponent: its limit keeps the top entry only.
    for (bool deep : {false, true}) {
        const auto t = ovShiftTable(100, deep);
        const int top = deep ? 32766 : 255;
        EXPECT_EQ(t[top], top);
        EXPECT_EQ(t[top - 1], 0);
        EXPECT_EQ(t[1], 0);
    }
}

TEST(OrvalisColorShiftTable, BumpAndRoot) {
    // Entry 255 is 0 in both curves, so root falls from 254 to 0 in its last step.
    const auto t = ovColorShiftTable();
    EXPECT_EQ(t.bump[0], 0);
    EXPECT_EQ(t.bump[64], 180);
    EXPECT_EQ(t.bump[127], 253);
    EXPECT_EQ(t.root[64], 127);
    EXPECT_EQ(t.root[254], 254);
    EXPECT_EQ(t.bump[255], 0);
    EXPECT_EQ(t.root[255], 0);
}

TEST(OrvalisSaturation, ReferenceByMethod) {
    const struct {
        int method, expected;
    } cases[] = {{0, (200 + 40) / 2}, {2, 100}, {3, static_cast<int>(0.2126 * 200 + 0.7152 * 100 + 0.0722 * 40)},
                 {4, 340 / 3},        {6, 200}, {7, 100}, {8, 40}, {9, 70}, {10, 120}, {11, 150}};
    // Red is the largest channel and blue the smallest, so equal results, such as 100 for methods
    // 2 and 7, do not prove two methods alike. Method 3 drops its fraction: 116.928 becomes 116.
    for (const auto& tc : cases) EXPECT_EQ(quoMethodGrey(tc.method, 200, 100, 40), tc.expected) << tc.method;
}

TEST(OrvalisHueColor, BoundariesOfTheSixColours) {
    const struct {
        int hue, row;
    } cases[] = {{0, 0},   {21, 0},  {22, 5},  {64, 5},  {65, 1},  {107, 1}, {108, 3},
                 {150, 3}, {151, 2}, {192, 2}, {193, 4}, {234, 4}, {235, 0}, {255, 0}};
    // Row 0 wraps around the end of the hue circle, covering 235 to 255 and 0 to 21. Rows do not
    // follow hue order.
    for (const auto& tc : cases) EXPECT_EQ(ovHueColor(tc.hue), tc.row) << tc.hue;
}

TEST(OrvalisPixelRules, GreyRadiusAndZoom) {
    EXPECT_EQ(ovGray(255, 255, 255), 255);
    EXPECT_EQ(ovGray(32640, 32640, 32640), 32640);
    EXPECT_EQ(ovGray(0, 255, 0), 182);
    // The first argument counts in 1/10000 of minWH, and the fraction is dropped: 81 gives 16.
    for (int minWH : {5, 81, 2000, 4001}) EXPECT_EQ(ovLightRadius(2000, minWH, 1), minWH / 5) << minWH;
    EXPECT_EQ(ovLightRadius(10000, 40000, 3), 13333);
    EXPECT_EQ(ovLightRadius(10000, 200000, 1), 200000);  // no 32-bit product
    EXPECT_EQ(ovZoomRadius(600, 1), 600);
    EXPECT_EQ(ovZoomRadius(600, 4), 150);
    // Unlike the light radius, 2.5 goes up to 3 here, and 600 / 7 = 85.7 gives 86.
    EXPECT_EQ(ovZoomRadius(5, 2), 3);
    EXPECT_EQ(ovZoomRadius(600, 7), 86);
}

}  // namespace
