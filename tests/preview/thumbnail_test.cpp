/*
 * Checks how an image is reduced to a thumbnail, first by a whole divisor d and then by a
 * remaining factor s, and when the result counts as empty.
 */
#include <gtest/gtest.h>

#include "Thumbnail.h"

namespace {

TEST(Thumbnail, Geometry) {
  struct Case {
    int W, H, w, h, d;
    double s;
    int tw, th;
  };
  // In the first case 4000 / 16 = 250 columns remain, and 250 / 160 brings them to 160. Sizes
  // round down: 50 / 1.01 gives 49 rows.
  const Case cases[] = {
      {4000, 3000, 160, 120, 16, 250.0 / 160, 160, 120},
      {101, 50, 100, 100, 1, 1.01, 100, 49},
      {121, 100, 121, 100, 1, 1.0, 120, 100},  // odd widths are made even
      {1000, 4000, 100, 100, 16, 250.0 / 100, 24, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " into " << c.w << "x" << c.h);
    const ThumbGeometry g = thumbGeometry(c.W, c.H, c.w, c.h);
    EXPECT_EQ(g.d, c.d);
    EXPECT_DOUBLE_EQ(g.s, c.s);
    EXPECT_EQ(g.width, c.tw);
    EXPECT_EQ(g.height, c.th);
  }
}

TEST(Thumbnail, ZeroSizedResultIsEmpty) {
  for (auto [w, h] : {std::pair{0, 120}, {160, 0}, {-4, 10}})
    EXPECT_TRUE(thumbGeometry(4000, 3000, w, h).empty());
  EXPECT_TRUE(thumbGeometry(0, 3000, 160, 120).empty());
  EXPECT_TRUE(thumbGeometry(4000, 1, 160, 120).empty());  // rounds to no rows
}

}  // namespace
