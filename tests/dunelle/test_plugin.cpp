// The filter object through the host core: its dialog (offscreen) in every language and mode,
// its commands and files, OK and Cancel, and the silent run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "DunellePlugin.h"
#include "PluginHarness.h"

using namespace dunelle;
namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;
using quo::test::fileLines;

namespace {

// The filter with a look at its controls right after CreateCtls.
struct WatchedDunelle : quo::test::Counted<DunellePlugin> {
  int created[256] = {};
  void CreateCtls() override {
    DunellePlugin::CreateCtls();
    for (int n = 0; n < 256; ++n) created[n] = ctl[n].val;
  }
  using DunellePlugin::activeSwatch;
  using DunellePlugin::cursorTable;
  using DunellePlugin::marqueeCount;
  using DunellePlugin::measured;
  using DunellePlugin::mq;
  using DunellePlugin::ownDefaults;
  using DunellePlugin::source;
  using DunellePlugin::target;
};

}  // namespace

// The object reads its resources from the built bundle, as the bundle's own copy does.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<WatchedDunelle>("Dunelle"); }
void About() {}

namespace {

// A warm picture: everything tinted towards orange.
HostImage warmImage(int w, int h) {
  HostImage img = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int g = 40 + (x * 170) / (w - 1);
      img.setSample(x, y, 0, std::min(255, g + 35));
      img.setSample(x, y, 1, g + (y % 7));
      img.setSample(x, y, 2, std::max(0, g - 30));
    }
  return img;
}

// Settings as a user's last OK left them: the table's values with changes.
void writeSettings(const fs::path& file, std::function<void(Settings&)> change = {}) {
  Settings s;
  s.method = 5;
  for (int n = 0; n < kValues; ++n) s.values.push_back(findCtl(n) ? findCtl(n)->init : 0);
  if (change) change(s);
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(writeSettingsFile(file.string(), s));
}

class Dunelle : public quo::test::PluginTest<WatchedDunelle> {
 protected:
  Dunelle() : PluginTest("Dunelle", "dn_plugin", {warmImage(120, 90), "/photos/warm.tif"}) {}

  // The dialog's start-up runs in its first preview render, and the window's first resize
  // renders again a little later; a slow build may get to the test's actions before those are
  // done (while an event is still being handled, when a click is not taken). The actions wait
  // until the renders have settled.
  void act(WatchedDunelle& p, std::function<void(WatchedDunelle&)> inDialog) override {
    quo::test::whenRendersSettle(p.renders, [&p, inDialog] { inDialog(p); });
  }

  static int command(WatchedDunelle& p, int n, int data) { return p.triggerEvent(n, EV_USER, data); }
};

TEST_F(Dunelle, DialogStartsWithTheTablesValues) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    const int expect[][2] = {{28, 1}, {60, 2}, {31, 5}, {20, 3}, {9, 3}, {30, 0x808080}, {32, 0x808080}, {87, 0}};
    for (auto& k : expect) EXPECT_EQ(p.created[k[0]], k[1]) << k[0];
    EXPECT_EQ(p.ctl[20].val, 3);
    if (auto* pop = dynamic_cast<ak::PopUp*>(p.ctl[20].view)) {
      EXPECT_EQ(pop->selectedIndex(), 3);
    }
    // The cursors carry their own hot spots: the eyedropper's tip is its lower left.
    const auto cursors = p.cursorTable();
    ASSERT_EQ(cursors.size(), 10u);
    EXPECT_STREQ(cursors[2].name, "EyeDropper.tif");
    EXPECT_EQ(cursors[2].hotX, 0);
    EXPECT_EQ(cursors[2].hotY, 15);
    // The start-up then fits the picture into the preview.
    EXPECT_EQ(p.ctl[87].val, 15);
    EXPECT_EQ(p.ctl[31].state & CTLSTATE_VISIBLE, 0);
    for (int n : {27, 38, 79}) EXPECT_TRUE(p.DontAddTrackingArea(n)) << n;
    for (int n : {12, 25, 229, 199, 200, 4, 55}) EXPECT_FALSE(p.DontAddTrackingArea(n)) << n;
    ak::View* pages[2] = {};
    p.getTabViews(103, pages, 2);
    int tab = -5;
    EXPECT_TRUE(p.IsTabViewItemView(pages[1], &tab));
    EXPECT_EQ(tab, 103);
    tab = -5;
    EXPECT_FALSE(p.IsTabViewItemView(p.contentView, &tab));
    EXPECT_EQ(tab, -5);
    // The help text fills tab 105's content, its check box sits in its corner.
    EXPECT_GT(p.ctl[47].width, 100);
    EXPECT_EQ(p.ctl[59].x, p.ctl[47].width - 18);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, DefaultsAndColourModelSliders) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    choose(p, 60, 9);
    choose(p, 20, 6);
    command(p, 8, 0);
    EXPECT_EQ(p.ctl[60].val, 2);
    EXPECT_EQ(p.ctl[20].val, 3);
    EXPECT_EQ(p.ctl[9].val, 2);
    EXPECT_EQ(p.ctl[40].val, 20);
    EXPECT_EQ(p.ctl[8].val, 0);
    struct Case {
      int model, s5, s6, s7;
    };
    // The defaults a double click restores follow the colour model.
    for (const Case& k : {Case{1, 0, 0, 128}, Case{2, 195, 128, 128}, Case{3, 127, 128, 128}, Case{0, 128, 128, 128}}) {
      choose(p, 62, k.model);
      command(p, 8, 3);
      EXPECT_EQ(p.ctl[5].defVal, k.s5) << k.model;
      EXPECT_EQ(p.ctl[6].defVal, k.s6) << k.model;
      EXPECT_EQ(p.ctl[7].defVal, k.s7) << k.model;
    }
    // The grey swatches shown in HSL after the reset of the Color page.
    choose(p, 62, 1);
    command(p, 8, 3);
    EXPECT_EQ(p.ctl[6].val, 0);
    EXPECT_EQ(p.ctl[7].val, 128);
    // Auto contrast levels set the contrast; a hand-set contrast picks the level.
    const int levels[][2] = {{0, 0}, {2, 1}, {3, 20}, {4, 100}, {5, 500}, {6, 1000}};
    for (auto& k : levels) {
      choose(p, 20, k[0]);
      EXPECT_EQ(p.ctl[40].val, k[1]) << k[0];
    }
    // A pure green source in the colour-temperature model reads 9000 K.
    p.activeSwatch() = 1;
    p.source() = 0x00FF00;
    choose(p, 62, 5);
    EXPECT_EQ(p.ctl[5].val, 9000);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, ZoomButtonsStepOverThirteenAndFifteen) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    choose(p, 87, 11);  // divisor 12
    p.PerformControlAction(90, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[87].val, 12);  // "7%": divisor 14
    p.PerformControlAction(90, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[87].val, 13);  // "6%": divisor 16
    p.PerformControlAction(91, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[87].val, 12);
    p.PerformControlAction(91, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[87].val, 11);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, EveryLanguageInBothModesFitsAndIsShown) {
  writeSettings(prefs / "Dunelle.ini");
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "dunelle";
  fs::create_directories(out);
  hostRun([&](WatchedDunelle& p) {
    const char* names[] = {"english", "german", "dutch", "french", "spanish", "portuguese", "romanian"};
    std::string firstTab;
    for (int lang = 0; lang < 7; ++lang) {
      choose(p, 79, lang);
      for (int mode : {0, 1}) {
        choose(p, 28, mode);
        auto* t101 = dynamic_cast<ak::TabView*>(p.ctl[101].view);
        ASSERT_NE(t101, nullptr);
        EXPECT_EQ(t101->pageCount(), mode == 1 ? 2 : 1);
        EXPECT_EQ((p.ctl[4].state & CTLSTATE_VISIBLE) != 0, mode == 1);
        // The tab names come from the language just chosen.
        EXPECT_STREQ(t101->pageLabel(0).c_str(), p.getArrayString(24, 121));
        // The zoom pop-up's Fit item speaks the language of the Fit button beside it.
        auto* zoom = dynamic_cast<ak::PopUp*>(p.ctl[87].view);
        auto* fit = dynamic_cast<ak::Button*>(p.ctl[138].view);
        ASSERT_TRUE(zoom && fit);
        ASSERT_EQ(zoom->itemCount(), 16);
        EXPECT_EQ(zoom->itemTitle(15), fit->title()) << names[lang];
        // The help box's first text names only Auto buttons the layout shows.
        const std::string intro = p.getArrayString(24, 59);
        ASSERT_FALSE(intro.empty());
        for (int k = 1; k <= 5; ++k)
          if (intro.find("Auto" + std::to_string(k)) != std::string::npos) {
            EXPECT_NE(p.ctl[73 + k].state & CTLSTATE_VISIBLE, 0) << names[lang] << " mode " << mode << ": Auto" << k;
          }
        if (lang == 0) firstTab = t101->pageLabel(0);
        if (lang == 1) {
          EXPECT_NE(t101->pageLabel(0), firstTab);
        }
        ak::processEvents(10);
        for (const std::string& problem : p.checkTextFit())
          ADD_FAILURE() << names[lang] << (mode ? " expert: " : " easy: ") << problem;
        const std::string file = std::string("dialog_") + names[lang] + (mode ? "_expert" : "_easy") + ".png";
        EXPECT_TRUE(p.window->saveImage((out / file).string())) << file;
        if (mode == 1) {
          // The other pages: Color, Extras and Prefs, then Info.
          for (int page : {3, 2}) {
            for (int tab : {101, 103, 105}) {
              if (auto* t = dynamic_cast<ak::TabView*>(p.ctl[tab].view)) t->selectPage(tab == 105 ? page : 1);
            }
            ak::processEvents(10);
            for (const std::string& problem : p.checkTextFit())
              ADD_FAILURE() << names[lang] << " expert, pages " << page << ": " << problem;
            const std::string pages = std::string("dialog_") + names[lang] + "_expert_pages" + std::to_string(page) + ".png";
            EXPECT_TRUE(p.window->saveImage((out / pages).string())) << pages;
          }
          for (int tab : {101, 103, 105}) {
            if (auto* t = dynamic_cast<ak::TabView*>(p.ctl[tab].view)) t->selectPage(0);
          }
        }
      }
    }
    choose(p, 79, 0);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, ReturnRendersAndWritesTheSettingsFile) {
  writeSettings(prefs / "Dunelle.ini");
  const auto result = hostRun([](WatchedDunelle& p) {
    p.PerformControlAction(74, EV_CLICK, 0);  // Auto1 measures the warm cast
    EXPECT_EQ(p.ctl[31].val, 1);
    EXPECT_NE(p.source(), 0x808080);
    ak::processEvents(10);
    ak::synth::pressReturn(p.window.get());
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_NE(host.output().data, host.image().data);
  const auto ini = fileLines(prefs / "Dunelle.ini");
  ASSERT_EQ(ini.size(), 130u);
  EXPECT_EQ(ini[0], "Dunelle2.03");
  EXPECT_EQ(ini[1], "1");
  EXPECT_EQ(fileLines(prefs / "DNdialog.ini").at(0), "Dunelle2.0");
}

TEST_F(Dunelle, CancelLeavesPictureAndSettingsAlone) {
  writeSettings(prefs / "Dunelle.ini");
  const auto before = fileLines(prefs / "Dunelle.ini");
  const auto result = hostRun([](WatchedDunelle& p) {
    p.PerformControlAction(74, EV_CLICK, 0);
    choose(p, 55, 60);
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(result.result, -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_EQ(fileLines(prefs / "Dunelle.ini"), before);
  EXPECT_FALSE(fs::exists(prefs / "cloak.ini"));
}

// Control-Cancel offers silent mode; Yes saves the settings and the silent-mode file, and the
// dialog's size is kept either way.
TEST_F(Dunelle, ControlCancelOffersSilentModeAndKeepsTheDialogSize) {
  writeSettings(prefs / "Dunelle.ini");
  int width = 0, height = 0;
  const auto result = hostRun([&](WatchedDunelle& p) {
    choose(p, 55, 60);
    width = p.getDialogWidth();
    height = p.getDialogHeight();
    services.alertAnswers = {1};
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(result.result, -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_EQ(quo::test::fileContents(prefs / "cloak.ini"), "111111\n");
  EXPECT_EQ(quo::test::fileContents(prefs / "DNdialog.ini"),
            "Dunelle2.0\n" + std::to_string(width) + "\n" + std::to_string(height) + "\n");
  const auto saved = readSettingsFile((prefs / "Dunelle.ini").string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->values.at(55), 60);
}

TEST_F(Dunelle, LogSettingsWritesThePictureFile) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    choose(p, 38, 1);
    p.doAction(CTLACTION_OK);
  });
  EXPECT_EQ(fileLines(prefs / "logfiles" / "warm.tif.dnp").size(), 130u);
}

TEST_F(Dunelle, PresetLoadKeepsTheViewAndClampsValues) {
  writeSettings(prefs / "Dunelle.ini");
  const fs::path preset = home / "warm.dnp";
  writeSettings(preset, [](Settings& s) {
    s.values[28] = 0;     // Easy mode: kept
    s.values[25] = 7;     // split view: kept
    s.values[55] = 900;   // saturation beyond its range
    s.values[60] = 10;
  });
  hostRun([&](WatchedDunelle& p) {
    std::snprintf(p.ctx.strings[9], kQuoStrLen, "%s", preset.c_str());
    EXPECT_EQ(command(p, 3, 0), 1);
    EXPECT_EQ(p.ctl[28].val, 1);
    EXPECT_EQ(p.ctl[25].val, 0);
    EXPECT_EQ(p.ctl[55].val, 100);
    EXPECT_EQ(p.ctl[60].val, 10);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, FirstRunWritesSettingsAndAsksForEasyMode) {
  services.alertAnswers = {1};  // Yes: Easy mode
  run([](WatchedDunelle& p) {
    EXPECT_EQ(p.ctl[28].val, 0);
    auto* t105 = dynamic_cast<ak::TabView*>(p.ctl[105].view);
    ASSERT_NE(t105, nullptr);
    EXPECT_EQ(t105->pageCount(), 1);
    p.doAction(CTLACTION_CANCEL);
  });
  EXPECT_EQ(fileLines(prefs / "Dunelle.ini").size(), 130u);
}

TEST_F(Dunelle, EasyLayoutIsCompleteAtAnySplitView) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    choose(p, 25, 11);  // Hue Stripes
    choose(p, 20, 8);   // Manual
    choose(p, 28, 0);   // Easy
    EXPECT_EQ(p.ctl[25].val, 0);
    EXPECT_EQ(p.ctl[20].val, 3);
    auto* split = dynamic_cast<ak::PopUp*>(p.ctl[25].view);
    auto* contrast = dynamic_cast<ak::PopUp*>(p.ctl[20].view);
    ASSERT_TRUE(split && contrast);
    EXPECT_EQ(split->itemCount(), 6);     // the Easy lists, both of them
    EXPECT_EQ(contrast->itemCount(), 7);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, CancelledColourChooserChangesNothing) {
  writeSettings(prefs / "Dunelle.ini");
  services.colorAnswers = {std::nullopt};
  hostRun([](WatchedDunelle& p) {
    p.activeSwatch() = 1;
    p.source() = 0x3050A0;
    p.setCtlVal(30, 0x3050A0);
    p.setCtlVal(31, 1);
    p.setCtlVal(62, 5);
    p.PerformControlAction(30, EV_CLICK, p.ctl[30].val);
    EXPECT_EQ(p.source(), 0x3050A0);
    EXPECT_EQ(p.ctl[31].val, 1);
    EXPECT_EQ(p.ctl[62].val, 5);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, BalanceTogglesAndMatchesTheOtherSwatch) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([](WatchedDunelle& p) {
    ASSERT_EQ(p.ctl[23].val, 1);
    p.PerformControlAction(23, EV_CLICK, 1);
    EXPECT_EQ(p.ctl[23].val, 0);
    // Back on with the source active and Precise off: the target takes the source's green as
    // its lightness, keeping its own (grey) hue and saturation.
    p.activeSwatch() = 1;
    p.setCtlVal(21, 0);
    p.source() = 0x2060C0;  // green 0x60
    p.target() = 0x808080;
    p.PerformControlAction(23, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[23].val, 1);
    EXPECT_EQ(p.target(), 0x606060);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, FirstRunSpeaksTheLocalesLanguage) {
  struct Case {
    const char* locale;
    int language;
  };
  for (const Case& k : {Case{"de_DE.UTF-8", 1}, Case{"nl_NL.UTF-8", 2}, Case{"fr_FR.UTF-8", 3}, Case{"es_ES.UTF-8", 4},
                        Case{"pt_BR.UTF-8", 5}, Case{"ro_RO.UTF-8", 6}, Case{"C", 0}}) {
    fs::remove_all(prefs);
    setenv("LC_ALL", k.locale, 1);
    services.alertAnswers = {2};  // stay in Expert mode
    int language = -1;
    std::string tab;
    run([&](WatchedDunelle& p) {
      language = p.ctl[79].val;
      if (auto* t = dynamic_cast<ak::TabView*>(p.ctl[103].view)) tab = t->pageLabel(0);
      p.doAction(CTLACTION_CANCEL);
    });
    EXPECT_EQ(language, k.language) << k.locale;
    EXPECT_FALSE(tab.empty()) << k.locale;
  }
  unsetenv("LC_ALL");
}

TEST_F(Dunelle, PresetMenuSavesAndLoadsDnpFiles) {
  writeSettings(prefs / "Dunelle.ini");
  const fs::path presets = home / "config" / "Quillon" / "Dunelle" / "Presets";
  hostRun([&](WatchedDunelle& p) {
    fs::create_directories(presets);
    choose(p, 55, 40);
    services.menuAnswers = {2};  // Save Preset...
    services.panelAnswers = {(presets / "strong.dnp").string()};
    p.PerformControlAction(68, EV_CLICK, 0);
    EXPECT_EQ(fileLines(presets / "strong.dnp").size(), 130u);
    choose(p, 55, -20);
    services.menuAnswers = {6};  // the first preset of the folder
    p.PerformControlAction(68, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[55].val, 40);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, ResetMenuAndHoverHelp) {
  writeSettings(prefs / "Dunelle.ini");
  hostRun([&](WatchedDunelle& p) {
    // Reset menu item 7 resets the Cast page only.
    p.setCtlVal(4, 50);
    p.setCtlVal(55, 30);
    services.menuAnswers = {7};
    p.PerformControlAction(73, EV_CONTEXTMENU, 0);
    EXPECT_EQ(p.ctl[4].val, 0);
    EXPECT_EQ(p.ctl[55].val, 30);
    // Reset with On Reset "Default Settings".
    p.PerformControlAction(73, EV_CLICK, 0);
    EXPECT_EQ(p.ctl[55].val, 0);
    EXPECT_EQ(p.ctl[9].val, 2);
    // Hovering a control shows its help entry in the help box; leaving it shows entry 59.
    p.PerformControlAction(55, EV_MOUSEENTER, 0);
    EXPECT_STREQ(p.getCtlText(47), p.getArrayString(24, 55));
    p.PerformControlAction(55, EV_MOUSELEAVE, 0);
    EXPECT_STREQ(p.getCtlText(47), p.getArrayString(24, 59));
    p.doAction(CTLACTION_CANCEL);
  });
}

// On Reset = Own Defaults asks for the file in the presets folder; a cancelled panel puts the
// choice back and keeps the file chosen before.
TEST_F(Dunelle, OwnDefaultsAreChosenOrTheChoiceGoesBack) {
  writeSettings(prefs / "Dunelle.ini", [](Settings& s) { s.values[34] = 1; });
  const fs::path own = home / "mine.dnp";
  hostRun([&](WatchedDunelle& p) {
    services.panelAnswers = {own.string()};
    choose(p, 34, 3);
    EXPECT_EQ(p.ctl[34].val, 3);
    EXPECT_STREQ(p.ownDefaults(), own.c_str());
    EXPECT_EQ(services.asked.back().panel.fileType, "dnp");
    EXPECT_TRUE(services.asked.back().panel.folder.ends_with("/Dunelle/Presets/")) << services.asked.back().panel.folder;
    choose(p, 34, 1);
    services.panelAnswers = {std::nullopt};
    choose(p, 34, 3);
    EXPECT_EQ(p.ctl[34].val, 1);
    EXPECT_STREQ(p.ownDefaults(), own.c_str());
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, ComparisonViewsAndMarqueeOnThePreview) {
  writeSettings(prefs / "Dunelle.ini");
  host.setImage(warmImage(480, 360));
  const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "dunelle";
  fs::create_directories(out);
  hostRun([&](WatchedDunelle& p) {
    // A marquee over the picture (full-image pixels) measures the warm cast; command 6 adopts it.
    const double m[4] = {40, 240, 60, 210};
    for (int i = 0; i < 4; ++i) p.mq(1, i) = m[i];
    p.marqueeCount() = 1;
    p.setCtlVal(31, 0);
    p.measured() = static_cast<int>(p.triggerEvent(5, EV_USER, 0));
    p.triggerEvent(6, EV_USER, 0);
    EXPECT_NE(p.source(), 0x808080);
    EXPECT_GT(dnR(static_cast<uint32_t>(p.source())), dnB(static_cast<uint32_t>(p.source())));
    for (int view : {2, 7, 13, 16}) {
      choose(p, 25, view);
      ak::processEvents(20);
      EXPECT_TRUE(p.window->saveImage((out / ("preview_view" + std::to_string(view) + ".png")).string()));
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Dunelle, SilentRunMeasuresAndRendersWithoutADialog) {
  writeSettings(prefs / "Dunelle.ini", [](Settings& s) {
    s.method = 1;
    s.values[31] = 1;
  });
  std::ofstream(prefs / "cloak.ini") << "111111\n";
  unsetenv("DISPLAY");
  const auto result = host.run(&PluginMain);
  EXPECT_EQ(result.result, 0);
  EXPECT_NE(host.output().data, host.image().data);
  // The same settings with method 5 and a neutral source: only the brightness steps apply,
  // which a method 1 run also applies on top of its cast correction.
  Host plain;
  plain.setImage(warmImage(120, 90));
  writeSettings(prefs / "Dunelle.ini");
  EXPECT_EQ(plain.run(&PluginMain).result, 0);
  EXPECT_NE(plain.output().data, host.output().data);
}

}  // namespace
