// The control table and the value rules of the buttons and menus, without a dialog.
#include <gtest/gtest.h>

#include <vector>

#include "TenebrixControls.h"
#include "TenebrixRules.h"

using namespace tenebrix;

namespace {

Values initialValues() {
  // Numbers without a row in the control table stay 0, because only the rows visited below write
  // into the array.
  Values c{};
  forEachCtl([&](const Ctl& row, const Group&) { c[row.n] = row.init; });
  return c;
}

TEST(TenebrixTable, InitialValuesAndHiddenControls) {
  const Values c = initialValues();
  EXPECT_EQ(c[0], 7);
  EXPECT_EQ(c[129], 15);
  EXPECT_EQ(c[230], 0);
  for (int n : {99, 73, 75, 77, 252}) EXPECT_EQ(findCtl(n)->state, 0) << n;
  EXPECT_EQ(findCtl(229)->state, 3);
}

TEST(TenebrixTable, TrackingAreasSkipExactlyTheListedControls) {
  int count = 0;
  // Each true adds 1. Walking every control number makes the total catch an extra or lost entry
  // that the samples below would miss.
  for (int n = 0; n < kControlCount; ++n) count += dontAddTrackingArea(n);
  EXPECT_EQ(count, 21);
  for (int n : {219, 138, 86, 88, 47}) EXPECT_TRUE(dontAddTrackingArea(n)) << n;
  for (int n : {130, 197, 229, 10, 46, 70}) EXPECT_FALSE(dontAddTrackingArea(n)) << n;
}

TEST(TenebrixTable, ScriptedControlsAreTheEffectValuesAndTheMode) {
  int scripted = 0;
  forEachCtl([&](const Ctl& row, const Group& g) {
    scripted += row.scripted;
    // Preferences, view controls and buttons never go into a recorded action.
    if (g.tab == 9 || row.kind == Kind::Label || row.kind == Kind::ImageButton) {
      EXPECT_FALSE(row.scripted) << row.n;
    }
  });
  EXPECT_TRUE(findCtl(0)->scripted);
  EXPECT_EQ(scripted, 47);
}

TEST(TenebrixTable, LoadedValuesAreClampedIntoTheControlsRange) {
  struct Case { int n, v, want; };
  // Values outside a range go to its nearest end: control 10 runs from 20 to 320, so 5 becomes 20
  // and 999 becomes 320. Control 52 is limited to 24 bits. A value that lands on a separator line
  // moves to the item before it, as 6 becomes 5 for control 0.
  for (const Case& k : {Case{10, 5, 20}, Case{10, 999, 320}, Case{46, -301, -300}, Case{0, 9, 7},
                        Case{0, -3, 0}, Case{230, 5, 2}, Case{36, 2, 1}, Case{52, -1, 0},
                        Case{52, 0x1FFFFFF, 0xFFFFFF}, Case{129, 15, 15}, Case{245, -77, -77},
                        // separator lines of the mode, method, split-view and zoom pop-ups
                        Case{0, 1, 0}, Case{0, 6, 5}, Case{54, 5, 4}, Case{39, 1, 0}, Case{129, 14, 13}})
    EXPECT_EQ(clampToControl(k.n, k.v), k.want) << k.n << " " << k.v;
}

TEST(TenebrixDefaults, ExpertModeWithFxValuesOff) {
  Values c = initialValues();
  // Everything checked below except control 0 is first moved off its default, so a value that
  // applyDefaults failed to write would show up.
  c[18] = c[37] = c[29] = 3;
  c[10] = c[30] = c[22] = 160;
  c[36] = 0;
  c[59] = -50;
  applyDefaults(c, false);
  struct Case { int n, want; };
  for (const Case& k : {Case{18, 50}, Case{37, 50}, Case{29, 50}, Case{70, 25}, Case{71, 25}, Case{72, 25},
                        Case{10, 80}, Case{30, 40}, Case{22, 40}, Case{36, 1}, Case{59, 10}, Case{0, 7}})
    EXPECT_EQ(c[k.n], k.want) << k.n;
}

TEST(TenebrixDefaults, ModeLimitsTheLayersAndFxDoublesIntensities) {
  Values c{};
  c[0] = 3;  // Dynamic Contrast: only the dynamic layer and the global values
  c[37] = 7;
  c[29] = 7;
  c[70] = 7;
  c[52] = 0x123456;
  c[212] = 2;
  // With fx on, control 18 gets 100 where the test above got 50. The layers outside mode 3 keep
  // their 7, and the colour in 52 and the value in 212 are left alone too.
  applyDefaults(c, true);
  EXPECT_EQ(c[18], 100);
  EXPECT_EQ(c[37], 7);
  EXPECT_EQ(c[29], 7);
  EXPECT_EQ(c[70], 7);
  EXPECT_EQ(c[59], 10);
  EXPECT_EQ(c[52], 0x123456);
  EXPECT_EQ(c[212], 2);
}

TEST(TenebrixMenus, MixItemsChangeOnlyNonZeroWeights) {
  struct Case { int item, w70, w71, w72, e70, e71, e72; };
  // In the second case the weights 1, 0, 9 become 18, 0, 18: the old size does not matter, only
  // whether it was zero. With all three at 0 the item changes nothing.
  for (const Case& k : {Case{4, 0, 7, 0, 0, 50, 0}, Case{3, 1, 0, 9, 18, 0, 18}, Case{5, 1, 2, 3, 50, 50, 50},
                        Case{5, 0, 0, 0, 0, 0, 0}}) {
    Values c{};
    c[70] = k.w70, c[71] = k.w71, c[72] = k.w72;
    applyChoice(kLayerMenus[0], k.item, c, false, [](const Choice&) {});
    EXPECT_EQ(c[70], k.e70) << k.item;
    EXPECT_EQ(c[71], k.e71) << k.item;
    EXPECT_EQ(c[72], k.e72) << k.item;
  }
}

TEST(TenebrixMenus, ChoicesSetTheirValues) {
  struct Case { const Menu* menu; int item; bool fx; int n, want; };
  for (const Case& k : {Case{&kLayerMenus[0], 1, true, 71, 50}, Case{&kLayerMenus[0], 16, false, 74, 2},
                        Case{&kLayerMenus[0], 8, true, 71, 100}, Case{&kLayerMenus[1], 3, false, 10, 120},
                        Case{&kLayerMenus[2], 1, false, 35, 100}, Case{&kLayerMenus[2], 7, false, 31, 8},
                        Case{&kLayerMenus[3], 6, false, 21, 200}, Case{&kAdjustMenus[0], 5, false, 44, -40},
                        Case{&kAdjustMenus[1], 8, false, 58, 40}, Case{&kAdjustMenus[2], 5, false, 62, 128}}) {
    // Starting from zeros means that each wanted value, none of which is 0, can only come from the
    // chosen item.
    Values c{};
    applyChoice(*k.menu, k.item, c, k.fx, [](const Choice&) {});
    EXPECT_EQ(c[k.n], k.want) << k.item;
  }
}

TEST(TenebrixMenus, EveryChoiceNamesAnItemOfItsMenuAndAControl) {
  std::vector<Menu> menus(std::begin(kLayerMenus), std::end(kLayerMenus));
  menus.insert(menus.end(), std::begin(kAdjustMenus), std::end(kAdjustMenus));
  for (const Menu& m : menus)
      for (const Choice& ch : m.choices) {
        // Items count from 1. This has to be an ASSERT, because the next line indexes the texts
        // with item - 1 and would read past the end.
        ASSERT_LE(ch.item, static_cast<int>(m.texts.size()));
        EXPECT_NE(m.texts[ch.item - 1], kSep) << ch.item;
        // A kMixWeights choice acts on the three weights together, so it is not checked as a value
        // for one control.
        if (ch.effect != kMixWeights) {
          ASSERT_NE(findCtl(ch.n), nullptr) << ch.n;
          // Checked with fx on: the adjusted value must already lie in the control's range, so
          // that clamping leaves it as it is.
          EXPECT_EQ(clampToControl(ch.n, fxValue(ch.v, true)), fxValue(ch.v, true)) << ch.n;
        }
      }
  // The text right after the novice items is a separator, so a list cut to that count ends on a
  // real item.
  EXPECT_EQ(kGlobalTexts[kGlobalNoviceItems], kSep);
}

TEST(TenebrixZoom, ButtonsAndPopup) {
  struct Case { const char* what; ZoomStep got; int divisor, item; bool plus, minus; };
  // A step moves to the neighbour in a fixed list of divisors, here 16, 14, 12 and 2, 1. The plus
  // button goes off at 1 and the minus button at 16. A divisor off the list, such as 40, steps in
  // to 16. Shift or Control jumps straight to an end or to the fitted view, where both buttons
  // stay on.
  const Case cases[] = {
      {"+ 16", zoomIn(16, 0), 14, 12, true, true},
      {"+ 14", zoomIn(14, 0), 12, 11, true, true},
      {"+ 2", zoomIn(2, 0), 1, 0, false, true},
      {"+ 1", zoomIn(1, 0), 1, 0, false, true},
      {"+ 40", zoomIn(40, 0), 16, 13, true, true},
      {"+ shift", zoomIn(9, kShift), 1, 0, false, true},
      {"- 1", zoomOut(1, 0), 2, 1, true, true},
      {"- 12", zoomOut(12, 0), 14, 12, true, true},
      {"- 14", zoomOut(14, 0), 16, 13, true, false},
      {"- control", zoomOut(3, kControl), 16, 13, true, false},
      {"- shift", zoomOut(3, kShift), kZoomFit, 15, true, true},
      {"item 0", zoomFromItem(0), 1, 0, false, true},
      {"item 12", zoomFromItem(12), 14, 12, true, true},
      {"item 13", zoomFromItem(13), 16, 13, true, false},
      {"fit", zoomFromItem(15), kZoomFit, 15, true, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.got.divisor, k.divisor) << k.what;
    EXPECT_EQ(k.got.item, k.item) << k.what;
    EXPECT_EQ(k.got.plusEnabled, k.plus) << k.what;
    EXPECT_EQ(k.got.minusEnabled, k.minus) << k.what;
  }
}

TEST(TenebrixLayout, BottomBarPairIsCentredBetweenPreviewAndFit) {
  // The space runs from 3 + 73 = 76 to 293, with its middle at 184; the pair runs from 80 to 192 +
  // 68 = 260, with its middle at 170, so it moves by 14. With width 80 the space starts at 83, its
  // middle is 188 and the shift is 18.
  EXPECT_EQ(centringShift(3, 73, 293, 80, 192, 68), 14);
  EXPECT_EQ(centringShift(3, 80, 293, 80, 192, 68), 18);
}

}  // namespace
