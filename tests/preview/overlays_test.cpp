/*
 * Checks what is drawn over the preview, the split lines and the selection outline, and the
 * readout under the mouse. The drawing functions send each sample to a setter, here a small canvas
 * prefilled with 7, so a 7 that survives proves a pixel was left alone. The readout gets its
 * samples from a reader and its colour conversion from a callback, which lets the tests supply
 * both. Bands are half-open: x1 and y1 lie just outside.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Overlays.h"

namespace {

// A band-clipped plane store standing in for the rendered output.
struct Canvas {
  Band band;
  int Z;
  std::vector<int> v;
  Canvas(Band b, int z, int fill = 7)
      : band(b), Z(z), v(size_t((b.x1 - b.x0) * (b.y1 - b.y0) * z), fill) {}
  // Takes image coordinates and does no range check, so callers must stay inside the band.
  int& at(int x, int y, int z) {
    return v[size_t(((y - band.y0) * (band.x1 - band.x0) + (x - band.x0)) * Z + z)];
  }
  // Writes outside the band are dropped. The lambda keeps a pointer to this canvas, which must
  // outlive the drawing call and stay where it is.
  auto pset() {
    return [this](int x, int y, int z, int value) {
      if (x >= band.x0 && x < band.x1 && y >= band.y0 && y < band.y1) at(x, y, z) = value;
    };
  }
};

TEST(SplitLines, FiveStripsOn103Columns) {
  Canvas c({0, 0, 103, 4}, 4);
  // Five strips of 103 / 5 = 20 columns put dotted lines at 20, 40, 60, 80 and 100. The leftover
  // columns 101 and 102 are solid black, and plane 3 is opaque in both.
  drawSplitLinePixels(SPLIT_STRIPS_SIDE, false, 0, 0, c.band, c.Z, 3, c.pset());
  for (int y = 0; y < 4; ++y) {
    const int dotted = y & 1 ? 255 : 0;
    for (int x : {20, 40, 60, 80, 100}) EXPECT_EQ(c.at(x, y, 0), dotted) << x << "," << y;
    for (int x : {101, 102}) EXPECT_EQ(c.at(x, y, 2), 0);
    for (int x : {20, 101}) EXPECT_EQ(c.at(x, y, 3), 255);
    EXPECT_EQ(c.at(21, y, 0), 7);
  }
}

TEST(SplitLines, HalvesMovedUnlessCentred) {
  struct Case {
    int mode;
    bool centred;
    int dx, dy, line;
  };
  // The line starts in the middle, 11 / 2 = 5 or 9 / 2 = 4, and follows the offset unless centred:
  // 5 + 3 = 8 and 4 - 2 = 2.
  const Case cases[] = {
      {SPLIT_HALVES_SIDE, false, 3, 0, 8},  {SPLIT_HALVES_SIDE, true, 3, 0, 5},
      {SPLIT_HALVES_STACKED, false, 0, -2, 2}, {SPLIT_HALVES_STACKED, true, 0, -2, 4},
  };
  for (const Case& k : cases) {
    Canvas c({0, 0, 11, 9}, 3);  // odd width and height: the last column or row is dotted too
    drawSplitLinePixels(k.mode, k.centred, k.dx, k.dy, c.band, c.Z, 11, c.pset());
    const bool side = k.mode == SPLIT_HALVES_SIDE;
    for (int i : {k.line, side ? 10 : 8})
      for (int j = 0; j < 2; ++j) {
        const int x = side ? i : j, y = side ? j : i;
        // Mode 11 has 16-bit samples, so white is 255 * 128 = 32640 rather than 255.
        EXPECT_EQ(c.at(x, y, 1), j ? 32640 : 0) << k.mode << " " << i;
      }
  }
}

TEST(DrawArea, SolidOutlineWhiteOutsideBlackInside) {
  Canvas c({0, 0, 20, 20}, 4);
  // The horizontal ends are passed as 6 and 2, larger first, and must still give columns 1 to 3.
  drawAreaPixels(6, 2, 4, 12, true, 2, c.band, c.Z, 3, c.pset());  // 1..3 x 2..6 at scale 2
  EXPECT_EQ(c.at(1, 4, 0), 255);  // left edge
  EXPECT_EQ(c.at(3, 4, 1), 255);  // right edge
  EXPECT_EQ(c.at(2, 2, 2), 255);  // top edge
  EXPECT_EQ(c.at(2, 6, 0), 255);  // bottom edge
  EXPECT_EQ(c.at(2, 4, 0), 0);    // the black line inside
  EXPECT_EQ(c.at(2, 4, 3), 255);  // plane 3 opaque
  EXPECT_EQ(c.at(4, 4, 0), 7);
  EXPECT_EQ(c.at(2, 7, 0), 7);
}

TEST(DrawArea, DashedLabKeepsChromaNeutral) {
  Canvas c({0, 0, 16, 16}, 3);
  drawAreaPixels(0, 15, 0, 15, false, 1, c.band, c.Z, 12, c.pset());
  for (int x = 0; x < 16; ++x) {
    // Dashes repeat every six pixels, three black and then three white. Only lightness alternates;
    // the other two planes stay at 16384, the middle of their range, or the outline would be
    // tinted.
    EXPECT_EQ(c.at(x, 0, 0), x % 6 >= 3 ? 32768 : 0) << x;
    EXPECT_EQ(c.at(x, 0, 1), 16384);
    EXPECT_EQ(c.at(x, 15, 2), 16384);
  }
  EXPECT_EQ(c.at(15, 4, 0), 32768);
  EXPECT_EQ(c.at(5, 5, 1), 7);
}

TEST(DrawArea, EdgesOutsideTheBandAreNotDrawn) {
  Canvas c({0, 10, 20, 20}, 1);  // the band below the rectangle's top edge
  // The top edge lies in row 0, above the band that starts at row 10. Moving it into the band
  // would draw a false line across the preview.
  drawAreaPixels(2, 8, 0, 14, true, 1, c.band, c.Z, 1, c.pset());
  EXPECT_EQ(c.at(5, 10, 0), 7);    // no top edge clamped into the band
  EXPECT_EQ(c.at(2, 10, 0), 255);  // the sides run from the band's first row
  EXPECT_EQ(c.at(5, 14, 0), 255);
}

TEST(EvalInfo, ReadoutTexts) {
  const Band band{10, 20, 40, 60};
  auto read = [](int x, int y, int z) { return z == 0 ? 255 : z == 1 ? 0 : x == 10 ? 0 : 128; };
  auto noConversion = [](int, uint8_t*) {};
  InfoReadout r = evalInfoReadout(10, 20, 2, 3, band, read, noConversion);
  EXPECT_TRUE(r.inside);  // the band's first row and column are inside
  // Coordinates are shown at full size: column 10 and row 20 at a reduction of 2 read 20 and 40.
  EXPECT_EQ(r.xy, "x:   20\ny:   40");
  EXPECT_EQ(r.text1, "R: 255, G: 000, B: 000");
  EXPECT_EQ(r.text2, "H: 000, S: 255, L: 127");
  // Red sits in the lowest byte of the swatch, so pure red is 0x0000FF.
  EXPECT_EQ(r.swatch, 0x0000FFu);

  // Column 40 is the band's x1 and so outside. The neutral 128s show that the reader was not
  // asked, since it would have given 255, 0, 128.
  r = evalInfoReadout(40, 30, 2, 3, band, read, noConversion);
  EXPECT_FALSE(r.inside);
  EXPECT_EQ(r.xy, "");
  EXPECT_EQ(r.text1, "R: 128, G: 128, B: 128");
  EXPECT_EQ(r.text2, "H: 000, S: 000, L: 128");
  EXPECT_EQ(r.swatch, 0x808080u);

  auto grey = [](int, int, int) { return 7; };
  r = evalInfoReadout(11, 21, 1, 10, band, grey, noConversion);
  EXPECT_EQ(r.text1, "G: 007");
  EXPECT_EQ(r.text2, "");
  EXPECT_EQ(r.swatch, 0x070707u);
}

TEST(EvalInfo, HostConvertsCmykAndLab) {
  const Band band{0, 0, 4, 4};
  auto read = [](int, int, int z) { return 10 * (z + 1); };
  int asked = -1;
  // The callback overwrites the samples in place, yet the first text must still show the
  // unconverted values. Mode 13 asks for space 2 and mode 9 for space 3.
  auto toRGB = [&asked](int space, uint8_t* b) {
    asked = space;
    b[0] = 1, b[1] = 2, b[2] = 3;
  };
  InfoReadout r = evalInfoReadout(1, 1, 1, 13, band, read, toRGB);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(r.text1, "C: 010, M: 020, Y: 030, K: 040");
  EXPECT_EQ(r.text2, "R: 001, G: 002, B: 003");
  EXPECT_EQ(r.swatch, 0x030201u);
  r = evalInfoReadout(1, 1, 1, 9, band, read, toRGB);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(r.text1, "L: 010, A: 020, B: 030");
}

}  // namespace
