// The settings format, the preset rules and the zoom steps.
#include "DunelleControls.h"
#include "DunelleSettings.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace dunelle;
namespace fs = std::filesystem;

namespace {

// Fixture for the tests that touch files. Names are joined to dir, which comes from TestFolder, so
// the tests never build a path outside it.
class DunelleFiles : public quo::test::TestFolder {
 protected:
  DunelleFiles() : TestFolder("dn_settings") {}
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // reader that gets the returned path therefore sees the complete text.
    std::ofstream(p) << text;
    return p.string();
  }
  static std::string lines(std::initializer_list<std::string> l) {
    std::string s;
    // The last entry gets a line feed as well. That matters because the reader rejects a file
    // whose final line is cut; the cut case below passes its text to write directly for this
    // reason.
    for (const auto& x : l) s += x + "\n";
    return s;
  }
};

Settings sample() {
  Settings s;
  s.method = 3;
  s.source[0] = 200, s.source[1] = 150, s.source[2] = 90;
  s.target[0] = s.target[1] = s.target[2] = 150;
  s.zoomFlag = 1;
  // Each control gets a different number, so a value written one line too early or late shows up.
  // Control 0 becomes -50 and control 119 becomes 119 * 3 - 50 = 307.
  for (int i = 0; i < kValues; ++i) s.values.push_back(i * 3 - 50);
  s.ownDefaults = "/home/me/Presets/mine.dnp";
  return s;
}

TEST_F(DunelleFiles, SettingsFileHas130LinesAndReadsBack) {
  const std::string path = (dir / "Dunelle.ini").string();
  ASSERT_TRUE(writeSettingsFile(path, sample()));
  std::ifstream in(path);
  std::vector<std::string> l;
  for (std::string x; std::getline(in, x);) l.push_back(x);
  // Nine head lines (version, method, six colour values, zoom flag), 120 control values and the
  // own-defaults path make 130. This has to be an ASSERT, since the checks below index up to
  // l[129].
  ASSERT_EQ(static_cast<int>(l.size()), kLines);
  EXPECT_EQ(l[0], "Dunelle2.03");
  EXPECT_EQ(l[1], "3");
  EXPECT_EQ(l[2], "200");
  EXPECT_EQ(l[8], "1");
  EXPECT_EQ(l[9], "-50");          // control 0
  EXPECT_EQ(l[128], "307");        // control 119
  EXPECT_EQ(l[129], "/home/me/Presets/mine.dnp");
  const auto back = readSettingsFile(path);
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->oldFormat);
  EXPECT_EQ(back->method, 3);
  EXPECT_EQ(back->source[0], 200);
  EXPECT_EQ(back->values, sample().values);
  EXPECT_EQ(back->ownDefaults, "/home/me/Presets/mine.dnp");
}

TEST_F(DunelleFiles, ReaderRules) {
  // Method 0 reads as 5; colours keep their low byte; a file may end after the zoom flag.
  auto s = readSettingsFile(write("short.dnp", lines({"Dunelle2.03", "0", "300", "20", "30", "1", "2", "3", "0"})));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->method, 5);
  // 300 & 255 is 44, so an oversized colour wraps to its low byte instead of being clamped to 255.
  EXPECT_EQ(s->source[0], 300 & 255);
  EXPECT_TRUE(s->values.empty());
  EXPECT_FALSE(s->hasOwnDefaults);
  // An old-format file inverts the mode (control 28).
  std::string old = lines({"Dunelle2.01", "1", "1", "2", "3", "4", "5", "6", "0"});
  // Only index 28 holds 1. It must come back as 0 while its neighbour 27 keeps its 7, which shows
  // that the inversion touches that one value and does not shift the list.
  for (int i = 0; i < 40; ++i) old += (i == 28 ? "1" : "7") + std::string("\n");
  s = readSettingsFile(write("old.ini", old));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->oldFormat);
  ASSERT_EQ(s->values.size(), 40u);
  EXPECT_EQ(s->values[28], 0);
  EXPECT_EQ(s->values[27], 7);
  // An unknown first line is read like the old format rather than refused, so the stored 0 at
  // index 28 comes back as 1.
  std::string zero = lines({"Something else", "1", "1", "2", "3", "4", "5", "6", "0"});
  for (int i = 0; i < 30; ++i) zero += (i == 28 ? "0" : "7") + std::string("\n");
  EXPECT_EQ(readSettingsFile(write("old0.ini", zero))->values[28], 1);
  // A cut file (no final line feed) or a missing one is no settings at all.
  EXPECT_FALSE(readSettingsFile(write("cut.ini", "Dunelle2.03\n5\n12")));
  EXPECT_FALSE(readSettingsFile((dir / "none.ini").string()));
  // An own-defaults line too long for a path slot is dropped.
  Settings longPath = sample();
  // 300 characters are too many for the slot. Writing still succeeds and the setting comes back
  // empty, not shortened to a wrong path.
  longPath.ownDefaults = std::string(300, 'a');
  ASSERT_TRUE(writeSettingsFile((dir / "long.ini").string(), longPath));
  EXPECT_EQ(readSettingsFile((dir / "long.ini").string())->ownDefaults, "");
}

TEST(DunelleRules, PresetsKeepTheViewAndPreferences) {
  for (int n : {28, 27, 87, 29, 11, 34, 17, 93, 89, 25, 12, 79}) EXPECT_TRUE(keptOnPresetLoad(n)) << n;
  for (int n : {60, 31, 4, 40, 9, 55, 229}) EXPECT_FALSE(keptOnPresetLoad(n)) << n;
}

TEST(DunelleRules, ZoomSteps) {
  // "-" from 12 goes to 14 (pop-up "7%"), from 14 to 16 ("6%") and stays there disabled.
  struct Case {
    // The item is a zero-based index into the zoom pop-up. Items 0 to 11 stand for divisors 1 to
    // 12, then item 12 is 14 and item 13 is 16, so item and divisor stop running in step after 12.
    int from, to, item;
    bool minus, plus;
  };
  const Case out[] = {{1, 2, 1, true, true}, {11, 12, 11, true, true}, {12, 14, 12, true, true},
                      {14, 16, 13, false, true}, {16, 16, 13, false, true}};
  for (const Case& k : out) {
    const ZoomStep s = zoomOut(k.from, false, false);
    EXPECT_EQ(s.divisor, k.to) << k.from;
    EXPECT_EQ(s.item, k.item) << k.from;
    EXPECT_EQ(s.minusOn, k.minus) << k.from;
    EXPECT_EQ(s.plusOn, k.plus) << k.from;
  }
  // "+" back: 16 to 14 to 12; at 1 "+" is disabled.
  const Case in[] = {{16, 14, 12, true, true}, {14, 12, 11, true, true}, {2, 1, 0, true, false}};
  for (const Case& k : in) {
    const ZoomStep s = zoomIn(k.from, false, false);
    EXPECT_EQ(s.divisor, k.to) << k.from;
    EXPECT_EQ(s.item, k.item) << k.from;
    EXPECT_EQ(s.plusOn, k.plus) << k.from;
  }
  // The two flags replace the single step. With the last one set, zooming out from 3 goes straight
  // to the end at 16; with the first one set, zooming in from 9 goes straight to 1.
  EXPECT_EQ(zoomOut(3, false, true).divisor, 16);
  EXPECT_EQ(zoomOut(3, true, false).divisor, -888);
  EXPECT_EQ(zoomIn(9, true, false).divisor, 1);
  const int items[][2] = {{0, 1}, {11, 12}, {12, 14}, {13, 16}};
  for (auto& k : items) EXPECT_EQ(zoomFromItem(k[0]).divisor, k[1]);
  EXPECT_EQ(zoomFromItem(15).divisor, -888);
}

TEST(DunelleRules, ZoomFlag) {
  // 3000 x 2000: the fit divisor is 3000 / 522 = 5.
  EXPECT_EQ(zoomFlag(6, 3000, 2000, 600, 400), 1);
  // A divisor equal to the fit divisor gives 0, while 6 against 5 gives 1.
  EXPECT_EQ(zoomFlag(5, 3000, 2000, 600, 400), 0);
  EXPECT_EQ(zoomFlag(2, 100, 80, 100, 80), 1);  // the fit divisor is at least 1
}

TEST(DunelleControlTable, EveryControlOnce) {
  bool seen[256] = {};
  for (const Page& p : kPages)
    for (const Ctl& c : p.rows) {
      // The range is asserted before c.n is used as an index into seen, so a bad number ends the
      // test instead of reading outside the array.
      ASSERT_GE(c.n, 0);
      ASSERT_LT(c.n, 256);
      EXPECT_FALSE(seen[c.n]) << c.n;
      seen[c.n] = true;
    }
  const int inits[][2] = {{28, 1}, {60, 2}, {31, 5}, {20, 3}, {9, 3}, {30, 0x808080}, {32, 0x808080}, {87, 0},
                          {8, 20}, {13, 20}, {40, 20}, {229, 1}, {27, 1}, {56, 1}, {21, 1}, {23, 1}};
  for (auto& k : inits) EXPECT_EQ(findCtl(k[0])->init, k[1]) << k[0];
  EXPECT_EQ(findCtl(31)->state, 0);  // the measuring method is never shown
}

}  // namespace
