// The filter object through the host core: its dialog offscreen in every mode and language, the
// events of the dialog and the preview, settings files, OK, Cancel and the silent run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "Host.h"
#include "OrvalisPlugin.h"
#include "QuoScriptedServices.h"

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

using namespace orvalis;
namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

namespace {

struct TestOrvalis : OrvalisPlugin {
  int renders = 0;
  bool ForEveryTile() override {
    ++renders;
    return OrvalisPlugin::ForEveryTile();
  }
  using OrvalisPlugin::c;
  using OrvalisPlugin::selected;
  using OrvalisPlugin::tool;
  const OVRenderState& state() const { return render_; }
  void layoutForTest() { send(4, EV_USER, c(0)); }
};

}  // namespace

QuoPlugin* AllocatePlugin() {
  auto* p = new TestOrvalis();
  std::snprintf(p->rsrcFolder, sizeof p->rsrcFolder, "%s/Orvalis.plugin/Contents/Resources/", QUO_PLUGIN_DIR);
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

class Orvalis : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / ("ov_plugin_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(home);
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    prefs = home / "config" / "Quillon" / "PS13" / "Orvalis";
    host.setImage(sampleImage(120, 80));
    host.options().title = "/x/photo.tif";
    OrvalisPlugin::SaveOnCancel = false;
  }
  void TearDown() override { fs::remove_all(home); }

  // Settings of an earlier run, so that the start-up shows no welcome box.
  void earlierRun(int mode, std::function<void(Settings&)> change = {}) {
    fs::create_directories(prefs);
    Settings s;
    for (const CtlRow& row : controlTable())
      if (row.kind != kLabel) s.c[row.n] = row.init;
    s.c[0] = mode;
    s.lights = {OVLight{60, 40}};
    if (change) change(s);
    ASSERT_TRUE(writeSettingsFile((prefs / "Orvalis.ini").string(), s, 80));
  }

  TestOrvalis* object() { return dynamic_cast<TestOrvalis*>(reinterpret_cast<QuoPlugin*>(host.dataWord())); }

  quo::host::RunResult hostRun(std::function<void(TestOrvalis&)> inDialog) {
    ak::ensureApplication();
    ak::singleShot(0, [this, inDialog] {
      object()->setModalServices(&services);
      inDialog(*object());
    });
    return host.run(&PluginMain);
  }

  static void click(TestOrvalis& p, int n) { p.PerformControlAction(n, EV_CLICK, p.ctl[n].val); }
  static void choose(TestOrvalis& p, int n, int v) {
    const int old = p.setCtlVal(n, v);
    p.PerformControlAction(n, EV_CLICK, old);
  }
  // A preview mouse event at preview position (x, y).
  static void preview(TestOrvalis& p, int ev, int x, int y) {
    p.mouseX = x, p.mouseY = y;
    p.ctx.n = 253, p.ctx.event = ev, p.ctx.evData = 0;
    p.OnCtl(253);
  }
  static void slide(TestOrvalis& p, int n, int v) {
    p.setCtlVal(n, v);
    p.PerformControlAction(n, EV_VALUE, v);
  }

  fs::path home, prefs;
  Host host;
  QuoScriptedServices services;
};

TEST_F(Orvalis, EveryModeLaysOutItsPagesInBothLanguages) {
  earlierRun(5);
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "orvalis";
  fs::create_directories(out);
  hostRun([&](TestOrvalis& p) {
    EXPECT_EQ(p.c(0), 5);
    struct Case {
      int mode;
      const char* name;
      int tonePages, maskPages;
    };
    const Case cases[] = {{0, "bright_contrast", 1, 0}, {1, "shadows_highlights", 2, 1}, {2, "studio", 1, 1},
                          {4, "bright_contrast_pro", 1, 0}, {5, "shadows_highlights_pro", 4, 2},
                          {6, "studio_pro", 4, 2}, {8, "colors", 1, 1}, {9, "color_replace", 1, 1}, {10, "colors_pro", 4, 1}};
    for (int lang : {0, 1}) {
      choose(p, 83, lang);
      for (const Case& k : cases) {
        choose(p, 0, k.mode);
        auto* tone = dynamic_cast<ak::TabView*>(p.ctl[97].view);
        auto* mask = dynamic_cast<ak::TabView*>(p.ctl[95].view);
        ASSERT_TRUE(tone && mask);
        EXPECT_EQ(tone->pageCount(), k.tonePages) << k.name;
        EXPECT_EQ((p.ctl[95].state & CTLSTATE_VISIBLE) != 0, k.maskPages > 0) << k.name;
        if (k.maskPages) {
          EXPECT_EQ(mask->pageCount(), k.maskPages) << k.name;
        }
        EXPECT_EQ((p.ctl[14].state & CTLSTATE_VISIBLE) != 0, k.maskPages > 0) << k.name;
        // The cross tool comes with the modes that place lights or pick colours.
        EXPECT_EQ(p.tool() == 1, k.mode == 2 || k.mode == 6 || k.mode >= 8) << k.name;
        ak::processEvents(10);
        for (const std::string& problem : p.checkTextFit()) ADD_FAILURE() << k.name << (lang ? " German: " : " English: ") << problem;
        const std::string file = std::string("dialog_") + k.name + (lang ? "_de" : "") + ".png";
        EXPECT_TRUE(p.window->saveImage((out / file).string())) << file;
      }
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, OkWithReturnRendersAndWritesTheSettings) {
  earlierRun(5);
  const auto result = hostRun([&](TestOrvalis& p) {
    slide(p, 24, 250);
    ak::processEvents(10);
    ak::synth::pressReturn(p.window.get());
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_NE(host.output().data, host.image().data);
  const auto ini = lines(prefs / "Orvalis.ini");
  ASSERT_EQ(ini.size(), 258u);
  EXPECT_EQ(ini[0], "Orvalis1.01");
  EXPECT_EQ(ini[1 + 24], "250");
  EXPECT_TRUE(fs::exists(prefs / "OVdialog.ini"));
}

TEST_F(Orvalis, CancelWritesNothing) {
  earlierRun(5);
  const auto before = lines(prefs / "Orvalis.ini");
  const auto result = hostRun([&](TestOrvalis& p) {
    slide(p, 24, 300);
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(result.result, -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_EQ(lines(prefs / "Orvalis.ini"), before);
  EXPECT_FALSE(fs::exists(prefs / "cloak.ini"));
}

TEST_F(Orvalis, ControlCancelOffersSilentModeAndSavingClearsSaveOnCancel) {
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    click(p, 77);  // a preference: Cancel would now save the settings
    EXPECT_TRUE(OrvalisPlugin::SaveOnCancel);
    p.doAction(CTLACTION_OK);
  });
  EXPECT_FALSE(OrvalisPlugin::SaveOnCancel);
  SetQuoKeyboardSource([] { return uint32_t(0x40000); });
  services.alertAnswers = {1};
  hostRun([&](TestOrvalis& p) {
    slide(p, 24, 123);
    p.doAction(CTLACTION_CANCEL);
  });
  SetQuoKeyboardSource(nullptr);
  std::ifstream cloak(prefs / "cloak.ini");
  std::string line;
  std::getline(cloak, line);
  EXPECT_EQ(line, "111111");
  EXPECT_EQ(lines(prefs / "Orvalis.ini")[1 + 24], "123");
}

TEST_F(Orvalis, AutoMaskAndFineTuneFollowEachOther) {
  host.setImage(sampleImage(800, 640));
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    choose(p, 134, 3);  // Details: Large
    EXPECT_EQ(p.c(1), 1000);
    slide(p, 1, 1499);
    EXPECT_EQ(p.c(134), 3);
    slide(p, 1, 1500);
    EXPECT_EQ(p.c(134), 4);
    choose(p, 131, 1);  // Low Contrast
    EXPECT_EQ(p.c(9), 100);
    EXPECT_EQ(p.ctl[133].state & CTLSTATE_VISIBLE, CTLSTATE_VISIBLE);
    EXPECT_EQ(p.ctl[132].state & CTLSTATE_VISIBLE, 0);
    // On an 800 x 640 image the radius reaches (640 - 1) / 4 * 10.
    EXPECT_EQ(p.ctl[1].maxVal, 1590);
    EXPECT_EQ(p.ctl[21].maxVal, 1590);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, UndoAndShiftClickResets) {
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    slide(p, 24, 100);  // each change renders the preview, which keeps the values of the last two
    slide(p, 24, 200);
    p.ProcessKeyPressed('Z');  // without Control: no undo
    EXPECT_EQ(p.c(24), 200);
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    p.ProcessKeyPressed('Z');
    EXPECT_EQ(p.c(24), 100);
    // Shift-click on the mask tab resets the page shown: Fine Tune is page 1 in this mode.
    p.wndCtrl->m_modifierKey = MODKEY_SHIFT;
    slide(p, 6, 30);
    choose(p, 130, 4);
    choose(p, 95, 1);
    EXPECT_EQ(p.c(6), 85);
    EXPECT_EQ(p.c(130), 4);  // the Auto Mask page was not shown
    // The filter's own clicks are never Shift-clicks.
    slide(p, 6, 30);
    p.layoutForTest();
    EXPECT_EQ(p.c(6), 30);
    p.wndCtrl->m_modifierKey = MODKEY_NONE;
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, LightMenuCopiesAndDeletes) {
  earlierRun(2, [](Settings& s) { s.lights = {OVLight{20, 20}, OVLight{60, 40}, OVLight{100, 60}}; });
  hostRun([&](TestOrvalis& p) {
    ASSERT_EQ(p.lights.size(), 3u);
    slide(p, 63, -50);
    slide(p, 61, 30);
    services.menuAnswers = {101};  // intensity to every other light
    click(p, 17);
    for (const OVLight& l : p.lights) EXPECT_EQ(l.intensity, -50);
    EXPECT_EQ(p.lights[1].ovality, 0);
    services.menuAnswers = {203};  // all six values to light 2 only
    click(p, 17);
    EXPECT_EQ(p.lights[2].ovality, 30);
    EXPECT_EQ(p.lights[2].x, 100);  // its place stays
    EXPECT_EQ(p.lights[1].ovality, 0);
    services.menuAnswers = {8};  // select light 1
    click(p, 17);
    EXPECT_EQ(p.selected(), 1);
    services.menuAnswers = {5};  // delete it
    click(p, 17);
    ASSERT_EQ(p.lights.size(), 2u);
    EXPECT_EQ(p.lights[1].x, 100);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, LightsOnThePreview) {
  earlierRun(2);
  hostRun([&](TestOrvalis& p) {
    ASSERT_EQ(p.lights.size(), 1u);
    EXPECT_EQ(p.tool(), 1);
    const int z = p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom;
    // A press away from the light adds one; a press on it selects it.
    preview(p, EV_LEFTDOWN, 10, 10);
    ASSERT_EQ(p.lights.size(), 2u);
    EXPECT_EQ(p.lights[1].x, 10 * z);
    EXPECT_EQ(p.selected(), 1);
    preview(p, EV_LEFTUP, 10, 10);
    preview(p, EV_LEFTDOWN, 60 / z + 9, 40 / z);
    EXPECT_EQ(p.lights.size(), 2u);
    EXPECT_EQ(p.selected(), 0);
    preview(p, EV_LEFTUP, 60 / z + 9, 40 / z);
    // Keys reach the lights only while the preview has the focus.
    p.setCtlFocus();
    p.ProcessKeyPressed('2');
    p.ProcessKeyPressed(8);
    EXPECT_EQ(p.selected(), 0);
    EXPECT_EQ(p.lights.size(), 2u);
    p.window->makeFirstResponder(p.ctl[253].view);
    p.ProcessKeyPressed('2');
    EXPECT_EQ(p.selected(), 1);
    slide(p, 63, -100);
    EXPECT_EQ(p.lights[1].intensity, -100);
    p.ProcessKeyPressed(8);
    ASSERT_EQ(p.lights.size(), 1u);
    // The sliders show the light that is left.
    EXPECT_EQ(p.c(63), p.lights[0].intensity);
    p.doAction(CTLACTION_OK);
  });
  // The light block travels in the settings file.
  const auto ini = lines(prefs / "Orvalis.ini");
  ASSERT_EQ(ini.size(), 1u + 256 + 1 + 8 + 1);
  EXPECT_EQ(ini[257], "1");
}

TEST_F(Orvalis, SilentRunStartsFromTheTableAndTheFile) {
  fs::create_directories(prefs);
  {
    std::ofstream(prefs / "cloak.ini") << "111111\n";
    // Only the mode and the shadow brightness: the rest from the control table.
    std::ofstream ini(prefs / "Orvalis.ini");
    ini << "Orvalis1.01\n0\n";
    for (int n = 1; n < 24; ++n) ini << (n == 1 ? 600 : n == 2 ? 1 : n == 6 ? 85 : n == 8 ? 85 : n == 11 ? 50 : n == 19 ? 4 : n == 21 ? 300 : 0) << "\n";
    ini << "200\n";
  }
  const auto result = host.run(&PluginMain);
  EXPECT_EQ(result.result, 0);
  // Brightness lifts every pixel that is not black or white.
  const auto& in = host.image();
  const auto& out = host.output();
  EXPECT_GT(out.sample(60, 40, 1), in.sample(60, 40, 1));
  EXPECT_EQ(lines(prefs / "Orvalis.ini").size(), 26u);  // a silent run writes no settings
}

}  // namespace
