/*
 * Pins down the array store, the cell ring, the gamma table and the memory reports through small
 * cases whose results can be worked out by hand. Tests on arrays build their own QuoArrays, so
 * slot numbers carry nothing from one test to the next. The usual path is to allocate a slot,
 * write through putArray or fillArray, then read back through getArray and getArrayDim. Most calls
 * answer 1 for done and 0 for refused, and both answers are checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>

#include "QuoArrays.h"
#include "QuoPixels.h"

// The ring has 1024 cells, so -1 reaches cell 1023 and 1025 reaches cell 1. cellPut hands back the
// value it was given.
TEST(Cells, NumbersWrapModulo1024) {
    int32_t cells[QUO_CELLS] = {};
    cells[1023] = 42;
    EXPECT_EQ(cellGet(cells, -1), 42);
    EXPECT_EQ(cellPut(cells, 7, 1025), 7);
    EXPECT_EQ(cells[1], 7);
    cellPut(cells, 9, 1024);
    EXPECT_EQ(cells[0], 9);
}

TEST(Cells, GammaTable) {
    int32_t t[256];
    fillGammaTable(t, 1.0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
    fillGammaTable(t, 2.0);
    EXPECT_EQ(t[0], 0);
    // Gamma 2 is a square root rounded to nearest: 255 * sqrt(64 / 255) is about 127.75, and
    // adding 0.5 before truncation gives 128.
    EXPECT_EQ(t[64], int(255 * std::sqrt(64 / 255.0) + 0.5));
    EXPECT_EQ(t[255], 255);
}

TEST(Arrays, PaddedLayoutAndClampedReads) {
    QuoArrays a;
    ASSERT_EQ(a.allocArrayPad(3, 10, 10, 1, 4, 2), 1);
    // The padding counts on both sides, so 10 cells with a pad of 2 report 14.
    EXPECT_EQ(a.getArrayDim(3, 0), 14);
    EXPECT_EQ(a.getArrayDim(3, 1), 14);
    EXPECT_EQ(a.getArrayDim(3, 2), 1);
    EXPECT_EQ(a.getArrayDim(3, 3), 4);
    EXPECT_EQ(a.getArrayDim(3, 7), 0);
    for (int y = -2; y < 12; ++y)
        for (int x = -2; x < 12; ++x) ASSERT_EQ(a.putArray(3, x, y, 0, 100 * y + x), 1);
    EXPECT_EQ(a.getArray(3, -5, 3, 0), a.getArray(3, -2, 3, 0));
    // Reads clamp x to the padded range -2..11 and not to 0..9: row 3 gives 100 * 3 - 2 = 298 on
    // the left and 300 + 11 = 311 on the right. Outside z there is no clamping; the answer is 0.
    EXPECT_EQ(a.getArray(3, -5, 3, 0), 298);
    EXPECT_EQ(a.getArray(3, 99, 3, 0), 311);
    EXPECT_EQ(a.getArray(3, 0, 0, 1), 0);   // z beyond Z
    EXPECT_EQ(a.getArray(3, 0, 0, -1), 0);
}

// One- and two-byte cells saturate at 0 and at their unsigned maximum instead of wrapping, so 300
// becomes 255 and not 44. Four-byte cells keep the sign.
TEST(Arrays, CellValuesByCellSize) {
    struct Case {
        int cellBytes, value, stored;
    } cases[] = {
        {1, 300, 255}, {1, -1, 0}, {2, 70000, 65535}, {2, -5, 0}, {4, -5, -5}, {4, 70000, 70000},
    };
    QuoArrays a;
    for (const Case& c : cases) {
        ASSERT_EQ(a.allocArray(0, 2, 2, 1, c.cellBytes), 1);
        ASSERT_EQ(a.putArray(0, 1, 1, 0, c.value), 1);
        EXPECT_EQ(a.getArray(0, 1, 1, 0), c.stored) << c.cellBytes << " " << c.value;
        ASSERT_EQ(a.fillArray(0, c.value), 1);
        EXPECT_EQ(a.getArray(0, 0, 0, 0), c.stored);
    }
}

TEST(Arrays, WritesAreBoundedByTheBufferNotTheRow) {
    QuoArrays a;
    ASSERT_EQ(a.allocArray(1, 4, 3, 1, 1), 1);
    ASSERT_EQ(a.putArray(1, 4, 0, 0, 9), 1);  // x = X lands in the next row
    EXPECT_EQ(a.getArray(1, 0, 1, 0), 9);
    // The linear index is 3 * 4 + 0 = 12, and the cells run from 0 to 11.
    EXPECT_EQ(a.putArray(1, 0, 3, 0, 1), 0);  // one past the last cell
    EXPECT_EQ(a.putArray(1, -1, 0, 0, 1), 0);
    EXPECT_EQ(a.putArray(1, 0x40000000, 0x40000000, 0, 1), 0);  // index product beyond 32 bits
    EXPECT_EQ(a.putArray(100, 0, 0, 0, 1), 0);
    EXPECT_EQ(a.putArray(-1, 0, 0, 0, 1), 0);
}

TEST(Arrays, AllocationRules) {
    QuoArrays a;
    ASSERT_EQ(a.allocArray(2, 6, 0, -3, 1), 1);  // Y and Z below 1 count as 1
    EXPECT_EQ(a.getArrayDim(2, 1), 1);
    EXPECT_EQ(a.getArrayDim(2, 2), 1);
    a.putArray(2, 5, 0, 0, 77);
    const void* before = a.array(2)->buf;
    ASSERT_EQ(a.allocArray(2, 3, 2, 1, 1), 1);  // same byte size: buffer and contents kept
    EXPECT_EQ(a.array(2)->buf, before);
    EXPECT_EQ(a.getArrayDim(2, 0), 3);
    // The buffer is reinterpreted, not rearranged: 77 was written at index 5 of a 6 x 1 array,
    // which is row 1, column 2 of a 3 x 2 array.
    EXPECT_EQ(a.getArray(2, 2, 1, 0), 77);
    EXPECT_EQ(a.allocArray(2, 0, 5, 1, 1), 0);   // no bytes: refused, slot as it was
    EXPECT_EQ(a.getArrayDim(2, 0), 3);
    EXPECT_EQ(a.allocArray(2, 3, 3, 1, 3), 0);   // cell size 3
    EXPECT_EQ(a.allocArray(100, 3, 3, 1, 1), 0);
}

TEST(Arrays, RefusedAllocationEmptiesTheSlotAndAlerts) {
    QuoArrays a;
    ASSERT_EQ(a.allocArray(4, 100, 1, 1, 1), 1);
    ASSERT_EQ(a.allocArray(5, 10, 1, 1, 4), 1);
    QuoAllocFailure seen{};
    int alerts = 0;
    a.onAllocFailure = [&](const QuoAllocFailure& f) { seen = f, ++alerts; };
    EXPECT_EQ(a.allocArray(4, 65536, 32768, 1, 1), 0);  // exactly 2^31 bytes
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(seen.array, 4);
    EXPECT_EQ(seen.asked, int64_t(1) << 31);
    // Only the 10 * 4 bytes of array 5 are counted; the 100 bytes of array 4 are already given up
    // when the failure is reported.
    EXPECT_EQ(seen.allocated, 40);
    EXPECT_EQ(a.array(4), nullptr);
    EXPECT_EQ(a.getArrayDim(4, 0), 0);
    // Factors whose 32-bit product would wrap to a small size are refused as well.
    EXPECT_EQ(a.allocArray(6, 65536, 65536, 1, 1), 0);
    EXPECT_EQ(alerts, 2);

    // A refused resize must not keep the old block (leak checkers see it otherwise).
    a.resize = [](void*, size_t) -> void* { return nullptr; };
    // 44 bytes instead of 40, so the block has to change size and the failing resize is reached.
    EXPECT_EQ(a.allocArray(5, 11, 1, 1, 4), 0);
    EXPECT_EQ(a.array(5), nullptr);
    EXPECT_EQ(a.allocatedBytes(), 0);
}

TEST(Arrays, AllocFailureText) {
    const QuoAllocFailure f{7, 2147483648LL, 1234567, 1000, 999};
    EXPECT_EQ(allocFailureText(f),
              "Can't allocate array 7 of size 2,147,483,648 bytes\nMaximum allocatable memory size is 1,234,567 "
              "bytes\nAlready allocated arrays of size 1,000 bytes\nPS uses 999 bytes");
    EXPECT_GT(reportUsedMemoryInBytes(), 0u);
    // The argument caps the search. The result may fall short of the cap, here by less than 2 MiB.
    const uint64_t big = findMaxMemBlockAllocatable(64 << 20);
    EXPECT_GT(big, uint64_t(62) << 20);
    EXPECT_LE(big, uint64_t(64) << 20);
}

TEST(Arrays, Texts) {
    QuoArrays a;
    // Entries are Y = 8 bytes apart in a buffer of 24: entry 2 starts at byte 16, leaving room for
    // seven characters and the terminator. Entry 3 would start at byte 24, outside the buffer, and
    // reads as an empty text.
    ASSERT_EQ(a.allocArray(24, 3, 8, 1, 1), 1);
    EXPECT_EQ(a.putArrayString(24, 1, "ab|cd"), 1);
    EXPECT_STREQ(a.getArrayString(24, 1), "ab\ncd");
    EXPECT_EQ(a.putArrayString(24, 2, "12345678"), 0);  // would reach the end of the buffer
    EXPECT_EQ(a.putArrayString(24, 2, "1234567"), 1);
    EXPECT_EQ(a.putArrayString(24, 0, "0123456789ab"), 1);  // runs on into entry 1
    EXPECT_STREQ(a.getArrayString(24, 1), "89ab");
    EXPECT_STREQ(a.getArrayString(24, 3), "");
    EXPECT_STREQ(a.getArrayString(24, -1), "");
    EXPECT_STREQ(a.getArrayString(23, 0), "");
}

TEST(Arrays, CopySwapFree) {
    QuoArrays a;
    EXPECT_EQ(a.copyArray(1, 2), 0);  // empty source
    ASSERT_EQ(a.allocArrayPad(1, 3, 3, 2, 2, 1), 1);
    a.putArray(1, 2, 2, 1, 1234);
    EXPECT_EQ(a.copyArray(1, 1), 0);
    ASSERT_EQ(a.copyArray(1, 2), 1);
    EXPECT_EQ(a.getArray(2, 2, 2, 1), 1234);
    EXPECT_EQ(a.getArrayDim(2, 0), 5);
    EXPECT_EQ(a.array(2)->pad, 1);
    EXPECT_NE(a.array(2)->buf, a.array(1)->buf);
    ASSERT_EQ(a.allocArray(3, 1, 1, 1, 8), 1);
    // The call still reports success, so a return of 1 from fillArray does not prove that cells
    // changed.
    EXPECT_EQ(a.fillArray(3, 5), 1);  // 8-byte cells: nothing written
    EXPECT_EQ(a.getArray(3, 0, 0, 0), 0);
    EXPECT_EQ(a.putArray(3, 0, 0, 0, 5), 0);
    a.swapArray(2, 3);
    EXPECT_EQ(a.getArrayDim(3, 3), 2);
    EXPECT_EQ(a.getArrayDim(2, 3), 8);
    EXPECT_EQ(a.freeArray(3), 1);
    EXPECT_EQ(a.freeArray(3), 0);
    EXPECT_EQ(a.getArrayDim(3, 0), 0);
}

TEST(Arrays, CopyImageOfTheBand) {
    uint16_t in[2 * 3 * 3];
    for (int i = 0; i < 18; ++i) in[i] = uint16_t(1000 * i);
    QuoPixels px;
    px.X = 10, px.Y = 10, px.Z = 3, px.channels = 3, px.imageMode = 11;
    px.x0 = 4, px.x1 = 7, px.y0 = 2, px.y1 = 4;
    px.in = reinterpret_cast<const uint8_t*>(in), px.inRowBytes = 3 * 3 * 2, px.inPlanes = 3;
    QuoArrays a;
    ASSERT_EQ(a.copyImage2Array(9, px), 1);
    EXPECT_EQ(a.getArrayDim(9, 0), 3);
    EXPECT_EQ(a.getArrayDim(9, 1), 2);
    EXPECT_EQ(a.getArrayDim(9, 3), 2);
    // The array takes the size of the band, 3 x 2, and not of the 10 x 10 image. Its last sample
    // is input number (1 * 3 + 2) * 3 + 2 = 17, hence 17000.
    EXPECT_EQ(a.getArray(9, 2, 1, 2), 17000);
    EXPECT_EQ(a.copyImage2Array(100, px), 0);
}
