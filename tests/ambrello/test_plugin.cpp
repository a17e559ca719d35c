// The filter object through the host core: runs without the dialog from the control table's
// values and the script values, in one piece, alike on any thread count and from run to run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "AmbrelloPlugin.h"
#include "Host.h"
#include "QuoThreads.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

QuoPlugin* AllocatePlugin() { return new AmbrelloPlugin(); }
void About() {}

namespace {

HostImage photo(int w, int h, int depth) {
  HostImage img = HostImage::make(w, h, 3, depth, false);
  const int top = depth == 16 ? 32768 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.setSample(x, y, 0, uint32_t(x * top / (w - 1)));
      img.setSample(x, y, 1, uint32_t(y * top / (h - 1)));
      img.setSample(x, y, 2, uint32_t(((x / 8 + y / 8) % 2) * top / 2 + top / 4));
    }
  return img;
}

using Values = std::vector<std::pair<int, int>>;

class Ambrello : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / ("am_plugin_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  }
  void TearDown() override {
    setProcessorCountOverride(0);
    fs::remove_all(home);
  }
  // A run without the dialog with the given script values; the output image's bytes.
  quo::host::Samples replay(const HostImage& image, const Values& values, int processors = 0,
                              const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    setProcessorCountOverride(processors);
    Host host;
    host.setImage(image);
    quo::host::Descriptor d;
    for (auto [n, v] : values) {
      char key[8];
      std::snprintf(key, sizeof key, "%04d", n);
      d.push_back({*quo::host::keyFromString(key), QUO_TYPE_INTEGER, v, ""});
    }
    for (const auto& [key, text] : texts) d.push_back({*quo::host::keyFromString(key), QUO_TYPE_TEXT, 0, text});
    host.options().script = d;
    host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
    const auto r = host.run(&PluginMain);
    EXPECT_EQ(r.result, 0);
    const auto pieces = host.callsNamed("advanceState");
    if (!pieces.empty()) firstPieceRows = pieces.front().outRect.bottom - pieces.front().outRect.top;
    return host.output().data;
  }
  fs::path home;
  int firstPieceRows = 0;
};

// Effect groups reachable through the framework's script keys.
const std::vector<std::pair<const char*, Values>> kGroups = {
    {"tone", {{20, 120}, {25, 40}, {22, 30}}},
    {"color", {{45, 150}}},
    {"bicolor", {{59, -150}}},
    {"red", {{246, 100}, {247, 30}}},
    {"saturation", {{82, 200}, {168, 3}}},
    {"warmth", {{132, 60}, {34, -30}}},
    {"summer", {{54, 80}}},
    {"polarizer", {{24, 70}, {42, 50}}},
    {"colorshift", {{50, 70}, {51, 20}}},
    {"grad", {{77, 80}, {76, 7}, {166, 30}}},
    {"ndgrad", {{184, -150}, {227, 2}}},
    {"diffusion", {{30, 70}, {31, 6}}},
    {"glow", {{121, 80}, {122, 5}, {33, 200}}},
    {"vignette", {{28, 80}, {95, 40}}},
    {"paper", {{21, 80}, {23, 10}}},
    {"grain", {{70, 120}, {71, 8}, {134, 40}}},
    {"noise", {{70, 100}, {71, 0}, {134, 100}}},
    {"frame", {{110, 100}}},
    {"mask", {{1, 4}, {45, 200}}},
    {"fade", {{45, 200}, {101, -40}, {203, 30}}},
};

}  // namespace

TEST_F(Ambrello, EveryGroupGivesTheSameBytesOnOneAndEightThreadsAndFromRunToRun) {
  for (int depth : {8, 16}) {
    const HostImage image = photo(96, 72, depth);
    for (const auto& [name, values] : kGroups) {
      SCOPED_TRACE(std::string(name) + (depth == 8 ? " 8-bit" : " 16-bit"));
      const auto one = replay(image, values, 1);
      const auto eight = replay(image, values, 8);
      const auto again = replay(image, values, 8);
      EXPECT_NE(one, image.data);
      EXPECT_EQ(one, eight);
      EXPECT_EQ(eight, again);
    }
  }
}

TEST_F(Ambrello, RunWithoutTheDialogStartsFromTheTableAndRendersInOnePiece) {
  // Only the frame's intensity: its widths and colours come from the control table.
  const HostImage image = photo(200, 250, 8);
  const auto out = replay(image, {{110, 100}});
  EXPECT_EQ(firstPieceRows, 250);
  auto at = [&](int x, int y, int p) { return out[(size_t(y) * 200 + size_t(x)) * 3 + size_t(p)]; };
  // Outside 250 (a sixteenth of 200 = 12 pixels) white, border 20 black, inside 80 white.
  EXPECT_EQ(at(11, 100, 0), 255);
  EXPECT_EQ(at(12, 100, 0), 0);
  EXPECT_EQ(at(12, 100, 1), 0);
  EXPECT_EQ(at(13, 100, 2), 255);
  EXPECT_EQ(at(100, 100, 2), image.data[(size_t(100) * 200 + 100) * 3 + 2]);
  // No values at all: the image as it was.
  EXPECT_EQ(replay(image, {{0, 3}}), image.data);
}

TEST_F(Ambrello, ScriptValuesAreLimitedToTheirControls) {
  const HostImage image = photo(64, 48, 8);
  EXPECT_EQ(replay(image, {{20, 99999}}), replay(image, {{20, 300}}));
  EXPECT_EQ(replay(image, {{132, -500}, {101, -1000}}), image.data);  // fade -100: nothing rendered
  EXPECT_NE(replay(image, {{20, 300}}), image.data);
}

TEST_F(Ambrello, PreviewOffInTheScriptStillRendersTheEffect) {
  const HostImage image = photo(64, 48, 8);
  EXPECT_EQ(replay(image, {{45, 150}, {339, 0}}), replay(image, {{45, 150}}));
}

TEST_F(Ambrello, ScriptTextsCarryTheCurvesSelectiveValuesAndBorders) {
  const HostImage image = photo(64, 48, 8);
  const auto plain = replay(image, {{0, 3}});
  // A tone curve through (60, 100): brighter mid tones.
  const auto curved = replay(image, {{0, 3}}, 0, {{"t000", "3,0,0,60,100,159,159,"}});
  EXPECT_NE(curved, plain);
  EXPECT_GT(curved[(size_t(20) * 64 + 20) * 3 + 1], image.data[(size_t(20) * 64 + 20) * 3 + 1]);
  // Repeated inputs and a count beyond the points: repaired, the same curve.
  EXPECT_EQ(replay(image, {{0, 3}}, 0, {{"t000", "40,0,0,60,100,60,10,159,159,"}}), curved);
  // Selective brightness of the red range (text slot 7), tolerance kept at 50.
  const auto red = replay(image, {{0, 3}}, 0, {{"t010", "80,0,0,0,50,"}});
  EXPECT_NE(red, plain);
  // Hue borders with a zero-width ramp go back to the built-in ones.
  EXPECT_EQ(replay(image, {{0, 3}}, 0, {{"t010", "80,0,0,0,50,"}, {"t020", "10,10,20,30,100,-50,-50,"}}), red);
}

TEST_F(Ambrello, TextsWrittenAndReadBackKeepTheWorkingState) {
  AmbrelloPlugin a;
  a.ws.cpCount[2] = 3;
  a.ws.cp[2][1][0] = 70, a.ws.cp[2][1][1] = 20, a.ws.cp[2][2][0] = a.ws.cp[2][2][1] = 159;
  a.ws.selective[4][2] = -33;
  a.ws.crossX[5] = -120, a.ws.crossY[5] = 44;
  ASSERT_EQ(a.writeScriptStrings(), 1);
  EXPECT_STREQ(a.getScriptString(0), "2,0,0,159,159,");
  EXPECT_STREQ(a.getScriptString(2), "3,0,0,70,20,159,159,");
  EXPECT_STREQ(a.getScriptString(16), "225,235,10,15,100,-50,-50,");
  EXPECT_STREQ(a.getScriptString(24), "0,0,0,0,0,0,0,");
  AmbrelloPlugin b;
  b.scriptStrings = a.scriptStrings;
  ASSERT_EQ(b.readScriptStrings(), 1);
  EXPECT_EQ(b.ws.cpCount[2], 3);
  EXPECT_EQ(b.ws.cp[2][1][0], 70);
  EXPECT_EQ(b.ws.selective[4][2], -33);
  EXPECT_EQ(b.ws.crossX[5], -120);
  EXPECT_EQ(b.ws.crossY[5], 44);
}
