#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "QuoCellOps.h"
#include "QuoPixels.h"

namespace {

// A 6 x 4 RGB piece in one band; sample (x, y, z) = 10 * x + 40 * y + z, mask 128 everywhere.
struct Piece {
    std::vector<uint8_t> in, out, mask;
    QuoPixels px;
    explicit Piece(int planes = 3) : in(6 * 4 * planes), out(6 * 4 * planes), mask(6 * 4, 128) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                for (int z = 0; z < planes; ++z) in[(y * 6 + x) * planes + z] = uint8_t(10 * x + 40 * y + z);
        px.X = 6, px.Y = 4, px.Z = planes, px.channels = 3, px.imageMode = 3;
        px.x1 = 6, px.y1 = 4;
        px.in = in.data(), px.inRowBytes = 6 * planes, px.inPlanes = planes;
        px.out = out.data(), px.outRowBytes = 6 * planes, px.outPlanes = planes;
        px.mask = mask.data(), px.maskRowBytes = 6, px.maskStep = 1;
        px.noMask = planes < 4;
    }
};

}  // namespace

TEST(Pixels, SourceReadsClampIntoTheImage) {
    Piece p;
    EXPECT_EQ(src(p.px, -5, -5, 1), src(p.px, 0, 0, 1));
    EXPECT_EQ(src(p.px, 6 + 3, 0, 0), src(p.px, 5, 0, 0));
    EXPECT_EQ(src(p.px, 2, 3, 2), 20 + 120 + 2);
    EXPECT_EQ(src(p.px, 0, 0, 3), 255);  // no fourth plane
    EXPECT_EQ(src(p.px, 0, 0, 5), 0);
    EXPECT_EQ(src(p.px, 1, 1, -1), 255);  // no host mask
    p.px.hostMask = true;
    EXPECT_EQ(src(p.px, 1, 1, -1), 128);
    EXPECT_EQ(src(p.px, -1, 1, -1), 0);  // outside the rectangle: not clamped
    EXPECT_EQ(msk(p.px, 6, 0), 0);
    int r, g, b, a;
    srcp(p.px, 1, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 10); EXPECT_EQ(g, 11); EXPECT_EQ(b, 12); EXPECT_EQ(a, 255);
}

TEST(Pixels, BandModeReadsStayInsideTheRowsTheHostGave) {
    Piece p;
    // The band is rows 1..2 only, without padding: the input pointer starts at row 1.
    p.px.y0 = 1, p.px.y1 = 3;
    p.px.in = p.in.data() + 6 * 3;
    EXPECT_EQ(src(p.px, 0, 0, 0), src(p.px, 0, 1, 0));
    EXPECT_EQ(src(p.px, 0, 3, 0), src(p.px, 0, 2, 0));
    // With a padding row above the band the host holds row 0 as well.
    p.px.inTop = 0, p.px.inBottom = 3, p.px.inLeft = 0, p.px.inRight = 6;
    EXPECT_EQ(src(p.px, 0, 0, 0), 0);
    EXPECT_EQ(src(p.px, 0, 3, 0), src(p.px, 0, 2, 0));
}

TEST(Pixels, SixteenBitSources) {
    std::vector<uint16_t> in(2 * 2 * 3, 32768), out(2 * 2 * 3);
    QuoPixels px;
    px.X = px.Y = 2, px.Z = 3, px.channels = 3, px.imageMode = 11, px.x1 = px.y1 = 2, px.noMask = true;
    px.in = reinterpret_cast<uint8_t*>(in.data()), px.inRowBytes = 12, px.inPlanes = 3;
    px.out = reinterpret_cast<uint8_t*>(out.data()), px.outRowBytes = 12, px.outPlanes = 3;
    EXPECT_EQ(src(px, 0, 0, 3), 32768);
    EXPECT_EQ(src(px, 0, 0, -1), 0);
    int r, g, b;
    srcp16to8(px, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 256);
    EXPECT_EQ(pset(px, 1, 1, 0, 40000), 32768);
    EXPECT_EQ(out[9], 32768);
    EXPECT_EQ(pget(px, 5, 5, 0), 32768);
}

TEST(Pixels, OutputWrites) {
    struct Case {
        int v, mask;
        bool dialog;
        int written;
    } cases[] = {
        {300, 255, true, 255}, {-4, 255, true, 0}, {200, 128, true, (200 * 128 + 100 * 127) / 255},
        {200, 0, true, 7}, {200, 128, false, 200},
    };
    for (const Case& c : cases) {
        Piece p;
        p.in[0] = 100;
        p.out[0] = 7;
        p.mask[0] = uint8_t(c.mask);
        p.px.hostMask = true, p.px.dialogUp = c.dialog;
        pset(p.px, 0, 0, 0, c.v);
        EXPECT_EQ(p.out[0], c.written) << c.v << " " << c.mask;
    }
    Piece p;
    EXPECT_EQ(pset(p.px, 0, 0, 0, 200), 200);
    p.px.x0 = 1;  // outside the band: nothing written, clamped value returned
    EXPECT_EQ(pset(p.px, 0, 1, 0, 300), 255);
    EXPECT_EQ(pset(p.px, 2, 1, 3, 9), 9);  // plane beyond the output
}

TEST(Pixels, MaskBlendExample) {
    Piece p;
    p.in[0] = 100, p.mask[0] = 128, p.px.hostMask = p.px.dialogUp = true;
    EXPECT_EQ(pset(p.px, 0, 0, 0, 200), 150);
    EXPECT_EQ(p.out[0], 150);
}

TEST(Pixels, PackedWrites) {
    Piece p(4);
    psetp(p.px, -3, 9, 1, 2, 3, 0);  // clamped to the band's corner (0, 3); alpha 0 leaves plane 3
    const int at = (3 * 6 + 0) * 4;
    EXPECT_EQ(p.out[at], 1); EXPECT_EQ(p.out[at + 2], 3); EXPECT_EQ(p.out[at + 3], 0);
    psetp16to8(p.px, 0, 0, 32768, 128, 255, 32768);
    EXPECT_EQ(p.out[0], 255); EXPECT_EQ(p.out[1], 1); EXPECT_EQ(p.out[2], 1); EXPECT_EQ(p.out[3], 255);
}

TEST(Pixels, InterpolatedReads) {
    Piece p;
    // Row 0, channel 0: 0, 10, 20, 30, 40, 50.
    struct Case {
        double x;
        int mode, want;
    } cases[] = {
        {2.5, 3, 25}, {2.5, 1, 22}, {2.0, 0, 20}, {2.7, 0, 20}, {-3.0, 3, 0}, {99.0, 3, 50}, {2.5, -1, 25},
        {2.5, 2, 25}, {2.5, 5, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(iget(p.px, c.x, 0, 0, 0, c.mode), c.want) << c.x << " " << c.mode;
    EXPECT_EQ(iget(p.px, 0, 0, 3, 0, 3), 0);  // z not below Z

    // The reference case: 2.5 between samples 10 and 20 of a tile buffer.
    std::vector<int32_t> tile(6 * 4 * 3, 0);
    tile[2 * 3] = 10, tile[3 * 3] = 20;
    p.px.tile[0] = tile.data();
    EXPECT_EQ(iget(p.px, 2.5, 0, 0, 1, 3), 15);
    EXPECT_EQ(iget(p.px, 2.5, 0, 0, 1, 1), 12);
    // A cubic spline overshoots at a sharp edge.
    std::fill(tile.begin(), tile.end(), 0);
    for (int x = 3; x < 6; ++x) tile[x * 3] = 1000;
    EXPECT_LT(iget(p.px, 1.5, 0, 0, 1, 4), 0);
}

TEST(IntegerOps, ScaleRootRandom) {
    EXPECT_EQ(scl(5, 0, 10, 0, 100), 50);
    EXPECT_EQ(scl(-5, 0, 10, 0, 100), -50);
    EXPECT_EQ(scl(3, 4, 4, 0, 100), 0);
    // The 32-bit product would overflow; the result is exact, held in 32 bits.
    EXPECT_EQ(scl(2000000000, 0, 2000000000, 0, 2000000000), 2000000000);
    EXPECT_EQ(scl(2000000000, 0, 1, 0, 2000000000), INT32_MAX);
    EXPECT_EQ(sqr(99), 9);
    EXPECT_EQ(sqr(100), 10);
    EXPECT_EQ(sqr(0), 0);
    EXPECT_EQ(sqr(-4), 0);
    // rnd: the next rand value modulo (max - min + 1), plus min, whatever order a and b come in.
    for (unsigned seed : {1u, 7u, 12345u}) {
        std::srand(seed);
        const int r1 = std::rand(), r2 = std::rand(), r3 = std::rand();
        std::srand(seed);
        EXPECT_EQ(rnd(10, 3), r1 % 8 + 3);
        EXPECT_EQ(rnd(3, 10), r2 % 8 + 3);
        // The whole int range: 2^32 values, so the draw is rand() shifted down by 2^31.
        EXPECT_EQ(rnd(INT32_MIN, INT32_MAX), int(int64_t(r3) + INT32_MIN));
    }
    std::srand(1);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(rnd(10, 3));
    EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7, 8, 9, 10}));
    std::srand(1);
    const int s = rst(5);
    std::srand(1);
    EXPECT_EQ(s, std::rand() + 5);
}

TEST(IntegerOps, ScaleIsExactForEveryOperandSize) {
    // Worked out with exact integers: quotients truncated toward zero, then held in 32 bits.
    // Products from small to past 2^63 (the last row's just past it).
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        int v, il, ih, ol, oh, want;
    } cases[] = {
        {-7, 0, 2, 0, 3, -10},
        {7, 10, 0, 0, 3, 0},
        {1, 0, 3, 0, 10, 3},
        {1000, -5, 70000, -3, 123456, 1769},
        {-46341, 0, 46341, 0, -46341, 46341},
        {123456789, -987654321, 555555555, -2000000000, 2000000000, 879999998},
        {kMin, 0, 1, 0, kMax, kMin},
        {kMax, 0, 3, kMin, kMax, kMax},
        {kMin, kMax, kMin, 0, kMax, kMax},
        {0, kMin, kMax, kMin, kMax, 0},
        {kMax, kMin, kMax, kMin, kMax, kMax},
        {kMax, kMin, kMax, kMax, kMin, kMin},
        {kMax, kMin, 1, kMin, kMax, kMax},
        {1, kMin, kMax, kMin, kMax, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scl(c.v, c.il, c.ih, c.ol, c.oh), c.want) << c.v << " " << c.il << " " << c.ih << " " << c.ol << " " << c.oh;

    // Operands of every magnitude against the formula taken in 128 bits.
    std::mt19937_64 rng(11);
    auto operand = [&] {
        const int bits = int(rng() % 33);
        return int(int64_t(rng() & ((uint64_t(1) << bits) - 1)) - (int64_t(1) << bits) / 2);
    };
    for (int i = 0; i < 200000; ++i) {
        const int v = operand(), il = operand(), ih = operand(), ol = operand(), oh = operand();
        int want = 0;
        if (ih != il) {
            const __int128 q = __int128(int64_t(oh) - ol) * (int64_t(v) - il) / (int64_t(ih) - il) + ol;
            want = int(std::clamp<__int128>(q, kMin, kMax));
        }
        ASSERT_EQ(scl(v, il, ih, ol, oh), want) << v << " " << il << " " << ih << " " << ol << " " << oh;
    }
}

TEST(CellOps, MedianAndSort) {
    int32_t cells[QUO_CELLS] = {};
    const int values[] = {9, 1, 8, 2, 7, 3, 6};
    for (int i = 0; i < 7; ++i) cells[10 + i] = values[i];
    EXPECT_EQ(quickMedian(cells, 10, 16), 6);
    EXPECT_EQ(quickSort(cells, 10, 16), 1);
    for (int i = 10; i < 16; ++i) ASSERT_LE(cells[i], cells[i + 1]);
    EXPECT_EQ(quickMedian(cells, 5, 5), 0);
    EXPECT_EQ(quickSort(cells, 1000, 1024), 0);
    EXPECT_EQ(quickSort(cells, -1, 3), 0);
}

TEST(CellOps, NeighbourhoodFillAndConvolutions) {
    Piece p;
    QuoArrays arrays;
    int32_t cells[QUO_CELLS] = {};
    EXPECT_EQ(quickFill(cells, p.px, arrays, 2, 2, 0, 0, 16, 0, 0, 6, 4), 0);
    ASSERT_EQ(quickFill(cells, p.px, arrays, 2, 2, 0, 0, 2, 0, 0, 6, 4), 1);
    // Column by column: cell i * 5 + j holds column i, row j of the 5 x 5 around (2, 2); the
    // piece's sample (x, y, 0) is 10 x + 40 y.
    EXPECT_EQ(cells[0], 0);                 // (0, 0)
    EXPECT_EQ(cells[0 * 5 + 1], 40);        // (0, 1)
    EXPECT_EQ(cells[1 * 5 + 4], 10 + 120);  // (1, 4): row 4 clamped to 3
    EXPECT_EQ(cells[4 * 5 + 2], 40 + 80);   // (4, 2)
    EXPECT_EQ(cells[4 * 5 + 4], 40 + 120);  // (4, 4) clamped to (4, 3)
    EXPECT_EQ(cells[25], 0);

    // User array source 10 at an index beyond its cells repeats the previous value.
    ASSERT_EQ(arrays.allocArray(0, 2, 2, 1, 1), 1);
    arrays.fillArray(0, 5);
    ASSERT_EQ(quickFill(cells, p.px, arrays, 0, 0, 0, 10, 1, -50, -50, 50, 50), 1);
    EXPECT_EQ(cells[0], 0);          // (-1, -1): before the array, nothing read yet
    EXPECT_EQ(cells[4], 5);          // (0, 0)
    EXPECT_EQ(cells[8], 5);          // (1, 1)

    int32_t w[QUO_CELLS] = {};
    w[0] = 1, w[1] = 2, w[2] = 1;
    auto f = [](int x, int, int) { return 10 * x; };
    EXPECT_EQ(cnvX(w, 1, 0, 4, f, 3, 0, 0), 30);
    EXPECT_EQ(cnvX(w, 1, 0, 0, f, 3, 0, 0), 0);  // a zero divisor gives 0, not a trap
    EXPECT_EQ(cnvY(w, -1, 0, 1, f, 3, 0, 0), 0);
    EXPECT_EQ(cnvX_edge(w, p.px, arrays, 1, 0, 4, 0, 0, 0, 0, 0, 6), (2 * 0 + 0 + 10) / 4);
    EXPECT_EQ(cnvY_edge(w, p.px, arrays, 1, 0, 4, 0, 1, 0, 0, 0, 6, 0, 4), (2 * 10 + 10 + 50) / 4);
    // Rows far outside an array are not read.
    EXPECT_EQ(cnvX_edge(w, p.px, arrays, 1, 0, 4, 10, 0, 1000000, 0, 0, 2), 0);
}
