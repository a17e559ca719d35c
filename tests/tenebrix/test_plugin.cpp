// The filter object through the host core: its dialog (offscreen), events, settings files,
// silent and scripted runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "Host.h"
#include "QuoScriptedServices.h"
#include "TenebrixPlugin.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

using namespace tenebrix;
namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

namespace {

// The filter with a count of its renders.
struct CountingTenebrix : TenebrixPlugin {
  int renders = 0;
  bool ForEveryTile() override {
    ++renders;
    return TenebrixPlugin::ForEveryTile();
  }
};

}  // namespace

// The object reads its resources from the built bundle, as the bundle's own copy does.
QuoPlugin* AllocatePlugin() {
  auto* p = new CountingTenebrix();
  std::snprintf(p->rsrcFolder, sizeof p->rsrcFolder, "%s/Tenebrix.plugin/Contents/Resources/", QUO_PLUGIN_DIR);
  return p;
}
void About() {}

namespace {

HostImage sampleImage(int w, int h) {
  HostImage img = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.setSample(x, y, 0, (x * 255) / (w - 1));
      img.setSample(x, y, 1, (y * 255) / (h - 1));
      img.setSample(x, y, 2, ((x + y) * 97) % 256);
    }
  return img;
}

std::vector<std::string> lines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Tenebrix : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / ("tx_plugin_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    prefs = home / "config" / "Quillon" / "PS13" / "Tenebrix";
    host.setImage(sampleImage(96, 64));
    host.options().title = "C:\\x\\photo.tif";
    TenebrixPlugin::SaveOnCancel = false;
  }
  void TearDown() override { fs::remove_all(home); }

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

  CountingTenebrix* object() { return dynamic_cast<CountingTenebrix*>(reinterpret_cast<QuoPlugin*>(host.dataWord())); }

  // The selectors one by one, the scripted answers in place before Start; inDialog acts while
  // the dialog is up and must end it. Returns Start's result as the host receives it.
  int16_t run(std::function<void(CountingTenebrix&)> inDialog) {
    ak::ensureApplication();
    host.prepareRecord();
    int16_t result = host.callSelector(&PluginMain, QUO_SELECTOR_PARAMETERS);
    CountingTenebrix* p = object();
    if (!p) return result;
    p->setModalServices(&services);
    ak::singleShot(0, [p, inDialog] { inDialog(*p); });
    for (int16_t s : {QUO_SELECTOR_PREPARE, QUO_SELECTOR_START, QUO_SELECTOR_CONTINUE, QUO_SELECTOR_FINISH}) {
      const int16_t r = host.callSelector(&PluginMain, s);
      if (!result) result = r;
    }
    return result;
  }

  // The host's own run, for the descriptor it records; the dialog shows no box.
  quo::host::RunResult hostRun(std::function<void(CountingTenebrix&)> inDialog) {
    ak::ensureApplication();
    ak::singleShot(0, [this, inDialog] {
      object()->setModalServices(&services);
      inDialog(*object());
    });
    return host.run(&PluginMain);
  }

  static void click(CountingTenebrix& p, int n) { p.PerformControlAction(n, EV_CLICK, p.ctl[n].val); }
  static void choose(CountingTenebrix& p, int n, int v) {
    const int old = p.setCtlVal(n, v);
    p.PerformControlAction(n, EV_CLICK, old);
  }
  static void ok(CountingTenebrix& p) { p.doAction(CTLACTION_OK); }

  fs::path home, prefs;
  Host host;
  QuoScriptedServices services;
};

TEST_F(Tenebrix, DialogStartsWithTheTablesValues) {
  earlierRun();
  run([](CountingTenebrix& p) {
    // The earlier run's settings hold the table's values; the zoom pop-up is never loaded.
    EXPECT_EQ(p.ctl[0].val, 7);
    EXPECT_EQ(p.ctl[129].val, 15);
    EXPECT_EQ(p.ctl[230].val, 0);
    for (int n : {99, 73, 75, 77, 252}) EXPECT_EQ(p.ctl[n].state & CTLSTATE_VISIBLE, 0) << n;
    auto* edit10 = dynamic_cast<ak::TextField*>(p.ctl[10].buddy[0]);
    auto* edit46 = dynamic_cast<ak::TextField*>(p.ctl[46].buddy[0]);
    ASSERT_TRUE(edit10 && edit46);
    EXPECT_EQ(edit10->string(), "8.0");
    EXPECT_EQ(edit46->string(), "0.00");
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
    // The help text fills tab 9's content, its check box sits in its top corner.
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
  EXPECT_EQ(contents(prefs / "cloak.ini"), "111111\n");
  EXPECT_EQ(contents(prefs / "TXdialog.ini"), "Tenebrix1.0\n800\n600\n0\n0\n");
  EXPECT_TRUE(fs::exists(prefs / "logfiles" / "photo.tif.txp"));
  const auto ini = lines(prefs / "Tenebrix.ini");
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
  const auto ini = lines(prefs / "Tenebrix.ini");
  ASSERT_GT(ini.size(), 21u);
  EXPECT_EQ(ini[3 + 18], "77");
}

TEST_F(Tenebrix, KeysAndZoomButtons) {
  earlierRun();
  run([&](CountingTenebrix& p) {
    ASSERT_EQ(p.ctl[39].val, 0);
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
      if (k.key == 2) EXPECT_EQ(p.renders, before);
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
      ASSERT_NE(t8, nullptr);
      EXPECT_EQ(t8->pageCount(), k.tab8Pages) << k.name;
      EXPECT_EQ((p.ctl[7].state & CTLSTATE_VISIBLE) != 0, k.tab7Shown) << k.name;
      if (k.mode != 2) {
        auto* t7 = dynamic_cast<ak::TabView*>(p.ctl[7].view);
        EXPECT_EQ(t7->pageCount(), k.tab7Pages) << k.name;
      }
      ak::processEvents(10);
      EXPECT_TRUE(p.window->saveImage((out / (std::string("dialog_") + k.name + ".png")).string())) << k.name;
    }
    ok(p);
  });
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
    ASSERT_NE(slider, nullptr);
    ak::synth::dragKnob(slider, 1.0);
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

}  // namespace
