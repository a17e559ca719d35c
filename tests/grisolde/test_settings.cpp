// The settings record as a file: layout, short files, load modes, clamping and the small files.
#include "QuoLineFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GRControls.h"
#include "GRSettings.h"
#include "TestFiles.h"

using namespace grisolde;
namespace fs = std::filesystem;

namespace {

// Each test's files in a folder of its own.
class GrisoldeSettings : public quo::test::TestFolder {
 protected:
  GrisoldeSettings() : TestFolder("gr_settings") {}
};

// A record whose every value is told apart from its neighbours.
Record distinct() {
  Record r = initialRecord();
  // Starts at 1, so control 0, the mode, keeps its initial value.
  for (int n = 1; n < kControls; ++n) {
    int lo, hi;
    valueRange(n, &lo, &hi);
    // Spreads the values over each control's own range, so loading clamps none of them. With a
    // range of 0..255, control 40 gets 280 % 256 = 24.
    if (hi > lo) r[n] = lo + (n * 7) % (hi - lo + 1);
  }
  const int sets[2][kMaskParams] = {{140, 50, 10, -20, 5, 0x0A0B0C}, {100, 20, 30, 1, 40, 0x102030}};
  std::memcpy(r.maskSets, sets, sizeof sets);
  r.selectedRange = 6;
  for (int i = 0; i < kRanges; ++i) {
    // Counts on without a repeat, so a shifted or swapped entry shows. The largest is 8 * 5 + 4 +
    // 1 = 45, well below the limit of 100.
    for (int k = 0; k < kRangeValues; ++k) r.selective[i][k] = i * 5 + k + 1;
    for (int k = 0; k < kRangeBorders; ++k) r.hueBorders[i][k] = i * 28 + k;
  }
  return r;
}

// The file's lines as written by hand: header then the given values.
void writeLines(const fs::path& p, const std::vector<int>& values, const char* header = "Grisolde1.0\n",
                const char* eol = "\n") {
  // Binary mode keeps the line ends exactly as passed in.
  std::ofstream out(p, std::ios::binary);
  out << header;
  for (int v : values) out << v << eol;
}

// The line count includes the header, so 40 lines carry 39 values, controls 0 to 38. recordValues
// fills the whole buffer, which is why the vector is cut only afterwards.
std::vector<int> fileValues(const Record& r, int lines) {
  std::vector<int> v(kRecordLines - 1);
  recordValues(r, v.data());
  v.resize(lines - 1);
  return v;
}

Record applied(const fs::path& p, Record now, LoadRules rules = {}) {
  const auto f = readRecordFile(p.string());
  // EXPECT rather than ASSERT, because ASSERT works only in functions that return void.
  EXPECT_TRUE(f.has_value());
  applyRecordFile(now, *f, rules);
  return now;
}

// Compares only what follows the controls in the file. The controls are left to the tests, as some
// of them keep their present value on loading.
bool sameArrays(const Record& a, const Record& b) {
  return std::memcmp(a.maskSets, b.maskSets, sizeof a.maskSets) == 0 && a.selectedRange == b.selectedRange &&
         std::memcmp(a.selective, b.selective, sizeof a.selective) == 0 &&
         std::memcmp(a.hueBorders, b.hueBorders, sizeof a.hueBorders) == 0;
}

}  // namespace

TEST_F(GrisoldeSettings, WritesTheRecordAsItsLinesAndReadsItBack) {
  const fs::path p = dir / "round.ini";
  const Record r = distinct();
  ASSERT_TRUE(writeRecordFile(p.string(), r));
  const std::string text = quo::test::fileContents(p);
  EXPECT_EQ(text.substr(0, 12), "Grisolde1.0\n");  // no NUL in the header line
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRecordLines);
  EXPECT_FALSE(fs::exists(p.string() + ".tmp"));

  Record back = initialRecord();
  back = applied(p, back);
  for (int n = 0; n < kControls; ++n) {
    // Even a full load keeps the zoom (129), the colour ranges (150 to 158) and everything from
    // 240 up as they are in the running dialog.
    const bool kept = n == 129 || (n >= 150 && n <= 158) || n >= 240;
    EXPECT_EQ(back[n], kept ? initialRecord()[n] : r[n]) << n;
  }
  EXPECT_TRUE(sameArrays(back, r));
}

TEST_F(GrisoldeSettings, ShortFilesKeepTheMissingSections) {
  const Record r = distinct();
  Record now = initialRecord();
  // Differs from the 6 in the file's record, so the checks can tell a kept selection from a loaded
  // one.
  now.selectedRange = 2;
  const fs::path p = dir / "short.ini";

  writeLines(p, fileValues(r, kControlsEnd));
  Record after = applied(p, now);
  EXPECT_EQ(after[kBrighten], r[kBrighten]);
  EXPECT_TRUE(sameArrays(after, now));

  // This file ends right after the two mask sets, before the selected range.
  writeLines(p, fileValues(r, kMaskSetsEnd));
  after = applied(p, now);
  EXPECT_EQ(std::memcmp(after.maskSets, r.maskSets, sizeof r.maskSets), 0);
  EXPECT_EQ(after.selectedRange, 2);
  EXPECT_EQ(std::memcmp(after.selective, now.selective, sizeof now.selective), 0);

  // A file cut inside the controls takes what it holds and nothing from undefined memory.
  writeLines(p, fileValues(r, 40));
  after = applied(p, now);
  // Control 30 is among the 39 values in the file; control 60 lies beyond the cut and keeps its
  // present value.
  EXPECT_EQ(after[30], r[30]);
  EXPECT_EQ(after[60], now[60]);
}

TEST_F(GrisoldeSettings, ToleratesOtherLineEndsAndAHeaderWithNul) {
  const Record r = distinct();
  const fs::path p = dir / "crlf.grp";
  writeLines(p, fileValues(r, kRecordLines), "Grisolde1.0\r\n", "\r\n");
  // The arrays stand at the end of the file, so a line miscounted anywhere before them would shift
  // them and show here.
  EXPECT_TRUE(sameArrays(applied(p, initialRecord()), r));
  std::string nul("Grisolde1.0");
  // The NUL has to be appended by itself: in a C string it would end the header, so writeLines
  // cannot produce this file.
  nul.push_back('\0');
  nul.push_back('\n');
  {
    std::ofstream out(p, std::ios::binary);
    out.write(nul.data(), std::streamsize(nul.size()));
    for (int v : fileValues(r, kRecordLines)) out << v << "\n";
  }
  EXPECT_TRUE(sameArrays(applied(p, initialRecord()), r));
}

TEST_F(GrisoldeSettings, LoadModesDecideWhatATakes) {
  const Record file = distinct();
  const fs::path p = dir / "modes.grp";
  ASSERT_TRUE(writeRecordFile(p.string(), file));
  const Record now = initialRecord();
  // Settings that belong to the user's dialog rather than to a look: a partial load keeps them and
  // a full load replaces them.
  const int prefs[] = {38, 39, 47, 86, 130, 136, 202, 204, 206, 212, 214, 229};

  LoadRules partial;
  partial.partial = true;
  Record after = applied(p, now, partial);
  for (int n : prefs) EXPECT_EQ(after[n], now[n]) << n;
  EXPECT_EQ(after[101], file[101]);
  EXPECT_EQ(after[kBrighten], file[kBrighten]);

  partial.loadingGRP = true;  // from the preset menu: the info tab stays as well
  EXPECT_EQ(applied(p, now, partial)[101], now[101]);

  after = applied(p, now);  // full load
  for (int n : prefs) EXPECT_EQ(after[n], file[n]) << n;

  // Of these three calls only the settings file with a false flag counts as full; the flag or a
  // .grp name makes the load partial.
  EXPECT_TRUE(isFullLoad("/x/Grisolde.ini", false));
  EXPECT_FALSE(isFullLoad("/x/Grisolde.ini", true));
  EXPECT_FALSE(isFullLoad("/x/look.grp", false));
}

TEST_F(GrisoldeSettings, JoinContrastIsReportedOnlyWhenItChanges) {
  Record file = initialRecord();
  file[kJoinContrast] = 1;
  const fs::path p = dir / "join.grp";
  ASSERT_TRUE(writeRecordFile(p.string(), file));
  const auto f = readRecordFile(p.string());
  LoadRules partial;
  partial.partial = true;
  Record now = initialRecord();
  EXPECT_TRUE(applyRecordFile(now, *f, partial).joinChanged);
  // The first call has already put the 1 into now, so the second finds no difference to report.
  EXPECT_FALSE(applyRecordFile(now, *f, partial).joinChanged);
}

TEST_F(GrisoldeSettings, ValuesAreClampedIntoTheirRanges) {
  std::vector<int> v = fileValues(initialRecord(), kRecordLines);
  // The vector leaves out the header, so control n stands at index n.
  auto ctlLine = [&](int n) -> int& { return v[n]; };
  ctlLine(kOvality) = 101;        // past the slider
  ctlLine(kSoftRadius) = -5;      // negative radius
  ctlLine(kGrainSize) = 50;
  ctlLine(kMethod) = 99;          // past the pop-up
  ctlLine(kMaskColor) = -1;
  ctlLine(kDensity) = 192;        // the ND grads' range
  // The 256 controls are followed by two mask sets of six values, so this is entry 2 of the second
  // set, the frame. Its 500 must come through without clamping.
  v[256 + 6 + 2] = 500;           // frame inside margin
  // Index 269, the first value of range 0; the selected range stands just before it. Nine ranges
  // of five values follow, so the hue borders begin at sel + 45.
  const int sel = 256 + 12 + 1;
  v[sel - 1] = 12;                // selected range
  v[sel + 1] = 200;               // range 0 contrast
  v[sel + 4] = 101;               // range 0 impact
  v[sel + 45] = 300;              // a hue border
  const fs::path p = dir / "clamp.ini";
  writeLines(p, v);
  const Record r = applied(p, initialRecord());
  EXPECT_EQ(r[kOvality], 100);
  EXPECT_EQ(r[kSoftRadius], 0);
  EXPECT_EQ(r[kGrainSize], 40);
  EXPECT_EQ(r[kMethod], 7);
  EXPECT_EQ(r[kMaskColor], 0);
  EXPECT_EQ(r[kDensity], 192);
  EXPECT_EQ(r.maskSets[kFrameSet][2], 500);
  // There are nine ranges, 0 to 8, so 12 is brought down to the last.
  EXPECT_EQ(r.selectedRange, 8);
  EXPECT_EQ(r.selective[0][1], 100);
  EXPECT_EQ(r.selective[0][4], 100);
  EXPECT_EQ(r.hueBorders[0][0], 255);
}

TEST_F(GrisoldeSettings, SmallFilesAndPaths) {
  const fs::path c = dir / "cloak.ini";
  ASSERT_TRUE(quo::writeCloakFile(c.string()));
  EXPECT_EQ(quo::test::fileContents(c), "111111\n");
  // A missing folder is reported as a failure and is not created.
  EXPECT_FALSE(writeRecordFile("/nonexistent-folder/x.ini", initialRecord()));
  EXPECT_FALSE(readRecordFile("/nonexistent-folder/x.ini").has_value());

  // The slash is replaced, so an image name cannot turn into a path with folders.
  EXPECT_EQ(loggedSettingsName("holiday/beach.jpg", 5), "holiday_beach.jpg");
  // Without an image name the number itself, as text, becomes the name.
  EXPECT_EQ(loggedSettingsName("", 123456789L * 10), "1234567890");
}

TEST(GrisoldeControls, TableIsConsistent) {
  std::set<int> seen;
  for (const CtlDef& d : kControlTable) {
    // insert reports false for a number already in the set, so this catches two controls sharing
    // one number.
    EXPECT_TRUE(seen.insert(d.n).second) << d.n;
    EXPECT_LT(d.n, 256);
    // The grain size is left out because its creation value 50 exceeds its maximum of 40.
    if (d.kind == K::Slider && d.n != kGrainSize) {
      EXPECT_LE(d.min, d.init) << d.n;
      EXPECT_LE(d.init, d.max) << d.n;
    }
    if (d.kind == K::Label) {
      // A label hangs on another control, which must therefore be in the table.
      EXPECT_NE(findCtl(d.anchor), nullptr) << d.n;
    }
  }
  EXPECT_EQ(initialValue(kGrainSize), 40);  // its creation value 50 lies past the range
  EXPECT_EQ(itemCount(kModeItems), 20);
  // The last index is 47, the "Custom" entry.
  EXPECT_EQ(itemCount(kFilmItems), 48);
  EXPECT_EQ(itemCount(kFrameItems), 27);
  EXPECT_EQ(initialValue(0), 2);
  EXPECT_EQ(initialValue(129), 15);
  EXPECT_EQ(initialValue(150), 0x0000FF);  // red as 0x00BBGGRR
  EXPECT_EQ(initialValue(155), 0xFF0000);  // blue
  EXPECT_TRUE(dontAddTrackingArea(38));
  EXPECT_FALSE(dontAddTrackingArea(39));
}
