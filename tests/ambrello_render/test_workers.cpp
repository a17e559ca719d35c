// Field workers: noise, grain planes, patterns, stretch, sampling, brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "AMWorkers.h"
#include "QuoThreads.h"

using namespace ambrello;

TEST(GaussNoise, StaysInItsRangeAndCentresOnHalf) {
  for (int M : {255, 32768}) {
    AMRandom rng(7);
    int64_t sum = 0;
    int lo = M, hi = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const int v = gaussnoise(rng, M);
      lo = std::min(lo, v), hi = std::max(hi, v);
      sum += v;
    }
    EXPECT_GE(lo, 0);
    EXPECT_LE(hi, M);
    EXPECT_NEAR(double(sum) / n, M / 2, M / 50.0) << M;
    EXPECT_GT(hi - lo, M / 10) << M;
  }
}

// A row of samples draws from the generator exactly as single draws do, and leaves it where
// they would: lengths below, at and past the generator's eight lanes and its chunks, and enough
// samples to reach the clamps at both ends.
TEST(GaussNoise, RowOfSamplesMatchesSingleDraws) {
  for (int M : {255, 32768})
    for (int n : {0, 1, 7, 8, 9, 16, 300, 600, 100001}) {
      SCOPED_TRACE(n);
      AMRandom one(99), row(99);
      std::vector<int> expect(size_t(n) + 1), got(size_t(n) + 1);
      for (int i = 0; i < n; ++i) expect[size_t(i)] = gaussnoise(one, M);
      gaussnoiseRow(row, M, got.data(), n);
      expect[size_t(n)] = one.next(), got[size_t(n)] = row.next();
      EXPECT_EQ(got, expect);
    }
}

TEST(Grain, PlanesFollowTheColourShare) {
  struct Case {
    int C, Z;
    bool mono, colour;
  };
  for (const Case c : {Case{0, 1, true, false}, Case{50, 4, true, true}, Case{100, 3, false, true}}) {
    SCOPED_TRACE(c.C);
    std::vector<uint16_t> cells(size_t(16 * 8 * c.Z), 0);
    const Field<uint16_t> f{cells.data(), 16, 8, c.Z};
    produceGrain(f, c.C, 11, 32768, 0, 0, 1);
    for (int z = 0; z < c.Z; ++z) {
      int nonzero = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) nonzero += f.at(x, y, z) != 0;
      EXPECT_GT(nonzero, 100) << z;
    }
    // With a mono plane, the first colour plane repeats the mono plane's generator.
    if (c.mono && c.colour) {
      EXPECT_EQ(f.at(0, 0, 0), f.at(0, 0, 1));
    }
  }
}

TEST(Grain, RowsDependOnTheirImageRowNotOnWorkersOrBands) {
  std::vector<uint16_t> whole(32 * 20), split(32 * 20), band(32 * 10);
  const Field<uint16_t> a{whole.data(), 32, 20, 1}, b{split.data(), 32, 20, 1}, c{band.data(), 32, 10, 1};
  produceGrain(a, 0, 5, 32768, 0, 0, 1);
  for (int w = 0; w < 3; ++w) produceGrain(b, 0, 5, 32768, 0, w, 3);
  EXPECT_EQ(whole, split);
  produceGrain(c, 0, 5, 32768, 10, 0, 1);
  EXPECT_TRUE(std::equal(band.begin(), band.end(), whole.begin() + 32 * 10));
  // Different rows differ: no band repeats another.
  EXPECT_FALSE(std::equal(whole.begin(), whole.begin() + 32, whole.begin() + 32 * 10));
}

TEST(Patterns, ValuesByTypeAndTheOneByteClamp) {
  std::vector<uint16_t> wide(4 * 4);
  std::vector<uint8_t> narrow(4 * 4);
  const Field<uint16_t> w{wide.data(), 4, 4, 1};
  const Field<uint8_t> n{narrow.data(), 4, 4, 1};
  producePattern16bit(w, 1, 0, 1);
  producePattern16bit(n, 1, 0, 1);
  EXPECT_EQ(w.at(1, 1), 510);
  EXPECT_EQ(n.at(1, 1), 255);
  EXPECT_EQ(w.at(1, 0), 255);
  EXPECT_EQ(w.at(0, 0), 0);
  struct Case {
    int type, x, y, want;
  };
  for (const Case c : {Case{2, 0, 0, 255}, Case{2, 1, 0, 0}, Case{3, 1, 1, 256}, Case{4, 1, 1, 255}, Case{4, 1, 0, 0}}) {
    producePattern16bit(w, c.type, 0, 1);
    EXPECT_EQ(w.at(c.x, c.y), c.want) << c.type;
  }
}

TEST(Stretch, MapsBoundsOntoTheRangeAndLeavesAFlatFieldAlone) {
  std::vector<uint8_t> cells = {10, 20, 30, 40};
  const Field<uint8_t> f{cells.data(), 4, 1, 1};
  contrastStretchArray(f, 20, 30, 0, 1);
  EXPECT_EQ(cells, (std::vector<uint8_t>{0, 0, 255, 255}));
  std::vector<uint16_t> flat(6, 777);
  const Field<uint16_t> g{flat.data(), 3, 2, 1};
  int lo, hi;
  histogramBounds(g, 32769, 1.0, &lo, &hi);
  EXPECT_EQ(lo, 777);
  EXPECT_EQ(hi, 777);
  contrastStretchArray(g, lo, hi, 0, 1);
  EXPECT_EQ(flat, std::vector<uint16_t>(6, 777));
}

// Every 2-byte cell value against (cell - lo) x M / (hi - lo), truncated and clamped.
TEST(Stretch, EveryCellValueFollowsTheIntegerFormula) {
  for (auto [lo, hi] : {std::pair{0, 32768}, std::pair{3, 7}, std::pair{1234, 29876}, std::pair{32767, 32768}}) {
    SCOPED_TRACE(lo);
    std::vector<uint16_t> cells(65536);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint16_t(i);
    contrastStretchArray(Field<uint16_t>{cells.data(), 256, 256, 1}, lo, hi, 0, 1);
    int wrong = 0;
    for (int k = 0; k < 65536; ++k)
      wrong += cells[size_t(k)] != std::clamp(int((int64_t(k) - lo) * 32768 / (hi - lo)), 0, 32768);
    EXPECT_EQ(wrong, 0);
  }
}

// Resampling onto a band is the cubic sample at (Xs x / W, Ys y / H) of every band pixel:
// pattern upsampled, downsampled and shifted by the band's origin, on several workers.
TEST(Sampling, ScaledBandIsTheCubicSampleOfEveryPixel) {
  std::vector<uint8_t> small(9 * 7);
  for (size_t i = 0; i < small.size(); ++i) small[i] = uint8_t((i * 97 + 31) % 256);
  const Field<uint8_t> src{small.data(), 9, 7, 1};
  struct Case {
    int W, H, x0, y0, bw, bh, workers;
  };
  for (const Case c : {Case{60, 50, 0, 0, 60, 50, 1}, Case{60, 50, 7, 11, 40, 30, 3}, Case{5, 4, 1, 1, 4, 3, 2}}) {
    SCOPED_TRACE(c.W);
    std::vector<uint8_t> band(size_t(c.bw) * c.bh);
    const Field<uint8_t> dst{band.data(), c.bw, c.bh, 1};
    for (int w = 0; w < c.workers; ++w) {  // rows interleaved: each sampler sees every few rows
      BandRows<uint8_t> rows(src, c.bw, c.x0, c.y0, c.W, c.H, false);
      for (int y = w; y < c.bh; y += c.workers) rows.row(y, 0, c.bw, &dst.at(0, y), 255);
    }
    int wrong = 0;
    for (int y = 0; y < c.bh; ++y)
      for (int x = 0; x < c.bw; ++x) {
        const int v = igetArrayEx(src, 9.0 * (c.x0 + x) / c.W, 7.0 * (c.y0 + y) / c.H, 0, 4);
        wrong += dst.at(x, y) != std::clamp(v, 0, 255);
      }
    EXPECT_EQ(wrong, 0);
    // Parts of rows, rows bottom up: the kept splines serve them as well as whole rows.
    BandRows<uint8_t> rows(src, c.bw, c.x0, c.y0, c.W, c.H, false);
    std::vector<uint8_t> line(size_t(c.bw), 0);
    for (int y = c.bh - 1; y >= 0; --y) {
      const int cut = (y * 7) % (c.bw + 1);
      rows.row(y, cut, c.bw, line.data(), 255);
      rows.row(y, 0, cut, line.data(), 255);
      for (int x = 0; x < c.bw; ++x) wrong += line[size_t(x)] != dst.at(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Sampling, ModesAtCellsAndBetween) {
  std::vector<uint8_t> cells = {0, 100, 200, 50, 150, 250};
  const Field<uint8_t> f{cells.data(), 3, 2, 1};
  EXPECT_EQ(igetArrayEx(f, 1.7, 0.2, 0, 0), 100);
  EXPECT_EQ(igetArrayEx(f, 0.5, 0, 0, 3), 50);
  EXPECT_EQ(igetArrayEx(f, 0.5, 0, 0, 1), 25);
  EXPECT_EQ(igetArrayEx(f, 0.5, 0, 0, 2), 50);
  // Cubic at the last column reads clamped neighbours and returns the cell.
  EXPECT_EQ(igetArrayEx(f, 2.0, 1.0, 0, 4), 250);
  EXPECT_EQ(igetArrayEx(f, 1.0, 0.0, 0, 4), 100);
  EXPECT_EQ(igetArrayEx(f, 1.0, 0.0, 1, 4), 0);
  EXPECT_EQ(igetArrayEx(f, 1.0, 0.0, 0, 7), 0);
}

TEST(Brush, HardStampIsADiscAndASingleStampMarksOnce) {
  std::vector<uint8_t> stamp;
  int size = 0;
  createBrush(stamp, &size, 5, 100, 1);
  ASSERT_EQ(size, 11);
  EXPECT_EQ(stamp[5 * 11 + 5], 0);
  EXPECT_EQ(stamp[5 * 11 + 1], 0);   // distance 4 < 5
  EXPECT_EQ(stamp[5 * 11 + 0], 255); // distance 5 is not inside
  EXPECT_EQ(stamp[0], 255);
  createBrush(stamp, &size, 8, 50, 1);
  EXPECT_EQ(size, int(2 * 1.5 * 8 + 1));
  const int c = int(1.5 * 8);
  EXPECT_EQ(stamp[size_t(c) * size + c], 0);
  EXPECT_EQ(stamp[0], 255);

  std::vector<uint8_t> strokeCells(40 * 40, 255);
  const Field<uint8_t> stroke{strokeCells.data(), 40, 40, 1};
  std::vector<uint8_t> hard;
  createBrush(hard, &size, 5, 100, 1);
  const Field<uint8_t> st{hard.data(), size, size, 1};
  BrushStroke s{20, 20, 20, 20, 5, 90, false, 0, 0, 40, 40};
  drawBrush(stroke, st, s, 0, 1);
  const int once = stroke.at(20, 20);
  EXPECT_LT(once, 255);
  EXPECT_EQ(stroke.at(2, 2), 255);
  // A long segment ends near its end point with the step of a large brush.
  s = BrushStroke{0, 0, 39, 17, 16, 50, true, 0, 0, 40, 40};
  drawBrush(stroke, st, s, 0, 1);
}

TEST(Brush, MergeMultipliesOrScreensWithOpacity) {
  std::vector<uint8_t> maskCells = {200, 200}, strokeCells = {100, 100};
  const Field<uint8_t> mask{maskCells.data(), 2, 1, 1}, stroke{strokeCells.data(), 2, 1, 1};
  auto src = [](int, int, int rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 0; };
  mergeArrays(mask, stroke, BrushMerge{100, 1, 0, 0, 0}, src, 0, 1);
  EXPECT_EQ(maskCells[0], 100 * 200 / 255);
  maskCells = {200, 200};
  mergeArrays(mask, stroke, BrushMerge{50, 2, 0, 0, 0}, src, 0, 1);
  const int screen = 255 - (155 * 55) / 255;
  EXPECT_EQ(maskCells[0], (screen * 50 + 200 * 50) / 100);
}
