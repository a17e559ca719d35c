// The selectors, the render loop and silent mode, driven through the in-process host.
#include "Host.h"
#include "QuoScriptedServices.h"
#include "TestFilter.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>

// Drives the plug-in's entry point through an in-process host and compares what the host ends up
// with (result code, pixels, rectangles, recorded descriptor) with what the filter saw. A test
// sets host options or faults and the global knobs, runs the selectors, then reads back the host's
// call log and the pieces noted in the knobs. Hooks in the knobs run inside the plug-in call and
// usually capture the test's locals by reference, so they have to be reset before another test
// runs. Settings go to files below a folder of the test's own, which lets one run influence the
// next.
extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

namespace {

// Gives a test its own configuration and data folders and puts the process-wide knobs and keyboard
// sources back to their defaults.
class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    knobs.reset();
    // The process id and the test's name keep parallel runs apart. The folder is still removed
    // first, since a killed run may have left one behind and an old cloak file would suppress the
    // dialog.
    home = fs::temp_directory_path() / ("quo-core-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    fs::create_directories(home);
    // The configuration folder is home itself and the data folder lies below it, so presets placed
    // under data are distinct from the ones the filter keeps under home.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    // The two sources are process-wide and the Cloak tests replace them. Without this reset, a
    // Shift key simulated there would still be held in later tests.
    SetQuoModifierSource(nullptr);
    SetQuoKeyboardSource(nullptr);
  }
  void TearDown() override { fs::remove_all(home); }

  // Builds a predictable picture whose planes differ by 50. Sample (5, 6) of plane 1 is 35 + 18 +
  // 50 = 103; larger sums wrap, so x = 37 in the first row of plane 0 gives 259 & 255 = 3.
  static HostImage Gradient(int w, int h, int planes = 3) {
    HostImage img = HostImage::make(w, h, planes, 8, planes == 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int p = 0; p < planes; ++p) img.setSample(x, y, p, (x * 7 + y * 3 + p * 50) & 0xFF);
    return img;
  }
  // The folder name carries the host's major version, so files written here are found only by a
  // run or an object that works as version 13.
  fs::path iniFolder() const { return home / "Quillon" / "PS13" / "Testfilter"; }
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the host runs.
  void writeCloak(const char* text) {
    fs::create_directories(iniFolder());
    std::ofstream(iniFolder() / "cloak.ini") << text;
  }

  fs::path home;
};

// The word starts at 1234 so that a zero afterwards proves the call wrote it.
TEST_F(Lifecycle, AboutLeavesTheDataWordZero) {
  Host host;
  host.setImage(Gradient(4, 4));
  host.dataWord() = 1234;
  EXPECT_EQ(host.runAbout(&PluginMain), 0);
  EXPECT_EQ(host.dataWord(), 0);
}

TEST_F(Lifecycle, StaleDataWordGivesParamError) {
  // A fresh process: this load of the bundle has created no object yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary again for the child, which is how no object exists
  // yet. Expectations failing in the child would not reach the parent, so both conditions are
  // folded into the exit code.
  EXPECT_EXIT(
      {
        Host host;
        host.setImage(Gradient(4, 4));
        host.prepareRecord();
        host.dataWord() = 1234;
        int16_t result = host.callSelector(&PluginMain, QUO_SELECTOR_PARAMETERS);
        std::exit(result == QUO_PARAM_ERR && host.dataWord() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The test filter inverts: sample (5, 6) of plane 1 is 103 in the input, so the output has to be
// 152. The data word is back at zero because the object is gone after the run.
TEST_F(Lifecycle, OkRendersAndCommits) {
  Host host;
  HostImage img = Gradient(30, 20);
  host.setImage(img);
  auto r = host.run(&PluginMain);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.committed);
  EXPECT_EQ(knobs.dialogsShown, 1);
  EXPECT_EQ(host.output().sample(5, 6, 1), 255 - img.sample(5, 6, 1));
  EXPECT_EQ(host.dataWord(), 0);
}

// The selectors are called one by one so that each result can be checked. A cancelled dialog
// leaves Start at 0 with nothing rendered, and the cancel code comes only from Finish.
TEST_F(Lifecycle, CancelGivesZeroFromStartAndMinus128Next) {
  Host host;
  host.setImage(Gradient(10, 10));
  knobs.dialogAnswer = 0;
  host.prepareRecord();
  EXPECT_EQ(host.callSelector(&PluginMain, QUO_SELECTOR_PARAMETERS), 0);
  EXPECT_EQ(host.callSelector(&PluginMain, QUO_SELECTOR_PREPARE), 0);
  EXPECT_EQ(host.callSelector(&PluginMain, QUO_SELECTOR_START), 0);
  EXPECT_TRUE(knobs.pieces.empty());
  EXPECT_EQ(host.callSelector(&PluginMain, QUO_SELECTOR_FINISH), QUO_USER_CANCELED_ERR);
  EXPECT_EQ(host.dataWord(), 0);  // deleted all the same
}

// A height of 250 is split into bands of 100, 100 and 50 rows. The host is asked for the last band
// a second time, so there are four advanceState calls but only three filtered pieces.
TEST_F(Lifecycle, BandsAndTheLastPieceAgain) {
  Host host;
  host.setImage(Gradient(40, 250));
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  auto adv = host.callsNamed("advanceState");
  ASSERT_EQ(adv.size(), 4u);
  const int expected[4][2] = {{0, 100}, {100, 200}, {200, 250}, {200, 250}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(adv[i].inRect.top, expected[i][0]) << i;
    EXPECT_EQ(adv[i].inRect.bottom, expected[i][1]) << i;
    EXPECT_EQ(adv[i].inputRate, QUO_FIXED_ONE);
    EXPECT_EQ(adv[i].inputPadding, QUO_PADDING_NONE);
  }
  ASSERT_EQ(knobs.pieces.size(), 3u);
  EXPECT_EQ(knobs.pieces[1].y0, 100);
  EXPECT_EQ(knobs.pieces[1].rows, 100);
  EXPECT_EQ(knobs.pieces[2].rows, 50);
  EXPECT_EQ(knobs.pieces[2].Y, 250);
}

// The same picture as in the band test, but with the flag cleared its 250 rows arrive as a single
// piece.
TEST_F(Lifecycle, OnePieceWhenTheFilterClearsTheBandFlag) {
  Host host;
  host.setImage(Gradient(40, 250));
  knobs.bands = false;
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_EQ(knobs.pieces.size(), 1u);
  EXPECT_EQ(knobs.pieces[0].rows, 250);
}

// Both ways to get the tile buffer have to fail: the host refuses from its first request on, and
// maxSpace is too small for the fallback. The host must then see the memory error and not a
// cancel, with one advanceState call made and no piece filtered.
TEST_F(Lifecycle, RefusedTileBufferCancelledReachesHostAsMemoryError) {
  Host host;
  host.setImage(Gradient(40, 250));
  host.options().maxSpace = 1000;  // our own fallback may not exceed it either
  host.faults().refuseBuffersFrom = 0;
  knobs.tile = true;
  auto r = host.run(&PluginMain);
  EXPECT_TRUE(knobs.pieces.empty());
  EXPECT_EQ(r.result, QUO_MEM_FULL_ERR);
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(host.callsNamed("advanceState").size(), 1u);
}

TEST_F(Lifecycle, TileBufferFromTheHost) {
  Host host;
  host.setImage(Gradient(20, 20));
  knobs.tile = true;
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_FALSE(knobs.pieces.empty());
  EXPECT_TRUE(knobs.pieces[0].tileBuffer);
  // The buffer has to be handed back by the end of the run, or it stays counted here.
  EXPECT_EQ(host.liveBuffers(), 0);
}

TEST_F(Lifecycle, UserAbortIsNotSuccess) {
  Host host;
  host.setImage(Gradient(20, 250));
  // Row 120 lies in the second band, 100 to 200, so the abort arrives while the render is under
  // way. The run must report a cancel and the host must not commit the part already done.
  host.faults().abortAtRow = 120;
  auto r = host.run(&PluginMain);
  EXPECT_EQ(r.result, QUO_USER_CANCELED_ERR);
  EXPECT_FALSE(r.committed);
}

TEST_F(Lifecycle, AdvanceStateErrorEndsTheLoop) {
  Host host;
  host.setImage(Gradient(20, 250));
  // Calls are counted from zero: call 0 delivers the first band, which is filtered, and call 1
  // fails. That leaves exactly one piece, and the host's own code -30 comes back unchanged.
  host.faults().advanceStateErrorAt = 1;
  host.faults().advanceStateError = -30;
  auto r = host.run(&PluginMain);
  EXPECT_EQ(knobs.pieces.size(), 1u);
  EXPECT_EQ(r.result, -30);
  EXPECT_FALSE(r.committed);
}

// When the host offers the big-document record, the plug-in must set the flag that says it uses
// the 32-bit rectangles. An empty input rectangle is how a filter tells the host that no more data
// is wanted.
TEST_F(Lifecycle, BigDocumentUsesThe32BitRectangles) {
  Host host;
  host.setImage(Gradient(20, 30));
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  ASSERT_NE(host.record().bigDocumentData, nullptr);
  EXPECT_EQ(host.record().bigDocumentData->PluginUsing32BitCoordinates, 1);
  const VRect& in = host.record().bigDocumentData->inRect32;
  EXPECT_EQ(in.right - in.left, 0);  // emptied at the end
}

// Without the big-document record the end of the work has to be signalled in the 16-bit rectangles
// instead.
TEST_F(Lifecycle, ContinueEmptiesThe16BitRectanglesWithoutBigDocument) {
  Host host;
  host.options().offerBigDocument = false;
  host.setImage(Gradient(20, 30));
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(host.record().inRect.right - host.record().inRect.left, 0);
  EXPECT_EQ(knobs.pieces.size(), 1u);
}

// One start of the filter: a null file means none is written, shift means the key is held now, and
// a null after means the file's content is not checked afterwards.
struct CloakCase {
  const char* file;
  bool shift;
  int dialogs;
  int cloakInits;
  const char* after;
};

class Cloak : public Lifecycle, public ::testing::WithParamInterface<CloakCase> {};

uint32_t ShiftHeld() { return kQuoShiftFlag; }

TEST_P(Cloak, SilentModeFromTheFile) {
  const CloakCase& c = GetParam();
  if (c.file) writeCloak(c.file);
  // The keyboard source stands for the key's present state, the modifier source for that of the
  // last event. Only the former may bring the dialog back.
  if (c.shift) SetQuoKeyboardSource(ShiftHeld);
  // Shift on the last event of an earlier dialog is no Shift held now.
  else SetQuoModifierSource(ShiftHeld);
  Host host;
  host.setImage(Gradient(10, 10));
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(knobs.dialogsShown, c.dialogs);
  EXPECT_EQ(knobs.cloakInits, c.cloakInits);
  EXPECT_FALSE(knobs.pieces.empty());
  if (c.after) {
    std::ifstream f(iniFolder() / "cloak.ini");
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text, c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Cloak,
                         ::testing::Values(CloakCase{"111111\n", false, 0, 1, "111111\n"},
                                           CloakCase{"111111\n", true, 1, 0, "0\n"},
                                           CloakCase{"1\n", false, 1, 0, nullptr},
                                           CloakCase{"junk", false, 1, 0, nullptr},
                                           CloakCase{nullptr, false, 1, 0, nullptr}));

// The offer to run silently next time, as OK or Cancel with Control makes it: the question, the
// settings saved first, the file, and the box that says the file could not be written.
TEST_F(Lifecycle, SilentModeOfferWritesTheFileTheNextRunReads) {
  struct Case {
    const char* name;
    int answer;  // 1 Yes, 2 No
    bool blocked, asError;
    std::vector<std::string> asked;  // messages of the boxes, in order
    ak::AlertStyle failedStyle;
    bool saved, silentNext;
  } cases[] = {
      {"yes", 1, false, true, {"Run silently? Next time."}, ak::AlertStyle::Info, true, true},
      {"no", 2, false, true, {"Run silently? Next time."}, ak::AlertStyle::Info, false, false},
      {"unwritable, error box", 1, true, true, {"Run silently? Next time.", "No file"}, ak::AlertStyle::Critical, true,
       false},
      {"unwritable, information", 1, true, false, {"Run silently? Next time.", "No file"}, ak::AlertStyle::Info,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by the previous case would make this run silent, and the hook inside the dialog
    // would not be called.
    fs::remove_all(iniFolder());
    // A directory that is not empty stands where the file should go, so it can be neither opened
    // for writing nor replaced by a rename.
    if (c.blocked) fs::create_directories(iniFolder() / "cloak.ini" / "in-the-way");
    knobs.reset();
    QuoScriptedServices script;
    script.alertAnswers = {c.answer};
    bool saved = false, savedFirst = false, yes = false;
    knobs.inDialog = [&](QuoPlugin& f) {
      f.setModalServices(&script);
      // The question is the first two texts joined. A Yes is returned as true even when the file
      // cannot be written, and the settings are saved in that case as well.
      yes = f.offerSilentMode("Run silently? ", "Next time.", "No file", c.asError, [&] {
        // The settings go first, so the silent run finds them.
        saved = true;
        savedFirst = !fs::is_regular_file(iniFolder() / "cloak.ini");
      });
      // The script is local to this pass of the loop, so the filter must let go of it before it is
      // destroyed.
      f.setModalServices(nullptr);
    };
    Host host;
    host.setImage(Gradient(8, 8));
    ASSERT_EQ(host.run(&PluginMain).result, 0);
    EXPECT_EQ(yes, c.answer == 1);
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(savedFirst, c.saved);
    ASSERT_EQ(script.asked.size(), c.asked.size());
    for (size_t i = 0; i < c.asked.size(); ++i) EXPECT_EQ(script.asked[i].alert.message, c.asked[i]);
    EXPECT_EQ(script.asked[0].alert.style, ak::AlertStyle::Warning);
    // The second box exists only when writing failed; asError then picks Critical over Info.
    if (c.asked.size() > 1) {
      EXPECT_EQ(script.asked[1].alert.style, c.failedStyle);
    }
    if (c.silentNext) {
      std::ifstream f(iniFolder() / "cloak.ini");
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "111111\n");
    }
    // Drops the hook, which refers to this pass's locals and would make the offer again, and sets
    // the counters to zero so that they count the second run alone.
    knobs.reset();
    Host next;
    next.setImage(Gradient(8, 8));
    ASSERT_EQ(next.run(&PluginMain).result, 0);
    EXPECT_EQ(knobs.cloakInits, c.silentNext ? 1 : 0);
    EXPECT_EQ(knobs.dialogsShown, c.silentNext ? 0 : 1);
  }
}

// The manual is opened from the bundle's resources; a failure is told only when asked for.
TEST(Manual, OpensFromTheResourcesAndTellsAFailure) {
  struct Case {
    const char* resources;
    bool opens, report;
    bool result;
    std::vector<std::string> opened, boxes;
  } cases[] = {
      {"/b/Resources/", true, true, true, {"/b/Resources/M.pdf"}, {}},
      {"/b/Resources/", false, true, false, {"/b/Resources/M.pdf"}, {"Could not open the manual\n/b/Resources/M.pdf"}},
      {"/b/Resources/", false, false, false, {"/b/Resources/M.pdf"}, {}},
      {"", true, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    TestFilter f;
    QuoScriptedServices script;
    f.setModalServices(&script);
    std::snprintf(f.rsrcFolder, sizeof f.rsrcFolder, "%s", c.resources);
    std::vector<std::string> opened;
    // The opener records the path and returns the scripted answer, so no viewer is started. The
    // path is the resource folder and the file name simply joined, which is why the folders end in
    // a slash.
    ak::setLocalFileOpener([&](const std::string& path) {
      opened.push_back(path);
      return c.opens;
    });
    EXPECT_EQ(f.OpenManual("M.pdf", c.report), c.result);
    // The opener is process-wide and captures locals of this pass, so it is removed before they go
    // out of scope.
    ak::setLocalFileOpener(nullptr);
    EXPECT_EQ(opened, c.opened);
    std::vector<std::string> boxes;
    for (const auto& a : script.asked) boxes.push_back(a.alert.message);
    EXPECT_EQ(boxes, c.boxes);
  }
}

// An icon file fills the cells of a user array byte by byte; a file larger than the array
// (here a sparse one past 2 GB) fills what the array holds and is not read further.
TEST(IconFile, BytesFillTheCellsUpToTheArraysEnd) {
  // This test has no fixture, so it makes its folder itself and removes it at the end.
  const fs::path folder = fs::temp_directory_path() / ("quo-icons-" + std::to_string(::getpid()));
  fs::create_directories(folder / "icons");
  std::ofstream(folder / "icons" / "small.raw", std::ios::binary) << "ABC";
  {
    std::ofstream(folder / "icons" / "huge.raw", std::ios::binary) << "\x01\x02\x03\x04";
    // Growing the file to 3 * 2^30 + 7 = 3221225479 bytes takes its size past what a signed 32-bit
    // integer holds. The added part reads as zeros, so the cells after the four real bytes become
    // 0.
    fs::resize_file(folder / "icons" / "huge.raw", (uintmax_t(3) << 30) + 7);
  }
  TestFilter f;
  std::snprintf(f.rsrcFolder, sizeof f.rsrcFolder, "%s/", folder.c_str());
  ASSERT_TRUE(f.allocArray(7, 6, 1, 1, 1));
  // The 9 marks cells the reader did not touch: three bytes from small.raw leave the last three
  // cells at 9.
  f.fillArray(7, 9);
  EXPECT_TRUE(f.ReadIconFile("small.raw", 7));
  const int small[6] = {'A', 'B', 'C', 9, 9, 9};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(f.getArray(7, x, 0, 0), small[x]) << x;
  EXPECT_TRUE(f.ReadIconFile("huge.raw", 7));
  const int huge[6] = {1, 2, 3, 4, 0, 0};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(f.getArray(7, x, 0, 0), huge[x]) << x;
  EXPECT_FALSE(f.ReadIconFile("missing.raw", 7));
  fs::remove_all(folder);
}

// Makes an integer entry for a descriptor. The key needs at least four characters, because the
// first four are read without a check of the length; "0003" stands for control 3.
quo::host::ScriptItem Item(const char* key, int value) {
  return {QUO_FOURCC(key[0], key[1], key[2], key[3]), QUO_TYPE_INTEGER, value, {}};
}

TEST_F(Lifecycle, ScriptValuesWithoutDialogAreAppliedAndClamped) {
  Host host;
  host.setImage(Gradient(10, 10));
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  host.options().script = quo::host::Descriptor{Item("0003", 40), Item("0300", 9), Item("abcd", 9),
                                                Item("0017", -500), Item("0005", 70)};
  // The -1 is a value the hook should not leave behind, so the 0 expected later also proves that
  // the hook ran.
  int seen[4] = {}, seen300 = -1;
  // The values are read at the start of the render, after the descriptor has been applied. The
  // entries 0300 and abcd must have no effect, and the -500 for control 17 must arrive as -100.
  knobs.onStart = [&](QuoPlugin& p) {
    seen[0] = p.getCtlVal(3);
    seen[1] = p.getCtlVal(17);
    seen[2] = p.getCtlVal(5);
    seen[3] = p.getCtlVal(120);
    seen300 = p.checkScriptVal(300);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(knobs.dialogsShown, 0);
  EXPECT_EQ(seen[0], 40);
  EXPECT_EQ(seen[1], -100);  // clamped into the slider's range
  EXPECT_EQ(seen[2], 70);
  EXPECT_EQ(seen[3], 300);   // not in the descriptor: keeps its value
  EXPECT_EQ(seen300, 0);
  EXPECT_FALSE(knobs.pieces.empty());
  // A replayed action is not recorded again.
  EXPECT_TRUE(!host.recorded() || host.recorded()->empty());
}

TEST_F(Lifecycle, SilentPlayInfoSkipsTheDialog) {
  Host host;
  host.setImage(Gradient(10, 10));
  host.options().playInfo = QUO_PLAY_SILENT;
  host.options().script = quo::host::Descriptor{Item("0003", 4)};
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(knobs.dialogsShown, 0);
}

// The dialog is accepted without a change, so the controls' initial values are recorded, among
// them the 300 that control 120 also keeps in the replay test.
TEST_F(Lifecycle, FinishRecordsTheScriptedControls) {
  Host host;
  host.setImage(Gradient(10, 10));
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(knobs.dialogsShown, 1);
  ASSERT_TRUE(host.recorded());
  quo::host::Descriptor want{Item("0003", 1), Item("0005", 7), Item("0017", 2), Item("0120", 300)};
  EXPECT_EQ(*host.recorded(), want);
  EXPECT_EQ(host.record().descriptorParameters->recordInfo, 0);
}

// Presets from the older data folder are copied, subfolders included, into the folder the filter
// uses now. The settings path contains the host version, here PS21, but the presets path does not,
// so host versions share their presets.
TEST_F(Lifecycle, FoldersAndPresetsSeededOnce) {
  const fs::path older = home / "data" / "Quillon" / "Testfilter" / "Presets";
  fs::create_directories(older / "sub");
  std::ofstream(older / "a.txp") << "old";
  std::ofstream(older / "sub" / "b.txp") << "old";
  {
    TestFilter first;
    char ini[kQuoStrLen];
    first.hostMajorVersion = 21;
    first.CreatePrefsFolder();
    EXPECT_EQ(std::string(first.CreateIniFilePath("cloak", ini)),
              (home / "Quillon" / "PS21" / "Testfilter" / "cloak.ini").string());
    first.CreateLogFolder();
    EXPECT_TRUE(fs::is_directory(home / "Quillon" / "PS21" / "Testfilter" / "logfiles"));
    char presets[kQuoStrLen];
    first.getPresetFolder(presets);
    EXPECT_EQ(std::string(presets), (home / "Quillon" / "Testfilter" / "Presets").string() + "/");
  }
  const fs::path presets = home / "Quillon" / "Testfilter" / "Presets";
  EXPECT_TRUE(fs::exists(presets / "a.txp"));
  EXPECT_TRUE(fs::exists(presets / "sub" / "b.txp"));
  // Later runs leave the user's presets alone.
  std::ofstream(presets / "a.txp") << "mine";
  { TestFilter second; }
  // The second object has been created and destroyed by now, so a repeated copy would already have
  // replaced "mine" with "old".
  std::ifstream f(presets / "a.txp");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text, "mine");
}

// The size file holds a header line, then width, then height. A missing file gives false; after a
// read the header is found in the context's string 1.
TEST_F(Lifecycle, DialogSizeFile) {
  TestFilter filter;
  filter.hostMajorVersion = 13;
  filter.CreatePrefsFolder();
  int w = 800, h = 600;
  EXPECT_FALSE(filter.ReadDlgDims("TSdialog", &w, &h));
  std::ofstream(iniFolder() / "TSdialog.ini") << "h\n1000\n700\n";
  EXPECT_TRUE(filter.ReadDlgDims("TSdialog", &w, &h));
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 700);
  // Written as it is read: the header, the dialog's size (none without a window), then the
  // filter's own values.
  ASSERT_TRUE(filter.WriteDlgDims("Testfilter1.0", {7, -8}));
  std::ifstream f(iniFolder() / "TSdialog.ini");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "Testfilter1.0\n0\n0\n7\n-8\n");
  EXPECT_TRUE(filter.ReadDlgDims("TSdialog", &w, &h));
  EXPECT_STREQ(filter.ctx.strings[1], "Testfilter1.0");
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// The settings file and the logged settings live in the preferences folder; a path that does
// not fit is none, never a cut one, and without a preferences folder there is none either.
TEST_F(Lifecycle, SettingsFilesAreBoundedAndInsideThePreferences) {
  TestFilter filter;
  // The old content shows that a refused path clears the buffer and does not leave a stale path in
  // it.
  char out[kQuoStrLen] = "old";
  EXPECT_FALSE(filter.settingsPath(out));
  EXPECT_FALSE(filter.LoggedSettingsFile(out, "photo.tif", "txp"));
  EXPECT_STREQ(out, "");
  filter.hostMajorVersion = 13;
  filter.CreatePrefsFolder();
  ASSERT_TRUE(filter.settingsPath(out));
  EXPECT_EQ(std::string(out), (iniFolder() / "Testfilter.ini").string());
  ASSERT_TRUE(filter.LoggedSettingsFile(out, "photo.tif", "txp"));
  EXPECT_EQ(std::string(out), (iniFolder() / "logfiles" / "photo.tif.txp").string());
  // The longest name that still fits: the buffer less its terminator, the folder, and the 13
  // characters of "logfiles/.grp". The folder already ends in its separator, so none is added. One
  // character more must be refused.
  const size_t room = kQuoStrLen - 1 - std::strlen(filter.iniFolder) - std::strlen("logfiles/.grp");
  EXPECT_TRUE(filter.LoggedSettingsFile(out, std::string(room, 'x'), "grp"));
  EXPECT_FALSE(filter.LoggedSettingsFile(out, std::string(room + 1, 'x'), "grp"));
  EXPECT_STREQ(out, "");
}

// Elapsed ticks times the object's factor are nanoseconds, whatever a tick is.
TEST_F(Lifecycle, RenderClockTicksTimesTheFactorAreNanoseconds) {
  TestFilter filter;
  EXPECT_EQ(filter.timebaseFactor, QuoTimebaseFactor());
  const uint64_t t0 = QuoAbsoluteTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const uint64_t t1 = QuoAbsoluteTime();
  ASSERT_GE(t1, t0);
  const double ns = static_cast<double>(t1 - t0) * filter.timebaseFactor;
  // The sleep lasts at least 30 ms, which is 30e6 ns. The upper bound is a thousand times that, so
  // a busy machine passes while a factor wrong by whole units does not.
  EXPECT_GE(ns, 30e6);
  EXPECT_LT(ns, 30e9);  // a factor off by a thousand or more
}

TEST_F(Lifecycle, RestoreRectReturnsToThePreviewZoom) {
  Host host;
  host.setImage(Gradient(400, 300));
  int requested = 0, restored = 0;
  knobs.inDialog = [&](QuoPlugin& p) {
    p.previewFrame.w = 200;
    p.previewFrame.h = 150;
    p.zoom = 2;
    EXPECT_EQ(p.requestRect(0, 0, 100, 100, 13), 1);
    // Has to be read between the two calls, because restoreRect replaces the rate in the same host
    // record.
    requested = QUO_FIXED_TO_INT(host.record().inputRate);
    EXPECT_EQ(p.restoreRect(), 1);
    restored = QUO_FIXED_TO_INT(host.record().inputRate);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(requested, 14);  // 13 is asked for as 14
  EXPECT_EQ(restored, 2);
}

// While the preview is dragged in the source-only mode the host is asked for no output, yet the
// piece the filter reads is the whole area it asked for.
TEST_F(Lifecycle, RequestRectDuringASourceOnlyDragKeepsOutEqualToIn) {
  Host host;
  host.setImage(Gradient(400, 300));
  VRect hostOut{1, 1, 1, 1}, in{}, out{};
  int rows = 0, columns = 0;
  knobs.inDialog = [&](QuoPlugin& p) {
    p.params.optionFlags |= OPT_DRAGGING | OPT_DRAG_MODE;
    p.params.optionFlags &= ~OPT_DRAG_NOOUT;
    // At scale 2 the area 40 to 240 by 20 to 120 becomes 20 to 120 by 10 to 60, hence 100 columns
    // and 50 rows. A failed assertion here leaves only the lambda, not the test.
    ASSERT_EQ(p.requestRect(40, 20, 240, 120, 2), 1);
    // Copied while the dialog is open, since the render that follows puts its own rectangles into
    // the record and the context.
    hostOut = VRect{host.record().outRect.top, host.record().outRect.left, host.record().outRect.bottom,
                    host.record().outRect.right};
    in = p.ctx.inRect, out = p.ctx.outRect;
    rows = p.ctx.rows, columns = p.ctx.columns;
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(hostOut.right - hostOut.left, 0);
  EXPECT_EQ(in.left, 20);
  EXPECT_EQ(in.right, 120);
  EXPECT_EQ(out.left, in.left);
  EXPECT_EQ(out.right, in.right);
  EXPECT_EQ(out.top, in.top);
  EXPECT_EQ(out.bottom, in.bottom);
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(rows, 50);
}

// An abort ends the render it happened in; the next render of the same object runs its blurs.
TEST_F(Lifecycle, EachRenderStartsUnaborted) {
  Host host;
  host.setImage(Gradient(64, 64));
  bool stoppedAfterAbort = false, ranAfterReset = false;
  knobs.inDialog = [&](QuoPlugin& p) {
    p.aborted = true;
    stoppedAfterAbort = p.workerAbort().aborted();
    // This is the step that must clear the abort; the worker's view of it is checked before and
    // after.
    p.InitBeforeFilter();
    ASSERT_EQ(p.allocArray(2, 64, 64, 1, 2), 1);
    p.fillArray(2, 100);
    // A single peak of 30000 in a field of 100 shows whether the blur really ran, since blurring
    // has to lower it. The array has two bytes per cell because the peak does not fit into one.
    p.putArray(2, 32, 32, 0, 30000);
    ranAfterReset = !p.workerAbort().aborted() && p.fastPreciseGauss(2, 10, 0, 1) == 1 &&
                    p.getArray(2, 32, 32, 0) < 30000;
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_TRUE(stoppedAfterAbort);
  EXPECT_TRUE(ranAfterReset);
}

// The reduced silent-mode render fits the filter rectangle into 494 x 528: 1000 x 600 is asked
// for at scale 3 (1000 / 494 rounds up to 3, 600 / 528 to 2) and rendered as one 333 x 200 piece.
TEST_F(Lifecycle, DoFilterRectCloakRendersAtTheFittingScale) {
  writeCloak("111111\n");
  Host host;
  host.setImage(Gradient(1000, 600));
  int rate = 0;
  size_t piecesBefore = 0;
  knobs.onCloak = [&](QuoPlugin& p) {
    p.DoFilterRectCloak();
    rate = QUO_FIXED_TO_INT(host.record().inputRate);
    // Counted inside the hook, before the full-size render adds its own pieces, so it covers the
    // reduced render alone.
    piecesBefore = knobs.pieces.size();
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(rate, 3);
  ASSERT_EQ(piecesBefore, 1u);
  const PieceSeen& reduced = knobs.pieces[0];
  EXPECT_EQ(reduced.X, 333);
  EXPECT_EQ(reduced.Y, 200);
  EXPECT_EQ(reduced.columns, 333);
  EXPECT_EQ(reduced.rows, 200);
  EXPECT_GT(knobs.pieces.size(), 1u);  // the full-size render follows
}

TEST_F(Lifecycle, HostServices) {
  Host host;
  host.setImage(Gradient(4, 4));
  host.options().title = std::string(300, 't');
  host.options().exif = {1, 2, 3, 4, 5};
  // The major version is in the upper 16 bits: 0x000D0000 gives 13.
  host.options().hostVersion = 0x000D0000;
  int version = 0, exifSize = 0, exifOk = -1, exifSmall = -1;
  size_t titleLength = 0;
  knobs.onStart = [&](QuoPlugin& p) {
    version = p.GetPSMajorVersion();
    char title[kQuoStrLen];
    p.getImageTitle(title);
    titleLength = std::strlen(title);
    exifSize = p.getEXIFSize();
    // Five bytes fit into the buffer of 8 but not into the one of 2, where the call must return 0.
    char buffer[8], tiny[2];
    exifOk = p.getEXIFData(buffer, sizeof buffer);
    exifSmall = p.getEXIFData(tiny, sizeof tiny);
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(version, 13);
  EXPECT_EQ(titleLength, 255u);
  EXPECT_EQ(exifSize, 5);
  EXPECT_EQ(exifOk, 1);
  EXPECT_EQ(exifSmall, 0);  // never copied past the buffer
  EXPECT_EQ(host.liveHandles(), 0);
}

// With neither way to read properties on offer, the version falls back to 12, and the EXIF size is
// -1, which sets "cannot be asked" apart from a size of zero.
TEST_F(Lifecycle, NoPropertyAccess) {
  Host host;
  host.setImage(Gradient(4, 4));
  host.options().offerPropertyProcs = false;
  host.options().offerObsoleteProperty = false;
  int version = 0, exifSize = 0;
  knobs.onStart = [&](QuoPlugin& p) {
    version = p.GetPSMajorVersion();
    exifSize = p.getEXIFSize();
  };
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  EXPECT_EQ(version, 12);
  EXPECT_EQ(exifSize, -1);
}

}  // namespace
