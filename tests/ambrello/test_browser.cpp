// Preset browser data: sizes, the shadow frame, patterns, list entries, thumbnails.
#include <gtest/gtest.h>

#include <set>

#include "AmbrelloBrowser.h"
#include "AmbrelloPresets.h"

using namespace ambrello;

// Both out-of-range sides are checked: an index below 0 or above 4 gives -1, not a clamped size.
TEST(Browser, ThumbnailSizes) {
  const int want[5] = {253, 124, 80, 59, 46};
  for (int s = 0; s < 5; ++s) EXPECT_EQ(thumbSizeFor(s), want[s]);
  EXPECT_EQ(thumbSizeFor(5), -1);
  EXPECT_EQ(thumbSizeFor(-1), -1);
}

TEST(Browser, ShadowFrameAroundThePicture) {
  Rgb pic;
  pic.w = 6, pic.h = 5;
  pic.px.assign(6 * 5 * 3, 77);
  const Rgb d = dropShadow(pic);
  // The frame takes one pixel on the left and top and three on the right and bottom: 1 + 6 + 3 =
  // 10 and 1 + 5 + 3 = 9.
  ASSERT_EQ(d.w, 10);
  ASSERT_EQ(d.h, 9);
  struct Case {
    int x, y, v;
  };
  // Going outwards on the right, columns 7, 8 and 9 lighten from 185 through 218 to 241. The
  // picture's own corners, (1,1) and (6,5), must keep 77.
  for (const Case c : {Case{0, 4, 241}, Case{5, 0, 241}, Case{9, 4, 241}, Case{4, 8, 241}, Case{8, 3, 218},
                       Case{3, 7, 218}, Case{7, 3, 185}, Case{3, 6, 185}, Case{8, 8, 241}, Case{1, 1, 77}, Case{6, 5, 77}}) {
    EXPECT_EQ(d.at(c.x, c.y)[1], c.v) << c.x << "," << c.y;
  }
}

TEST(Browser, PatternsHaveTheirLook) {
  const Rgb checker = testPattern(1, 80, 80), ramp = testPattern(2, 80, 80), grey = testPattern(0, 80, 80);
  // The leading 1 steps over the frame, so 5 and 15 are offsets inside the picture.
  EXPECT_EQ(checker.at(1 + 5, 1 + 5)[0], 255);
  EXPECT_EQ(checker.at(1 + 15, 1 + 5)[0], 0);
  EXPECT_LT(ramp.at(2, 40)[0], ramp.at(70, 40)[0]);
  EXPECT_EQ(grey.at(40, 40)[2], 128);
  EXPECT_EQ(testPattern(3, 4, 4).at(0, 0)[0], 241);  // too small for patterns: the frame only
}

TEST(Browser, ListEntriesAndCellIndices) {
  const std::vector<std::string> own = {"Mine A", "Mine B", "Mine C"};
  const auto all = presetListEntries(0, own);
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(all[0].isGroup);
  EXPECT_EQ(all[0].text, "Own Presets (3)");
  EXPECT_EQ(all[2].text, "Mine A");
  EXPECT_EQ(all[2].thumbnail, 619);
  EXPECT_EQ(all[2].cell, 1);
  for (const ListEntry& e : all)
    if (!e.isGroup && e.group > 0) {
      // "None" has cell 0 and the three own presets take 1 to 3, so built-in row 1 lands in cell
      // 4.
      EXPECT_EQ(e.cell, e.thumbnail + 3);
    }
  // "Color Film" alone (pop-up item 6): cells count from 0 within the category.
  const auto film = presetListEntries(6, own);
  ASSERT_EQ(int(film.size()), kPresetCategory[3].rows);
  EXPECT_EQ(film[0].cell, 0);
  // The thumbnail index still counts through the whole preset table, though cells restart at 0.
  EXPECT_EQ(film[5].thumbnail, kPresetBound[3] + 5);
  // The gap between item and group widens from 2 to 3 to 4 down the pop-up, so no fixed
  // subtraction converts them.
  EXPECT_EQ(comboGroup(0), -1);
  EXPECT_EQ(comboGroup(2), 0);
  EXPECT_EQ(comboGroup(5), 2);
  EXPECT_EQ(comboGroup(18), 14);
}

TEST(Browser, ThumbnailsShowTheirPresetsInsideTheFrame) {
  const Rgb base = testPattern(3, 80, 80);
  std::set<std::vector<uint8_t>> seen;
  for (int row : {kPresetBound[5] + 15, kPresetBound[9] + 1, kPresetBound[13] + 4, kPresetBound[17] + 12}) {
    const Rgb t = presetThumbnail(base, row, 8);
    EXPECT_NE(t.px, base.px) << kPresetNameEN[row];
    EXPECT_EQ(t.at(0, 0)[0], 241);
    EXPECT_EQ(t.at(79, 40)[0], 241);
    // The insertion fails if two of these presets render identical pixels.
    EXPECT_TRUE(seen.insert(t.px).second) << kPresetNameEN[row];
  }
  EXPECT_EQ(presetThumbnail(base, 0, 8).px, base.px);  // "None"
}
