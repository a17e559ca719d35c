// The filter object through the host core: runs without the dialog from the control table's
// values and the script values, in one piece, alike on any thread count and from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "AMRender.h"
#include "AkSynth.h"
#include "QuoScriptedServices.h"
#include "AmbrelloActions.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPlugin.h"
#include "AmbrelloPresets.h"
#include "Host.h"
#include "PluginHarness.h"
#include "ImageIO.h"
#include "QuoThreads.h"

// Drives the plug-in's entry point through a simulated host and judges it mainly by comparing
// output bytes. Two fixture helpers carry most tests: replay feeds numbered control values and
// texts to a run without the dialog, and dialogRun works the dialog on the fixture's own host,
// whose settings files then shape the next dialog. Expected images come from a second replay, from
// the untouched input, or from kernelRender, which calls the renderer directly. Further tests
// start the filterhost program as a separate process on PNG files, and the last one operates the
// dialog's controls and saves screenshots.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using namespace ambrello;
using quo::host::Host;
using quo::host::HostImage;

// The object reads its resources from the built bundle.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<AmbrelloPlugin>("Ambrello"); }
void About() {}

namespace {

// Red ramps from left to right, green from top to bottom, and blue alternates in cells of 8
// pixels, so tones, hues and edges all occur. In 8 bits blue is 63 or 127 + 63 = 190. Both w and h
// must be at least 2, because the ramps divide by w - 1 and h - 1.
HostImage photo(int w, int h, int depth) {
  HostImage img = HostImage::make(w, h, 3, depth, false);
  // 16-bit samples run from 0 to 32768 here, not to 65535.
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

// Fixture for the tests below. replay builds a fresh host for its run, while dialogRun uses the
// inherited host, so a replay leaves the image and output of a dialog run untouched.
class Ambrello : public quo::test::PluginTest<AmbrelloPlugin> {
 protected:
  Ambrello() : PluginTest("Ambrello", "am_plugin") {}
  void TearDown() override {
    // replay leaves its processor count in force when it returns; putting 0 back here keeps a
    // count of 1 or 8 from reaching the next test.
    setProcessorCountOverride(0);
    PluginTest::TearDown();
  }
  // A run without the dialog with the given script values; the output image's bytes.
  std::vector<uint8_t> replay(const HostImage& image, const Values& values, int processors = 0,
                              const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    // Set before the run and not restored afterwards: it holds until the next replay or TearDown.
    setProcessorCountOverride(processors);
    Host silent;
    silent.setImage(image);
    quo::host::Descriptor d;
    for (auto [n, v] : values) {
      char key[8];
      // Script keys are four characters, so control 20 becomes "0020". The buffer has room for
      // numbers of up to seven digits, but only four-digit ones give a key of the right length.
      std::snprintf(key, sizeof key, "%04d", n);
      d.push_back({*quo::host::keyFromString(key), QUO_TYPE_INTEGER, v, ""});
    }
    for (const auto& [key, text] : texts) d.push_back({*quo::host::keyFromString(key), QUO_TYPE_TEXT, 0, text});
    silent.options().script = d;
    silent.options().playInfo = QUO_PLAY_DONT_DISPLAY;
    const auto r = silent.run(&PluginMain);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // after a failure the output is still handed back.
    EXPECT_EQ(r.result, 0);
    const auto pieces = silent.callsNamed("advanceState");
    // The height of the first rectangle passed to advanceState tells whether the image was asked
    // for in one piece. Without such a call the value of an earlier replay stays.
    if (!pieces.empty()) firstPieceRows = pieces.front().outRect.bottom - pieces.front().outRect.top;
    return silent.output().data;
  }
  // The dialog on a holiday photo: the Brightness it opened with, then OK with brightness set
  // (0: left) and "Log Settings" on; the output's bytes, and the values the run recorded.
  std::pair<int, std::vector<uint8_t>> dialogRun(int brightness, quo::host::Descriptor* recorded = nullptr) {
    host.setImage(photo(96, 64, 8));
    host.options().title = "/pictures/holiday.tif";
    // Stays -1 if the dialog callback is not reached, which no test expects as a brightness.
    int seen = -1;
    EXPECT_EQ(hostRun([&](AmbrelloPlugin& p) {
                seen = p.getCtlVal(20);
                if (brightness) p.setCtlVal(20, brightness);
                p.setCtlVal(335, 1);  // "Log Settings"
                p.doAction(CTLACTION_OK);
              }).result,
              0);
    // Copied out because the caller's descriptor must outlast the host's next run.
    if (recorded && host.recorded()) *recorded = *host.recorded();
    return {seen, host.output().data};
  }

  // Written by replay as a side effect, so it describes the latest replay that advanced.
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

// Renders 20 groups at two depths, three times each. The second run with eight threads separates a
// result that depends on the thread count from one that changes between runs.
TEST_F(Ambrello, EveryGroupGivesTheSameBytesOnOneAndEightThreadsAndFromRunToRun) {
  for (int depth : {8, 16}) {
    const HostImage image = photo(96, 72, depth);
    for (const auto& [name, values] : kGroups) {
      SCOPED_TRACE(std::string(name) + (depth == 8 ? " 8-bit" : " 16-bit"));
      const auto one = replay(image, values, 1);
      const auto eight = replay(image, values, 8);
      const auto again = replay(image, values, 8);
      // Without this a group that does nothing would pass both equalities below.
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
  // The full image height: the first piece already covers all 250 rows.
  EXPECT_EQ(firstPieceRows, 250);
  // Pixels are interleaved, three bytes each without row padding: x = 11, y = 100 starts at (100 *
  // 200 + 11) * 3 = 60033.
  auto at = [&](int x, int y, int p) { return out[(size_t(y) * 200 + size_t(x)) * 3 + size_t(p)]; };
  // Outside 250 (a sixteenth of 200 = 12 pixels) white, border 20 black, inside 80 white.
  EXPECT_EQ(at(11, 100, 0), 255);
  // The black line is a single pixel wide: columns 0 to 11 are the outer white, 12 is black and 13
  // starts the inner white.
  EXPECT_EQ(at(12, 100, 0), 0);
  EXPECT_EQ(at(12, 100, 1), 0);
  EXPECT_EQ(at(13, 100, 2), 255);
  // The centre lies inside the frame and must keep its input value.
  EXPECT_EQ(at(100, 100, 2), image.data[(size_t(100) * 200 + 100) * 3 + 2]);
  // No values at all: the image as it was.
  EXPECT_EQ(replay(image, {{0, 3}}), image.data);
}

TEST_F(Ambrello, ScriptValuesAreLimitedToTheirControls) {
  const HostImage image = photo(64, 48, 8);
  // 99999 must act as 300, the upper limit of control 20.
  EXPECT_EQ(replay(image, {{20, 99999}}), replay(image, {{20, 300}}));
  // Both values lie below their ranges. With the fade held at its lower limit nothing of the
  // effect is left, so the input comes back unchanged.
  EXPECT_EQ(replay(image, {{132, -500}, {101, -1000}}), image.data);  // fade -100: nothing rendered
  // Shows that 300 has an effect at all; otherwise the first comparison could hold between two
  // unchanged images.
  EXPECT_NE(replay(image, {{20, 300}}), image.data);
}

TEST_F(Ambrello, PreviewOffInTheScriptStillRendersTheEffect) {
  const HostImage image = photo(64, 48, 8);
  // Control 339 set to 0 must make no difference to the rendered bytes, so the same effect without
  // that key is the reference.
  EXPECT_EQ(replay(image, {{45, 150}, {339, 0}}), replay(image, {{45, 150}}));
}

TEST_F(Ambrello, ScriptTextsCarryTheCurvesSelectiveValuesAndBorders) {
  const HostImage image = photo(64, 48, 8);
  // The reference for the texts: a run whose only script entry is control 0, which leaves the
  // picture as it is.
  const auto plain = replay(image, {{0, 3}});
  // A tone curve through (60, 100): brighter mid tones.
  const auto curved = replay(image, {{0, 3}}, 0, {{"t000", "3,0,0,60,100,159,159,"}});
  EXPECT_NE(curved, plain);
  // Compares green at x = 20, y = 20, which is 20 * 255 / 47 = 108 in the input, a mid tone that
  // the raised point must brighten.
  EXPECT_GT(curved[(size_t(20) * 64 + 20) * 3 + 1], image.data[(size_t(20) * 64 + 20) * 3 + 1]);
  // Repeated inputs and a count beyond the points: repaired, the same curve.
  EXPECT_EQ(replay(image, {{0, 3}}, 0, {{"t000", "40,0,0,60,100,60,10,159,159,"}}), curved);
  // Selective brightness of the red range (text slot 7), tolerance kept at 50.
  const auto red = replay(image, {{0, 3}}, 0, {{"t010", "80,0,0,0,50,"}});
  EXPECT_NE(red, plain);
  // Hue borders with a zero-width ramp go back to the built-in ones.
  EXPECT_EQ(replay(image, {{0, 3}}, 0, {{"t010", "80,0,0,0,50,"}, {"t020", "10,10,20,30,100,-50,-50,"}}), red);
}

// Gives three kinds of text more numbers than their rows take and checks that the surplus is
// dropped instead of landing in the neighbouring row.
TEST_F(Ambrello, TextsNeverSpillIntoTheNextRow) {
  AmbrelloPlugin a;
  a.allocScriptStrings();
  // A selective row takes five values, so 5 is the last one kept. Stored without a limit, the 6
  // would turn up in selective[1][0], which must still be 0.
  std::snprintf(a.getScriptString(7), 256, "1,2,3,4,5,6,7,8,9,");
  std::snprintf(a.getScriptString(25), 256, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,");
  // The count says 2 although 18 pairs follow; only the first two may be used, and the next curve
  // must keep its own count of 2.
  std::snprintf(a.getScriptString(0), 256, "2,0,0,159,159,1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9,10,10,11,11,12,12,13,13,14,14,15,15,16,16,");
  ASSERT_EQ(a.readScriptStrings(), 1);
  EXPECT_EQ(a.ws.selective[0][4], 5);
  EXPECT_EQ(a.ws.selective[1][0], 0);
  // The numbers are read as x,y pairs, so index 5 takes the sixth pair, 11 and 12.
  EXPECT_EQ(a.ws.crossX[5], 11);
  EXPECT_EQ(a.ws.crossY[5], 12);
  EXPECT_EQ(a.ws.cpCount[0], 2);
  EXPECT_EQ(a.ws.cpCount[1], 2);
}

// Checks the exact wording of the texts as well as the round trip, so a change to writer and
// reader together that still agrees with itself would fail here.
TEST_F(Ambrello, TextsWrittenAndReadBackKeepTheWorkingState) {
  AmbrelloPlugin a;
  a.ws.cpCount[2] = 3;
  // Only points 1 and 2 are set; point 0 keeps its initial 0,0, as the expected text of slot 2
  // shows.
  a.ws.cp[2][1][0] = 70, a.ws.cp[2][1][1] = 20, a.ws.cp[2][2][0] = a.ws.cp[2][2][1] = 159;
  a.ws.selective[4][2] = -33;
  a.ws.crossX[5] = -120, a.ws.crossY[5] = 44;
  ASSERT_EQ(a.writeScriptStrings(), 1);
  EXPECT_STREQ(a.getScriptString(0), "2,0,0,159,159,");
  EXPECT_STREQ(a.getScriptString(2), "3,0,0,70,20,159,159,");
  EXPECT_STREQ(a.getScriptString(16), "225,235,10,15,100,-50,-50,");
  EXPECT_STREQ(a.getScriptString(24), "0,0,0,0,0,0,0,");
  AmbrelloPlugin b;
  // The second object gets nothing but the texts, so the values checked below can only have come
  // through readScriptStrings.
  b.scriptStrings = a.scriptStrings;
  ASSERT_EQ(b.readScriptStrings(), 1);
  EXPECT_EQ(b.ws.cpCount[2], 3);
  EXPECT_EQ(b.ws.cp[2][1][0], 70);
  EXPECT_EQ(b.ws.selective[4][2], -33);
  EXPECT_EQ(b.ws.crossX[5], -120);
  EXPECT_EQ(b.ws.crossY[5], 44);
}

namespace {

// The build's sample photograph reduced to w x h (a generated picture when it is missing).
HostImage samplePhoto(int w, int h) {
  HostImage full;
  quo::host::ImageMetadata meta;
  std::string error;
  // Tests using this picture must therefore hold for either source, and cannot rely on particular
  // pixel values.
  if (!quo::host::loadImage(std::string(QUO_BIN_DIR) + "/../sample.jpg", full, meta, error)) return photo(w, h, 8);
  // Reduced by picking the nearest source pixel without averaging. Samples are copied unscaled
  // into an 8-bit image, so the source has to be 8 bits deep with at least three planes.
  HostImage small = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) small.setSample(x, y, c, full.sample(x * full.width / w, y * full.height / h, c));
  return small;
}

// The preset applied to the initial values, rendered by the kernel.
std::vector<uint8_t> kernelRender(const HostImage& image, int row) {
  // Follows the order the settings need: table values and default working state first, then the
  // preset over them, since a preset need not set everything. This gives a reference that does not
  // pass through the host or the script keys.
  AMParams p;
  for (int n = 0; n < kValues; ++n) p.v[n] = ctlInit(n);
  defaultWorkingState(p.ws);
  setPreset({p.v, &p.ws}, row, false);
  // A fixed seed keeps grain repeatable; the callers compare this result byte for byte with a run
  // of the plug-in.
  p.grainSeed = 1;
  std::vector<uint8_t> out = image.data;
  // The sizes set here all equal the image's own, so the whole picture is rendered at its full
  // scale.
  AMGeometry g;
  g.x1 = g.W = g.Wf = g.FW = image.width;
  g.y1 = g.H = g.Hf = g.FH = image.height;
  AMImage<uint8_t> img;
  img.in = image.data.data();
  img.out = out.data();
  // Rows are packed: 256 pixels take 768 bytes.
  img.inRowBytes = img.outRowBytes = std::ptrdiff_t(image.width) * 3;
  AMRenderCache cache;
  renderAmbrello(cache, p, g, img);
  return out;
}

}  // namespace

// Turns a preset into script values and texts, replays them, and expects the bytes that the
// renderer gives for the same preset. This ties presetActions to setPreset.
TEST_F(Ambrello, PresetActionsReplayThePresetAndMakeAContactSheet) {
  const int w = 256, h = 192;
  const HostImage image = samplePhoto(w, h);
  // One preset of every category (its second row), on a sheet of 6 x 4 tiles.
  HostImage sheet = HostImage::make(w * 6, h * 4, 3, 8, false);
  // Category 0 is left out. The sheet has 24 tiles, so the loop fits as long as kPresetCategories
  // is at most 25.
  for (int k = 1; k < kPresetCategories; ++k) {
    const int row = kPresetBound[k] + 1;
    SCOPED_TRACE(kPresetNameEN[row]);
    Values values;
    std::vector<std::pair<std::string, std::string>> texts;
    // Text entries keep their key, the others have it turned into a number, which replay formats
    // back to four digits. stoi reads decimal, so the leading zeros of "0020" do no harm.
    for (const ActionItem& item : presetActions(row)) {
      if (item.isText) texts.push_back({item.key, item.text});
      else values.push_back({std::stoi(item.key), item.value});
    }
    const auto out = replay(image, values, 0, texts);
    if (k != 21) {
      EXPECT_NE(out, image.data);  // a mask alone only says where effects go
    }
    EXPECT_EQ(out, kernelRender(image, row));
    // Tiles fill row by row: k = 8 gives column 7 % 6 = 1 and row 7 / 6 = 1, so its corner is at
    // 256, 192.
    const int tx = (k - 1) % 6 * w, ty = (k - 1) / 6 * h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) sheet.setSample(tx + x, ty + y, c, out[(size_t(y) * w + x) * 3 + size_t(c)]);
  }
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
  fs::create_directories(dir);
  std::string error, warning;
  // The sheet is there to be looked at; only the saving is checked.
  EXPECT_TRUE(quo::host::saveImageAtomically(sheet, (dir / "presets.png").string(), {}, error, warning)) << error;
}

namespace {

// A last line without a line break counts too, and a file that cannot be opened gives 0.
int lineCount(const fs::path& p) {
  std::ifstream in(p);
  int n = 0;
  for (std::string l; std::getline(in, l);) ++n;
  return n;
}

}  // namespace

namespace {

// A dialog run on a small photograph titled "holiday.tif": reads control 20 when the dialog is
// up, sets it to `brightness` (when not 0) and presses OK. Returns what it read and the output.

}  // namespace

TEST_F(Ambrello, OkInTheDialogKeepsTheSettingsAndTheNextDialogStartsFromThem) {
  quo::host::Descriptor recorded;
  const auto first = dialogRun(150, &recorded);
  // Nothing has been saved yet, so the dialog opens with the control table's 0.
  EXPECT_EQ(first.first, 0);
  // The run records its values and texts; replayed without the dialog they give its image.
  Values values;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& item : recorded) {
    // Unpacks the key from its highest byte down into four characters and a closing zero, the
    // reverse of what keyFromString is used for in replay.
    char key[5] = {char(item.key >> 24), char(item.key >> 16), char(item.key >> 8), char(item.key), 0};
    if (item.type == QUO_TYPE_TEXT) texts.push_back({key, item.text});
    else if (key[0] >= '0' && key[0] <= '9') values.push_back({std::atoi(key), item.integer});
  }
  EXPECT_NE(std::find(values.begin(), values.end(), std::pair<int, int>{20, 150}), values.end());
  // One text for each of the slots 0 to 25.
  EXPECT_EQ(texts.size(), 26u);
  EXPECT_EQ(replay(photo(96, 64, 8), values, 0, texts), first.second);
  // Exact line counts pin the layout of both settings files; adding a stored value means changing
  // these numbers.
  EXPECT_EQ(lineCount(prefs / "Ambrello.ini"), 1398);
  EXPECT_EQ(lineCount(prefs / "AMdialog.ini"), 126);
  // The log is named after the picture's file name, extension included, without its folder.
  EXPECT_TRUE(fs::exists(prefs / "logfiles" / "holiday.tif.amp"));
  const auto second = dialogRun(0);
  EXPECT_EQ(second.first, 150);  // the previous settings' slot
  EXPECT_EQ(second.second, first.second);
  // Makes sure that brightness 150 changed the image, so the equalities above compare a real
  // effect.
  EXPECT_NE(first.second, photo(96, 64, 8).data);
}

TEST_F(Ambrello, StartUpChoiceLoadsTheLoggedSettingsOverThePreviousOnes) {
  fs::create_directories(prefs / "logfiles");
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctlInit(n);
  WorkingState ws;
  defaultWorkingState(ws);
  v[20] = 150;
  SettingsFile f;
  // All slots hold brightness 150, so reading any of them instead of the log would show up as 150
  // where 77 is expected.
  for (Snapshot& s : f.slots) s = takeSnapshot(v, ws);
  ASSERT_TRUE(saveSettings((prefs / "Ambrello.ini").string(), f));
  DialogState d;
  // Entry i belongs to control 310 + i, so the start-up choice, control 322, is entry 12.
  for (int i = 0; i < 90; ++i) d.values[i] = ctlInit(310 + i);
  d.values[322 - 310] = 3;  // "Logged Settings"
  ASSERT_TRUE(saveDialogSettings((prefs / "AMdialog.ini").string(), d));
  v[20] = 77;
  GroupFlags flags;
  // Prepares the group flags that savePreset takes along with the values.
  activatePresetSettings(v, ws, flags);
  ASSERT_TRUE(savePreset((prefs / "logfiles" / "holiday.tif.amp").string(), v, ws, flags));
  // dialogRun titles its picture holiday.tif, which is what leads it to the log file written
  // above.
  EXPECT_EQ(dialogRun(0).first, 77);
  // "Default Settings" starts from the table.
  d.values[322 - 310] = 0;
  // Written again in full because the dialog run in between ended with OK, which saves the dialog
  // settings too.
  ASSERT_TRUE(saveDialogSettings((prefs / "AMdialog.ini").string(), d));
  EXPECT_EQ(dialogRun(0).first, 0);
}

TEST_F(Ambrello, OwnPresetsAreThePresetFilesOfThePresetFolder) {
  AmbrelloPlugin p;
  char folder[kQuoStrLen];
  p.getPresetFolder(folder);
  // Creates the preset folder along with a directory whose name looks like a preset; it must not
  // be listed.
  fs::create_directories(fs::path(folder) / "sub.amp");
  for (const char* name : {"b.amp", "a.acv", "c.AMP", "d.txt"}) std::ofstream(fs::path(folder) / name) << "x";
  const auto own = p.readOwnPresets();
  // Two of the five entries remain: the directory, the .txt file and the upper-case .AMP are
  // passed over. The size is asserted before the elements are read.
  ASSERT_EQ(own.size(), 2u);
  // a.acv was written after b.amp but comes first, so the list is in name order.
  EXPECT_EQ(fs::path(own[0]).filename(), "a.acv");
  EXPECT_EQ(fs::path(own[1]).filename(), "b.amp");
}

// Both runs are separate processes, so state left in memory by the first cannot make the second
// agree.
TEST_F(Ambrello, FilterhostReplaysAnActionsFileAlikeEveryTimeIn8And16Bits) {
  for (int depth : {8, 16}) {
    SCOPED_TRACE(depth);
    std::string error, warning;
    const fs::path in = home / "in.png";
    ASSERT_TRUE(quo::host::saveImageAtomically(photo(120, 90, depth), in.string(), {}, error, warning)) << error;
    std::vector<std::vector<uint8_t>> outs;
    for (int run = 0; run < 2; ++run) {
      const fs::path out = home / ("out" + std::to_string(run) + ".png");
      // Paths are wrapped in single quotes for the shell, which copes with spaces but not with a
      // path that contains a single quote.
      const std::string cmd = std::string(QUO_BIN_DIR) + "/filterhost run '" QUO_PLUGIN_DIR "/Ambrello.plugin' '" +
                              in.string() + "' '" + out.string() + "' --no-progress --actions '" QUO_SOURCE_DIR
                              "/Ambrello/examples/heavy.json' > /dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      HostImage result;
      double dpi = 0;
      ASSERT_TRUE(quo::host::loadImage(out.string(), result, dpi, error)) << error;
      EXPECT_EQ(result.depth, depth);
      outs.push_back(result.data);
    }
    HostImage input;
    double dpi = 0;
    // The input is read back from its PNG, so that a rounding on the way through the file cannot
    // pass for an effect.
    ASSERT_TRUE(quo::host::loadImage(in.string(), input, dpi, error));
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_NE(outs[0], input.data);
  }
}

// A grey picture (with transparency when alpha) and the colour picture of the same greys.
HostImage greyPhoto(int w, int h, int depth, bool alpha) {
  HostImage img = HostImage::make(w, h, alpha ? 2 : 1, depth, alpha);
  const int top = depth == 16 ? 32768 : 255;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The ramp plus the checks wraps around past full scale. In 8 bits and 64 pixels wide, x =
      // 60, y = 0 gives 242 + 85 = 327, stored as 327 % 256 = 71.
      img.setSample(x, y, 0, uint32_t((x * top / (w - 1) + ((x / 8 + y / 8) % 2) * top / 3) % (top + 1)));
      // Transparency varies from pixel to pixel, so a plane that was filled, shifted or swapped
      // would be noticed.
      if (alpha) img.setSample(x, y, 1, uint32_t((y * 7 + x) % (top + 1)));
    }
  return img;
}
// Repeats the grey in all three planes and leaves any transparency out, because the twin only
// serves to predict the grey result.
HostImage colourTwin(const HostImage& grey) {
  HostImage img = HostImage::make(grey.width, grey.height, 3, grey.depth, false);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x)
      for (int c = 0; c < 3; ++c) img.setSample(x, y, c, grey.sample(x, y, 0));
  return img;
}

TEST_F(Ambrello, AGreyPictureRendersAsItsColourTwinAndKeepsItsTransparency) {
  for (int depth : {8, 16})
    for (bool alpha : {false, true})
      for (const char* name : {"tone", "warmth", "color", "vignette", "grain"}) {
        SCOPED_TRACE(std::string(name) + (depth == 8 ? " 8-bit" : " 16-bit") + (alpha ? " alpha" : ""));
        // The result of the search is used unchecked: the names in the loop must exist in kGroups.
        const Values& values = std::find_if(kGroups.begin(), kGroups.end(), [&](const auto& g) {
                                 return std::string(g.first) == name;
                               })->second;
        const HostImage grey = greyPhoto(64, 48, depth, alpha);
        // Copies first, so that size, depth and planes are right for sample(); only the bytes are
        // then replaced.
        HostImage out = grey, colour = colourTwin(grey);
        out.data = replay(grey, values);
        colour.data = replay(colour, values);
        ASSERT_EQ(out.data.size(), grey.data.size());
        EXPECT_NE(out.data, grey.data);
        // Counts mismatches and reports once per case instead of once per pixel.
        int wrong = 0;
        for (int y = 0; y < grey.height; ++y)
          for (int x = 0; x < grey.width; ++x) {
            // Luminance 0.299 R + 0.587 G + 0.114 B, rounded down.
            const int expect = int((299 * colour.sample(x, y, 0) + 587 * colour.sample(x, y, 1) + 114 * colour.sample(x, y, 2)) / 1000);
            // For example 100, 150, 200 gives (29900 + 88050 + 22800) / 1000 = 140.
            wrong += int(out.sample(x, y, 0)) != expect;
            if (alpha) wrong += out.sample(x, y, 1) != grey.sample(x, y, 1);
          }
        EXPECT_EQ(wrong, 0);
      }
}

TEST_F(Ambrello, FilterhostRendersGreyPicturesAndKeepsTheirTransparency) {
  for (int depth : {8, 16})
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::to_string(depth) + (alpha ? " alpha" : ""));
      std::string error, warning;
      const fs::path in = home / "grey.png", out = home / "out.png";
      ASSERT_TRUE(quo::host::saveImageAtomically(greyPhoto(120, 90, depth, alpha), in.string(), {}, error, warning)) << error;
      const std::string cmd = std::string(QUO_BIN_DIR) + "/filterhost run '" QUO_PLUGIN_DIR "/Ambrello.plugin' '" +
                              in.string() + "' '" + out.string() + "' --no-progress --actions '" QUO_SOURCE_DIR
                              "/Ambrello/examples/film.json' > /dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      HostImage input, result;
      double dpi = 0;
      ASSERT_TRUE(quo::host::loadImage(in.string(), input, dpi, error)) << error;
      ASSERT_TRUE(quo::host::loadImage(out.string(), result, dpi, error)) << error;
      // Asserted first because the transparency check below reads plane 1 of both images.
      ASSERT_EQ(result.planes, input.planes);
      EXPECT_EQ(result.depth, depth);
      EXPECT_NE(result.data, input.data);
      if (alpha) {
        int changed = 0;
        for (int y = 0; y < input.height; ++y)
          for (int x = 0; x < input.width; ++x) changed += result.sample(x, y, 1) != input.sample(x, y, 1);
        EXPECT_EQ(changed, 0);
      }
    }
}

TEST_F(Ambrello, ThePresetToolsActionsFileRendersThePresetThroughFilterhost) {
  std::string error, warning;
  const HostImage image = photo(120, 90, 8);
  const fs::path in = home / "in.png", out = home / "out.png", actions = home / "portra.json";
  ASSERT_TRUE(quo::host::saveImageAtomically(image, in.string(), {}, error, warning)) << error;
  // The tool writes the actions file that the filterhost run further down reads, so it has to
  // succeed first.
  const std::string tool = std::string(QUO_BIN_DIR) + "/ambrello_preset_actions 'Kodak Portra' '" + actions.string() + "'";
  ASSERT_EQ(std::system(tool.c_str()), 0) << tool;
  // An unknown preset name must give a failing exit code. It gets a different target name, which
  // leaves the good actions file alone.
  EXPECT_NE(std::system((std::string(QUO_BIN_DIR) + "/ambrello_preset_actions 'No Such Look' '" + actions.string() +
                         ".x' 2> /dev/null").c_str()),
            0);
  const std::string cmd = std::string(QUO_BIN_DIR) + "/filterhost run '" QUO_PLUGIN_DIR "/Ambrello.plugin' '" +
                          in.string() + "' '" + out.string() + "' --no-progress --actions '" + actions.string() +
                          "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  HostImage result;
  double dpi = 0;
  ASSERT_TRUE(quo::host::loadImage(out.string(), result, dpi, error)) << error;
  // The reference is rendered from the image in memory, so this also relies on the 8-bit PNG
  // keeping its samples exactly.
  EXPECT_EQ(result.data, kernelRender(image, presetRowOf("Kodak Portra")));
}

TEST_F(Ambrello, DialogPanelsAndScreenshots) {
  host.setImage(samplePhoto(320, 240));
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
  fs::create_directories(out);
  // The callback works on the open dialog. An ASSERT that fails inside it only leaves the
  // callback, before OK is pressed.
  const quo::host::RunResult done = hostRun([&](AmbrelloPlugin& p) {
    // Every page's panels are built; a slider moved by the user re-renders the preview.
    for (int n : {19, 20, 45, 59, 246, 82, 142, 132, 50, 77, 184, 30, 121, 28, 21, 70, 110, 99, 1, 101, 97, 333})
      EXPECT_NE(p.ctl[size_t(n)].view, nullptr) << n;
    // Every text fits its frame: labels, boxes, buttons and pop-ups.
    for (const std::string& problem : p.checkTextFit()) ADD_FAILURE() << problem;
    // The control that picks the sub-page, for pages 1 to 5 in this order.
    const int bars[5] = {352, 353, 354, 355, 356};
    for (int page = 1; page <= 5; ++page) {
      p.setCtlVal(310, page);
      for (int q = 0; q < itemCount(bars[page - 1]); ++q) {
        p.setCtlVal(bars[page - 1], q);
        if (page == 1 && q == 1) p.setCtlVal(348, 1);  // Bicolor
        if (page == 1 && q == 2) p.setCtlVal(370, 2);  // Blue
        // Lets pending window events run before the screenshot, so that it shows the page just
        // chosen.
        ak::processEvents(5);
        char name[64];
        std::snprintf(name, sizeof name, "dialog_page%d_%d.png", page, q);
        EXPECT_TRUE(p.window->saveImage((out / name).string()));
      }
    }
    const int old = p.setCtlVal(142, 80);
    // setCtlVal only stores the value and returns the old one; this call then plays the user's
    // change, which carries 80 into the working state.
    p.PerformControlAction(142, EV_VALUE, old);
    EXPECT_EQ(p.ws.selective[0][0], 80);
    // The preset browser: a click on a cell applies its preset.
    p.setCtlVal(310, 0);
    ak::processEvents(5);
    EXPECT_TRUE(p.window->saveImage((out / "dialog_browser.png").string()));
    const int cellBefore = p.getCtlVal(124);
    p.ctl[124].val = presetRowOf("Warm (81B)");  // "Show All" without own presets: cell = row
    p.PerformControlAction(124, EV_CLICK, cellBefore);
    EXPECT_GT(p.getCtlVal(132), 0);
    EXPECT_EQ(p.ws.selective[0][0], 0);  // a preset of the list resets first
    // A marker: it tells a preset that is laid over, which leaves 80, from one that resets, which
    // leaves 0.
    p.ws.selective[0][0] = 80;
    // Photography Mode shows the category pop-ups instead; their looks are laid over.
    const int modeBefore = p.setCtlVal(0, 2);
    p.PerformControlAction(0, EV_CLICK, modeBefore);
    // Bit 0 of state is read as shown: the pop-up must now be visible and the browser's grid
    // hidden.
    EXPECT_TRUE(p.ctl[172].state & 1);
    EXPECT_FALSE(p.ctl[124].state & 1);
    std::vector<int> rows;
    const std::string items = photoPopupItems(5, &rows);
    // rows holds the preset row of each pop-up item. If the preset is not among them the index
    // equals rows.size(), which the next line catches.
    const int item = int(std::find(rows.begin(), rows.end(), presetRowOf("Warm (81A)")) - rows.begin());
    ASSERT_LT(item, int(rows.size()));
    const int before = p.setCtlVal(172, item);
    p.PerformControlAction(172, EV_CLICK, before);
    ak::processEvents(5);
    EXPECT_GT(p.getCtlVal(132), 0);
    EXPECT_EQ(p.ws.selective[0][0], 80);  // laid over, not reset
    EXPECT_TRUE(p.window->saveImage((out / "dialog_presets.png").string()));
    // A drag on the curve grid adds a point to the tone curve and moves it.
    p.setCtlVal(310, 1);
    p.setCtlVal(352, 0);
    // The pointer moves onto the grid, presses, drags 24 pixels up and lets go.
    for (auto [event, x, y] : {std::array<int, 3>{EV_MOUSEMOVE, 84, 84}, {EV_LEFTDRAG, 84, 84}, {EV_LEFTDRAG, 84, 60},
                               {EV_CLICK, 84, 60}}) {
      const ak::Point pt{double(x), double(y)};
      p.PerformControlAction(100, event, 0, &pt);
    }
    EXPECT_EQ(p.ws.cpCount[0], 3);
    // Grid pixels become curve units: 84 - 5 = 79 across and 163 - 60 = 103 up, since pointer y
    // grows downwards while the curve's output grows upwards.
    EXPECT_EQ(p.ws.cp[0][1][0], 79);
    EXPECT_EQ(p.ws.cp[0][1][1], 103);
    ak::processEvents(5);
    EXPECT_TRUE(p.window->saveImage((out / "dialog_curve.png").string()));
    EXPECT_NE(std::string(p.getCtlText(315)).find(" ms -> "), std::string::npos);
    // Z undoes the last change (the curve), Y brings it back.
    p.ProcessKeyPressed('Z');
    EXPECT_EQ(p.ws.cpCount[0], 2);
    // Only the curve is undone; the warm look applied before it stays.
    EXPECT_GT(p.getCtlVal(132), 0);
    p.ProcessKeyPressed('Y');
    EXPECT_EQ(p.ws.cpCount[0], 3);
    // Preview slots keep their own states (a switch starts a fresh undo).
    const int brightnessBefore = p.getCtlVal(20);
    int prev = p.setCtlVal(141, 1);
    p.PerformControlAction(141, EV_CLICK, prev);
    // Set without an action call, so the switch of slots itself has to pick the value up from the
    // control.
    p.setCtlVal(20, 222);
    prev = p.setCtlVal(141, 0);
    p.PerformControlAction(141, EV_CLICK, prev);
    EXPECT_EQ(p.getCtlVal(20), brightnessBefore);
    prev = p.setCtlVal(141, 1);
    p.PerformControlAction(141, EV_CLICK, prev);
    EXPECT_EQ(p.getCtlVal(20), 222);
    // Back to the first slot, so that OK ends the dialog on the settings built up above rather
    // than on brightness 222.
    prev = p.setCtlVal(141, 0);
    p.PerformControlAction(141, EV_CLICK, prev);
    p.doAction(CTLACTION_OK);
  });
  EXPECT_EQ(done.result, 0);
  EXPECT_NE(host.output().data, host.image().data);
}
