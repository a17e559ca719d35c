/*
 * Checks the histogram from counting to display: pixels are counted into a table, the table is
 * drawn into a four-byte-per-pixel buffer, and its statistics become the info texts. The same
 * table holds the 256 bins and, under the kHisto row names, the totals for each channel, so
 * several tests fill it by hand instead of counting an image. The remaining tests cover the cache
 * for the source image's counts and the check that a format string fits its arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "CheckedFormat.h"
#include "Histogram.h"

namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgb;
  // Samples are interleaved, three bytes a pixel with no row padding; x and y are not
  // range-checked.
  void read(int x, int y, int& r, int& g, int& b) const {
    const uint8_t* p = &rgb[size_t((y * width + x) * 3)];
    r = p[0], g = p[1], b = p[2];
  }
};

// The lambda holds the image by reference, which is enough because the counting ends before this
// returns.
HistogramCounts countImage(const Image& im, bool ycc = false) {
  HistogramCounts h;
  countHistogram(h, 0, 0, im.width, im.height, ycc,
                 [&im](int x, int y, int& r, int& g, int& b) { im.read(x, y, r, g, b); });
  return h;
}

TEST(Histogram, AllBlackPreviewWithRgbSelected) {
  const Image black{8, 5, std::vector<uint8_t>(8 * 5 * 3, 0)};
  const HistogramCounts h = countImage(black);
  EXPECT_EQ(h.at(0, 0), 40);
  EXPECT_EQ(h.at(kHistoTallest, 0), 40);
  EXPECT_EQ(h.at(kHistoPeak, 0), 0);
  EXPECT_EQ(h.at(kHistoMean, 0), 0);
  EXPECT_EQ(h.at(kHistoShadows, 0), 40);

  // A row is 256 columns of 4 bytes, 1024 in all. The buffer needs three rows more than the plot
  // height of 55, since the base line and the rows below it are written too.
  std::vector<uint8_t> pixels(1024 * (55 + 3));
  const HistoStats filled =
      FillHistogramPixels(h, 40, HISTO_RGB, false, HISTO_FILLED, {pixels.data(), 55});
  // The statistics returned by the drawing call are passed on here, so the fill has to come first.
  // The empty and null formats select the built-in wording.
  const HistoTexts t = histoInfoTexts(histoInfoStats(h, HISTO_RGB, filled), HISTO_RGB, "", nullptr);
  EXPECT_TRUE(t.firstLine);
  EXPECT_EQ(t.ranges, "Shadows: 100%   Midtones: 0%   Highlights: 0%");
  EXPECT_EQ(t.peak, "Peak: 0   Mean: 0");
  // Column 0 is one full black bar; the base line shows grey where there is no bar.
  EXPECT_EQ(pixels[1024 * 1 + 3], 255);
  EXPECT_EQ(pixels[1024 * 1 + 0], 0);
  EXPECT_EQ(pixels[1024 * 55 + 4 * 3], 136);
  EXPECT_EQ(pixels[1024 * 56 + 4 * 3 + 3], 0);  // below the base line stays clear
}

TEST(Histogram, TallestBinIsTheFirstToReachItsCount) {
  // Column 0 holds two pixels of 200, column 1 two of 100: both bins end at 2 and 200 got there
  // first in the column-by-column scan, though 100 is the first in row order.
  Image im{2, 2, {100, 100, 100, 200, 200, 200, 100, 100, 100, 200, 200, 200}};
  // Each swap exchanges the two pixels of one row, so both rows read 200, 100 and the columns are
  // uniform.
  std::swap_ranges(im.rgb.begin(), im.rgb.begin() + 3, im.rgb.begin() + 3);
  std::swap_ranges(im.rgb.begin() + 6, im.rgb.begin() + 9, im.rgb.begin() + 9);
  const HistogramCounts h = countImage(im);
  EXPECT_EQ(h.at(kHistoTallest, 2), 2);
  EXPECT_EQ(h.at(kHistoPeak, 2), 200);
  EXPECT_EQ(h.at(kHistoMean, 2), 150);
}

TEST(Histogram, BinsStayInsideTheArray) {
  int bins[kHistoChannels];
  histogramBins(256, 256, 256, bins);  // 16-bit 32768 / 128
  // 256 is one past the last bin and has to land in 255. Channels 5 and 6 are not held to 255;
  // only the range check further down covers them.
  for (int c : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12}) EXPECT_EQ(bins[c], 255) << c;
  int r = 0, g = 0, b = 60;
  yccRoundTrip(r, g, b);
  EXPECT_EQ(g, -1);  // the round trip leaves the 8-bit range here
  histogramBins(r, g, b, bins);
  for (int v : bins) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 255);
  }
  const Image blue{1, 1, {0, 0, 60}};
  // Channel 3 is green. Its value of -1 after the round trip is counted in bin 0 instead of being
  // lost or written before the array.
  EXPECT_EQ(countImage(blue, true).at(0, 3), 1);
}

TEST(Histogram, ZoomCutsTheDominantBar) {
  Image im{16, 16, std::vector<uint8_t>(16 * 16 * 3, 10)};
  // Only the first row's red changes, so green still has all 256 pixels in bin 10, the extreme
  // case for the zoomed scale.
  for (int i = 0; i < 16; ++i) im.rgb[size_t(i * 3)] = uint8_t(100 + i);  // red varies a little
  const HistogramCounts h = countImage(im);
  std::vector<uint8_t> pixels(1024 * 58);
  FillHistogramPixels(h, 256, HISTO_GREEN, true, HISTO_FILLED, {pixels.data(), 55});
  // 256 pixels in bin 10: A = 1, M = min(6, 256) = 6; the bar is cut at H.
  EXPECT_EQ(pixels[1024 * 0 + 4 * 10 + 3], 0);
  EXPECT_EQ(pixels[1024 * 1 + 4 * 10 + 1], 160);
  EXPECT_EQ(pixels[1024 * 55 + 4 * 10 + 1], 160);
}

TEST(Histogram, InfoPerChannel) {
  HistogramCounts h;
  const int yellow = 10;  // array channel of the Yellow item
  // The three ranges add up to 100, so each count is also its percentage and the exchange shows
  // directly in the text.
  h.at(kHistoShadows, yellow) = 10;
  h.at(kHistoMidtones, yellow) = 30;
  h.at(kHistoHighlights, yellow) = 60;
  h.at(kHistoPeak, yellow) = 200;
  h.at(kHistoMean, yellow) = 150;
  HistoStats s = histoInfoStats(h, HISTO_YELLOW, {});
  EXPECT_EQ(s.shadows, 60);  // exchanged for the complementary channels
  EXPECT_EQ(s.highlights, 10);
  HistoTexts t = histoInfoTexts(s, HISTO_YELLOW, "", "");
  EXPECT_EQ(t.ranges, "Shadows: 60%   Midtones: 30%   Highlights: 10%");
  EXPECT_EQ(t.peak, "Peak: 200   Mean: 150");

  // Hue is read from array channel 5. It has no shadows or highlights, so the range text stays
  // empty although a format is given, while the peak uses the caller's format.
  h.at(kHistoPeak, 5) = 42;
  s = histoInfoStats(h, HISTO_HUE, {});
  t = histoInfoTexts(s, HISTO_HUE, "%d %d %d", "%d/%d");
  EXPECT_TRUE(t.firstLine);
  EXPECT_EQ(t.ranges, "");
  EXPECT_EQ(t.peak, "42/0");

  t = histoInfoTexts(HistoStats{}, HISTO_RED, "", "");
  EXPECT_FALSE(t.firstLine);  // nothing counted: the first line keeps its text
}

TEST(Histogram, HueHasNoRangeMarkers) {
  HistogramCounts h;
  std::vector<uint8_t> pixels(1024 * 58);
  FillHistogramPixels(h, 0, HISTO_RED, false, HISTO_FILLED, {pixels.data(), 55});
  EXPECT_EQ(pixels[1024 * 2 + 4 * 85 + 0], 255);  // row 2: white dot, opaque
  EXPECT_EQ(pixels[1024 * 2 + 4 * 85 + 3], 255);
  EXPECT_EQ(pixels[1024 * 4 + 4 * 170 + 0], 0);   // row 4: black dot
  // The buffer still holds the dots of the red histogram, so this also shows that a fill clears
  // what an earlier one drew.
  FillHistogramPixels(h, 0, HISTO_HUE, false, HISTO_FILLED, {pixels.data(), 55});
  EXPECT_EQ(pixels[1024 * 4 + 4 * 170 + 3], 0);
}

TEST(Histogram, LineAndDotStyles) {
  HistogramCounts h;
  h.at(0, 2) = 10;  // bin 0 full height, bin 1 empty
  h.at(kHistoTallest, 2) = 10;
  std::vector<uint8_t> pixels(1024 * 13);
  // With a height of 10, row 0 is the top and a bin as tall as the tallest reaches it. The line
  // from bin 0 to bin 1 therefore falls through the whole of column 1.
  const HistoImage im{pixels.data(), 10};
  FillHistogramPixels(h, 10, HISTO_RED, false, HISTO_LINE, im);
  auto opaque = [&](int x, int row) { return pixels[size_t(1024 * row + 4 * x + 3)] == 255; };
  for (int row = 1; row <= 10; ++row) EXPECT_TRUE(opaque(0, row)) << row;  // rising run
  for (int row = 0; row <= 10; ++row) EXPECT_TRUE(opaque(1, row)) << row;  // falling run
  EXPECT_FALSE(opaque(0, 0));
  // The same buffer is drawn again: row 5 of column 0 was opaque in the line style and must be
  // clear now that only the dot at the top remains.
  FillHistogramPixels(h, 10, HISTO_RED, false, HISTO_DOTS, im);
  EXPECT_TRUE(opaque(0, 0));
  EXPECT_FALSE(opaque(0, 5));
}

TEST(Histogram, SourceCacheIsKeyedByImage) {
  const Image a{2, 1, {0, 0, 0, 0, 0, 0}}, b{2, 1, {0, 0, 0, 9, 9, 9}};
  SourceHistogram cache;
  auto reader = [](const Image& im) {
    return [&im](int x, int y, int& r, int& g, int& bl) { im.read(x, y, r, g, bl); };
  };
  // The update returns true when it counted and false when the key matched and the stored counts
  // were kept. With b, one pixel of 0 and one of 9 lower the tallest bin from 2 to 1.
  SourceHistogramKey key{&a, 1, 1, 0, 0, 2, 1};
  EXPECT_TRUE(updateSourceHistogram(cache, key, reader(a)));
  EXPECT_EQ(cache.tallest[0], 2);
  EXPECT_EQ(cache.tallest[13], 1);
  EXPECT_FALSE(updateSourceHistogram(cache, key, reader(a)));
  key.image = &b;  // same size, another image
  EXPECT_TRUE(updateSourceHistogram(cache, key, reader(b)));
  EXPECT_EQ(cache.tallest[0], 1);
}

TEST(CheckedFormat, FormatsMustTakeTheirArguments) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // A format is used only if it takes exactly two integers. A wrong type, too few or too many
  // conversions, %n, an empty text and null each give the default sentence instead.
  const Case cases[] = {
      {"P %d M %d", "P 1 M 2"},
      {"%5d|%-3d|%%", "    1|2  |%"},
      {"P %s M %d", "Peak: 1   Mean: 2"},
      {"P %d", "Peak: 1   Mean: 2"},
      {"P %d %d %d", "Peak: 1   Mean: 2"},
      {"P %n %d", "Peak: 1   Mean: 2"},
      {"", "Peak: 1   Mean: 2"},
      {nullptr, "Peak: 1   Mean: 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatInts(c.format, kHistoDefaultPeak, {1, 2}), c.expected) << (c.format ? c.format : "null");
}

// The depth comes from the mode number: 11 is reported as 16-bit, 3 as 8-bit.
TEST(ImageInfo, SizeAndDepth) {
  EXPECT_EQ(imageInfoText(6000, 4000, 11), "6000 x 4000 pixel, 16-bit");
  EXPECT_EQ(imageInfoText(640, 480, 3), "640 x 480 pixel, 8-bit");
}

}  // namespace
