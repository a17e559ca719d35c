// The filter object through the host core: its dialog offscreen in every mode and language, the
// events of the dialog and the preview, settings files, presets, Reset, OK, Cancel and the
// silent run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "OrvalisPlugin.h"
#include "PluginHarness.h"

using namespace orvalis;
namespace fs = std::filesystem;
using quo::test::fileLines;

namespace {

struct TestOrvalis : quo::test::Counted<OrvalisPlugin> {
  using OrvalisPlugin::c;
  using OrvalisPlugin::ownDefaults;
  using OrvalisPlugin::drag;
  using OrvalisPlugin::cursorTable;
  using OrvalisPlugin::previewCursor;
  using OrvalisPlugin::selected;
  using OrvalisPlugin::splitX;
  using OrvalisPlugin::splitY;
  using OrvalisPlugin::tool;
  using OrvalisPlugin::txt;
  void layoutForTest() { send(4, EV_USER, c(0)); }
};

}  // namespace

// The object reads its resources from the built bundle, as the bundle's own copy does.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<TestOrvalis>("Orvalis"); }
void About() {}

namespace {

// Settings as a user's last OK left them: the control table's values, a mode and changes.
Settings tableSettings(int mode, std::function<void(Settings&)> change = {}) {
  Settings s;
  for (const CtlRow& row : controlTable())
    if (row.kind != kLabel) s.c[row.n] = row.init;
  s.c[kHelpCheck] = 1;
  s.c[0] = mode;
  s.lights = {OVLight{60, 40}};
  if (change) change(s);
  return s;
}

void writeSettings(const fs::path& file, const Settings& s) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(writeSettingsFile(file.string(), s, 80));
}

// The centre of a control's widget in window coordinates, where a person's pointer would be.
ak::Point centreOf(const TestOrvalis& p, int n) {
  const ak::View* v = p.ctl[n].view;
  return v->convertTo({v->frame().w / 2, v->frame().h / 2}, nullptr);
}

class Orvalis : public quo::test::PluginTest<TestOrvalis> {
 protected:
  Orvalis() : PluginTest("Orvalis", "ov_plugin", {quo::test::rampImage(120, 80), "/x/photo.tif"}) {}

  // Settings of an earlier run, so that the start-up shows no welcome box.
  void earlierRun(int mode, std::function<void(Settings&)> change = {}) {
    writeSettings(prefs / "Orvalis.ini", tableSettings(mode, change));
  }
  fs::path presets() const { return home / "config" / "Quillon" / "Orvalis" / "Presets"; }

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
  // A choice of the preset menu (button 13, clicked) or the Reset context menu (a right click on
  // 82): the menu's items as shown, the choice answered.
  std::vector<std::string> menuChoice(TestOrvalis& p, int id, bool resetMenu = false) {
    services.menuAnswers = {id};
    const size_t before = services.count(QuoScriptedServices::Asked::Menu);
    if (resetMenu) ak::synth::rightClickAt(p.window.get(), centreOf(p, 82));
    else ak::synth::click(p.ctl[13].view);
    ak::processEvents(10);
    if (services.count(QuoScriptedServices::Asked::Menu) != before + 1) return {};
    for (auto it = services.asked.rbegin(); it != services.asked.rend(); ++it)
      if (it->kind == QuoScriptedServices::Asked::Menu) return it->menuTitles;
    return {};
  }
  std::string lastAlert() const {
    for (auto it = services.asked.rbegin(); it != services.asked.rend(); ++it)
      if (it->kind == QuoScriptedServices::Asked::Alert) return it->alert.title + " " + it->alert.message;
    return {};
  }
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

TEST_F(Orvalis, FirstRunWelcomesInTheLocalesLanguage) {
  const char* lcAll = std::getenv("LC_ALL");
  const std::string before = lcAll ? lcAll : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  run([&](TestOrvalis& p) {  // the answers are in place before the start: the welcome comes first
    EXPECT_EQ(p.c(83), 1);
    EXPECT_EQ(p.c(0), 0);
    EXPECT_EQ(std::string(p.getCtlText(255)), "OK");
    EXPECT_EQ(std::string(p.getCtlText(254)), "Abbrechen");
    p.doAction(CTLACTION_CANCEL);
  });
  if (lcAll) setenv("LC_ALL", before.c_str(), 1);
  else unsetenv("LC_ALL");
  ASSERT_EQ(services.count(QuoScriptedServices::Asked::Alert), 1u);
  EXPECT_NE(services.asked[0].alert.message.find("Orvalis"), std::string::npos);
  // The first run keeps its choices for the next.
  const auto ini = fileLines(prefs / "Orvalis.ini");
  ASSERT_EQ(ini.size(), 258u);
  EXPECT_EQ(ini[1 + 0], "0");
  EXPECT_EQ(ini[1 + 83], "1");
}

TEST_F(Orvalis, DialogAsBuilt) {
  host.setImage(quo::test::rampImage(800, 640));
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    // A double click on a slider's label gives the slider its own starting value back.
    struct Reset {
      int n, moved, back;
    };
    for (const Reset& k : {Reset{21, 150, 300}, Reset{24, 250, 0}, Reset{129, 40, 100}}) {
      slide(p, k.n, k.moved);
      ak::synth::click(p.ctl[k.n].buddy[1], 2);
      EXPECT_EQ(p.c(k.n), k.back) << k.n;
    }
    // The preview's cursors with their hot spots: the hand's point is its lower left.
    const auto cursors = p.cursorTable();
    ASSERT_EQ(cursors.size(), 8u);
    EXPECT_STREQ(cursors[1].name, "Hand.tif");
    EXPECT_EQ(cursors[1].hotX, 7);
    EXPECT_EQ(cursors[1].hotY, 15);
    EXPECT_STREQ(cursors[6].name, "");
    // The top bar keeps to the window's top right as the window grows, the mode's label with it.
    const int labelX = p.ctl[75].view->frame().x, comboX = p.ctl[0].view->frame().x;
    const int labelY = p.ctl[75].view->frame().y;
    p.window->setContentSize({1000, 700});
    ak::processEvents(10);
    EXPECT_EQ(p.ctl[0].view->frame().x - comboX, 200);
    EXPECT_EQ(p.ctl[75].view->frame().x - labelX, 200);
    EXPECT_EQ(p.ctl[75].view->frame().y - labelY, 100);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, HelpBoxFollowsThePointer) {
  earlierRun(1);
  hostRun([&](TestOrvalis& p) {
    auto hover = [&](int n, int item) {
      p.PerformControlAction(n, EV_MOUSEENTER, item);
      return std::string(p.getCtlText(69));
    };
    // The tone tab's second page: highlights in Shadows/Highlights, shadow colour in its Pro mode.
    EXPECT_EQ(hover(97, 1), p.txt(218));
    EXPECT_EQ(p.ctl[97].textColor, 0x0000C4u);
    p.PerformControlAction(97, EV_MOUSELEAVE, 0);
    EXPECT_EQ(p.ctl[97].textColor, 0u);
    EXPECT_EQ(std::string(p.getCtlText(69)), p.txt(101));
    choose(p, 0, 5);
    // The mode's layout sets the mask method itself: the help box keeps to the mode combo.
    EXPECT_NE(std::string(p.getCtlText(69)), p.txt(212));
    EXPECT_EQ(hover(97, 1), p.txt(98));
    // A method the user picks is explained at once.
    choose(p, 19, 0);
    EXPECT_EQ(std::string(p.getCtlText(69)), p.txt(7));
    EXPECT_EQ(hover(20, -1), p.txt(40));
    // With the check box off the box keeps its text.
    choose(p, 59, 0);
    EXPECT_EQ(hover(27, -1), p.txt(40));
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, OkWithReturnRendersAndWritesTheSettings) {
  earlierRun(5, [](Settings& s) { s.c[4] = 1; });  // Log Settings on
  int width = 0, height = 0;
  const auto result = hostRun([&](TestOrvalis& p) {
    width = p.getDialogWidth();
    height = p.getDialogHeight();
    slide(p, 24, 250);
    ak::processEvents(10);
    ak::synth::pressReturn(p.window.get());
  });
  EXPECT_EQ(result.result, 0);
  EXPECT_NE(host.output().data, host.image().data);
  const auto ini = fileLines(prefs / "Orvalis.ini");
  ASSERT_EQ(ini.size(), 258u);
  EXPECT_EQ(ini[0], "Orvalis1.01");
  EXPECT_EQ(ini[1 + 24], "250");
  EXPECT_EQ(fileLines(prefs / "OVdialog.ini"), (std::vector<std::string>{"Orvalis1.0", std::to_string(width),
                                                                         std::to_string(height)}));
  // The settings are logged under the image's name as well.
  EXPECT_EQ(fileLines(prefs / "logfiles" / "photo.tif.ovp"), ini);
}

TEST_F(Orvalis, EscapeCancelsAndWritesOnlyTheDialogSize) {
  earlierRun(5);
  const auto before = fileLines(prefs / "Orvalis.ini");
  const auto result = hostRun([&](TestOrvalis& p) {
    slide(p, 24, 300);
    ak::processEvents(10);
    ak::synth::key(p.window.get(), ak::KeyEscape);
  });
  EXPECT_EQ(result.result, -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_EQ(fileLines(prefs / "Orvalis.ini"), before);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(prefs)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"OVdialog.ini", "Orvalis.ini"}));
}

TEST_F(Orvalis, ControlCancelOffersSilentModeAndSavingClearsSaveOnCancel) {
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    click(p, 77);  // a preference: Cancel would now save the settings
    EXPECT_TRUE(OrvalisPlugin::SaveOnCancel);
    ok(p);
  });
  EXPECT_FALSE(OrvalisPlugin::SaveOnCancel);
  SetQuoKeyboardSource([] { return uint32_t(0x40000); });
  services.alertAnswers = {1};
  hostRun([&](TestOrvalis& p) {
    slide(p, 24, 123);
    p.doAction(CTLACTION_CANCEL);
  });
  SetQuoKeyboardSource(nullptr);
  EXPECT_EQ(fileLines(prefs / "cloak.ini"), std::vector<std::string>{"111111"});
  EXPECT_EQ(fileLines(prefs / "Orvalis.ini")[1 + 24], "123");
}

TEST_F(Orvalis, AutoMaskAndFineTuneFollowEachOther) {
  host.setImage(quo::test::rampImage(800, 640));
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
    slide(p, 9, 49);
    EXPECT_EQ(p.c(131), 0);
    slide(p, 9, 50);
    EXPECT_EQ(p.c(131), 1);
    // On an 800 x 640 image the radius reaches (640 - 1) / 4 * 10.
    EXPECT_EQ(p.ctl[1].maxVal, 1590);
    EXPECT_EQ(p.ctl[21].maxVal, 1590);
    // Shadows/Highlights has no shadow Amplify, Local Contrast, Radius or Color Filter.
    for (int n : {23, 20, 21, 135}) EXPECT_NE(p.ctl[n].state & CTLSTATE_VISIBLE, 0) << n;
    choose(p, 0, 1);
    for (int n : {23, 20, 21, 135}) EXPECT_EQ(p.ctl[n].state & CTLSTATE_VISIBLE, 0) << n;
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, SwatchChooserAndSlidersAgree) {
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    // The first click on the shadow swatch makes it the target and takes the eyedropper.
    click(p, 36);
    EXPECT_EQ(p.tool(), 2);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Color), 0u);
    // The second opens the chooser; its colour sets the swatch and the sliders.
    services.colorAnswers = {0x00A0788Cu};
    click(p, 36);
    EXPECT_EQ(p.c(31), 12);
    EXPECT_EQ(p.c(32), -8);
    EXPECT_EQ(p.c(33), 32);
    EXPECT_EQ(p.ctl[36].color, 0x00A0788Cu);
    // Moving a slider away and back gives the same swatch.
    slide(p, 32, 0);
    EXPECT_EQ(p.ctl[36].color, 0x00A0808Cu);
    slide(p, 32, -8);
    EXPECT_EQ(p.ctl[36].color, 0x00A0788Cu);
    // A cancelled chooser changes nothing.
    services.colorAnswers = {std::nullopt};
    click(p, 36);
    EXPECT_EQ(p.c(31), 12);
    EXPECT_EQ(p.ctl[36].color, 0x00A0788Cu);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, ColourPicksOnThePreview) {
  earlierRun(8);
  hostRun([&](TestOrvalis& p) {
    ASSERT_EQ(p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom, 1);
    const int x0 = p.ctx.x0, y0 = p.ctx.y0;
    // (255, 0, 23) is red: the row of red starts at full intensity.
    preview(p, EV_LEFTUP, x0 + 119, y0);
    EXPECT_EQ(p.c(74), 0);
    EXPECT_EQ(p.c(73), 255);
    slide(p, 76, 40);
    // (0, 255, 239) is cyan; red keeps what its sliders showed.
    preview(p, EV_LEFTUP, x0, y0 + 79);
    EXPECT_EQ(p.c(74), 3);
    EXPECT_EQ(p.colors[0].impact, 40);
    // With Shift a pick switches the colour off.
    p.wndCtrl->m_modifierKey = MODKEY_SHIFT;
    preview(p, EV_LEFTUP, x0 + 119, y0);
    p.wndCtrl->m_modifierKey = MODKEY_NONE;
    EXPECT_EQ(p.c(74), 0);
    EXPECT_EQ(p.c(73), 0);
    EXPECT_EQ(p.c(76), 40);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, SplitLineDrags) {
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    ASSERT_EQ(p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom, 1);
    // The split-line tool turns split view on (Right View) with the left-right cursor.
    click(p, 202);
    EXPECT_EQ(p.c(38), 2);
    EXPECT_EQ(p.previewCursor(), 2);
    // A drag moves the line by the mouse's way from where the drag began.
    preview(p, EV_LEFTDOWN, 50, 40);
    EXPECT_EQ(p.drag(), 101);
    preview(p, EV_LEFTDRAG, 60, 45);
    EXPECT_EQ(p.splitX(), 10);
    EXPECT_EQ(p.splitY(), 5);
    const int renders = p.renders;
    preview(p, EV_LEFTUP, 60, 45);
    EXPECT_EQ(p.drag(), 0);
    EXPECT_GT(p.renders, renders);
    // With Multi the centre starts in the middle of the image and follows the mouse, kept inside.
    choose(p, 37, 1);
    EXPECT_EQ(p.splitX(), (p.ctx.x1 - p.ctx.x0) / 2 + p.ctx.x0);
    EXPECT_EQ(p.previewCursor(), 4);
    preview(p, EV_LEFTDOWN, 50, 40);
    preview(p, EV_LEFTDRAG, p.ctx.x1 + 30, p.ctx.y0 + 7);
    EXPECT_EQ(p.splitX(), p.ctx.x1 - 1);
    EXPECT_EQ(p.splitY(), p.ctx.y0 + 7);
    preview(p, EV_LEFTUP, p.ctx.x1 + 30, p.ctx.y0 + 7);
    // Split view off again gives the hand back.
    choose(p, 37, 0);
    choose(p, 38, 0);
    EXPECT_EQ(p.tool(), 0);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, ZoomButtons) {
  host.setImage(quo::test::rampImage(1500, 1000));
  earlierRun(5);
  hostRun([&](TestOrvalis& p) {
    ASSERT_EQ(p.c(87), 15);
    ASSERT_EQ(p.CalcProxyScaleFactor(), 4);  // 1500 pixels fitted into the preview's 496
    struct Step {
      int button, mods;
      int zoom, item;
      bool in, out;  // "+" and "-" enabled
    };
    const Step steps[] = {
        {91, MODKEY_NONE, 3, 2, true, true},      // from the fitted 25 % to 33 %
        {90, MODKEY_NONE, 4, 3, true, true},      // and back
        {90, MODKEY_CONTROL, 16, 13, true, false},  // to the smallest, "-" off
        {91, MODKEY_NONE, 14, 12, true, true},
        {91, MODKEY_SHIFT, 1, 0, false, true},    // to 100 %, "+" off
        {90, MODKEY_SHIFT, 4, 15, true, true},    // Fit: the fitted 25 % again
    };
    for (const Step& k : steps) {
      p.wndCtrl->m_modifierKey = k.mods;
      click(p, k.button);
      p.wndCtrl->m_modifierKey = MODKEY_NONE;
      EXPECT_EQ(p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom, k.zoom) << k.button << " " << k.mods;
      EXPECT_EQ(p.c(87), k.item) << k.button << " " << k.mods;
      EXPECT_EQ(p.ctl[91].state, k.in ? 3 : 1) << k.button << " " << k.mods;  // shown, enabled or not
      EXPECT_EQ(p.ctl[90].state, k.out ? 3 : 1) << k.button << " " << k.mods;
    }
    // 100% and Fit set the combo and zoom with it.
    click(p, 139);
    EXPECT_EQ(p.zoom, 1);
    EXPECT_EQ(p.c(87), 0);
    click(p, 138);
    EXPECT_EQ(p.c(87), 15);
    EXPECT_EQ(p.zoom == ZOOM_FIT ? p.CalcProxyScaleFactor() : p.zoom, 4);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, ToolsAndTheInfoReadOut) {
  earlierRun(1);
  hostRun([&](TestOrvalis& p) {
    // Shadows/Highlights has neither the cross nor the eyedropper.
    for (int n : {200, 201}) {
      click(p, n);
      EXPECT_EQ(p.tool(), 0) << n;
    }
    choose(p, 0, 5);
    click(p, 201);
    EXPECT_EQ(p.tool(), 2);
    EXPECT_EQ(p.previewCursor(), 0);
    EXPECT_EQ(p.c(97), 3);  // the eyedropper's target is the highlight colour, shown on H-Color
    click(p, 199);
    EXPECT_EQ(p.tool(), 0);
    EXPECT_EQ(p.previewCursor(), 1);
    // The Info page reads the pixel under the mouse; outside the image a neutral grey.
    choose(p, 101, 2);
    const int x0 = p.ctx.x0, y0 = p.ctx.y0;
    preview(p, EV_MOUSEMOVE, x0 + 119, y0 + 1);  // the ramp there: 255, 1 * 255 / 79, 120 * 97 % 256
    EXPECT_EQ(std::string(p.getCtlText(67)).substr(0, 22), "R: 255, G: 003, B: 120");
    preview(p, EV_MOUSEMOVE, p.ctx.x1 + 5, p.ctx.y1 + 5);
    EXPECT_EQ(std::string(p.getCtlText(57)), "H: 000, S: 000, L: 128");
    EXPECT_EQ(std::string(p.getCtlText(67)).substr(0, 26), "R: 128, G: 128, B: 128    ");
    EXPECT_EQ(p.ctl[66].color, 0x808080u);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, UndoAndShiftClickResets) {
  host.setImage(quo::test::rampImage(800, 640));  // room for the radius's 300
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
    // On the tone tab it resets the page turned to: the highlights' tone or colour, not the shadows'.
    for (int n : {24, 44, 51, 31}) slide(p, n, 50);
    slide(p, 41, 150);
    choose(p, 97, 2);
    EXPECT_EQ(p.c(44), 0);
    EXPECT_EQ(p.c(41), 300);
    EXPECT_EQ(p.c(51), 50);
    choose(p, 97, 3);
    EXPECT_EQ(p.c(51), 0);
    EXPECT_EQ(p.ctl[56].color, 0xFFFFFFu);
    EXPECT_EQ(p.c(24), 50);
    EXPECT_EQ(p.c(31), 50);
    // The filter's own clicks are never Shift-clicks.
    slide(p, 6, 30);
    p.layoutForTest();
    EXPECT_EQ(p.c(6), 30);
    p.wndCtrl->m_modifierKey = MODKEY_NONE;
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, ResetMenuLoadsWhatEachChoiceNames) {
  const fs::path own = home / "own.ovp";
  // The own defaults and the logged settings of the image hold other preferences than the
  // dialog: a load by Reset never takes those.
  writeSettings(own, tableSettings(5, [](Settings& s) {
    s.c[24] = -200, s.c[77] = 0, s.c[81] = 1;
  }));
  writeSettings(prefs / "logfiles" / "photo.tif.ovp", tableSettings(5, [](Settings& s) { s.c[24] = 77, s.c[79] = 2; }));
  earlierRun(5, [&](Settings& s) {
    s.c[24] = 150;
    s.ownDefaults = own.string();
  });
  hostRun([&](TestOrvalis& p) {
    struct Case {
      int choice;
      int brightness;  // of the shadows (24) after the choice
      bool renders;
    };
    // 1 Reset by On Reset (Default Settings), 2 the previous settings, 3 the own defaults,
    // 4 the image's logged settings; none changes nothing.
    const Case cases[] = {{1, 0, true}, {2, 150, true}, {3, -200, true}, {4, 77, true}, {0, 300, false}};
    for (const Case& k : cases) {
      slide(p, 24, 300);
      const int renders = p.renders;
      const auto items = menuChoice(p, k.choice, true);
      ASSERT_EQ(items.size(), 4u) << k.choice;
      EXPECT_EQ(p.c(24), k.brightness) << k.choice;
      EXPECT_EQ(p.renders > renders, k.renders) << k.choice;
      EXPECT_EQ(p.c(0), 5) << k.choice;
      EXPECT_EQ(p.c(77), 1) << k.choice;
      EXPECT_EQ(p.c(81), 0) << k.choice;
      EXPECT_EQ(p.c(79), 0) << k.choice;
      EXPECT_EQ(p.ownDefaults(), own.string()) << k.choice;
    }
    // On Reset = Own Defaults asks for the file; a cancelled panel puts the choice back.
    const fs::path other = home / "other.ovp";
    services.panelAnswers = {std::nullopt};
    choose(p, 79, 2);
    EXPECT_EQ(p.c(79), 0);
    EXPECT_EQ(p.ownDefaults(), own.string());
    services.panelAnswers = {other.string()};
    choose(p, 79, 2);
    EXPECT_EQ(p.c(79), 2);
    EXPECT_EQ(p.ownDefaults(), other.string());
    std::snprintf(p.ownDefaults(), kQuoStrLen, "%s", own.c_str());
    choose(p, 79, 0);
    // Own defaults that are gone: the user is told which file, and nothing is loaded.
    fs::remove(own);
    const size_t alerts = services.count(QuoScriptedServices::Asked::Alert);
    menuChoice(p, 3, true);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), alerts + 1);
    EXPECT_NE(lastAlert().find(own.string()), std::string::npos);
    EXPECT_EQ(p.c(24), 300);
    p.doAction(CTLACTION_CANCEL);
  });
  // Without an image title there are no logged settings to load.
  host.options().title = "";
  hostRun([&](TestOrvalis& p) {
    slide(p, 24, 300);
    const size_t alerts = services.count(QuoScriptedServices::Asked::Alert);
    menuChoice(p, 4, true);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), alerts + 1);
    EXPECT_EQ(p.c(24), 300);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(Orvalis, PresetMenuSavesListsAndLoads) {
  earlierRun(6, [](Settings& s) { s.lights = {OVLight{20, 20}, OVLight{60, 40}, OVLight{100, 60}}; });
  fs::create_directories(presets());  // as the bundle's empty preset folder gives it
  const fs::path elsewhere = home / "dark.ovp";
  writeSettings(elsewhere, tableSettings(5, [](Settings& s) { s.c[24] = -300; }));
  hostRun([&](TestOrvalis& p) {
    slide(p, 24, 250);
    // Save: the panel starts in the preset folder; the file holds the three lights.
    services.panelAnswers = {(presets() / "bright.ovp").string()};
    const auto items = menuChoice(p, 2);
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(items[2], "--");
    const auto saved = fileLines(presets() / "bright.ovp");
    ASSERT_EQ(saved.size(), 1u + 256 + 1 + 24 + 1);
    EXPECT_EQ(saved[1 + 24], "250");
    EXPECT_EQ(saved[257], "3");
    EXPECT_EQ(services.asked.back().panel.folder, (presets() / "").string());
    // The saved preset is listed from id 6 on, without its extension; choosing it loads it.
    slide(p, 24, 0);
    const auto listed = menuChoice(p, 6);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed[5], "bright");
    EXPECT_EQ(p.c(24), 250);
    EXPECT_EQ(p.window->title(), "Orvalis 1.11 - Last Preset: bright");
    // Load...: a preset from any folder, a mode of its own; both tabs turn to their first page.
    choose(p, 95, 1);
    choose(p, 97, 2);
    services.panelAnswers = {elsewhere.string()};
    menuChoice(p, 1);
    EXPECT_EQ(p.c(24), -300);
    EXPECT_EQ(p.c(0), 5);
    EXPECT_EQ(p.c(95), 0);
    EXPECT_EQ(p.c(97), 0);
    EXPECT_EQ(p.window->title(), "Orvalis 1.11 - Last Preset: dark");
    // A cancelled panel and a file that cannot be read change nothing; the second is reported.
    services.panelAnswers = {std::nullopt};
    menuChoice(p, 1);
    const size_t alerts = services.count(QuoScriptedServices::Asked::Alert);
    services.panelAnswers = {(home / "gone.ovp").string()};
    menuChoice(p, 1);
    EXPECT_EQ(services.count(QuoScriptedServices::Asked::Alert), alerts + 1);
    EXPECT_EQ(p.c(24), -300);
    EXPECT_EQ(p.window->title(), "Orvalis 1.11 - Last Preset: dark");
    // Undo brings back the render before: the first preset, in its mode.
    menuChoice(p, 4);
    EXPECT_EQ(p.c(24), 250);
    EXPECT_EQ(p.c(0), 6);
    // Control-S and Control-O save and load as the menu does; a cancelled load renders nothing.
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    services.panelAnswers = {(presets() / "keys.ovp").string()};
    p.ProcessKeyPressed('S');
    EXPECT_EQ(fileLines(presets() / "keys.ovp").size(), 1u + 256 + 1 + 24 + 1);  // mode 6 again, three lights
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    services.panelAnswers = {std::nullopt};
    const int renders = p.renders;
    p.ProcessKeyPressed('O');
    EXPECT_EQ(p.renders, renders);
    fs::remove(presets() / "keys.ovp");
    // A preset deleted from the folder is no longer listed.
    fs::remove(presets() / "bright.ovp");
    EXPECT_EQ(menuChoice(p, 0).size(), 5u);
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
    p.setCtlFocus(p.ctl[253].view);
    p.ProcessKeyPressed('2');
    EXPECT_EQ(p.selected(), 1);
    slide(p, 63, -100);
    EXPECT_EQ(p.lights[1].intensity, -100);
    // Arrows nudge the selected light by 10 pixels, by 100 with Control, out of the image if need be.
    const OVLight at = p.lights[1];
    p.ProcessKeyPressed(39);
    p.wndCtrl->m_modifierKey = MODKEY_CONTROL;
    p.ProcessKeyPressed(38);
    p.wndCtrl->m_modifierKey = MODKEY_NONE;
    EXPECT_EQ(p.lights[1].x, at.x + 10);
    EXPECT_EQ(p.lights[1].y, at.y - 100);
    EXPECT_EQ(p.drag(), 0);
    p.ProcessKeyPressed(8);
    ASSERT_EQ(p.lights.size(), 1u);
    // The sliders show the light that is left.
    EXPECT_EQ(p.c(63), p.lights[0].intensity);
    ok(p);
  });
  // The light block travels in the settings file.
  const auto ini = fileLines(prefs / "Orvalis.ini");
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
  EXPECT_EQ(fileLines(prefs / "Orvalis.ini").size(), 26u);  // a silent run writes no settings
}

}  // namespace
