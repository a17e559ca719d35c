// Preset files and curves files: written and read back, damaged files refused whole, names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "AmbrelloControls.h"
#include "AmbrelloFiles.h"
#include "AmbrelloState.h"

using namespace ambrello;
namespace fs = std::filesystem;

namespace {

// Adds a comparison of v and ws as raw bytes, so a test can show that a refused load left both
// alone, not just the fields it looks at. v has to stay an array member: with a pointer, sizeof
// would cover only the pointer.
struct State : AmbrelloState {
  bool operator==(const State& o) const {
    return std::memcmp(v, o.v, sizeof v) == 0 && std::memcmp(&ws, &o.ws, sizeof ws) == 0;
  }
};

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // folder.
    dir = fs::temp_directory_path() / ("am_files_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left this folder behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Binary mode keeps line ends and curve bytes as given. The temporary stream closes at the end
  // of its statement, so the file is complete before its path is returned.
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir;
};

// A state that uses many groups: tone with a curve, selective values, grain, frame, fade.
State busy() {
  State s;
  s.v[20] = 120, s.v[25] = 30;
  // Only points 1 and 2 are set here; point 0 keeps its initial value.
  s.ws.cpCount[0] = 3;
  s.ws.cp[0][1][0] = 60, s.ws.cp[0][1][1] = 90, s.ws.cp[0][2][0] = s.ws.cp[0][2][1] = 159;
  s.ws.selective[3][2] = 40, s.v[114] = 40, s.ws.selective[3][4] = 70, s.v[97] = 20;
  s.v[70] = 100, s.v[71] = 12, s.v[110] = 100, s.v[29] = 0x123456, s.v[203] = -30;
  return s;
}

}  // namespace

TEST_F(Files, WrittenAndReadBackGiveTheSameValues) {
  State a = busy();
  GroupFlags flags;
  EXPECT_EQ(activatePresetSettings(a.v, a.ws, flags), 5);
  for (int g : {0, 9, 22, 23, 26}) EXPECT_TRUE(flags.on[g]) << g;
  const std::string path = (dir / "busy.amp").string();
  ASSERT_TRUE(savePreset(path, a.v, a.ws, flags));
  // The tone block: key, c + 2p values, the controls, then the points.
  const std::string text = presetFileText(a.v, a.ws, flags);
  // 12 = 6 control values + 2 * 3 points. The search from position 0 makes this a test of the
  // prefix.
  EXPECT_EQ(text.rfind("Ambrello1.0\n5\ngGenTone\n12\n0\n120\n30\n", 0), 0u);
  State b;
  b.v[54] = 55;  // replaced: the load resets first
  std::string error;
  ASSERT_TRUE(openPreset(path, false, b.target(), &error)) << error;
  EXPECT_EQ(b.v[54], 0);
  EXPECT_TRUE(b == a);
  // With combine the file's groups are laid over the current settings.
  State c;
  c.v[54] = 55;
  ASSERT_TRUE(openPreset(path, true, c.target(), &error));
  EXPECT_EQ(c.v[54], 55);
  EXPECT_EQ(c.v[20], 120);
}

TEST_F(Files, DamagedFilesAreRefusedAndNothingChanges) {
  State a = busy();
  GroupFlags flags;
  activatePresetSettings(a.v, a.ws, flags);
  const std::string good = presetFileText(a.v, a.ws, flags);
  // Each text breaks one rule. The second ends on a whole line, but its header still announces
  // five groups. The odd curve has 7 values: after the 6 controls one is left, which is half a
  // point.
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"cut in a line", good.substr(0, good.size() / 2)},
      {"cut after a line", good.substr(0, good.find("gFX2Grain"))},
      {"unknown group", "Ambrello1.0\n1\ngNoSuchGroup\n2\n1\n2\n"},
      {"wrong block size", "Ambrello1.0\n1\ngFX2Grain\n2\n1\n2\n"},
      {"odd curve values", "Ambrello1.0\n1\ngGenTone\n7\n0\n0\n0\n0\n0\n0\n5\n"},
      {"not a number", "Ambrello1.0\n1\ngFX2Paper\n3\n10\nten\n5\n"},
      {"empty", ""},
  };
  for (const auto& [why, text] : bad) {
    SCOPED_TRACE(why);
    // Starts from a filled state and loads without combine, so a reset done before the file is
    // fully checked would show up in the comparison.
    State s = busy();
    const State before = s;
    std::string error;
    EXPECT_FALSE(openPreset(write("bad.amp", text), false, s.target(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(s == before);
  }
  State s;
  std::string error;
  EXPECT_FALSE(openPreset((dir / "missing.amp").string(), false, s.target(), &error));
}

TEST_F(Files, ValuesAreLimitedAndCurvesRepaired) {
  State s;
  std::string error;
  // The tone block has 14 values: 6 controls, then the points (0,0), (70,40), (70,90) and
  // (159,159).
  const std::string text =
      "Ambrello1.0\n2\ngFX2Paper\n3\n500\n-4\n64\n0\n14\n0\n0\n0\n0\n0\n0\n0\n0\n70\n40\n70\n90\n159\n159\n";
  ASSERT_TRUE(openPreset(write("limits.amp", text), false, s.target(), &error)) << error;
  // 500 comes down to 100 and -4 up to 0; out-of-range numbers do not make the load fail.
  EXPECT_EQ(s.v[21], 100);
  EXPECT_EQ(s.v[23], 0);
  EXPECT_EQ(s.ws.cpCount[0], 3);  // group key "0" in decimal; the repeated input dropped
  // Of the two points at input 70 the first stays, with output 40, and (159,159) moves up to index
  // 2.
  EXPECT_EQ(s.ws.cp[0][1][0], 70);
  EXPECT_EQ(s.ws.cp[0][1][1], 40);
  EXPECT_EQ(s.ws.cp[0][2][0], 159);
}

TEST_F(Files, CurvesFileImport) {
  // High byte first: 300 becomes the bytes 1 and 44.
  auto be16 = [](std::string& s, int v) { s += char(v >> 8), s += char(v & 255); };
  std::string acv;
  be16(acv, 4), be16(acv, 4);
  // Four curves of three points; the middle point of the first is output 64 at input 128.
  for (int c = 0; c < 4; ++c) {
    be16(acv, 3);
    be16(acv, 0), be16(acv, 0);
    be16(acv, c == 0 ? 64 : 128), be16(acv, 128);
    be16(acv, 300), be16(acv, 255);  // above 255 counts as 255
  }
  State s;
  s.v[45] = 90;
  std::string error;
  ASSERT_TRUE(openPreset(write("curves.acv", acv), true, s.target(), &error)) << error;
  EXPECT_EQ(s.ws.cpCount[0], 3);
  // The file stores output before input, cp input before output. 0..255 is scaled to 0..159 and
  // cut to whole numbers: 128 * 159 / 255 = 79.8 gives 79, and 64 gives 39.
  EXPECT_EQ(s.ws.cp[0][1][0], 79);
  EXPECT_EQ(s.ws.cp[0][1][1], 39);
  EXPECT_EQ(s.ws.cp[0][2][1], 159);
  EXPECT_EQ(s.ws.cp[3][1][1], 79);
  EXPECT_EQ(s.v[45], 90);  // the curves file sets no control values
  const State before = s;
  error.clear();
  // 20 bytes hold the 4-byte header, the first curve (2 + 3 * 4 = 14) and the second curve's point
  // count, but none of its points.
  EXPECT_FALSE(openPreset(write("cut.acv", acv.substr(0, 20)), false, s.target(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(s == before);
}

TEST(FileNames, PresetNamesAndLoggedSettings) {
  EXPECT_EQ(presetFileName("Cool/Warm Grad"), "Cool_Warm Grad");
  EXPECT_EQ(presetFileName("Kodak Ektachr. G"), "Kodak Ektachr. G");
  EXPECT_EQ(presetFileName(".."), "Preset");
  EXPECT_EQ(presetFileName(""), "Preset");
  EXPECT_EQ(loggedSettingsPath("/p/logfiles/", "/Users/x/photo.tif"), "/p/logfiles/photo.tif.amp");
  // Backslashes separate folders too, and the missing slash after the log folder is added.
  EXPECT_EQ(loggedSettingsPath("/p/logfiles", "C:\\x\\..\\y.jpg"), "/p/logfiles/y.jpg.amp");
  // Only the last part of the picture's path is used, so the result stays in the log folder.
  EXPECT_EQ(loggedSettingsPath("/p/logfiles/", "../../etc/passwd"), "/p/logfiles/passwd.amp");
  EXPECT_EQ(loggedSettingsPath("/p/logfiles/", ".."), "/p/logfiles/Preset.amp");
}
