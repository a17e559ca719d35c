// The filter object through the host core: its dialog (offscreen), events, settings files,
// silent and scripted runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Actions.h"
#include "AkSynth.h"
#include "ImageIO.h"
#include "PluginHarness.h"
#include "TenebrixPlugin.h"

using namespace tenebrix;
namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;
using quo::test::fileContents;
using quo::test::fileLines;

namespace {

// The filter with a count of its renders and a look at its controls right after CreateCtls.
struct CountingTenebrix : quo::test::Counted<TenebrixPlugin> {
  struct Created {
    int value[256], state[256];
    std::string edit10, edit46;
  } created{};
  void CreateCtls() override {
    TenebrixPlugin::CreateCtls();
    for (int n = 0; n < 256; ++n) {
      created.value[n] = ctl[n].val;
      created.state[n] = ctl[n].state;
    }
    if (auto* e = dynamic_cast<ak::TextField*>(ctl[10].buddy[0])) created.edit10 = e->string();
    if (auto* e = dynamic_cast<ak::TextField*>(ctl[46].buddy[0])) created.edit46 = e->string();
  }
};

}  // namespace

// The object reads its resources from the built bundle, as the bundle's own copy does, unless a
// test hands it a folder of its own.
std::string gResources;
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<CountingTenebrix>("Tenebrix", gResources); }
void About() {}

namespace {

class Tenebrix : public quo::test::PluginTest<CountingTenebrix> {
 protected:
  Tenebrix() : PluginTest("Tenebrix", "tx_plugin", {quo::test::rampImage(96, 64), "C:\\x\\photo.tif"}) {}

  // A settings file from an earlier run, so that the start-up shows no welcome box.
  void earlierRun(int mode = 7, std::function<void(Values&)> change = {}) {
    fs::create_directories(prefs);
    Store st{};
    Values c{};
    forEachCtl([&](const Ctl& row, const Group&) { c[row.n] = row.init; });
    c[0] = mode;
    if (change) change(c);
    storeColumn(st[0], c);
    ASSERT_TRUE(writeSettingsFile((prefs / "Tenebrix.ini").string(), st, 0, ""));
  }
};

TEST_F(Tenebrix, DialogStartsWithTheTablesValues) {
  earlierRun(3);  // the start-up then loads Dynamic Contrast
  run([](CountingTenebrix& p) {
    const auto& made = p.created;
    EXPECT_EQ(made.value[0], 7);
    EXPECT_EQ(made.value[129], 15);
    EXPECT_EQ(made.value[230], 0);
    for (int n : {99, 73, 75, 77, 252}) EXPECT_EQ(made.state[n], 0) << n;
    EXPECT_EQ(made.edit10, "8.0");
    EXPECT_EQ(made.edit46, "0.00");
    EXPECT_EQ(p.ctl[0].val, 3);
    int skipped = 0;
    for (int n = 0; n < 256; ++n) skipped += p.DontAddTrackingArea(n);
    EXPECT_EQ(skipped, 21);
    // The kept pages of tab 8 answer for it; any other view does not.
    ak::View* pages[3] = {};
    p.getTabViews(8, pages, 3);
    int tab = -5;
    EXPECT_TRUE(p.IsTabViewItemView(pages[1], &tab));
    EXPECT_EQ(tab, 8);
    tab = -5;
    EXPECT_FALSE(p.IsTabViewItemView(p.contentView, &tab));
    EXPECT_EQ(tab, -5);
    // The help text fills tab 9's content, its check box sits in its corner.
    EXPECT_GT(p.ctl[88].width, 100);
    EXPECT_EQ(p.ctl[86].x, p.ctl[88].width - 18);
    ok(p);
  });
}

TEST_F(Tenebrix, FirstRunOpensInNoviceModeAndWritesSettings) {
  // No settings file: a welcome box, then Novice mode.
  run([](CountingTenebrix& p) {
    EXPECT_EQ(p.ctl[0].val, 0);
    EXPECT_EQ(p.ctl[200].state, 1);  // eyedropper disabled in Novice mode
    EXPECT_EQ(p.ctl[99].state, 3);
    EXPECT_EQ(p.ctl[41].state & CTLSTATE_VISIBLE, 0);
    ok(p);
  });
  EXPECT_TRUE(fs::exists(prefs / "Tenebrix.ini"));
  ASSERT_EQ(services.count(QuoScriptedServices::Asked::Alert), 1u);
}

TEST_F(Tenebrix, OkWithControlOffersSilentModeAndWritesItsFiles) {
  earlierRun();
  const int16_t result = run([&](CountingTenebrix& p) {
    choose(p, 138, 1);  // Log Settings
    services.alertAnswers = {1};
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    ok(p);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fileContents(prefs / "cloak.ini"), "111111\n");
  EXPECT_EQ(fileContents(prefs / "TXdialog.ini"), "Tenebrix1.0\n800\n600\n0\n0\n");
  EXPECT_TRUE(fs::exists(prefs / "logfiles" / "photo.tif.txp"));
  const auto ini = fileLines(prefs / "Tenebrix.ini");
  ASSERT_EQ(ini.size(), 775u);
  EXPECT_EQ(ini[1], "3");
}

TEST_F(Tenebrix, CancelLeavesTheImageAndReportsCancel) {
  earlierRun();
  const auto result = hostRun([&](CountingTenebrix& p) {
    choose(p, 18, 90);
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(result.result, -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_FALSE(fs::exists(prefs / "cloak.ini"));
}

TEST_F(Tenebrix, SaveOnCancelFollowsOnlyTheUsersClicks) {
  // With Instant Preview on, the start-up clicks box 130 itself.
  earlierRun(7, [](Values& c) { c[130] = 1; });
  run([&](CountingTenebrix& p) {
    EXPECT_EQ(p.ctl[130].val, 1);
    EXPECT_FALSE(TenebrixPlugin::SaveOnCancel);
    click(p, 47);
    EXPECT_TRUE(TenebrixPlugin::SaveOnCancel);
    choose(p, 18, 77);
    p.doAction(CTLACTION_CANCEL);
  });
  // Cancel saved the settings, slot 0 holds the changed value.
  const auto ini = fileLines(prefs / "Tenebrix.ini");
  ASSERT_GT(ini.size(), 21u);
  EXPECT_EQ(ini[3 + 18], "77");
}

TEST_F(Tenebrix, KeysAndZoomButtons) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    EXPECT_EQ(p.ctl[39].val, 0);
    int before = p.renders;
    p.ProcessKeyPressed('S');
    EXPECT_EQ(p.ctl[39].val, 2);
    EXPECT_EQ(p.ctx.ints[9], 2);
    EXPECT_EQ(p.renders - before, 1);

    struct Case { int key, fromItem, wantItem, wantZoom; };
    // "+" from 16 to 14 and from 14 to 12; "-" at 16 does nothing.
    for (const Case& k : {Case{92, 13, 12, 14}, Case{92, 12, 11, 12}, Case{2, 13, 13, 16}}) {
      choose(p, 129, k.fromItem);
      before = p.renders;
      if (k.key == 92) click(p, 92);
      else p.ProcessKeyPressed(k.key);
      EXPECT_EQ(p.ctl[129].val, k.wantItem) << k.key << " from " << k.fromItem;
      EXPECT_EQ(p.zoom, k.wantZoom) << k.key << " from " << k.fromItem;
      if (k.key == 2) {
        EXPECT_EQ(p.renders, before);
      }
    }
    ok(p);
  });
}

TEST_F(Tenebrix, ModeChangesSetUpThePagesAndScreenshots) {
  earlierRun();
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "tenebrix";
  fs::create_directories(out);
  run([&](CountingTenebrix& p) {
    struct Case { int mode; const char* name; int tab7Pages, tab8Pages; bool tab7Shown; };
    for (const Case& k : {Case{0, "novice", 1, 1, true}, Case{2, "global", 1, 3, false},
                          Case{3, "dynamic", 1, 3, true}, Case{4, "adaptive", 1, 3, true},
                          Case{5, "local", 1, 3, true}, Case{7, "expert", 4, 3, true}}) {
      choose(p, 0, k.mode);
      auto* t8 = dynamic_cast<ak::TabView*>(p.ctl[8].view);
      auto* t7 = dynamic_cast<ak::TabView*>(p.ctl[7].view);
      EXPECT_TRUE(t7 && t8);
      if (!t7 || !t8) break;
      EXPECT_EQ(t8->pageCount(), k.tab8Pages) << k.name;
      EXPECT_EQ((p.ctl[7].state & CTLSTATE_VISIBLE) != 0, k.tab7Shown) << k.name;
      if (k.mode != 2) {
        EXPECT_EQ(t7->pageCount(), k.tab7Pages) << k.name;
      }
      ak::processEvents(10);
      EXPECT_TRUE(p.window->saveImage((out / (std::string("dialog_") + k.name + ".png")).string())) << k.name;
    }
    ok(p);
  });
}

// The help text reads from the top of its box, as a help text does, not from its middle.
TEST_F(Tenebrix, HelpTextStartsAtTheTopOfItsBox) {
  earlierRun();
  const fs::path shot = fs::path(QUO_TEST_OUTPUT_DIR) / "tenebrix" / "help_box.png";
  fs::create_directories(shot.parent_path());
  ak::Rect box{};
  double windowHeight = 0;
  run([&](CountingTenebrix& p) {
    choose(p, 9, 0);
    ak::processEvents(10);
    box = p.GetCtlWindowRect(88);
    windowHeight = p.window->contentView()->frame().h;
    // Its check box sits in the box's bottom right corner.
    const ak::Point check = p.ctl[86].view->convertTo({0, 0}, nullptr);
    EXPECT_NEAR(check.x + 18, box.x + box.w, 4);
    EXPECT_NEAR(check.y, box.y, 4);
    EXPECT_TRUE(p.window->saveImage(shot.string()));
    ok(p);
  });
  HostImage img;
  double dpi = 0;
  std::string error;
  ASSERT_TRUE(quo::host::loadImage(shot.string(), img, dpi, error)) << error;
  ASSERT_GT(box.h, 100);
  // Rows from the top of the window image; the box's own top edge and frame are skipped.
  const int top = int(windowHeight - (box.y + box.h)), bottom = int(windowHeight - box.y);
  int firstInk = -1;
  for (int y = top + 2; y < bottom - 20 && firstInk < 0; ++y)
    for (int x = int(box.x) + 2; x < int(box.x + box.w) - 2; ++x)
      if (img.sample(x, y, 0) < 100 && img.sample(x, y, 1) < 100 && img.sample(x, y, 2) < 100) {
        firstInk = y;
        break;
      }
  ASSERT_GE(firstInk, 0) << "no text in the help box";
  EXPECT_LT(firstInk - top, 12) << "the text starts " << firstInk - top << " points below the box's top";
}

// Every text of the dialog fits its room, in each language and on the pages of every mode.
TEST_F(Tenebrix, EveryTextFitsInEnglishAndGerman) {
  struct Case { int language; const char* name; };
  for (const Case& lang : {Case{0, "English"}, Case{1, "German"}}) {
    earlierRun(7, [&](Values& c) { c[228] = lang.language; });
    run([&](CountingTenebrix& p) {
      const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "tenebrix";
      fs::create_directories(out);
      ak::processEvents(10);
      EXPECT_TRUE(p.window->saveImage((out / (std::string("dialog_open_") + lang.name + ".png")).string()));
      // Opened in Expert mode on the Mix page, the mix pop-ups have their captions.
      for (int caption : {73, 75, 77}) EXPECT_FALSE(p.ctl[caption].view->isHiddenOrHasHiddenAncestor()) << caption;
      for (int mode : {7, 0, 2, 3, 4, 5}) {
        choose(p, 0, mode);
        for (int page7 = 0; page7 < (mode == 7 ? 4 : 1); ++page7) {
          if (mode == 7) choose(p, 7, page7);
          for (int page8 = 0; page8 < (mode == 0 ? 1 : 3); ++page8) {
            choose(p, 8, page8);
            ak::processEvents();
            for (const std::string& problem : p.checkTextFit())
              ADD_FAILURE() << lang.name << ", mode " << mode << ", pages " << page7 << "/" << page8 << ": " << problem;
          }
        }
      }
      ok(p);
    });
  }
}

// A language table whose processor-count text asks for a string gets no printf: the label
// keeps the control table's text.
TEST_F(Tenebrix, ALanguageTextThatIsNoIntegerFormatIsNotUsedAsOne) {
  const fs::path res = home / "Resources";
  fs::copy(fs::path(QUO_PLUGIN_DIR) / "Tenebrix.plugin/Contents/Resources", res, fs::copy_options::recursive);
  const fs::path table = res / "Languages/English.lproj/EnglishText2.strings";
  std::string text = fileContents(table);
  const std::string from = "\"92\" = \"Multi-CPU Off (%d CPUs)\";";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "\"92\" = \"Multi-CPU Off (%s CPUs, %d)\";");
  std::ofstream(table, std::ios::binary | std::ios::trunc) << text;
  gResources = res.string() + "/";
  earlierRun();
  std::string label;
  run([&](CountingTenebrix& p) {
    label = p.getCtlText(219) ? p.getCtlText(219) : "";
    ok(p);
  });
  gResources.clear();
  if (countProcessors() > 1) {
    EXPECT_EQ(label, "Multi-CPU Off");
  }
}

TEST_F(Tenebrix, SliderChangesThePreviewAndOkRendersTheImage) {
  earlierRun();
  std::vector<uint8_t> shownBefore, shownAfter;
  const auto result = hostRun([&](CountingTenebrix& p) {
    choose(p, 70, 0);
    choose(p, 71, 0);
    choose(p, 72, 0);
    ak::processEvents(20);
    if (host.lastDisplayed()) shownBefore = host.lastDisplayed()->rgba;
    auto* slider = dynamic_cast<ak::Scroller*>(p.ctl[70].view);
    EXPECT_NE(slider, nullptr);
    if (slider) ak::synth::dragKnob(slider, 1.0);
    ak::processEvents(20);
    EXPECT_EQ(p.ctl[70].val, 100);
    if (host.lastDisplayed()) shownAfter = host.lastDisplayed()->rgba;
    ok(p);
  });
  EXPECT_EQ(result.result, 0);
  ASSERT_FALSE(shownAfter.empty());
  EXPECT_NE(shownBefore, shownAfter);
  EXPECT_NE(host.output().data, host.image().data);
}

TEST_F(Tenebrix, DialogRunRecordsTheScriptedControlsAndReplaysThem) {
  earlierRun();
  hostRun([&](CountingTenebrix& p) {
    choose(p, 0, 4);
    choose(p, 37, 80);
    choose(p, 40, -40);  // negative values travel too
    choose(p, 33, -60);
    ok(p);
  });
  const auto recorded = host.recorded();
  ASSERT_TRUE(recorded);
  std::set<std::string> keys, want;
  for (const auto& item : *recorded) keys.insert(quo::host::keyToString(item.key));
  forEachCtl([&](const Ctl& row, const Group&) {
    if (row.scripted) want.insert((row.n < 10 ? "000" : row.n < 100 ? "00" : "0") + std::to_string(row.n));
  });
  EXPECT_EQ(keys, want);
  EXPECT_TRUE(keys.count("0000"));
  const auto dialogImage = host.output().data;

  // The replay, without a dialog, renders the same image in the recorded mode.
  Host replay;
  replay.setImage(host.image());
  replay.options().title = "C:\\x\\photo.tif";
  replay.options().script = *recorded;
  replay.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  fs::remove(prefs / "Tenebrix.ini");
  ASSERT_EQ(replay.run(&PluginMain).result, 0);
  EXPECT_EQ(replay.output().data, dialogImage);
}

TEST_F(Tenebrix, ReplayedValuesAreLimitedAndAMissingModeIsTheStoredOne) {
  earlierRun(5);
  auto replay = [&](quo::host::Descriptor script) {
    Host h;
    h.setImage(host.image());
    h.options().script = std::move(script);
    h.options().playInfo = QUO_PLAY_DONT_DISPLAY;
    EXPECT_EQ(h.run(&PluginMain).result, 0);
    return h.output().data;
  };
  using quo::host::ScriptItem;
  const auto key = [](const char* k) { return *quo::host::keyFromString(k); };
  const auto withMode =
      replay({ScriptItem{key("0000"), QUO_TYPE_INTEGER, 5, ""}, ScriptItem{key("0029"), QUO_TYPE_INTEGER, 90, ""}});
  const auto without = replay({ScriptItem{key("0029"), QUO_TYPE_INTEGER, 90, ""}});
  EXPECT_EQ(without, withMode);
  EXPECT_NE(without, host.image().data);
  // A mode on a separator line and a Detail beyond its range.
  const auto limited =
      replay({ScriptItem{key("0000"), QUO_TYPE_INTEGER, 0, ""}, ScriptItem{key("0010"), QUO_TYPE_INTEGER, 320, ""}});
  const auto wild =
      replay({ScriptItem{key("0000"), QUO_TYPE_INTEGER, 1, ""}, ScriptItem{key("0010"), QUO_TYPE_INTEGER, 9999, ""}});
  EXPECT_EQ(wild, limited);
}

TEST_F(Tenebrix, FinalRenderTakesTheWholeRectangleInOnePiece) {
  earlierRun();
  host.setImage(quo::test::rampImage(40, 250));
  host.options().script = quo::host::Descriptor{{*quo::host::keyFromString("0000"), QUO_TYPE_INTEGER, 7, ""}};
  host.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  ASSERT_EQ(host.run(&PluginMain).result, 0);
  const auto pieces = host.callsNamed("advanceState");
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front().outRect.bottom - pieces.front().outRect.top, 250);
}

TEST_F(Tenebrix, SilentRunAppliesTheStoredMode) {
  earlierRun(3);
  fs::create_directories(prefs);
  std::ofstream(prefs / "cloak.ini") << "111111\n";
  const auto silent = host.run(&PluginMain);  // no dialog: nothing to answer
  ASSERT_EQ(silent.result, 0);
  const auto silentImage = host.output().data;

  // The same settings through the dialog, in Dynamic Contrast mode.
  earlierRun(3);
  fs::remove(prefs / "cloak.ini");
  run([&](CountingTenebrix& p) {
    EXPECT_EQ(p.ctl[0].val, 3);
    ok(p);
  });
  EXPECT_EQ(host.output().data, silentImage);
}

// Commands 2, 3 and 8 on an object without a dialog.
class TenebrixCommands : public Tenebrix {
 protected:
  void SetUp() override {
    Tenebrix::SetUp();
    p = std::make_unique<CountingTenebrix>();
    p->CreatePrefsFolder();
    forEachCtl([&](const Ctl& row, const Group&) { p->setCtlVal(row.n, row.init); });
  }
  int command(int n, const fs::path& path) {
    std::snprintf(p->ctx.strings[9], kQuoStrLen, "%s", path.c_str());
    return p->triggerEvent(n, EV_USER, 0);
  }
  int stored(int slot, int entry) { return p->getArray(19, entry, slot, 0); }
  std::unique_ptr<CountingTenebrix> p;
};

TEST_F(TenebrixCommands, WriteGivesOneSlotToAPresetAndThreeToTheSettingsFile) {
  p->setCtlVal(230, 2);
  ASSERT_EQ(command(2, home / "p.txp"), 1);
  const auto preset = fileLines(home / "p.txp");
  ASSERT_EQ(preset.size(), 261u);
  EXPECT_EQ(preset[233], "2");   // entry 230, c230
  EXPECT_EQ(preset[259], "-1");  // entry 256
  ASSERT_EQ(command(2, home / "s.ini"), 1);
  const auto ini = fileLines(home / "s.ini");
  ASSERT_EQ(ini.size(), 775u);
  EXPECT_EQ(ini[1], "3");
  EXPECT_EQ(command(2, home / "no" / "such.txp"), 0);
}

TEST_F(TenebrixCommands, ShortPresetFillsTheCurrentSlotClampedAndKeepsThePreferences) {
  std::ofstream(home / "short.txp") << "Tenebrix1.0\n1\n0\n4\n2\n3\n4\n5\n6\n7\n8\n9\n999\n";
  p->setCtlVal(230, 2);
  p->setCtlVal(228, 1);
  p->setCtlVal(39, 3);
  ASSERT_EQ(command(3, home / "short.txp"), 1);
  for (int e = 10; e <= 256; ++e)
    if (e != 230) {
      EXPECT_EQ(stored(2, e), 999) << e;
    }
  EXPECT_EQ(stored(2, 230), 2);
  EXPECT_EQ(p->ctl[230].val, 2);
  EXPECT_EQ(p->ctl[10].val, 320);  // Detail's maximum
  EXPECT_EQ(p->ctl[70].val, 100);
  EXPECT_EQ(p->ctl[0].val, 4);     // the mode is applied without a dialog too
  EXPECT_EQ(p->ctl[228].val, 1);
  EXPECT_EQ(p->ctl[39].val, 3);
  EXPECT_EQ(command(3, home / "missing.txp"), 0);
}

TEST_F(TenebrixCommands, SettingsFileKeepsTheOwnDefaultsPath) {
  for (const std::string own : {"/home/u/My Presets/own.txp", ""}) {
    std::snprintf(p->ctx.strings[11], kQuoStrLen, "%s", own.c_str());
    ASSERT_EQ(command(2, home / "Tenebrix.ini"), 1);
    std::snprintf(p->ctx.strings[11], kQuoStrLen, "%s", "stale");
    ASSERT_EQ(command(3, home / "Tenebrix.ini"), 1);
    EXPECT_EQ(std::string(p->ctx.strings[11]), own);
  }
}

TEST_F(TenebrixCommands, DefaultsInExpertModeWithFxValuesOff) {
  for (int n : {18, 37, 29, 70, 71, 72, 10, 30, 22, 59}) p->setCtlVal(n, 3);
  p->setCtlVal(36, 0);
  p->triggerEvent(8, EV_USER, 0);
  struct Case { int n, want; };
  for (const Case& k : {Case{18, 50}, Case{37, 50}, Case{29, 50}, Case{70, 25}, Case{71, 25}, Case{72, 25},
                        Case{10, 80}, Case{30, 40}, Case{22, 40}, Case{36, 1}, Case{59, 10}})
    EXPECT_EQ(p->ctl[k.n].val, k.want) << k.n;
}

TEST_F(Tenebrix, SlotsKeepTheirValuesAndTheSlotMenuCopies) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    choose(p, 18, 11);
    choose(p, 230, 1);  // slot 1 was never stored: the values stay
    EXPECT_EQ(p.ctl[18].val, 11);
    choose(p, 18, 22);
    choose(p, 230, 0);
    EXPECT_EQ(p.ctl[18].val, 11);
    choose(p, 230, 1);
    EXPECT_EQ(p.ctl[18].val, 22);
    // Copy slot 1 to slot 3 from the slot menu; its own item is disabled.
    services.menuAnswers = {3};
    p.PerformControlAction(230, EV_CONTEXTMENU, 0);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Menu), 1u);
    if (!services.asked.empty()) {
      EXPECT_FALSE(services.asked.back().menuEnabled[1]);
    }
    choose(p, 18, 33);
    choose(p, 230, 2);
    EXPECT_EQ(p.ctl[18].val, 22);
    ok(p);
  });
}

TEST_F(Tenebrix, MenusSpeakTheLanguageTablesAndSetValues) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    // Layer menu on the Mix page: "Dynamic Only" with F = 50.
    services.menuAnswers = {7};
    click(p, 170);
    const auto& titles = services.asked.back().menuTitles;
    EXPECT_EQ(titles.size(), 17u);
    if (titles.size() == 17) {
      EXPECT_EQ(titles[0], "Reset Mix");
      EXPECT_EQ(titles[1], "--");
    }
    EXPECT_EQ(p.ctl[70].val, 50);
    EXPECT_EQ(p.ctl[71].val, 0);
    EXPECT_EQ(p.ctl[72].val, 0);
    // Hover help: a control's own text, a tab's line for the hovered tab.
    p.PerformControlAction(18, EV_MOUSEENTER, -1);
    EXPECT_EQ(std::string(p.getCtlText(88)), p.getArrayString(24, 18));
    p.PerformControlAction(7, EV_MOUSEENTER, 2);
    EXPECT_EQ(std::string(p.getCtlText(88)).rfind("Adaptive:", 0), 0u);
    // German: labels from the Latin-1 table, shown in Mac Roman.
    choose(p, 228, 1);
    EXPECT_EQ(std::string(p.getCtlText(18)), "Intensit\x8At");
    ok(p);
  });
}

TEST_F(Tenebrix, PresetMenuSavesAndLoads) {
  earlierRun();
  const fs::path preset = home / "look.txp";
  run([&](CountingTenebrix& p) {
    choose(p, 29, 66);
    services.menuAnswers = {2};
    services.panelAnswers = {preset.string()};
    click(p, 169);
    EXPECT_TRUE(fs::exists(preset));
    choose(p, 29, 5);
    services.menuAnswers = {1};
    services.panelAnswers = {preset.string()};
    click(p, 169);
    EXPECT_EQ(p.ctl[29].val, 66);
    EXPECT_EQ(p.window->title(), "Tenebrix 1.11 - Last Preset: look");
    ok(p);
  });
}

// Presets are listed by their titles and loaded by their files: a name in UTF-8 that the title
// shows in Mac Roman, and a name of 255 bytes whose path is longer than a path buffer.
TEST_F(Tenebrix, PresetsWithNonAsciiAndLongestNamesLoad) {
  earlierRun();
  const fs::path folder = home / "config" / "Quillon" / "Tenebrix" / "Presets";
  struct Case { std::string file; int value; };
  const Case cases[] = {{"\xC3\x89" "clat.txp", 61}, {std::string(251, 'n') + ".txp", 73}};
  run([&](CountingTenebrix& p) {
    fs::create_directories(folder);
    for (const Case& c : cases) {
      Store st{};
      Values v{};
      forEachCtl([&](const Ctl& row, const Group&) { v[row.n] = row.init; });
      v[29] = c.value;
      storeColumn(st[0], v);
      EXPECT_TRUE(writeSettingsFile((folder / c.file).string(), st, 0, "")) << c.file.size() << " bytes";
    }
    std::vector<fs::path> listed;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".txp") listed.push_back(e.path());
    std::sort(listed.begin(), listed.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const Case& c : cases) {
      const int tag = 4 + int(std::find(listed.begin(), listed.end(), folder / c.file) - listed.begin());
      choose(p, 29, 5);
      services.menuAnswers = {tag};
      click(p, 169);
      EXPECT_EQ(p.ctl[29].val, c.value) << c.file.size() << " bytes";
    }
    const auto& titles = services.asked.back().menuTitles;
    EXPECT_NE(std::find(titles.begin(), titles.end(), "\x83" "clat"), titles.end());  // Mac Roman
    ok(p);
  });
}

TEST_F(Tenebrix, FilterhostReplaysTheRecordedActions) {
  earlierRun();
  hostRun([&](CountingTenebrix& p) {
    choose(p, 0, 5);
    choose(p, 29, 70);
    ok(p);
  });
  ASSERT_TRUE(host.recorded());
  std::string error, warning;
  const fs::path actions = home / "actions.json", in = home / "in.png", out = home / "out.png";
  ASSERT_TRUE(quo::host::writeActions(actions.string(), {*host.recorded()}, error)) << error;
  ASSERT_TRUE(quo::host::saveImageAtomically(host.image(), in.string(), {}, error, warning)) << error;
  fs::remove(prefs / "Tenebrix.ini");  // the replay needs nothing but the actions
  const std::string cmd = std::string(QUO_BIN_DIR) + "/filterhost --no-progress --actions '" + actions.string() +
                          "' '" QUO_PLUGIN_DIR "/Tenebrix.plugin' '" + in.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  quo::host::HostImage replayed;
  double dpi = 0;
  ASSERT_TRUE(quo::host::loadImage(out.string(), replayed, dpi, error)) << error;
  EXPECT_EQ(replayed.data, host.output().data);
}

}  // namespace

namespace {

// A script with every scripted control at its initial value, the mode and some controls changed.
quo::host::Descriptor tableScript(int mode, std::initializer_list<std::pair<int, int>> changes) {
  quo::host::Descriptor d;
  Values v{};
  forEachCtl([&](const Ctl& row, const Group&) { v[row.n] = row.init; });
  v[0] = mode;
  for (auto [n, value] : changes) v[n] = value;
  forEachCtl([&](const Ctl& row, const Group&) {
    if (!row.scripted) return;
    char key[5];
    std::snprintf(key, sizeof key, "%04d", row.n);
    d.push_back({*quo::host::keyFromString(key), QUO_TYPE_INTEGER, v[row.n], ""});
  });
  return d;
}

// The output of a run without the dialog, from the script.
std::vector<uint8_t> scriptedRun(const HostImage& img, const quo::host::Descriptor& script) {
  Host h;
  h.setImage(img);
  h.options().script = script;
  h.options().playInfo = QUO_PLAY_DONT_DISPLAY;
  EXPECT_EQ(h.run(&PluginMain).result, 0);
  return h.output().data;
}

// Alerts answered as scripted, with a look at the filter at the moment each is shown.
struct WatchingServices : QuoScriptedServices {
  std::function<void()> onAlert;
  int alert(const ak::AlertRequest& r) override {
    if (onAlert) onAlert();
    return QuoScriptedServices::alert(r);
  }
};

}  // namespace

// Grey files, with and without transparency, render as the same picture in RGB whose three
// channels are equal: the grey sample takes the channels' common value, the transparency stays.
TEST_F(Tenebrix, GreyFilesRenderLikeTheSamePictureInRgb) {
  // Grey with transparency is handed over as it stands (the file readers give it as RGBA).
  struct Case { const char* ext; int depth; bool alpha; };
  const auto script = tableScript(7, {{46, 60}, {59, 30}, {43, 40}, {40, 20}});
  for (const Case& k : {Case{"png", 8, false}, Case{"png", 16, false}, Case{"jpg", 8, false}, Case{"tif", 8, false},
                        Case{"tif", 16, false}, Case{nullptr, 8, true}, Case{nullptr, 16, true}}) {
    const std::string name = std::string(k.ext ? k.ext : "memory") + " " + std::to_string(k.depth) + (k.alpha ? " alpha" : "");
    const int planes = k.alpha ? 2 : 1, top = k.depth == 16 ? 32768 : 255;
    HostImage grey = HostImage::make(90, 70, planes, k.depth, k.alpha);
    for (int y = 0; y < grey.height; ++y)
      for (int x = 0; x < grey.width; ++x) {
        grey.setSample(x, y, 0, ((x * 3 + y * 2) % 97) * top / 96);
        if (k.alpha) grey.setSample(x, y, 1, (x * 11) % (top + 1));
      }
    HostImage read = grey;
    if (k.ext) {
      std::string error, warning;
      const fs::path file = home / ("grey." + std::string(k.ext));
      ASSERT_TRUE(quo::host::saveImageAtomically(grey, file.string(), {}, error, warning)) << name << ": " << error;
      double dpi = 0;
      ASSERT_TRUE(quo::host::loadImage(file.string(), read, dpi, error)) << name << ": " << error;
    }
    ASSERT_EQ(read.planes, planes) << name << " read as " << read.planes << " planes";
    ASSERT_EQ(read.depth, k.depth) << name;
    HostImage rgb = HostImage::make(read.width, read.height, planes + 2, k.depth, k.alpha);
    for (int y = 0; y < read.height; ++y)
      for (int x = 0; x < read.width; ++x) {
        for (int c = 0; c < 3; ++c) rgb.setSample(x, y, c, read.sample(x, y, 0));
        if (k.alpha) rgb.setSample(x, y, 3, read.sample(x, y, 1));
      }
    HostImage fromGrey = read, fromRgb = rgb;
    fromGrey.data = scriptedRun(read, script);
    fromRgb.data = scriptedRun(rgb, script);
    ASSERT_NE(fromGrey.data, read.data) << name;
    int wrong = 0;
    for (int y = 0; y < read.height && wrong < 3; ++y)
      for (int x = 0; x < read.width && wrong < 3; ++x) {
        const uint32_t v = fromRgb.sample(x, y, 0);
        const bool same = fromRgb.sample(x, y, 1) == v && fromRgb.sample(x, y, 2) == v && fromGrey.sample(x, y, 0) == v &&
                          (!k.alpha || (fromGrey.sample(x, y, 1) == read.sample(x, y, 1) &&
                                        fromRgb.sample(x, y, 3) == read.sample(x, y, 1)));
        if (!same) {
          ++wrong;
          ADD_FAILURE() << name << " at " << x << "," << y << ": grey " << fromGrey.sample(x, y, 0) << ", rgb " << v << ","
                        << fromRgb.sample(x, y, 1) << "," << fromRgb.sample(x, y, 2);
        }
      }
  }
}

// Reset by "On Reset": the defaults, the settings file (values only: the view and the language
// stay), the own-defaults preset and the image's logged settings.
TEST_F(Tenebrix, ResetFollowsOnReset) {
  const fs::path own = home / "own.txp";
  struct Case { int onReset; int want18; };
  for (const Case& k : {Case{0, 50}, Case{1, 77}, Case{2, 55}, Case{3, 66}}) {
    earlierRun(7, [&](Values& c) {
      c[18] = 77;
      c[39] = 3;
      c[214] = k.onReset;
    });
    // The logged settings of photo.tif and the own defaults, written by the filter itself.
    run([&](CountingTenebrix& p) {
      choose(p, 18, 66);
      choose(p, 138, 1);
      ok(p);
    });
    earlierRun(7, [&](Values& c) {
      c[18] = 77;
      c[39] = 3;
      c[214] = k.onReset;
    });
    run([&](CountingTenebrix& p) {
      choose(p, 18, 55);
      services.menuAnswers = {2};
      services.panelAnswers = {own.string()};
      click(p, 169);
      if (k.onReset == 2) {
        services.panelAnswers = {own.string()};
        choose(p, 214, 0);
        choose(p, 214, 2);
      }
      choose(p, 18, 12);
      choose(p, 39, 4);
      choose(p, 206, 1);
      choose(p, 229, 0);
      const int before = p.renders;
      click(p, 84);
      EXPECT_EQ(p.ctl[18].val, k.want18) << "On Reset " << k.onReset;
      EXPECT_EQ(p.ctl[39].val, 4) << "On Reset " << k.onReset;
      EXPECT_EQ(p.ctl[206].val, 0);
      EXPECT_EQ(p.ctl[229].val, 1);
      EXPECT_GT(p.renders, before);
      p.doAction(CTLACTION_CANCEL);
    });
  }
}

// Reset to the previous settings from a slot that was never stored: the file's slot comes back
// with its settings; a slot of the file that holds none changes no control.
TEST_F(Tenebrix, ResetToPreviousSettingsFromAnUnstoredSlot) {
  for (bool fromMenu : {false, true}) {
    earlierRun(5, [](Values& c) {
      c[29] = 77;
      c[214] = 1;
    });
    run([&](CountingTenebrix& p) {
      choose(p, 230, 1);  // never stored: the values stay
      choose(p, 29, 12);
      choose(p, 52, 0);
      if (fromMenu) {
        services.menuAnswers = {2};
        p.PerformControlAction(84, EV_CONTEXTMENU, 0);
      } else {
        click(p, 84);
      }
      EXPECT_EQ(p.ctl[230].val, 0) << fromMenu;
      EXPECT_EQ(p.ctl[0].val, 5) << fromMenu;
      EXPECT_EQ(p.ctl[29].val, 77) << fromMenu;
      EXPECT_EQ(p.ctl[22].val, 40) << fromMenu;
      EXPECT_EQ(static_cast<uint32_t>(p.getCtlColor(52)) & 0xFFFFFF, 0x9EC8EEu) << fromMenu;
      p.doAction(CTLACTION_CANCEL);
    });
  }
  // A settings file whose current slot was never stored.
  fs::create_directories(prefs);
  Store st{};
  Values c{};
  forEachCtl([&](const Ctl& row, const Group&) { c[row.n] = row.init; });
  c[29] = 77;
  storeColumn(st[0], c);
  ASSERT_TRUE(writeSettingsFile((prefs / "Tenebrix.ini").string(), st, 2, ""));
  run([&](CountingTenebrix& p) {
    choose(p, 29, 12);
    services.menuAnswers = {2};
    p.PerformControlAction(84, EV_CONTEXTMENU, 0);
    EXPECT_EQ(p.ctl[230].val, 2);
    EXPECT_EQ(p.ctl[29].val, 12);
    EXPECT_EQ(p.ctl[0].val, 7);  // the table's, since the file's slot holds nothing
    p.doAction(CTLACTION_CANCEL);
  });
}

// "On Start Up" = Logged Settings: the image's logged settings, values only; without a title
// the settings file alone.
TEST_F(Tenebrix, StartUpWithLoggedSettings) {
  earlierRun(7, [](Values& c) { c[18] = 66; });
  run([&](CountingTenebrix& p) {
    choose(p, 138, 1);
    choose(p, 39, 3);
    ok(p);
  });
  ASSERT_TRUE(fs::exists(prefs / "logfiles" / "photo.tif.txp"));
  for (const char* title : {"C:\\x\\photo.tif", ""}) {
    earlierRun(7, [](Values& c) {
      c[18] = 77;
      c[212] = 2;
    });
    host.options().title = title;
    run([&](CountingTenebrix& p) {
      EXPECT_EQ(p.ctl[18].val, *title ? 66 : 77) << title;
      EXPECT_EQ(p.ctl[39].val, 0) << title;
      p.doAction(CTLACTION_CANCEL);
    });
  }
}

// The first run speaks the locale's language and greets the user once the Novice preview is up.
TEST_F(Tenebrix, FirstRunLanguageFromTheLocaleAndWelcomeAfterThePreview) {
  const char* saved = std::getenv("LC_ALL");
  const std::string keep = saved ? saved : "";
  struct Case { const char* locale; int language; };
  for (const Case& k : {Case{"de_DE.UTF-8", 1}, Case{"de_AT", 1}, Case{"en_GB.UTF-8", 0}, Case{"fr_FR", 0}}) {
    fs::remove_all(prefs);
    setenv("LC_ALL", k.locale, 1);
    WatchingServices first;
    int modeAtAlert = -1, rendersAtAlert = -1, languageAtAlert = -1;
    first.onAlert = [&] {
      modeAtAlert = object()->ctl[0].val;
      rendersAtAlert = object()->renders;
      languageAtAlert = object()->ctl[228].val;
    };
    modal = &first;
    run([&](CountingTenebrix& p) {
      // The box was shown during the start-up, before the dialog's first action.
      EXPECT_EQ(first.count(QuoScriptedServices::Asked::Alert), 1u) << k.locale;
      ok(p);
    });
    EXPECT_EQ(first.count(QuoScriptedServices::Asked::Alert), 1u) << k.locale;
    EXPECT_EQ(modeAtAlert, 0) << k.locale;
    EXPECT_GE(rendersAtAlert, 1) << k.locale;
    EXPECT_EQ(languageAtAlert, k.language) << k.locale;
    const auto ini = fileLines(prefs / "Tenebrix.ini");
    ASSERT_GT(ini.size(), 3u + 228) << k.locale;
    EXPECT_EQ(ini[3 + 228], std::to_string(k.language)) << k.locale;
  }
  if (saved) setenv("LC_ALL", keep.c_str(), 1);
  else unsetenv("LC_ALL");
}

namespace {

void previewEvent(CountingTenebrix& p, int event, int x, int y) {
  const ak::Point at{static_cast<double>(x), static_cast<double>(y)};
  p.PerformControlAction(253, event, 0, &at);
}

uint32_t colourOf(CountingTenebrix& p, int n) { return static_cast<uint32_t>(p.getCtlColor(n)) & 0xFFFFFF; }

}  // namespace

// A swatch clicked with the hand selects its colour slot and the eyedropper; clicked again it
// opens the colour picker. The eyedropper takes the output pixel into the slot's swatch.
TEST_F(Tenebrix, SwatchesAndEyedropperPick) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    EXPECT_EQ(p.ctx.ints[9], 0);
    click(p, 55);
    EXPECT_EQ(p.ctx.ints[9], 1);  // eyedropper
    EXPECT_EQ(p.ctx.ints[1], 2);  // colour slot 2
    EXPECT_EQ(p.ctl[8].val, 2);   // the Mask page
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Color), 0u);
    services.colorAnswers = {0x123456u};
    click(p, 55);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Color), 1u);
    EXPECT_EQ(colourOf(p, 55), 0x123456u);
    EXPECT_EQ(p.ctl[55].val, 0x123456);
    services.colorAnswers = {std::nullopt};  // a cancelled picker changes nothing
    click(p, 55);
    EXPECT_EQ(colourOf(p, 55), 0x123456u);

    // Picks of output pixels; swatch 52 after slot 1 is chosen.
    const int x = p.ctx.x0 + 5, y = p.ctx.y0 + 7;
    auto outputColour = [&] {
      return static_cast<uint32_t>(p.pget(x, y, 0) + 256 * p.pget(x, y, 1) + 65536 * p.pget(x, y, 2));
    };
    previewEvent(p, EV_LEFTDOWN, x, y);
    EXPECT_EQ(colourOf(p, 55), outputColour());
    click(p, 52);
    EXPECT_EQ(p.ctx.ints[1], 1);
    const uint32_t before55 = colourOf(p, 55);
    previewEvent(p, EV_LEFTDOWN, x + 1, y);
    EXPECT_EQ(colourOf(p, 52), static_cast<uint32_t>(p.pget(x + 1, y, 0) + 256 * p.pget(x + 1, y, 1) + 65536 * p.pget(x + 1, y, 2)));
    EXPECT_EQ(colourOf(p, 55), before55);
    // Novice mode has no eyedropper: its button does nothing there.
    choose(p, 0, 0);
    EXPECT_EQ(p.ctx.ints[9], 0);
    click(p, 200);
    EXPECT_EQ(p.ctx.ints[9], 0);
    ok(p);
  });
}

// The eyedropper of a 16-bit picture: samples divided by 128 and limited to 255; a grey
// picture's one sample gives all three channels.
TEST_F(Tenebrix, EyedropperOnSixteenBitAndGreyPictures) {
  earlierRun();
  for (int planes : {3, 1}) {
    HostImage img = HostImage::make(40, 30, planes, 16, false);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < planes; ++c) img.setSample(x, y, c, x < 20 ? 32768 : 128 * (c + 100));
    host.setImage(img);
    run([&](CountingTenebrix& p) {
      choose(p, 229, 0);  // the preview shows the input
      click(p, 52);
      previewEvent(p, EV_LEFTDOWN, p.ctx.x0 + 2, p.ctx.y0 + 2);
      EXPECT_EQ(colourOf(p, 52), 0xFFFFFFu) << planes;
      previewEvent(p, EV_LEFTDOWN, p.ctx.x1 - 2, p.ctx.y0 + 2);
      EXPECT_EQ(colourOf(p, 52), planes == 3 ? 0x666564u : 0x646464u) << planes;
      ok(p);
    });
  }
}

// The mouse read-out on the Info page: the output pixel inside the preview (16-bit samples
// divided by 128.5), mid-grey outside it.
TEST_F(Tenebrix, MouseReadOutInsideAndOutsideThePreview) {
  earlierRun();
  // Right half: 60, 61, 62 (times 128 in 16 bits, which read as 59, 60, 61).
  struct Case { int planes, depth; const char* right; };
  for (const Case& k : {Case{3, 16, "R: 059, G: 060, B: 061"}, Case{1, 16, "R: 059, G: 059, B: 059"},
                        Case{3, 8, "R: 060, G: 061, B: 062"}}) {
    HostImage img = HostImage::make(40, 30, k.planes, k.depth, false);
    const int white = k.depth == 16 ? 32768 : 255;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x)
        for (int c = 0; c < k.planes; ++c) img.setSample(x, y, c, x < 20 ? white : (k.depth == 16 ? 128 : 1) * (60 + c));
    host.setImage(img);
    run([&](CountingTenebrix& p) {
      choose(p, 229, 0);
      choose(p, 9, 2);
      const int z = p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom;
      const int x = p.ctx.x0 + 2, y = p.ctx.y0 + 3;
      previewEvent(p, EV_MOUSEMOVE, x, y);
      char want[128];
      std::snprintf(want, sizeof want, "R: 255, G: 255, B: 255   X:%3d  Y:%3d", x * z, y * z);
      EXPECT_EQ(std::string(p.getCtlText(208)), want) << k.planes << " " << k.depth;
      EXPECT_EQ(std::string(p.getCtlText(209)), "H: 000, S: 000, L: 255");
      EXPECT_EQ(colourOf(p, 207), 0xFFFFFFu);
      // On the edge of the rectangle and beyond it: mid-grey.
      for (auto [ox, oy] : {std::pair{p.ctx.x0, p.ctx.y0 + 3}, std::pair{p.ctx.x1 + 4, p.ctx.y0 + 3}, std::pair{x, p.ctx.y1}}) {
        previewEvent(p, EV_MOUSEMOVE, ox, oy);
        std::snprintf(want, sizeof want, "R: 128, G: 128, B: 128   X:%3d  Y:%3d", ox * z, oy * z);
        EXPECT_EQ(std::string(p.getCtlText(208)), want);
        EXPECT_EQ(std::string(p.getCtlText(209)), "H: 000, S: 000, L: 128");
        EXPECT_EQ(colourOf(p, 207), 0x808080u);
      }
      previewEvent(p, EV_MOUSEMOVE, p.ctx.x1 - 2, y);
      EXPECT_EQ(std::string(p.getCtlText(208)).substr(0, 22), k.right) << k.planes << " " << k.depth;
      ok(p);
    });
  }
}

// The split line follows a drag by its offset; with Multi the split point is the centre of the
// preview, and a drag puts it under the mouse, kept inside the preview. The effect is skipped
// while the line moves.
TEST_F(Tenebrix, SplitDragAndMultiCentre) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    p.ProcessKeyPressed('S');
    ASSERT_EQ(p.ctx.ints[9], 2);
    const int z = p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom;
    const int x0 = p.ctx.x0, y0 = p.ctx.y0, x1 = p.ctx.x1, y1 = p.ctx.y1;
    previewEvent(p, EV_LEFTDOWN, x0 + 10, y0 + 10);
    EXPECT_EQ(p.ctx.ints[2], 101);
    const int before = p.renders;
    previewEvent(p, EV_LEFTDRAG, x0 + 25, y0 + 4);
    EXPECT_EQ(p.renders, before + 1);
    EXPECT_EQ(p.ctx.doubles[3], 15.0 * z);
    EXPECT_EQ(p.ctx.doubles[13], -6.0 * z);
    previewEvent(p, EV_LEFTUP, x0 + 25, y0 + 4);
    EXPECT_EQ(p.ctx.ints[2], 0);
    EXPECT_EQ(p.ctx.doubles[3], 15.0 * z);  // without Multi the release leaves the point

    choose(p, 136, 1);
    EXPECT_EQ(p.ctx.doubles[3], static_cast<double>(((x1 - x0) / 2 + x0) * z));
    EXPECT_EQ(p.ctx.doubles[13], static_cast<double>(((y1 - y0) / 2 + y0) * z));
    previewEvent(p, EV_LEFTDOWN, x0 + 3, y0 + 3);
    previewEvent(p, EV_LEFTDRAG, x1 + 50, y0 - 9);
    EXPECT_EQ(p.ctx.doubles[3], static_cast<double>((x1 - 1) * z));
    EXPECT_EQ(p.ctx.doubles[13], static_cast<double>(y0 * z));
    previewEvent(p, EV_LEFTUP, x0 + 7, y1 - 2);
    EXPECT_EQ(p.ctx.doubles[3], static_cast<double>((x0 + 7) * z));
    EXPECT_EQ(p.ctx.doubles[13], static_cast<double>((y1 - 2) * z));
    choose(p, 136, 0);
    EXPECT_EQ(p.ctx.doubles[3], 0.0);
    EXPECT_EQ(p.ctx.doubles[13], 0.0);
    ok(p);
  });
}
