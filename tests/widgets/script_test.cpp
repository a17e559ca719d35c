// Script parameters sized by the deliverable: the extended build's 310 control values, image
// size and 26 text slots, the older generation's none, through the in-process host.
#include "Host.h"
#include "QuoPlugin.h"
#include "QuoScriptKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// The entry point each test hands to host.run. The plug-in object behind it comes from
// AllocatePlugin at the end, which takes no arguments; that is why tests and plug-in talk through
// the global knobs.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Descriptor;
using quo::host::Host;
using quo::host::HostImage;
using quo::host::ScriptItem;

namespace {

// The extended form has 400 controls but scripts only the first 310, so controls 310 to 399 exist
// without being script values. The base form has 256 controls and leaves the script fields at
// their defaults.
QuoConfig configFor(bool extended, bool scriptParams) {
  QuoConfig c{"Scripter", "com.example.Scripter", extended ? 400 : 256, scriptParams, "AM", nullptr, 0, nullptr};
  if (extended) {
    c.scriptCtls = 310;
    c.scriptTexts = true;
  }
  return c;
}

// Tests set config, texts and overlong before host.run, and read the other fields after it. The -1
// values show that OnFilterStart has not stored anything yet.
struct Knobs {
  QuoConfig config = configFor(true, true);
  bool texts = true;               // writeScriptStrings supplies slots
  bool overlong = false;           // slot 3 filled to its last byte
  std::vector<std::string> read;   // the slots readScriptStrings saw
  int count = -1, val5 = -1, val300 = -1, present300 = -1, present310 = -1, script300 = -1;
} knobs;

class Scripter : public QuoPlugin {
 public:
  Scripter() : QuoPlugin(knobs.config) {
    for (int n : {5, 300}) {
      // With 256 controls, 300 does not exist and is skipped, so the base form sets up control 5
      // alone.
      if (!validCtl(n)) continue;
      ctl[n].ctlClass = CTLCLASS_SLIDER;
      ctl[n].maxVal = 1000;
      // Gives the starting values 6 and 301, which the recording tests expect under the keys 0005
      // and 0300.
      ctl[n].val = n + 1;
      ctl[n].scripting = -1;
    }
  }
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 310; }
  void ProcessKeyPressed(int) override {}
  void CreateCtls() override {}
  const char* GetDlgIniFileName() override { return "SCdialog"; }
  bool DontAddTrackingArea(int) override { return false; }
  // Reports acceptance at once, so a run that would show the dialog goes on without a user.
  int DoUI() override { return 1; }
  int readScriptStrings() override {
    knobs.read.clear();
    for (int s = 0; s < kScriptTextSlots; ++s) knobs.read.push_back(getScriptString(s) ? getScriptString(s) : "<none>");
    return 1;
  }
  // Returning 0 means no texts are supplied, and the recording then ends with the control values.
  // Otherwise the slots have to be allocated before they are written; slot 4, for example, gets
  // "4,8,-4,".
  int writeScriptStrings() override {
    if (!knobs.texts) return 0;
    allocScriptStrings();
    for (int s = 0; s < kScriptTextSlots; ++s) {
      const int values[3] = {s, s * 2, -s};
      ScriptIntsToText(values, 3, getScriptString(s));
    }
    if (knobs.overlong) {
      char* slot = getScriptString(3);
      // Fills the slot to its last byte without a terminating zero, so whoever records it has to
      // bound the length itself.
      for (int i = 0; i < kScriptTextBytes; ++i) slot[i] = i % 4 == 3 ? ',' : '9';
    }
    return 1;
  }
  // Copies what the plug-in sees at filter time into knobs, since the tests hold no pointer to the
  // plug-in object.
  int OnFilterStart() override {
    knobs.count = ctx.scriptCount;
    knobs.val5 = getCtlVal(5);
    knobs.val300 = getCtlVal(300);
    knobs.present300 = checkScriptVal(300);
    knobs.present310 = checkScriptVal(310);
    knobs.script300 = getScriptVal(300);
    return 0;
  }
};

// The key must have at least four characters, as each is read by index.
ScriptItem Int(const char* key, int value) { return {QUO_FOURCC(key[0], key[1], key[2], key[3]), QUO_TYPE_INTEGER, value, {}}; }
ScriptItem Text(const char* key, std::string text) {
  return {QUO_FOURCC(key[0], key[1], key[2], key[3]), QUO_TYPE_TEXT, 0, std::move(text)};
}

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    // Knobs are global, so they are reset here to keep one test's settings and results out of the
    // next.
    knobs = Knobs{};
    // Process id and test name make the folder unique, so tests running in parallel do not delete
    // each other's files.
    home = fs::temp_directory_path() / ("quo-script-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    host.setImage(HostImage::make(12, 7, 3, 8, false));
  }
  void TearDown() override { fs::remove_all(home); }
  fs::path home;
  Host host;
};

TEST_F(Script, RecordingHoldsImageSizeValuesThenTheTextsInKeyOrder) {
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_TRUE(host.recorded());
  Descriptor want{Int("xver", 100), Int("xwid", 12), Int("xhei", 7), Int("0005", 6), Int("0300", 301)};
  // The last digit does not run evenly: slots 0 to 6 are t000 to t006, then nine each from t010
  // and t020, and slot 25 is t030.
  const char* keys[] = {"t000", "t001", "t002", "t003", "t004", "t005", "t006", "t010", "t011",
                        "t012", "t013", "t014", "t015", "t016", "t017", "t018", "t020", "t021",
                        "t022", "t023", "t024", "t025", "t026", "t027", "t028", "t030"};
  for (int s = 0; s < 26; ++s)
    want.push_back(Text(keys[s], std::to_string(s) + "," + std::to_string(2 * s) + "," + std::to_string(-s) + ","));
  EXPECT_EQ(*host.recorded(), want);
}

TEST_F(Script, AnOverlongTextIsCutAfterItsLastWholeValue) {
  knobs.overlong = true;
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_TRUE(host.recorded());
  // "999," repeated: 63 whole values fit in 255 characters.
  std::string want;
  // 63 times four characters is 252; a 64th value would need 256, one more than the 255 available.
  for (int i = 0; i < 63; ++i) want += "999,";
  const auto& items = *host.recorded();
  const auto it = std::find_if(items.begin(), items.end(), [](const ScriptItem& i) { return i.key == ScriptTextKey(3); });
  ASSERT_NE(it, items.end());
  EXPECT_EQ(it->text, want);
}

TEST_F(Script, RecordingWithoutTextsEndsWithTheValues) {
  knobs.texts = false;
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_TRUE(host.recorded());
  EXPECT_EQ(*host.recorded(), (Descriptor{Int("xver", 100), Int("xwid", 12), Int("xhei", 7), Int("0005", 6),
                                          Int("0300", 301)}));
}

TEST_F(Script, ReplayFillsValuesAndOnlyTheTwentySixTextSlots) {
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  host.options().script = Descriptor{Int("xver", 100), Int("xwid", 12), Int("xhei", 7), Int("0005", 40),
                                     Int("0300", 900), Int("0310", 5), Int("0399", 5), Text("t016", "a,"),
                                     Text("t018", "b,"), Text("t030", "c,"), Text("t031", "x,"),
                                     Text("t040", "y,"), Text("t007", "z,"), Text("t019", "w,"),
                                     Text("0006", "v,"), Text("t000", std::string(300, '7'))};
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(knobs.count, 2);  // the three size keys and 0310 are not control values
  EXPECT_EQ(knobs.val5, 40);
  EXPECT_EQ(knobs.val300, 900);
  EXPECT_EQ(knobs.present300, 1);
  EXPECT_EQ(knobs.script300, 900);
  EXPECT_EQ(knobs.present310, 0);
  ASSERT_EQ(knobs.read.size(), 26u);
  for (int s = 0; s < 26; ++s) {
    SCOPED_TRACE(s);
    // A text too long for its slot is refused by the host and leaves the slot empty.
    const char* want = s == 13 ? "a," : s == 15 ? "b," : s == 25 ? "c," : "";
    EXPECT_EQ(knobs.read[size_t(s)], want);
  }
  // A replayed run is not recorded again.
  EXPECT_TRUE(!host.recorded() || host.recorded()->empty());
}

TEST_F(Script, AbsentTextsGiveEmptySlots) {
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  host.options().script = Descriptor{Int("0005", 3)};
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_EQ(knobs.read.size(), 26u);
  for (const std::string& s : knobs.read) EXPECT_EQ(s, "");
}

TEST_F(Script, OlderGenerationKeepsNoScriptValues) {
  knobs.config = configFor(false, false);
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  host.options().script = Descriptor{Int("0005", 40)};
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  // The script's 40 is ignored and the constructor's 6 stays. The empty read list below shows that
  // readScriptStrings was not called at all.
  EXPECT_EQ(knobs.val5, 6);
  EXPECT_EQ(knobs.count, 0);
  EXPECT_TRUE(knobs.read.empty());
  EXPECT_TRUE(!host.recorded() || host.recorded()->empty());
}

TEST_F(Script, BaseGenerationStopsAtControl255AndHasNoTexts) {
  knobs.config = configFor(false, true);
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_TRUE(host.recorded());
  // The texts knob is still on, so it is the configuration that keeps texts out. The size keys are
  // missing too.
  EXPECT_EQ(*host.recorded(), (Descriptor{Int("0005", 6)}));
}

TEST(ScriptKeys, TextKeysMapToSlots) {
  const struct {
    const char* key;
    int slot;
  } cases[] = {{"t000", 0},  {"t006", 6},  {"t007", -1}, {"t010", 7},  {"t016", 13}, {"t018", 15},
               {"t019", -1}, {"t020", 16}, {"t028", 24}, {"t029", -1}, {"t030", 25}, {"t031", -1},
               {"t040", -1}, {"t100", -1}, {"x016", -1}, {"0016", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const DescriptorKeyID key = QUO_FOURCC(c.key[0], c.key[1], c.key[2], c.key[3]);
    EXPECT_EQ(ScriptTextSlotOfKey(key), c.slot);
    if (c.slot >= 0) {
      EXPECT_EQ(ScriptTextKey(c.slot), key);
    }
  }
  // The second argument is an exclusive limit: with 310, control 309 is the last one accepted. A
  // key that is not a number gives -1.
  EXPECT_EQ(ScriptControlOfKey(QUO_FOURCC('0', '3', '0', '9'), 310), 309);
  EXPECT_EQ(ScriptControlOfKey(QUO_FOURCC('0', '3', '1', '0'), 310), -1);
  EXPECT_EQ(ScriptControlOfKey(QUO_FOURCC('0', '2', '5', '6'), 256), -1);
  EXPECT_EQ(ScriptControlOfKey(QUO_FOURCC('x', 'v', 'e', 'r'), 310), -1);
}

TEST(ScriptKeys, TableTextsAreCutAtAValueBoundary) {
  int out[3] = {};
  bool cut = false;
  EXPECT_EQ(ScriptTextToInts("4,-5,6,", out, 3, &cut), 3);
  EXPECT_FALSE(cut);
  EXPECT_EQ(out[1], -5);
  // Three values fill the array and a fourth remains, so the count stays 3 and cut becomes true.
  EXPECT_EQ(ScriptTextToInts("1,2,3,4,", out, 3, &cut), 3);
  EXPECT_TRUE(cut);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(ScriptTextToInts("", out, 3, &cut), 0);
  // 100 values of "1000," are 500 characters: the slot takes the first 51 whole values.
  std::vector<int> many(100, 1000);
  char slot[kScriptTextBytes];
  // 51 values of five characters make 255, which with the terminating zero fills the slot exactly.
  EXPECT_EQ(ScriptIntsToText(many.data(), 100, slot), 51);
  EXPECT_EQ(std::string(slot).size(), 255u);
  EXPECT_EQ(std::string(slot).substr(250), "1000,");
}

}  // namespace

// The constructor copies knobs.config, so a test has to choose its configuration before host.run.
QuoPlugin* AllocatePlugin() { return new Scripter; }
void About() {}
