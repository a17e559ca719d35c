// The extended views and the plug-in's painting and geometry, without a dialog: the numbers
// of their layouts, the hue bar's pixels, the navigator frame and the thumbnail lists.
#include "ExtFilter.h"

#include "QuoColor.h"
#include "QuoText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

class Widgets : public ::testing::Test {
 protected:
  void SetUp() override {
    ak::ensureApplication();
    home = fs::temp_directory_path() / ("quo-widget-views-" + std::to_string(::getpid()));
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }
  fs::path home;
};

TEST_F(Widgets, ListBarLabelsShareTheBar) {
  ListBar across({0, 0, 100, 20}, 5, nullptr);
  across.addLabels(3);
  ASSERT_EQ(across.labelCount(), 3);
  const ak::Rect want[] = {{0, 1, 32, 18}, {32, 1, 32, 18}, {64, 1, 35, 18}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(across.label(i)->frame(), want[i]) << i;

  ListBar down({10, 10, 90, 100}, 6, nullptr);
  down.setVertical();
  down.addLabels(3);
  EXPECT_EQ(down.frame(), (ak::Rect{10, 10, 90, 99}));
  // Label 0 on top; the last one 1 above the bottom border.
  const ak::Rect wantDown[] = {{1, 66, 88, 33}, {1, 33, 88, 33}, {1, 1, 88, 33}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(down.label(i)->frame(), wantDown[i]) << i;

  ListBar none({0, 0, 100, 20}, 7, nullptr);
  none.addLabels(0);
  EXPECT_EQ(none.labelCount(), 0);
}

TEST_F(Widgets, ListBarLabelTexts) {
  struct Case {
    const char* text;
    const char* want[3];
  } cases[] = {{"Red|Green|Blue", {"Red", "Green", "Blue"}},
               {"Red\nGreen", {"Red", "Green", "old"}},
               {"One|Two|Three|Four", {"One", "Two", "Three"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ListBar bar({0, 0, 100, 20}, 5, nullptr);
    bar.addLabels(3);
    bar.renameLabels("old|old|old");
    bar.renameLabels(c.text);
    char text[16];
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(bar.getItemText(i, text, sizeof text));
      EXPECT_STREQ(text, c.want[i]);
    }
    EXPECT_FALSE(bar.getItemText(3, text, sizeof text));
    // At most length bytes, the end included.
    ASSERT_TRUE(bar.getItemText(0, text, 3));
    EXPECT_EQ(std::string(text), std::string(c.want[0]).substr(0, 2));
  }
}

TEST_F(Widgets, HueSliderMarkersAndRange) {
  ExtFilter f;
  auto* bar = new HueBarAM({0, 0, 174, 15}, kHueBar, &f);
  f.hueBarView = bar;
  f.hueBarImage = std::make_unique<QuoBitmap>(174, 15, 4);
  ASSERT_EQ(f.allocArray(19, 9, 3, 1, 2), 1);
  const uint32_t red = 0x0000FF;
  struct Case {
    int start, end, m1, m2;
    std::set<int> bottom;  // columns of the range bar
  } cases[] = {
      {0, 255, 0, 173, {}},
      {200, 50, 135, 33, {}},
      {100, 100, 67, 67, {67}},
  };
  for (int x = 0; x <= 173; ++x) cases[0].bottom.insert(x);
  for (int x = 135; x <= 173; ++x) cases[1].bottom.insert(x);
  for (int x = 0; x <= 33; ++x) cases[1].bottom.insert(x);
  auto px = [&](int x, int y) { return GetPixel(f.hueBarImage.get(), x, y) & 0xFFFFFF; };
  auto alpha = [&](int x, int y) { return f.hueBarImage->at(x, y)[3]; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    f.putArray(19, 4, 1, 0, c.start);
    f.putArray(19, 4, 2, 0, c.end);
    f.drawHueSlider(19, 4, red);
    for (int m : {c.m1, c.m2}) {
      // Triangle rows 7..11 widen by one each side; stems at rows 12 and 13; dots at odd rows.
      for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(px(m, 7 + k), red);
        if (m + k < 174) {
          EXPECT_EQ(px(m + k, 7 + k), red);
        }
        if (m + k + 1 < 174 && std::abs(c.m1 - c.m2) > 10) {
          EXPECT_NE(px(m + k + 1, 7 + k), red);
        }
      }
      EXPECT_EQ(px(m, 12), red);
      EXPECT_EQ(px(m, 13), red);
      EXPECT_EQ(px(m, 1), 0u);
      EXPECT_EQ(px(m, 5), 0u);
      EXPECT_EQ(alpha(m, 5), 255);
    }
    for (int x = 0; x < 174; ++x) {
      const bool on = c.bottom.count(x) > 0;
      EXPECT_EQ(px(x, 14) == red && alpha(x, 14) == 255, on) << x;
    }
    // Below the spectrum, away from markers: transparent white.
    EXPECT_EQ(alpha(c.m1 + 20 < 174 ? c.m1 + 20 : 10, 13), 0);
  }
  // The column alone gives the hue: column 87 of 174 is hue 127 on every spectrum row.
  for (int y : {0, 2, 4, 6}) {
    const uint32_t want = uint32_t(hsl2rgb(127, 255, 128, 0, 255)) | uint32_t(hsl2rgb(127, 255, 128, 1, 255)) << 8 |
                          uint32_t(hsl2rgb(127, 255, 128, 2, 255)) << 16;
    EXPECT_EQ(px(87, y), want);
  }
  // No view or no bitmap: nothing painted.
  f.hueBarImage->pixels.assign(f.hueBarImage->pixels.size(), 7);
  f.hueBarView = nullptr;
  f.drawHueSlider(19, 4, red);
  EXPECT_EQ(f.hueBarImage->pixels[100], 7);
  delete bar;
}

TEST_F(Widgets, NavigatorFrameNeverDividesByNothing) {
  ExtFilter f;
  // No thumbnail: nothing drawn.
  EXPECT_EQ(f.DrawNavigation().thumb, nullptr);
  f.naviThumb = std::make_unique<QuoBitmap>(200, 100, 3);
  f.thumbWidth = 200;
  f.thumbHeight = 100;
  f.zoom = 1;
  f.ctx.filterRect = {0, 0, 200, 400};
  f.ctx.filterWidth = 400;
  f.ctx.filterHeight = 200;
  // An empty visible area: enlarged to 10 by 10 without dividing by its zero sides.
  f.ctx.inRect = {50, 100, 50, 100};
  const QuoExtPlugin::NavDrawing empty = f.DrawNavigation();
  EXPECT_TRUE(empty.white);
  EXPECT_EQ(empty.frame.w, 10);
  EXPECT_EQ(empty.frame.h, 10);
  // A filter area without size draws nothing.
  f.ctx.filterWidth = 0;
  EXPECT_EQ(f.DrawNavigation().thumb, nullptr);
  // A frame reaching one short of the far edge is widened to it.
  f.ctx.filterWidth = 400;
  f.ctx.inRect = {0, 0, 200, 398};  // (398 * 200) / 400 = 199 wide: 0 + 199 = 200 - 1
  EXPECT_EQ(f.DrawNavigation().frame, (ak::Rect{0, 0, 200, 100}));
  // Without a thumbnail size the navigator's clicks scroll nothing.
  f.thumbWidth = 0;
  f.naviCtl = kNavigator;
  f.scroll = {3, 4};
  f.evalNavigator();
  f.evalNavigatorMove();
  EXPECT_EQ(f.scroll.v, 3);
  EXPECT_EQ(f.scroll.h, 4);
}

TEST_F(Widgets, ThumbnailLists) {
  auto image = [](int w) { return std::make_shared<QuoBitmap>(w, 1, 3); };
  EXPECT_EQ(allocImageList(10, 0, 0, 4), 0);
  EXPECT_EQ(allocImageList(-1, 0, 0, 4), 0);
  EXPECT_EQ(allocImageList(3, 0, 0, 0), 0);
  EXPECT_EQ(getImageList(3), nullptr);
  EXPECT_EQ(putImageList(3, 0, image(1)), 0);
  ASSERT_EQ(allocImageList(3, 0, 0, 2), 1);
  EXPECT_EQ(putImageList(3, 0, image(1)), 1);  // position = length: appended
  EXPECT_EQ(putImageList(3, 1, image(2)), 1);
  EXPECT_EQ(putImageList(3, 9, image(3)), 1);  // past the end: appended (the capacity grows)
  EXPECT_EQ(putImageList(3, 1, image(4)), 1);  // replaced
  EXPECT_EQ(putImageList(3, -1, image(5)), 1);
  const QuoImageList* l = getImageList(3);
  ASSERT_NE(l, nullptr);
  std::vector<int> widths;
  for (const auto& i : *l) widths.push_back(i->width);
  EXPECT_EQ(widths, (std::vector<int>{1, 4, 3, 5}));
  // A second allocation starts an empty list.
  ASSERT_EQ(allocImageList(3, 0, 0, 1), 1);
  EXPECT_TRUE(getImageList(3)->empty());
  EXPECT_TRUE(freeImageList(3));
  EXPECT_FALSE(freeImageList(3));
  EXPECT_FALSE(freeImageList(10));
}

TEST_F(Widgets, PresetListLabelsAndGroupStates) {
  PresetListView list({0, 0, 300, 200}, nullptr);
  list.setColumns(3);
  QuoImageTextCell c;
  c.text = "Warm";
  c.m_image = std::make_shared<QuoBitmap>(80, 80, 3);
  c.m_idx = 0;
  list.m_listItems.push_back(c);
  EXPECT_EQ(PresetListView::labelOffset(c), 83);
  EXPECT_EQ(list.heightOfRow(0), 103);
  // Images hidden: the row is a label row and the label sits at its top, inside it.
  PresetListView::setShowImages(false);
  EXPECT_EQ(list.heightOfRow(0), 17);
  EXPECT_EQ(PresetListView::labelOffset(c), 0);
  PresetListView::setShowImages(true);
  // Labels hidden as well as images: rows keep one label's height.
  PresetListView::setShowLabels(false);
  PresetListView::setShowImages(false);
  EXPECT_EQ(list.heightOfRow(0), 17);
  PresetListView::setShowLabels(true);
  PresetListView::setShowImages(true);
  // Group states of groups that do not exist are 0 and cannot be set.
  EXPECT_EQ(list.getCtlGroupState(0), 0);
  list.setCtlGroupState(0, 1);
  list.m_listGroups.resize(2);
  list.setCtlGroupState(1, 1);
  list.setCtlGroupState(2, 1);
  EXPECT_EQ(list.getCtlGroupState(1), 1);
  EXPECT_EQ(list.getCtlGroupState(2), 0);
  EXPECT_EQ(list.getCtlGroupState(-1), 0);
  // A title cell naming a group that does not exist opens nothing.
  list.clearItemsList();
  QuoImageTextCell stray;
  stray.m_bIsGroupItem = true;
  stray.m_belongsToGroup = 7;
  list.m_listItems.push_back(stray);
  list.expandOrCollapseGroup(0);
  EXPECT_EQ(list.m_listItems.size(), 1u);
}

}  // namespace

namespace {

TEST(FileNames, NameWithoutExtensionIgnoresDotsInFolders) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"/a.b/photo.tif", "photo"}, {"/a.b/photo", "photo"}, {"/x/archive.tar.gz", "archive.tar"},
               {"plain", "plain"}, {"/x.y/", ""}, {"/x/.hidden", ""}};
  char out[64];
  for (const auto& c : cases) EXPECT_STREQ(retrieveFilenameNoExt(c.path, out, sizeof out), c.name) << c.path;
}

}  // namespace
