// The preset code space: what a code writes, the highlighted tile, the follow-ups, the pop-up and
// tile mappings and the reset values.
#include <gtest/gtest.h>

#include <algorithm>

#include "GRControls.h"
#include "GRPresets.h"
#include "GRSettings.h"

using namespace grisolde;

namespace {

// What one code did: the record afterwards, the follow-ups the dialog would have to carry out, and
// whether the code was accepted.
struct Outcome {
  Record rec;
  PresetEffects fx;
  bool changed;
};

// The record comes in by value, so a test can apply several codes to the same starting record
// without one affecting the next. Page 2, Expert Mode, is the default.
Outcome apply(int code, int page = 2, Record rec = initialRecord(), bool portrait = false) {
  PresetEffects fx;
  PresetContext ctx{page, portrait};
  const bool changed = applyPresetCode(rec, code, ctx, fx);
  return {rec, fx, changed};
}

// A click entry is a pair with the control number first; the second part is not looked at.
bool clicked(const PresetEffects& fx, int n) {
  return std::any_of(fx.clicks.begin(), fx.clicks.end(), [&](const auto& c) { return c.first == n; });
}

}  // namespace

TEST(GrisoldePresets, CodesWriteTheirTableRows) {
  struct Case {
    int code;
    std::vector<std::pair<int, int>> values;
  };
  // The hundreds of a code pick the table and the rest picks the row. Many rows also set their
  // category's pop-up: 107 selects item 4 of control 172. Colours are packed with red lowest, so
  // 255 + 256 * 128 in row 1106 is red 255, green 128, blue 0.
  const Case cases[] = {
      {107, {{kMethod, 3}, {kHue, 43}, {kContrast, 0}, {kBrightness, 0}, {172, 4}}},
      {120, {{kMethod, 6}, {kRange, 128}}},
      {124, {{kBrightness, -43}}},
      {205, {{kGrain, 3}, {kGrainIntensity, 50}, {kGrainSize, 10}, {171, 6}}},
      {317, {{kSelective, 2}, {142, -25}, {148, 60}, {kBoost, 0}, {170, 21}}},
      {405, {{kMaskKind, 2}, {kBrightness, -43}, {kOffset, 48}, {kDensity, 192}, {kNDGrad, 1}, {kRotation, 0}}},
      {414, {{kColorContrast, 50}, {kMaskKind, 0}}},
      {513, {{kSoften, 6}, {kSoftIntensity, 100}, {kSoftRadius, 50}, {kSoftThreshold, 64}, {kSoftFilter, 75}}},
      {616, {{kBrighten, -300}, {kSContrast, 100}, {kHContrast, 10}, {kAmplify, 128}, {kJoinContrast, 0}}},
      {705, {{kMultigrade, 30}, {kPaperDensity, 10}}},
      {815, {{kColorize, 2}, {kTintRed, 25}, {kSaturation, -50}}},
      {903, {{kLab, 3}, {kLabThreshold, 128}, {kLabShadows, 32}, {kLabHighlights, 16}}},
      {908, {{kLab, 5}, {kAmount, 128}, {kAmountB, 128}, {kDouble, 1}}},
      {1106, {{kMaskKind, 5}, {kMaskColor, 255 + 256 * 128}, {kLimit, 128}, {kInvert, 1}, {kMaskColorOn, 1}}},
      {1214, {{kColorize, 6}, {kTintThreshold, 128}, {kTintTransition, 30}, {kTintRed, 15}, {kTintBlue, 205}}},
      {1305, {{kVigBlur, 1}, {kSoften, 3}, {kSoftRadius, 25}, {kMaskKind, 3}, {kOffset, 112}, {kDensity, 48}}},
      {1409, {{kSoften, 7}, {kSoftRadius, 64}, {kSoftThreshold, 64}, {kSoftFilter, 75}}},
      {1504, {{kMethod, 7}, {kHue, 205}, {kHighlightHue, 60}, {kSplitTransition, 60}}},
  };
  for (const Case& c : cases) {
    // Each code starts from a fresh initial record, so no row can pass on values left by the one
    // before.
    const Outcome a = apply(c.code);
    EXPECT_TRUE(a.changed) << c.code;
    for (auto [n, v] : c.values) EXPECT_EQ(a.rec[n], v) << c.code << " control " << n;
  }
}

TEST(GrisoldePresets, FilmsFillTheSelectiveTable) {
  Record rec = initialRecord();
  rec.selective[3][0] = 77;  // cleared with the table
  // Selects the range whose values the sliders show afterwards: kSelBrightness must become hie[2],
  // which is 50.
  rec.selectedRange = 2;
  const Outcome a = apply(339, 4, rec);  // Kodak HIE, an infrared film
  const int hie[7] = {100, 100, 50, -90, -50, 30, 80};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(a.rec.selective[x][0], hie[x]) << x;
  // Range 3 is left out because this film gives it an impact of 0, checked on the next line, while
  // the other ranges get 50.
  for (int x : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(a.rec.selective[x][4], 50) << x;
  EXPECT_EQ(a.rec.selective[3][4], 0);
  EXPECT_EQ(a.rec[kBoost], 1);
  EXPECT_EQ(a.rec[kSelBrightness], 50);  // range 2's value
  EXPECT_EQ(a.fx.tile, PresetEffects::Tile::kSet);
  // For 339 this is 35 % 5 = 0 and 35 / 5 + 1 = 8. The 1 is added because the top row of five
  // tiles holds codes from elsewhere, such as 356 on tile 0.
  EXPECT_EQ(a.fx.col, (339 - 304) % 5);
  EXPECT_EQ(a.fx.row, (339 - 304) / 5 + 1);
  EXPECT_TRUE(a.fx.hueDefaults);
  EXPECT_TRUE(clicked(a.fx, kSelective));
  EXPECT_EQ(a.rec.hueBorders[0][0], 223);
}

TEST(GrisoldePresets, TilesFollowTheCodes) {
  struct Case {
    int code;
    PresetEffects::Tile tile;
    int col, row;
  };
  // Column and row come from the tile index and the width of the grid: 112 is tile 6 of a grid
  // four wide, so column 2, row 1. The paper grid is three wide, which puts 703, tile 3, at the
  // start of row 1.
  const Case cases[] = {
      {100, PresetEffects::Tile::kClear, -1, -1}, {101, PresetEffects::Tile::kKeep, -1, -1},
      {112, PresetEffects::Tile::kSet, 2, 1},     {201, PresetEffects::Tile::kSet, 0, 0},
      {206, PresetEffects::Tile::kSet, 2, 1},     {700, PresetEffects::Tile::kSet, 2, 0},
      {703, PresetEffects::Tile::kSet, 0, 1},     {405, PresetEffects::Tile::kSet, 3, 0},
      {1023, PresetEffects::Tile::kSet, 3, 4},    {1101, PresetEffects::Tile::kKeep, -1, -1},
  };
  for (const Case& c : cases) {
    const Outcome a = apply(c.code);
    EXPECT_EQ(a.fx.tile, c.tile) << c.code;
    // For kClear and kKeep the -1 entries are only fillers and are not compared.
    if (c.tile == PresetEffects::Tile::kSet) {
      EXPECT_EQ(a.fx.col, c.col) << c.code;
      EXPECT_EQ(a.fx.row, c.row) << c.code;
    }
  }
}

TEST(GrisoldePresets, FramesDependOnThePage) {
  // On the expert page a frame goes straight into the mask controls.
  const Outcome expert = apply(1011, 2);
  EXPECT_EQ(expert.rec[kMaskKind], 10);
  EXPECT_EQ(expert.rec[kOutside], 125);
  EXPECT_EQ(expert.rec[kTransparency], 50);
  EXPECT_EQ(expert.rec[kInvert], 1);
  // On the frames page the same code fills the separate frame set and its lock, and the mask
  // controls stay as they were. The outside value 125 and transparency 50 turn up as entries 0 and
  // 4 of the set.
  const Outcome icons = apply(1011, 13);
  EXPECT_EQ(icons.rec[kMaskKind], 0);
  EXPECT_EQ(icons.rec[kOutside], initialRecord()[kOutside]);
  const int frame[kMaskParams] = {125, 40, 40, 1, 50, 0};
  for (int k = 0; k < kMaskParams; ++k) EXPECT_EQ(icons.rec.maskSets[kFrameSet][k], frame[k]) << k;
  EXPECT_EQ(icons.rec[kLockFrame], 1);
  EXPECT_EQ(icons.rec[kLockVignette], 0);
  // Ovals lie on their side on a landscape image and upright on a portrait one.
  EXPECT_EQ(apply(1016, 13).rec.maskSets[kVignetteSet][3], 90);
  // Entry 3 of a mask set is the rotation.
  EXPECT_EQ(apply(1016, 13, initialRecord(), true).rec.maskSets[kVignetteSet][3], 0);
  EXPECT_EQ(apply(1016, 13).rec[kLockVignette], 1);
}

TEST(GrisoldePresets, NDGradsWidenTheDensityRange) {
  Record rec = initialRecord();
  // Both are switched on beforehand so that the zeros below show the code clearing them.
  rec[kMaskColorOn] = 1, rec[kInvert] = 1;
  const Outcome a = apply(409, 7, rec);
  EXPECT_TRUE(a.fx.densityRange);
  EXPECT_EQ(a.rec[kMaskColorOn], 0);
  EXPECT_EQ(a.rec[kInvert], 0);
  EXPECT_TRUE(clicked(a.fx, kMaskKind));
  EXPECT_FALSE(clicked(apply(409, 9, rec).fx, kMaskKind));  // hidden pages are not rebuilt
}

TEST(GrisoldePresets, DevelopmentContrastFollowsTheMethod) {
  Record rec = initialRecord();
  rec[kMethod] = 3;
  // Code 602, Short, picks its contrast by method: -64 for method 3 and -20 for method 0.
  EXPECT_EQ(apply(602, 2, rec).rec[kContrast], -64);
  rec[kMethod] = 0;
  EXPECT_EQ(apply(602, 2, rec).rec[kContrast], -20);
  rec[kMethod] = 6, rec[kContrast] = 17;
  EXPECT_EQ(apply(602, 2, rec).rec[kContrast], 17);  // other methods keep it
  // rec still holds 17, because apply worked on a copy; 607 sets 0 even for a method that 602
  // leaves alone.
  EXPECT_EQ(apply(607, 2, rec).rec[kContrast], 0);
}

TEST(GrisoldePresets, CodesOutsideTheSpaceChangeNothing) {
  for (int code : {0, 99, 126, 1113, 1217, 1310, 1410, 1509, 1600}) EXPECT_FALSE(apply(code).changed) << code;
  // A code past its table's rows takes zeros.
  const Outcome a = apply(207);
  // The code still counts as accepted, since its hundreds name a table.
  EXPECT_TRUE(a.changed);
  EXPECT_EQ(a.rec[kGrainIntensity], 0);
}

TEST(GrisoldePresets, PopupsAndTilesSendCodes) {
  Record rec = initialRecord();
  EXPECT_EQ(popupCodes(170, 0, rec), (std::vector<int>{300, 101}));
  rec[172] = 3;
  // With a filter chosen only the film is cleared; 101 would reset the method that the filter set.
  EXPECT_EQ(popupCodes(170, 0, rec), (std::vector<int>{300}));
  EXPECT_EQ(popupCodes(170, 2, rec), (std::vector<int>{356}));
  EXPECT_EQ(popupCodes(170, 7, rec), (std::vector<int>{303}));
  EXPECT_TRUE(popupCodes(170, 47, rec).empty());  // Custom
  rec[173] = 3, rec[175] = 3;                     // ND4 and Short
  // The filter comes first and the chosen ND filter and development follow, because the filter
  // code overwrites the brightness and contrast they set.
  EXPECT_EQ(popupCodes(172, 2, rec), (std::vector<int>{105, 402, 602}));
  EXPECT_EQ(popupCodes(179, 24, rec), (std::vector<int>{1023}));
  EXPECT_TRUE(popupCodes(179, 26, rec).empty());

  struct Tile {
    int page, i, code;
  };
  // Tile order is not code order: tile 0 of the films page sends 356, and 304 only follows at tile
  // 5. Page 14 has no tiles and gives 0.
  const Tile tiles[] = {{4, 0, 356}, {4, 5, 304},  {6, 6, 112},   {7, 3, 405},   {8, 8, 511},   {9, 12, 616},
                        {11, 2, 700}, {11, 3, 703}, {13, 6, 1008}, {13, 18, 1022}, {19, 8, 1409}, {14, 0, 0}};
  for (const Tile& t : tiles) EXPECT_EQ(tileCode(t.page, t.i), t.code) << t.page << " " << t.i;
  EXPECT_EQ(popupCodes(170, 22, rec), (std::vector<int>{318}));  // Rollei R3, the last of its group
  EXPECT_EQ(apply(318).rec[148], 100);
}

TEST(GrisoldePresets, ResetValues) {
  struct Case {
    int n;
    bool quick;
    int value;
  };
  const Case cases[] = {{11, false, 128}, {12, false, 32}, {31, false, 8}, {45, false, 0x808080}, {71, false, 0},
                        {77, false, 32},  {4, true, 3},    {4, false, 0},  {41, true, 75},       {42, false, 0}};
  for (const Case& c : cases) {
    // No case expects -1, so a call that returns true without writing a value fails as well.
    int v = -1;
    ASSERT_TRUE(resetValue(c.n, c.quick, &v)) << c.n;
    EXPECT_EQ(v, c.value) << c.n;
  }
  int v;
  // A false return means that a reset leaves the control as it is, among them the mode (0), the
  // zoom (129) and the colour ranges (150 and 158).
  for (int kept : {0, 27, 38, 129, 150, 158, 229}) EXPECT_FALSE(resetValue(kept, false, &v)) << kept;
}
