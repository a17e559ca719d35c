/*
 * Checks the conversion of image samples into the 8-bit buffer the screen shows: the matching
 * 8-bit mode, the scaling of 16-bit samples, the repetition of pixels when magnified, and the
 * cases that need no conversion or are refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PreviewPixels.h"

namespace {

TEST(DisplayPixels, ModeOfSixteenBitModes) {
  // Modes 10 to 15 map to their 8-bit counterparts; the last three rows are already 8-bit and stay
  // as they are.
  const int cases[][2] = {{10, 1}, {11, 3}, {12, 9}, {13, 4}, {14, 7}, {15, 8}, {3, 3}, {1, 1}, {9, 9}};
  for (const auto& c : cases) EXPECT_EQ(DisplayPixelsMode(c[0]), c[1]) << c[0];
}

TEST(DisplayPixels, SixteenBitSamplesOnTheEightBitScale) {
  // The same values pget's 8-bit readers give: 32640 (255 shifted up) reads 255.
  const uint32_t cases[][2] = {{32768, 255}, {32767, 255}, {32640, 255}, {32639, 254},
                               {16384, 128}, {128, 1}, {127, 0}, {0, 0}};
  // A sample is divided by 128 and capped: 32639 / 128 gives 254, while 32768 / 128 = 256 has to
  // stop at 255.
  for (const auto& c : cases) EXPECT_EQ(displaySample(c[0]), c[1]) << c[0];
}

TEST(DisplayPixels, SixteenBitRgbAt300Percent) {
  // Two source pixels of one row: (32768, 32767, 16384) and (0, 128, 32640).
  const uint16_t source[] = {32768, 32767, 16384, 0, 128, 32640};
  const DisplaySource src{reinterpret_cast<const uint8_t*>(source), sizeof source, 3, 11};
  ASSERT_TRUE(needsDisplayConversion(11, 3, 0));
  const int w = 6, h = 3, p = 3;
  std::vector<uint8_t> out(size_t(previewBufferBytes(w, h, p)));
  // At 3x, each source pixel fills three columns and the single source row serves all three output
  // rows, so w and h are output sizes.
  ASSERT_TRUE(convertForDisplay(src, w, h, 3, p, out.data()));
  EXPECT_EQ(DisplayPixelsMode(src.mode), 3);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const uint8_t* px = &out[size_t((row * w + col) * p)];
      const bool first = col < 3;
      EXPECT_EQ(px[0], first ? 255 : 0);
      EXPECT_EQ(px[1], first ? 255 : 1);
      EXPECT_EQ(px[2], first ? 128 : 255);
    }
}

TEST(DisplayPixels, BufferHoldsEveryPlaneOfTheMap) {
  // Five planes magnified 2x: the buffer is the map's size, not the screen's area times four.
  const int sw = 5, sh = 4, planes = 5, m = 2;
  std::vector<uint8_t> source(size_t(sw * sh * planes));
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i);
  const DisplaySource src{source.data(), sw * planes, planes, 7};
  const int w = sw * m, h = sh * m;
  // 10 x 8 pixels of 5 planes take 400 bytes; four bytes a pixel would give only 320.
  std::vector<uint8_t> out(size_t(previewBufferBytes(w, h, planes)));
  ASSERT_TRUE(convertForDisplay(src, w, h, m, planes, out.data()));
  EXPECT_EQ(out.back(), source.back());
  EXPECT_EQ(out[size_t(planes)], source[0]);  // column 1 repeats column 0
}

TEST(DisplayPixels, ShownPlanesAndModesNotCopied) {
  EXPECT_EQ(shownPlanes(3, 0, 3), 4);
  EXPECT_EQ(shownPlanes(3, kHostSigAffP, 3), 3);
  EXPECT_EQ(shownPlanes(3, kHostSigPffA, 3), 4);
  EXPECT_EQ(shownPlanes(1, kHostSigPffA, 1), 1);
  EXPECT_FALSE(needsDisplayConversion(3, 1, 0));
  EXPECT_TRUE(needsDisplayConversion(3, 1, kHostSigAffP));
  uint8_t px[4] = {1, 2, 3, 4}, out[16] = {};
  // A refused mode returns false and leaves the output buffer untouched.
  EXPECT_FALSE(convertForDisplay({px, 4, 1, 2}, 2, 2, 2, 1, out));  // indexed colour
  EXPECT_EQ(out[0], 0);
}

}  // namespace
