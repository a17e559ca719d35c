// The control table against the dialog's rules: ranges hold their initial values, pop-ups
// start on an item, the controls that are never created have no row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AmbrelloControls.h"

using namespace ambrello;

TEST(ControlTable, EveryRowKeepsItsInitialValueInRange) {
  for (const Ctl& c : kControls) {
    SCOPED_TRACE(c.n);
    if (c.min != kNR) {
      EXPECT_LE(c.min, c.init);
      EXPECT_LE(c.init, c.max);
    }
    EXPECT_EQ(clampToControl(c.n, c.init), c.init);
    if (c.kind == Kind::Slider) {
      EXPECT_NE(c.min, kNR);
      EXPECT_GE(c.div, 1);
      EXPECT_GE(c.gam, 1);
    }
    if (const char* items = itemList(c.n)) {
      EXPECT_TRUE(c.kind == Kind::Popup || c.kind == Kind::LabelPopup || c.kind == Kind::Tab ||
                  c.kind == Kind::Segmented || c.kind == Kind::ListBar || c.kind == Kind::MenuBar)
          << items;
      if (c.kind != Kind::MenuBar) {
        EXPECT_LT(c.init, itemCount(c.n));
      }
    }
  }
}

TEST(ControlTable, RowsTheRenderDependsOn) {
  struct Case {
    int n, init, min, max, div;
  };
  // Frame widths in tenths of a per-mille of the shorter side; the frame edge size; the glow.
  for (const Case c : {Case{66, 250, 0, 1000, 10}, Case{69, 20, 0, 1000, 10}, Case{65, 80, 0, 1000, 10},
                       Case{273, 160, 10, 1280, 10}, Case{33, 255, 0, 255, 1}, Case{32, 48, 0, 255, 1},
                       Case{20, 0, -300, 300, 100}, Case{22, 0, -127, 128, 1}, Case{95, -100, -100, 100, 1},
                       Case{99, 100, 0, 100, 1}, Case{55, 50, 0, 100, 1}}) {
    const Ctl* row = findCtl(c.n);
    ASSERT_NE(row, nullptr) << c.n;
    EXPECT_EQ(row->init, c.init) << c.n;
    EXPECT_EQ(row->min, c.min) << c.n;
    EXPECT_EQ(row->max, c.max) << c.n;
    EXPECT_EQ(row->div, c.div) << c.n;
  }
  EXPECT_EQ(ctlInit(128), 0xFF8000);
  EXPECT_EQ(ctlInit(131), 0x0080FF);
  EXPECT_EQ(ctlInit(339), 1);
  EXPECT_EQ(ctlInit(0), 3);
  EXPECT_EQ(ctlInit(129), 26);
  EXPECT_EQ(std::string(itemList(129)).substr(std::strlen(itemList(129)) - 3), "Fit");
  EXPECT_EQ(itemCount(129), 27);
}

TEST(ControlTable, UncreatedControlsAndScripting) {
  for (int n : {89, 165, 183, 201, 210, 296, 309, 327, 336, 373, 374, 380, 382, 393, 395}) EXPECT_EQ(findCtl(n), nullptr) << n;
  EXPECT_EQ(findCtl(400), nullptr);
  EXPECT_EQ(findCtl(-1), nullptr);
  // The per-colour sliders of the Select page travel in the script strings, not as values.
  for (int n : {142, 149, 211, 218, 111, 117, 102, 109}) EXPECT_TRUE(findCtl(n)->flags & kNoScript) << n;
  for (int n : {19, 45, 70, 110, 283}) EXPECT_FALSE(findCtl(n)->flags & kNoScript) << n;
}

TEST(ControlTable, ClampingByKind) {
  struct Case {
    int n, in, out;
  };
  for (const Case c : {Case{19, 500, 100}, Case{19, -500, -100}, Case{39, 9, 5}, Case{39, -3, 0}, Case{2, 7, 1},
                       Case{128, -1, 0}, Case{128, 0x1FFFFFF, 0xFFFFFF}, Case{283, 6, 6}, Case{283, 7, 6},
                       Case{279, 123456, 123456}}) {
    EXPECT_EQ(clampToControl(c.n, c.in), c.out) << c.n << " " << c.in;
  }
}
