// One control of every kind, driven offscreen and saved as a picture for a person to look at.
#include "DialogKit.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A small binary PPM picture: a ring of colour on white.
void writeIcon(const fs::path& p, uint8_t r, uint8_t g, uint8_t b) {
  // An output stream creates the file but not its folders, so the parent folder has to exist
  // before the open.
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  // The P6 header is plain text and the pixels after it are raw: 20 * 20 * 3 = 1200 bytes. Binary
  // mode keeps a byte of value 10 from being translated on the way out.
  f << "P6\n20 20\n255\n";
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Squared distance from (10, 10), compared with squared radii so no root is needed. A pixel
      // is coloured when it lies more than 5 and less than 9 away: (10, 4) gives 36 and is in the
      // ring, while the centre gives 0 and the corner (0, 0) gives 200, so both stay white.
      const int d = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      const bool ring = d < 81 && d > 25;
      const uint8_t px[3] = {ring ? r : uint8_t(255), ring ? g : uint8_t(255), ring ? b : uint8_t(255)};
      f.write(reinterpret_cast<const char*>(px), 3);
    }
}

void buildGallery(TestDialog& t) {
  t.CreateCtl(1, CTLCLASS_SLIDER, "Amount", CTLACTION_DEFAULT, 130, 560, 200, 15);
  t.setCtlVal(1, 96);
  t.CreateCtl(2, CTLCLASS_SLIDER, "Gamma", CTLACTION_DEFAULT, 130, 535, 200, 15);
  // The range is in whole steps and the divisor only changes what the edit field shows, so the
  // value 150 reads as 1.50 on a scale that ends at 3.00.
  t.setCtlRange(2, 0, 300);
  t.setCtlDivisor(2, 100);
  t.setCtlVal(2, 150);
  t.CreateCtl(3, CTLCLASS_SCROLLBAR, nullptr, CTLACTION_DEFAULT, 130, 510, 200, 15);
  t.setCtlVal(3, 200);

  t.CreateCtl(4, CTLCLASS_TAB, "Basic|Buttons|More", CTLACTION_DEFAULT, 20, 290, 370, 205, 3);
  t.CreateCtl(5, CTLCLASS_CHECKBOX, "Check box", CTLACTION_DEFAULT, 10, 140, 150, 20);
  t.setCtlVal(5, 1);
  t.CreateCtl(6, CTLCLASS_EDIT, "Edit field", CTLACTION_DEFAULT, 10, 108, 100, 20);
  t.CreateCtl(7, CTLCLASS_STATICTEXT, "Static text|on two lines", CTLACTION_DEFAULT, 130, 100, 150, 36);
  t.CreateCtl(8, CTLCLASS_POPUP, "Pop-up A|--|Pop-up B", CTLACTION_DEFAULT, 10, 70, 150, 22);
  t.CreateCtl(9, CTLCLASS_LABELPOPUP, "Left|Right", CTLACTION_DEFAULT, 260, 70, 90, 22);
  t.setComboLabel(9, "Label pop-up");
  t.CreateCtl(10, CTLCLASS_SEGMENTED, "One|Two|Three", CTLACTION_DEFAULT, 10, 30, 220, 24, 3);
  t.setCtlVal(10, 1);
  // These six go on page 0 of tab 4, with positions that count from the page. Pages 1 and 2 stay
  // empty, because a control on a page that is not selected would fail the visibility check of the
  // test below.
  for (int n : {5, 6, 7, 8, 9, 10}) t.AddToTab(n, 4, 0);

  t.CreateCtl(11, CTLCLASS_GROUPBOX, "Group box", CTLACTION_DEFAULT, 20, 55, 370, 225);
  t.CreateCtl(12, CTLCLASS_PUSHBUTTON, "Push", CTLACTION_DEFAULT, 10, 165, 100, 24);
  t.CreateCtl(13, CTLCLASS_SQUAREBUTTON, "Square", CTLACTION_DEFAULT, 125, 165, 100, 24);
  t.CreateCtl(14, CTLCLASS_TOGGLEBUTTON, "Toggle", CTLACTION_DEFAULT, 240, 165, 100, 24, 11);
  t.setCtlVal(14, 1);
  t.CreateCtl(15, CTLCLASS_TEXTUREDBUTTON, "Textured", CTLACTION_DEFAULT, 10, 130, 100, 24);
  t.CreateCtl(16, CTLCLASS_LINKBUTTON, "Link button", CTLACTION_DEFAULT, 125, 130, 100, 24);
  t.setCtlTextColor(16, 0xCC3300);
  t.setCtlText(16, "Link button");
  t.CreateCtl(17, CTLCLASS_DISCLOSUREBUTTON, "Disclosure", CTLACTION_DEFAULT, 240, 130, 110, 24);
  t.CreateCtl(18, CTLCLASS_DISCLOSURE, nullptr, CTLACTION_DEFAULT, 12, 98, 20, 20);
  t.CreateCtl(19, CTLCLASS_HELPBUTTON, nullptr, CTLACTION_DEFAULT, 45, 95, 26, 26);
  t.CreateCtl(20, CTLCLASS_IMAGECHECKBOX, "check.ppm", CTLACTION_DEFAULT, 85, 94, 28, 28);
  t.CreateCtl(21, CTLCLASS_IMAGEBUTTON, "button.ppm", CTLACTION_DEFAULT, 125, 94, 28, 28);
  t.CreateCtl(22, CTLCLASS_COLORCONTROL, nullptr, CTLACTION_DEFAULT, 180, 95, 40, 26);
  t.setCtlColor(22, 0x2020E0);
  t.CreateCtl(23, CTLCLASS_COLORCONTROL, nullptr, CTLACTION_DEFAULT, 235, 95, 40, 26);
  t.setCtlColor(23, 0xC06010);
  t.CreateCtl(24, CTLCLASS_COLORBORDERER, nullptr, CTLACTION_DEFAULT, 0, 0, 1, 1);
  t.CreateCtl(25, CTLCLASS_BOX, "Box", CTLACTION_DEFAULT, 10, 10, 350, 75);
  t.CreateCtl(26, CTLCLASS_CONTAINER, nullptr, CTLACTION_DEFAULT, 10, 10, 200, 30);
  t.CreateCtl(27, CTLCLASS_STATICTEXT, "Static text in a container", CTLACTION_DEFAULT, 0, 5, 200, 20);
  // The run ends at 23 because 24, the borderer, is never shown and stays outside the group. The
  // box, the container and the text are then nested one in another (11, 25, 26, 27), each placed
  // relative to its parent.
  for (int n = 12; n <= 23; ++n) t.AddToGroup(11, n);
  t.AddToGroup(11, 25);
  t.AddToGroup(25, 26);
  t.AddToGroup(26, 27);
  // The order of these two calls fixes the list: swatch 22 gets index 0 and swatch 23 index 1. The
  // value 0 set below is such an index, so it frames 22.
  t.addSwatchToBorderer(24, 22);
  t.addSwatchToBorderer(24, 23);
  t.setCtlVal(24, 0);

  t.CreateCtl(t.CTLINDEX_PREVIEW, CTLCLASS_PREVIEW, nullptr, CTLACTION_DEFAULT, 410, 245, 370, 315);
  t.setCtlColor(t.CTLINDEX_PREVIEW, 0x404040);
  t.CreateCtl(28, CTLCLASS_HISTOGRAM, nullptr, CTLACTION_DEFAULT, 410, 120, 256, 96);
  t.CreateCtl(t.CTLINDEX_PROGRESS, CTLCLASS_PROGRESS, nullptr, CTLACTION_DEFAULT, 410, 90, 256, 16);
  // Side 1 places the label above its anchor with a gap of 2: the histogram starts at y 120 and is
  // 96 high, so the label starts at 218, under the preview that begins at 245.
  t.CreateCtlStaticText(29, 28, 1, 17, "Histogram");
}

// A colour gradient for the preview and grey bars for the histogram, as the layers above draw.
void paintPlaceholders(TestDialog& t) {
  std::vector<uint8_t> rgb(300 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* p = &rgb[size_t(y * 300 + x) * 3];
      // Dividing by 299 and 199, the last column and row, lets each ramp reach both ends exactly:
      // red is 0 at x = 0 and 255 at x = 299, while blue runs the other way.
      p[0] = uint8_t(x * 255 / 299);
      p[1] = uint8_t(y * 255 / 199);
      p[2] = uint8_t(255 - x * 255 / 299);
    }
  // The target rectangle centres the picture in the 370 by 315 preview: (370 - 300) / 2 = 35 and
  // (315 - 200) / 2 = 57 in whole points.
  t.previewView->setPicture(rgb.data(), 300, 200, 300 * 3, 3, {35, 57, 300, 200});
  std::vector<uint8_t> bars(256 * 96 * 3, 255);
  for (int x = 0; x < 256; ++x) {
    // A sine wave under a rising ramp: column 0 has height 0, column 47 has 16 and column 255 has
    // 80. The height can't exceed 90, so the row index 95 - y below stays inside the 96 rows.
    const int h = int(90 * (0.5 + 0.5 * std::sin(x / 30.0)) * x / 255);
    for (int y = 0; y < h; ++y) {
      uint8_t* p = &bars[size_t((95 - y) * 256 + x) * 3];
      p[0] = p[1] = p[2] = 70;
    }
  }
  t.histoView->setPicture(bars.data(), 256, 96, 256 * 3, 3, {0, 0, 256, 96});
  t.ShowProgressBar(60, 100);
}

TEST(Gallery, EveryKindIsShownAndSavedAsAPicture) {
  // Both icons must be on disk before runDialog, since the builder names them when it creates
  // controls 20 and 21.
  writeIcon(TestDialog::resources() / "images/check.ppm", 30, 140, 40);
  writeIcon(TestDialog::resources() / "images/button.ppm", 200, 60, 30);
  TestDialog d;
  d.build = buildGallery;
  const fs::path png = fs::path(QUO_TEST_OUTPUT_DIR) / "dialog-gallery.png";
  // A picture left by an earlier run would satisfy the checks at the end even if nothing was saved
  // this time.
  fs::remove(png);
  runDialog(d, [&](TestDialog& t) {
    paintPlaceholders(t);
    ak::processEvents(30);
    const ak::Rect window{0, 0, double(t.getDialogWidth()), double(t.getDialogHeight())};
    for (int n = 1; n <= 29; ++n) {
      SCOPED_TRACE(n);
      if (n == 24) {  // the borderer is never shown
        EXPECT_TRUE(t.ctl[n].view->isHidden());
        continue;
      }
      ASSERT_NE(t.ctl[n].view, nullptr);
      EXPECT_FALSE(t.ctl[n].view->isHiddenOrHasHiddenAncestor());
      const ak::Rect r = t.GetCtlWindowRect(n);
      // The first test covers the origin corner and the other two the far edges, so together they
      // hold the whole rectangle inside the window. Touching the right or top edge is allowed.
      EXPECT_TRUE(window.contains({r.x, r.y}) && r.x + r.w <= window.w && r.y + r.h <= window.h);
    }
    EXPECT_EQ(t.previewView->name(), "QuoProxyViewTX");
    EXPECT_EQ(t.contentView->name(), "QuoContentViewTX");
    // The borderer frames swatch 22, the first of its list.
    EXPECT_TRUE(t.getDrawBorder(22));
    EXPECT_FALSE(t.getDrawBorder(23));
    // ADD_FAILURE does not stop the test, so one run reports every text that lacks room and still
    // saves the picture.
    for (const std::string& problem : t.checkTextFit()) ADD_FAILURE() << problem;
    EXPECT_TRUE(t.window->saveImage(png.string()));
  });
  EXPECT_TRUE(fs::exists(png));
  EXPECT_GT(fs::file_size(png), 10000u);
}

}  // namespace
