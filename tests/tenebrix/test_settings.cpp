// The settings-file format and the small files written at OK and Cancel.
#include "QuoLineFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "TenebrixSettings.h"
#include "TestFiles.h"

using namespace tenebrix;
namespace fs = std::filesystem;
using quo::test::fileContents;
using quo::test::fileLines;

namespace {

class SettingsFiles : public quo::test::TestFolder {
 protected:
  SettingsFiles() : TestFolder("tx_settings") {}
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file, so a reader opened next sees the whole text. An existing file is truncated first.
  static void write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }

  // A store as command 2 leaves it: slot 1 current, its column taken from the controls.
  static Store filledStore() {
    Store st{};
    std::array<int, 256> c{};
    for (int n = 0; n < 256; ++n) c[n] = n * 3 - 100;
    // Entry 230 carries the slot number, so it is set to match st[1]; the ramp alone would put 230
    // * 3 - 100 = 590 there.
    c[230] = 1;
    // The array ends at index 255. Entry 256 of the column comes from storeColumn itself and reads
    // back as -1, the mark of a stored slot.
    storeColumn(st[1], c);
    st[0][5] = 42;
    st[2][256] = 0;
    return st;
  }
};

TEST_F(SettingsFiles, PresetHoldsTheCurrentSlotOnly) {
  const Store st = filledStore();
  ASSERT_TRUE(writeSettingsFile(path("p.txp"), st, 1, "/x/own.txp"));
  const auto l = fileLines(path("p.txp"));
  // 3 leading lines, 257 entries (0 to 256) and the own-defaults path make 261.
  ASSERT_EQ(l.size(), 261u);
  EXPECT_EQ(l[0], "Tenebrix1.0");
  EXPECT_EQ(l[1], "1");
  EXPECT_EQ(l[2], "1");
  EXPECT_EQ(l[3], std::to_string(-100));  // entry 0
  EXPECT_EQ(l[233], "1");                 // line 234: entry 230, the slot (c230)
  EXPECT_EQ(l[259], "-1");                // entry 256: stored
  EXPECT_EQ(l[260], "/x/own.txp");
}

TEST_F(SettingsFiles, SettingsFileHoldsAllThreeSlots) {
  const Store st = filledStore();
  ASSERT_TRUE(writeSettingsFile(path("Tenebrix.ini"), st, 1, ""));
  const auto l = fileLines(path("Tenebrix.ini"));
  // Three slots of 257 entries between the same 3 leading lines and 1 path line: 3 + 771 + 1 =
  // 775. An empty path still takes its line.
  ASSERT_EQ(l.size(), 775u);
  EXPECT_EQ(l[1], "3");
  EXPECT_EQ(l[3 + 5], "42");
  // Slots follow one another without a divider, so slot 1 starts at 3 + 257 = 260 and its entry
  // 256 is at 516.
  EXPECT_EQ(l[3 + 257 + 256], "-1");
  EXPECT_EQ(l[774], "");
}

TEST_F(SettingsFiles, SettingsFileRoundTripKeepsColumnsSlotAndOwnDefaults) {
  const Store st = filledStore();
  // The path with spaces shows that the line is read whole, not word by word.
  for (const std::string own : {"", "/home/u/My Presets/soft look.txp", "c"}) {
    ASSERT_TRUE(writeSettingsFile(path("Tenebrix.ini"), st, 2, own));
    const auto got = readSettingsFile(path("Tenebrix.ini"));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->count, 3);
    EXPECT_EQ(got->slot, 2);
    EXPECT_EQ(got->columns, st);
    EXPECT_EQ(got->ownDefaults, own);
  }
}

TEST_F(SettingsFiles, ShortPresetRepeatsTheLastNumber) {
  write(path("short.txp"), "Tenebrix1.0\n1\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  const auto got = readSettingsFile(path("short.txp"));
  ASSERT_TRUE(got);
  for (int n = 0; n < 10; ++n) EXPECT_EQ(got->columns[0][n], n + 1);
  for (int n = 10; n <= 256; ++n) EXPECT_EQ(got->columns[0][n], 10) << n;
}

TEST_F(SettingsFiles, EmptyOrCutSettingsFileIsNoSettings) {
  // A settings file is always written whole, so one that ends early is the first run, not zeros.
  std::string whole;
  {
    ASSERT_TRUE(writeSettingsFile(path("Tenebrix.ini"), filledStore(), 1, "/x/own.txp"));
    whole = fileContents(path("Tenebrix.ini"));
  }
  // Offset just after the 474th newline: the cut text ends cleanly on a line, with 471 of the 771
  // numbers present, so only the count of lines can give it away.
  const size_t cutAtLine474 = [&] {
    size_t at = 0;
    for (int n = 0; n < 474; ++n) at = whole.find('\n', at) + 1;
    return at;
  }();
  // The whole text ends in "/x/own.txp" and a newline, 11 characters. Taking off 1 removes only
  // that last newline; taking off 12 removes the path line and also the newline after the last
  // number.
  for (const std::string& text : {std::string(), std::string("Tenebrix1.0\n3\n"), whole.substr(0, cutAtLine474),
                                  whole.substr(0, whole.size() - 1), whole.substr(0, whole.size() - 12)}) {
    write(path("Tenebrix.ini"), text);
    EXPECT_FALSE(readSettingsFile(path("Tenebrix.ini"))) << text.size() << " bytes";
  }
  // The same text written back complete is accepted, so the refusals above come from the cuts and
  // not from rewriting the file.
  write(path("Tenebrix.ini"), whole);
  EXPECT_TRUE(readSettingsFile(path("Tenebrix.ini")));
  // A preset ending early still repeats its last number; an empty one is none.
  write(path("p.txp"), "");
  EXPECT_FALSE(readSettingsFile(path("p.txp")));
}

TEST_F(SettingsFiles, OverlongOwnDefaultsPathIsDroppedNotCut) {
  Store st{};
  const std::string longPath(400, 'a');
  // Writing still succeeds with a path that is too long; it comes back empty, since a shortened
  // path could name a different file.
  ASSERT_TRUE(writeSettingsFile(path("Tenebrix.ini"), st, 0, longPath));
  const auto got = readSettingsFile(path("Tenebrix.ini"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ownDefaults, "");
}

TEST_F(SettingsFiles, MissingFileIsNoSettingsAndUnwritablePathFails) {
  EXPECT_FALSE(readSettingsFile(path("none.ini")));
  EXPECT_FALSE(writeSettingsFile(path("no/such/dir.txp"), Store{}, 0, ""));
  EXPECT_FALSE(quo::writeCloakFile(path("no/such/cloak.ini")));
}

TEST_F(SettingsFiles, CloakFile) {
  ASSERT_TRUE(quo::writeCloakFile(path("cloak.ini")));
  EXPECT_EQ(fileContents(path("cloak.ini")), "111111\n");
}

TEST(SettingsPaths, Kind) {
  EXPECT_TRUE(isSettingsPath("/p/Tenebrix.ini"));
  // The ending decides: ".ini" in the middle of a name does not count, nor does "ini" without its
  // dot.
  EXPECT_FALSE(isSettingsPath("/p/x.ini.txp"));
  EXPECT_FALSE(isSettingsPath("ini"));
}

}  // namespace
