// The dialog offscreen through the in-process host: every page with its screenshot, OK and
// Cancel and their files, the icon grid, the hue bar, zoom and the languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AkSynth.h"
#include "GrisoldePlugin.h"
#include "Host.h"
#include "PluginHarness.h"

using namespace grisolde;
namespace fs = std::filesystem;
using quo::host::HostImage;
using quo::test::fileContents;

// The object reads its resources from the built bundle, as the bundle's own copy does.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<GrisoldePlugin>("Grisolde"); }
void About() {}

namespace {

// Each test first writes a settings file with earlierRun, then hands a callback to run or hostRun,
// which drives the open dialog. Every callback closes the dialog itself with OK, Cancel or the
// Return key, and checks on the written files follow after the run has returned.
class GrisoldeDialog : public quo::test::PluginTest<GrisoldePlugin> {
 protected:
  GrisoldeDialog() : PluginTest("Grisolde", "gr_dialog", {quo::test::rampImage(160, 120), "photo.tif"}) {}

  // A settings file from an earlier run in this mode, so the start-up shows no welcome box.
  void earlierRun(int mode, std::function<void(Record&)> change = {}) {
    // Creating a folder that is already there is no error, so a test may call this helper more
    // than once.
    fs::create_directories(prefs);
    Record r = initialRecord();
    r[kMode] = mode;
    // Runs after the mode is set, so a change sees the finished record and may even override the
    // mode. The test is needed because calling an empty std::function throws.
    if (change) change(r);
    ASSERT_TRUE(writeRecordFile((prefs / "Grisolde.ini").string(), r));
  }

  // Reads the visible bit in the control's state, not the pixels of the window.
  static bool shown(GrisoldePlugin& p, int n) { return (p.ctl[n].state & CTLSTATE_VISIBLE) != 0; }
};

}  // namespace

TEST_F(GrisoldeDialog, EveryPageWithItsScreenshot) {
  earlierRun(2);
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "grisolde";
  fs::create_directories(out);
  run([&](GrisoldePlugin& p) {
    struct Page {
      int mode;
      const char* name;
      // Control numbers to check once the mode is chosen; an empty list checks nothing.
      std::vector<int> visible, hidden;
    };
    // Modes 3 and 14 have no row, and the text-fit test below leaves out the same two. Control 215
    // is the icon grid that the tile-click test presses: it must be hidden on pages 0 and 2 and
    // visible from mode 4 on.
    const Page pages[] = {
        {0, "photography", {170, 179, 190}, {97, 93, 215}},
        {1, "quick", {241, 242, 243, 149}, {97, 170}},
        {2, "expert", {97, 93}, {241, 215, 149}},
        {4, "films", {215, 220, 221, 110, 248}, {97}},
        {5, "filmgrain", {215, 111}, {}},
        {6, "filters", {215, 112}, {}},
        {7, "nd", {215, 113, 48, 24}, {}},
        {8, "diffusion", {215, 114}, {}},
        {9, "development", {215, 115, 46, 20}, {}},
        {10, "lab", {215, 116}, {}},
        {11, "paper", {215, 117, 21, 23}, {}},
        {12, "colortone", {215, 118}, {}},
        {13, "frames", {215}, {}},
        {15, "splitbw", {215, 121, 221}, {220}},
        {16, "selectivebw", {215, 122}, {220}},
        {17, "splitcolor", {215, 123}, {220}},
        {18, "vignetteblur", {215, 124}, {220}},
        {19, "darkmist", {215, 125}, {220}},
    };
    for (const Page& pg : pages) {
      choose(p, 0, pg.mode);
      for (int n : pg.visible) EXPECT_TRUE(shown(p, n)) << pg.name << " " << n;
      for (int n : pg.hidden) EXPECT_FALSE(shown(p, n)) << pg.name << " " << n;
      ak::processEvents(10);
      EXPECT_TRUE(p.window->saveImage((out / (std::string("page_") + pg.name + ".png")).string())) << pg.name;
    }
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, IconClickAppliesTheLookAndHighlightsTheTile) {
  earlierRun(11);
  run([&](GrisoldePlugin& p) {
    EXPECT_EQ(p.ctl[kMode].val, 11);
    // The third tile of the paper grade page's first row: "Grade 2 - Normal".
    p.setCtlVal(kMultigrade, 20);
    const IconGrid* g = iconGrid(11);
    // Two tile widths plus 5 lands just inside the third column, index 2, without fixing the tile
    // width in the test.
    const ak::Point pt{2.0 * g->tw + 5, double(g->h - 5)};
    p.PerformControlAction(215, EV_LEFTDOWN, 0, &pt);
    // The 20 set before the click makes the 0 a real change. Tile 2 of page 11 sends code 700,
    // which highlights column 2, row 0.
    EXPECT_EQ(p.ctl[kMultigrade].val, 0);
    EXPECT_EQ(p.iconCol(), 2);
    EXPECT_EQ(p.iconRow(), 0);
    EXPECT_EQ(p.ctl[177].val, 1);
    // By its x alone this point would fall in column 0, so a column that stays 2 shows that the
    // negative y rules the click out.
    const ak::Point outside{5, -10};
    p.PerformControlAction(215, EV_LEFTDOWN, 0, &outside);
    EXPECT_EQ(p.iconCol(), 2);  // a click beside the tiles chooses nothing
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, OkWithReturnRendersAndWritesTheSettings) {
  earlierRun(2);
  const auto r = hostRun([&](GrisoldePlugin& p) {
    choose(p, kMethod, 3);
    p.setCtlVal(kHue, 20);
    // The key goes to the window instead of calling doAction, so the way from the Return key to OK
    // is tested too.
    ak::synth::key(p.window.get(), U'\r');
  });
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.committed);
  const std::string text = fileContents(prefs / "Grisolde.ini");
  // Every line of the file ends in a newline, the header included, so the number of newlines is
  // the number of lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kRecordLines);
  const auto f = readRecordFile((prefs / "Grisolde.ini").string());
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->values[kMethod], 3);
  EXPECT_EQ(fileContents(prefs / "GRdialog.ini"), "Grisolde1.0\n800\n600\n");
  // The output is the colour-filter grey, not the input.
  const HostImage& outImg = host.output();
  EXPECT_EQ(outImg.sample(10, 10, 0), outImg.sample(10, 10, 1));
}

TEST_F(GrisoldeDialog, CancelWritesNoSettings) {
  earlierRun(2);
  // earlierRun has already written this file, so its mere existence says nothing about Cancel; the
  // bytes must be compared.
  const std::string before = fileContents(prefs / "Grisolde.ini");
  const int16_t r = run([&](GrisoldePlugin& p) {
    choose(p, kMethod, 1);
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(r, QUO_USER_CANCELED_ERR);
  EXPECT_EQ(fileContents(prefs / "Grisolde.ini"), before);
  EXPECT_FALSE(fs::exists(prefs / "cloak.ini"));
}

TEST_F(GrisoldeDialog, HueBarDragWrapsTheBorders) {
  earlierRun(2, [](Record& r) {
    r[kSelective] = 3;
    // The selected range decides which row of borders the bar moves. kSelective must be 3 as well,
    // the value for which the popup test expects control 67, the hue bar, to be visible.
    r.selectedRange = 3;
    r.hueBorders[3][0] = 3, r.hueBorders[3][1] = 40, r.hueBorders[3][2] = 60, r.hueBorders[3][3] = 80;
  });
  run([&](GrisoldePlugin& p) {
    const ak::Point down{120, 5}, drag{115, 5};
    p.PerformControlAction(67, EV_LEFTDOWN, 0, &down);
    p.PerformControlAction(67, EV_LEFTDRAG, 0, &drag);  // far from borders 1 and 2: the whole range
    // The drag from 120 to 115 moves all borders by -5. Border 0 goes from 3 to -2 and wraps by
    // 255, not 256, to 253; the others stay inside the circle, 40 becoming 35 and 80 becoming 75.
    EXPECT_EQ(p.getArray(19, 3, 0, 0), 253);
    EXPECT_EQ(p.getArray(19, 3, 1, 0), 35);
    EXPECT_EQ(p.getArray(19, 3, 3, 0), 75);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, ZoomStepsAndKeys) {
  // Zooming in lowers the step by one and stops at 1. The special value -888 goes to 1 in both
  // directions.
  for (auto [z, in] : std::initializer_list<std::pair<int, int>>{{12, 11}, {11, 10}, {10, 9}, {-888, 1}, {1, 1}})
    EXPECT_EQ(zoomStep(z, true), in) << z;
  // Zooming out from 12 skips 13 and 15, and 16 is the end.
  for (auto [z, out] : std::initializer_list<std::pair<int, int>>{{12, 14}, {14, 16}, {16, 16}, {-888, 1}})
    EXPECT_EQ(zoomStep(z, false), out) << z;
  earlierRun(2);
  run([&](GrisoldePlugin& p) {
    choose(p, 129, 11);  // 8 %
    // Pop-up items and zoom steps are numbered differently: item 11 stands for step 12, so the
    // first click gives 11. zoomOfItem translates the item back before the comparison.
    for (int expect : {11, 10, 9}) {
      p.PerformControlAction(92, EV_CLICK, 0);
      EXPECT_EQ(zoomOfItem(p.ctl[129].val), expect);
    }
    p.ProcessKeyPressed(73);  // I: no eyedropper without a colour mask
    // previewTool is 0 for no tool, 1 for the eyedropper and 2 for the split line. The eyedropper
    // test sets a mask kind first, which lets it reach 1.
    EXPECT_EQ(p.previewTool(), 0);
    p.ProcessKeyPressed(83);  // S: the split line
    EXPECT_EQ(p.previewTool(), 2);
    EXPECT_EQ(p.ctl[kSplitView].val, 2);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, GermanDialog) {
  earlierRun(0, [](Record& r) { r[kLanguage] = 1; });
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "grisolde";
  fs::create_directories(out);
  run([&](GrisoldePlugin& p) {
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the c of "ck" would become part of the escape.
    EXPECT_STREQ(p.getCtlText(84), "Zur\x9f" "ck");  // Mac Roman in the controls
    choose(p, 0, 2);
    ak::processEvents(10);
    EXPECT_TRUE(p.window->saveImage((out / "page_expert_german.png").string()));
    choose(p, 0, 15);
    ak::processEvents(10);
    EXPECT_TRUE(p.window->saveImage((out / "page_splitbw_german.png").string()));
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, ControlOkOffersSilentMode) {
  earlierRun(2);
  run([&](GrisoldePlugin& p) {
    // Must be set before doAction, since the OK handling looks at the modifier key.
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    p.doAction(CTLACTION_OK);
  });
  // The same text that writeCloakFile writes. A cancelled dialog must leave no such file, which
  // the Cancel test checks.
  EXPECT_EQ(fileContents(prefs / "cloak.ini"), "111111\n");
  EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), 1u);
}

TEST_F(GrisoldeDialog, EyedropperTakesTheMasksOwnMeasure) {
  earlierRun(2, [](Record& r) { r[kMaskKind] = 6; });
  run([&](GrisoldePlugin& p) {
    p.PerformControlAction(231, EV_CLICK, 0);
    ASSERT_EQ(p.previewTool(), 1);
    const ak::Point pt{40, 30};
    p.PerformControlAction(253, EV_LEFTDOWN, 0, &pt);
    // Takes the image position the click left in the plugin instead of converting the point
    // itself, so the test needs no knowledge of the preview's zoom or offset.
    const int x = p.mouseX, y = p.mouseY;
    int rgb[3];
    // For a pixel of 200, 120, 90 the expected tone is 200 - 90 = 110.
    for (int k = 0; k < 3; ++k) rgb[k] = p.src(x, y, k);
    // The Saturation mask measures the largest channel difference; so does the eyedropper.
    EXPECT_EQ(p.ctl[kTone].val, std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}));
    p.doAction(CTLACTION_OK);
  });
}

TEST(GrisoldeBundle, IconPicturesHaveTheirSizes) {
  const fs::path icons = fs::path(QUO_PLUGIN_DIR) / "Grisolde.plugin/Contents/Resources/icons";
  struct File {
    const char* name;
    std::uintmax_t bytes;
  };
  for (const File& f : {File{"lensfilter.raw", 12288}, File{"film.raw", 1600}, File{"pic.raw", 2400},
                        File{"frame.raw", 7200}, File{"tub.raw", 7200}, File{"monitor.raw", 2400}}) {
    // file_size throws for a missing file, so existence is asserted first and the failure names
    // the file.
    ASSERT_TRUE(fs::exists(icons / f.name)) << f.name;
    EXPECT_EQ(fs::file_size(icons / f.name), f.bytes) << f.name;
  }
  EXPECT_GT(fs::file_size(fs::path(QUO_PLUGIN_DIR) / "Grisolde.plugin/Contents/Resources/GrisoldeManual.pdf"), 1000u);
}

TEST_F(GrisoldeDialog, SliderChangesMarkTheirCategoryCustom) {
  earlierRun(4, [](Record& r) { r[170] = 8; });  // B/W Films page, Agfa APX chosen
  run([&](GrisoldePlugin& p) {
    // Column 0, row 1 is the tile of film code 304, the first one below the top row. Highlighting
    // it here makes the -1 further down a real change.
    p.iconCol() = 0, p.iconRow() = 1;
    p.setCtlVal(143, 30);
    // setCtlVal only places the number; this action runs the slider's handler, which stores the
    // value and marks the category.
    p.PerformControlAction(143, EV_VALUE, 0);
    EXPECT_EQ(p.ctl[kSelective].val, 2);         // the colour sliders are the Simple page's
    // The last of 48 items, index 47. popupCodes returns no code for it, so showing "Custom"
    // applies no look.
    EXPECT_EQ(p.ctl[170].val, itemCount(kFilmItems) - 1);  // "Custom"
    EXPECT_EQ(p.iconCol(), -1);
    EXPECT_EQ(p.getArray(21, 1, 0, 0), 30);
    choose(p, 0, 2);
    p.setCtlVal(kBrighten, 40);
    p.PerformControlAction(kBrighten, EV_VALUE, 0);
    EXPECT_EQ(p.ctl[175].val, 22);               // Development: "Custom"
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, MethodAndRangeSwitchesCarryTheirValues) {
  earlierRun(2, [](Record& r) {
    // The mixer weights -200..200 map onto 0..255 by (w * 255 + 51000) / 400. Here 100 gives 76500
    // / 400 = 191 and -200 gives 0, so the colour is (191, 0, 0), whose hue is expected below.
    r[kMethod] = 4, r[kHue] = 100, r[kGreen] = -200, r[kBlue] = -200;  // a red mixer colour
    r[kSelective] = 3;
    r.selective[5][0] = 44, r.selective[5][1] = -12, r.selective[5][4] = 70;
  });
  run([&](GrisoldePlugin& p) {
    choose(p, kMethod, 3);  // Channel Mixer -> Color Filter: the hue of the mixer colour
    EXPECT_EQ(p.ctl[kHue].val, rgb2hsl((100 * 255 + 51000) / 400, 0, 0, 0, 255));
    choose(p, kMethod, 7);  // Color Filter -> Split B/W keeps it
    EXPECT_EQ(p.ctl[kHue].val, rgb2hsl((100 * 255 + 51000) / 400, 0, 0, 0, 255));

    p.selectedRange() = 3;
    // Sliders 60, 61 and 64 show values 0, 1 and 4 of the selected range. Three different numbers
    // would reveal a mix-up between them.
    p.setCtlVal(60, 9), p.setCtlVal(61, 8), p.setCtlVal(64, 7);
    // Controls 150 to 158 are the colour ranges, so this click selects range 155 - 150 = 5. The
    // old range must be stored before the sliders are refilled, or its edits would be lost.
    p.PerformControlAction(155, EV_CLICK, 0);
    EXPECT_EQ(p.getArray(21, 3, 0, 0), 9);   // range 3 stored first
    EXPECT_EQ(p.getArray(21, 3, 4, 0), 7);
    EXPECT_EQ(p.selectedRange(), 5);
    EXPECT_EQ(p.ctl[60].val, 44);            // then range 5 shown
    EXPECT_EQ(p.ctl[61].val, -12);
    EXPECT_EQ(p.ctl[64].val, 70);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, ResetOnAnIconPageResetsOnlyItsCategory) {
  earlierRun(5, [](Record& r) {
    r[kGrain] = 3, r[kGrainIntensity] = 80, r[kBrighten] = 50, r[kShowBlown] = 1;
  });
  run([&](GrisoldePlugin& p) {
    p.PerformControlAction(84, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[kGrain].val, 0);      // Film Grain's item 0
    EXPECT_EQ(p.ctl[kBrighten].val, 50);  // other categories stay
    // Cleared along with the category although it is no part of the film grain look.
    EXPECT_EQ(p.ctl[kShowBlown].val, 0);
    choose(p, 0, 2);
    p.PerformControlAction(84, EV_CLICK, 0);  // Expert Mode: the full reset
    EXPECT_EQ(p.ctl[kBrighten].val, 0);
    EXPECT_EQ(p.ctl[kOffset].val, 128);
    EXPECT_EQ(p.ctl[kGrainSize].val, 0);
    // The full reset leaves the mode alone: resetValue returns false for control 0.
    EXPECT_EQ(p.ctl[kMode].val, 2);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, StoredValuesOfAnotherMeaningSurviveTheRead) {
  // A channel-mixer weight below 0 while the dialog opens on the colour filter's 0..255 hue.
  earlierRun(2, [](Record& r) { r[kMethod] = 4, r[kHue] = -150, r[kGreen] = 20, r[kBlue] = 30; });
  run([&](GrisoldePlugin& p) {
    EXPECT_EQ(p.ctl[kMethod].val, 4);
    // The slider's range has to follow the method before the stored value goes in; held to 0..255,
    // -150 would turn into 0.
    EXPECT_EQ(p.ctl[kHue].val, -150);
    EXPECT_EQ(p.getCtlRange(kHue, 0), -200);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, EffectPopupsShowTheirControls) {
  earlierRun(2);
  run([&](GrisoldePlugin& p) {
    struct Case {
      int popup, value;
      std::vector<int> visible, hidden;
    };
    // The rows run in order in one open dialog, so each starts from the state the last one left.
    // Control 40 is expected visible for method 7 after method 4, but hidden for method 7 after
    // method 6.
    const Case cases[] = {
        {kMethod, 4, {40, 41, 42, 43, 45, 46, 48}, {44, 81, 82, 83}},
        {kMethod, 7, {41, 81, 82, 83, 46, 48, 40}, {42, 43, 44, 45}},  // Preserve keeps its state
        {kMethod, 6, {44, 46, 48}, {40, 41, 42, 43, 45, 81}},
        {kMethod, 7, {41, 81}, {40}},
        {kColorize, 3, {50, 51, 52, 53, 54, 55, 56, 58}, {57, 59}},
        {kColorize, 6, {51, 52, 53, 50, 57, 59}, {54, 55, 56, 58}},
        {kLab, 3, {75, 76, 77, 78, 69}, {36, 37, 49}},
        {kLab, 5, {36, 75, 49}, {37, 76, 77, 78, 69}},
        {kMaskKind, 10, {9, 62, 63, 65, 28, 15, 217}, {29, 35, 80, 11, 10, 18, 34}},
        {kMaskKind, 2, {9, 29, 35, 11, 12, 14, 16, 17}, {13, 80, 10, 18, 28, 15, 62}},
        {kSelective, 3, {150, 158, 60, 61, 64, 67}, {142, 148, 149}},
        {kSoften, 7, {30, 31, 32, 33}, {}},
        {kGrain, 0, {}, {70, 71, 72, 90}},
    };
    for (const Case& k : cases) {
      // The tab page holding the pop-up must be in front, or its controls would count as hidden.
      // Tab control 97 holds method, selective and colorize; -1 sends the others to tab control
      // 93.
      const int tab = k.popup == kMethod ? 0 : k.popup == kSelective ? 1 : k.popup == kColorize ? 3 : -1;
      if (tab >= 0) choose(p, 97, tab);
      else choose(p, 93, k.popup == kMaskKind ? 0 : k.popup == kSoften ? 1 : k.popup == kGrain ? 2 : 3);
      choose(p, k.popup, k.value);
      for (int n : k.visible) EXPECT_TRUE(shown(p, n)) << k.popup << "=" << k.value << " " << n;
      for (int n : k.hidden) EXPECT_FALSE(shown(p, n)) << k.popup << "=" << k.value << " " << n;
    }
    // Still the range of mask kind 2, the last one the table chose.
    EXPECT_EQ(p.getCtlRange(kDensity, 0), 0);  // the linear mask's density runs 0..255
    EXPECT_EQ(p.getCtlRange(kDensity, 1), 255);
    p.doAction(CTLACTION_OK);
  });
}

TEST_F(GrisoldeDialog, CategoryPopupsApplyTheirLooks) {
  earlierRun(0, [](Record& r) { r[173] = 3, r[175] = 3, r[kMethod] = 0; });  // ND4 and Short chosen earlier
  run([&](GrisoldePlugin& p) {
    // Sends codes 105, 402 and 602 in that order. The filter code comes first because such codes
    // also write brightness and contrast; ND4 then sets -43 and Short sets -64.
    choose(p, 172, 2);  // Red: the filter, then ND4 and Short again
    EXPECT_EQ(p.ctl[kMethod].val, 3);
    EXPECT_EQ(p.ctl[kHue].val, 0);
    EXPECT_EQ(p.ctl[kBrightness].val, -43);
    EXPECT_EQ(p.ctl[kContrast].val, -64);  // Short's contrast for the colour filter
    p.setCtlVal(142, 40);
    choose(p, 170, 0);  // None (Digital) while the filter pop-up is not None: only 300
    EXPECT_EQ(p.ctl[kSelective].val, 0);
    EXPECT_EQ(p.ctl[142].val, 0);
    EXPECT_EQ(p.ctl[kMethod].val, 3);
    choose(p, 172, 0);
    choose(p, 170, 0);  // now with the filter at None: 300 and then 101
    // Code 101 takes the method back to 0. It is sent only with the filter at None, since it would
    // otherwise undo the chosen filter.
    EXPECT_EQ(p.ctl[kMethod].val, 0);
    p.doAction(CTLACTION_OK);
  });
}

// Every text of the dialog fits its room, in both languages, on every page and tab page.
TEST_F(GrisoldeDialog, EveryTextFitsInEnglishAndGerman) {
  for (int language : {0, 1}) {
    earlierRun(2, [&](Record& r) { r[kLanguage] = language; });
    run([&](GrisoldePlugin& p) {
      auto check = [&](const std::string& where) {
        ak::processEvents();
        // ADD_FAILURE does not stop the test, so one run lists every text that is too long.
        for (const std::string& problem : p.checkTextFit())
          ADD_FAILURE() << (language ? "German, " : "English, ") << where << ": " << problem;
      };
      for (int mode : {2, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19}) {
        choose(p, 0, mode);
        // Only Expert Mode has the two tab controls, giving 4 * 4 = 16 combinations. With the 17
        // other pages that makes 33 checks per language.
        if (mode != 2) {
          check("page " + std::to_string(mode));
          continue;
        }
        for (int t97 = 0; t97 < 4; ++t97)
          for (int t93 = 0; t93 < 4; ++t93) {
            choose(p, 97, t97);
            choose(p, 93, t93);
            check("expert " + std::to_string(t97) + "/" + std::to_string(t93));
          }
      }
      p.doAction(CTLACTION_OK);
    });
  }
}
