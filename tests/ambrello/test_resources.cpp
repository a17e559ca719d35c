// The bundle's language tables: what the dialog and the files code read from them, in English
// and German, and every text of the dialog fitting its frame in both languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>


#include "AkModal.h"
#include "AkSynth.h"
#include "AmbrelloPlugin.h"
#include "AmbrelloSaveWindow.h"
#include "MacRoman.h"
#include "Host.h"
#include "PluginHarness.h"
#include "QuoScriptedServices.h"
#include "QuoStringTable.h"
#include "QuoThreads.h"

// Qt last: its keyword macros would clash with the plug-in's names.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using quo::host::Host;
using quo::host::HostImage;

// The object reads its resources from the built bundle.
QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<AmbrelloPlugin>("Ambrello"); }
void About() {}

namespace {

const fs::path kLanguages = fs::path(QUO_PLUGIN_DIR) / "Ambrello.plugin/Contents/Resources/Languages";

std::map<std::string, std::string> table(const std::string& lang, const std::string& name) {
  return readStringTable((kLanguages / (lang + ".lproj") / (lang + name + ".strings")).string());
}

TEST(AmbrelloLanguages, BothLanguagesCarryTheSameEntries) {
  for (const char* name : {"Controls", "Text", "Text2"}) {
    const auto en = table("English", name), de = table("German", name);
    ASSERT_FALSE(en.empty()) << name;
    EXPECT_EQ(en.size(), de.size()) << name;
    for (const auto& [key, value] : en) {
      ASSERT_TRUE(de.count(key)) << name << " " << key;
      EXPECT_FALSE(de.at(key).empty()) << name << " " << key;
    }
  }
}

TEST(AmbrelloLanguages, EntriesTheDialogAndFilesCodeUse) {
  // Messages, panel titles, menu items and labels named by number.
  const int text[] = {400, 403, 404, 405, 410};
  const int text2[] = {0, 1, 34, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 60, 61, 62, 63, 65, 67,
                       68, 69, 75, 128, 129, 130, 139, 140, 141, 142, 143, 153, 154, 155, 156, 157, 158, 159, 160,
                       161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171};
  for (const char* lang : {"English", "German"}) {
    const auto t = table(lang, "Text"), t2 = table(lang, "Text2");
    for (int n : text) EXPECT_TRUE(t.count(std::to_string(n))) << lang << " Text " << n;
    for (int n : text2) EXPECT_TRUE(t2.count(std::to_string(n))) << lang << " Text2 " << n;
    // Every key lies inside the arrays the dialog loads (415 and 175 entries).
    for (const auto& [key, value] : t) EXPECT_LT(std::stoi(key), 415) << lang;
    for (const auto& [key, value] : t2) EXPECT_LT(std::stoi(key), 175) << lang;
    // The two formatted entries take exactly their one argument.
    EXPECT_NE(t.at("403").find("%s"), std::string::npos) << lang;
    EXPECT_EQ(t2.at("170").find('%'), t2.at("170").rfind('%')) << lang;
    EXPECT_NE(t2.at("170").find("%d"), std::string::npos) << lang;
    // Six page names for the main tab view.
    EXPECT_EQ(std::count(t2.at("1").begin(), t2.at("1").end(), '|'), 5) << lang;
  }
  // German tables are ISO Latin-1: "Sättigung" with a single byte 0xE4.
  const auto de = table("German", "Controls");
  EXPECT_EQ(de.at("63"), "S\xe4ttigung");
}

// Every image the dialog names, with the on, off and grey looks it switches to, and the
// cursors of its tools are in the bundle and load; a contact sheet to look at.
TEST(AmbrelloArtwork, EveryNamedImageAndCursorIsInTheBundle) {
  const fs::path res = fs::path(QUO_PLUGIN_DIR) / "Ambrello.plugin/Contents/Resources";
  std::vector<std::string> names;
  for (const ambrello::Ctl& c : ambrello::kControls) {
    const std::string t = c.text;
    if (t.size() > 4 && (t.ends_with(".png") || t.ends_with(".bmp"))) names.push_back(t);
  }
  for (const char* tool : {"hand", "eyedropper", "eyedropper2", "cross", "cross2", "brush", "brush2", "eraser", "splitdrag"})
    for (const char* look : {"_on.bmp", "_off.png", "_grey.png"}) names.push_back(std::string(tool) + look);
  for (const char* n : {"undo_off.png", "redo_off.png", "arrow_right.png", "arrow_down.png", "buttonmenu_simple3.bmp"})
    names.push_back(n);
  QImage sheet(26 * int(names.size()), 60, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  int x = 0;
  for (const std::string& n : names) {
    QImage img(QString::fromStdString((res / "images" / n).string()));
    EXPECT_FALSE(img.isNull()) << n;
    EXPECT_GE(img.width(), 16) << n;
    painter.drawImage(x, 2, img);
    x += 26;
  }
  // The drag-adjust cursors hold their hot spots (13, 4) and (26, 12) and show ink there.
  for (auto [name, hx, hy] : {std::tuple{"113.tif", 13, 4}, {"114.tif", 26, 12}}) {
    QImage c(QString::fromStdString((res / "cursors" / name).string()));
    ASSERT_FALSE(c.isNull()) << name;
    EXPECT_GT(c.width(), hx);
    EXPECT_GT(c.height(), hy);
    EXPECT_GT(qAlpha(c.pixel(hx, hy)), 0) << name;
    painter.drawImage(hx == 13 ? 0 : 30, 26, c);
  }
  painter.end();
  fs::create_directories(fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello");
  EXPECT_TRUE(sheet.save(QString::fromStdString((fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello/artwork.png").string())));
  // The manual is typeset at build time.
  EXPECT_GT(fs::file_size(res / "AmbrelloManual.pdf"), 2000u);
}

// The dialog offscreen through the host, with the settings folder of the test's own.
class AmbrelloDialogLanguage : public quo::test::PluginTest<AmbrelloPlugin> {
 protected:
  AmbrelloDialogLanguage() : PluginTest("Ambrello", "am_res") {}

  // A dialog opened in the language; `check` runs while it is up, then Cancel.
  void withDialog(int language, const std::function<void(AmbrelloPlugin&)>& check) {
    HostImage img = HostImage::make(160, 120, 3, 8, false);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        for (int c = 0; c < 3; ++c) img.setSample(x, y, c, uint32_t((x * (c + 1) + y) % 256));
    host.setImage(img);
    hostRun([&](AmbrelloPlugin& p) {
      p.setCtlVal(338, language);
      p.applyLanguage();
      ak::processEvents(5);
      check(p);
      p.doAction(CTLACTION_CANCEL);
    });
  }
};

// The text-fit problems of every page and list-bar page, keyed by page and control.
std::map<std::string, std::string> fitProblems(AmbrelloPlugin& p) {
  std::map<std::string, std::string> out;
  const int bars[5] = {352, 353, 354, 355, 356};
  const int mode = p.setCtlVal(0, 3);  // every page shows in Advanced Mode
  p.PerformControlAction(0, EV_CLICK, mode);
  for (int page = 0; page <= 5; ++page) {
    p.setCtlVal(310, page);
    p.PerformControlAction(310, EV_CLICK, 0);
    const int panes = page == 0 ? 1 : p.getCtlRange(bars[page - 1], 1) + 1;
    for (int q = 0; q < panes; ++q) {
      if (page > 0) p.setCtlVal(bars[page - 1], q), p.PerformControlAction(bars[page - 1], EV_CLICK, 0);
      ak::processEvents(2);
      for (const std::string& problem : p.checkTextFit()) {
        const std::string control = problem.substr(0, problem.find(' ', 8));
        out["page " + std::to_string(page) + "/" + std::to_string(q) + " " + control] = problem;
      }
    }
  }
  return out;
}

TEST_F(AmbrelloDialogLanguage, TablesRelabelTheDialogAndEveryTextFitsInBothLanguages) {
  std::map<std::string, std::string> problems[2];
  for (int lang : {0, 1}) {
    bool ran = false;
    withDialog(lang, [&](AmbrelloPlugin& p) {
      ran = true;
      // The tables were loaded into the arrays the dialog reads; Latin-1 in the German tables,
      // Mac Roman in the dialog.
      EXPECT_STREQ(p.langText2(154), lang ? "Preset \x9a" "ffnen..." : "Open Preset...");
      EXPECT_STREQ(p.getCtlText(20), lang ? "Helligkeit" : "Brightness");
      if (countProcessors() > 1) {
        EXPECT_EQ(p.getCtlText(329), std::string(lang ? "Multi-CPU aus (" : "Multi-CPU Off (") +
                                         std::to_string(countProcessors()) + ")");
      }
      EXPECT_STRNE(p.langText(400), "");
      // A table message takes its argument in place of "%s", never as a format.
      EXPECT_NE(p.langMessage(403, "/x/%n.amp", "fallback").find("/x/%n.amp"), std::string::npos);
      EXPECT_EQ(p.langMessage(413, "", "fallback"), "fallback");  // an entry the tables lack
      // Pop-up items and the slot segments speak the language too; the values keep their items.
      const auto item = [&p](int n, int i) {
        char t[64];
        p.getCtlItemText(n, i, t, sizeof t);
        return std::string(t);
      };
      const auto segment = [&p](int i) { return dynamic_cast<ak::Segmented*>(p.ctl[141].view)->label(i); };
      const auto speaks = [&](int l) {
        EXPECT_EQ(item(0, 3), l ? "Erweiterter Modus" : "Advanced Mode");
        EXPECT_EQ(item(39, 0), l ? "Teilung aus" : "Split View Off");
        EXPECT_EQ(item(129, 26), l ? "Ganz" : "Fit");
        EXPECT_EQ(item(283, 6), l ? "Zufall" : "Random");
        EXPECT_EQ(item(182, 1), l ? "Runter" : "Down");
        EXPECT_EQ(segment(1), l ? "Vorschau 2" : "Preview 2");
      };
      speaks(lang);
      problems[lang] = fitProblems(p);
      if (lang == 1) {  // and back to English
        const int mode = p.getCtlVal(0), zoom = p.getCtlVal(129);
        p.setCtlVal(338, 0);
        p.applyLanguage();
        speaks(0);
        EXPECT_EQ(p.getCtlVal(0), mode);
        EXPECT_EQ(p.getCtlVal(129), zoom);
        p.setCtlVal(338, 1);
        p.applyLanguage();
      }
      const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
      fs::create_directories(out);
      p.setCtlVal(310, 1);
      p.PerformControlAction(310, EV_CLICK, 0);
      ak::processEvents(5);
      EXPECT_TRUE(p.window->saveImage((out / (std::string("dialog_main_") + (lang ? "German" : "English") + ".png")).string()));
    });
    EXPECT_TRUE(ran);
  }
  // Every text fits its control in both languages.
  for (int lang : {0, 1})
    for (const auto& [where, problem] : problems[lang])
      ADD_FAILURE() << (lang ? "German, " : "English, ") << where << ": " << problem;
}

// The save-preset window run modally while `act` plays the user; its result and settings.
struct SaveRun {
  int result = -1;
  ambrello::PresetSettings out;
};
SaveRun runSaveWindow(AmbrelloPlugin& p, int lang, const ambrello::PresetSettings& start,
                      const std::function<void(ambrello::SavePresetWindow&)>& act) {
  ambrello::SavePresetWindow w(p, lang, "Ambrello", start);
  SaveRun r;
  r.out = start;
  // The fallback outlives the run: it only ever stops a window still in the run it was set for.
  struct State {
    ambrello::SavePresetWindow* w = nullptr;
    bool forced = false;
  };
  auto st = std::make_shared<State>();
  st->w = &w;
  ak::singleShot(0, [st, &act] {
    if (st->w) act(*st->w);
  });
  ak::singleShot(5000, [st] {
    if (st->w && st->w->window().isInModalRun()) {
      st->forced = true;
      st->w->window().stopModal(0);
    }
  });
  r.result = w.run(r.out);
  st->w = nullptr;
  EXPECT_FALSE(st->forced);
  return r;
}

size_t alertsWith(const QuoScriptedServices& s, const std::string& text) {
  size_t n = 0;
  for (const auto& a : s.asked) n += a.kind == QuoScriptedServices::Asked::Alert && a.alert.message == text;
  return n;
}

TEST_F(AmbrelloDialogLanguage, SavePresetWindowSavesChecksAndCancels) {
  const fs::path folder = home / "presets";
  fs::create_directories(folder);
  { std::ofstream(folder / "Existing.amp") << "Ambrello1.0\n0\n"; }
  withDialog(0, [&](AmbrelloPlugin& p) {
    auto& services = dynamic_cast<QuoScriptedServices&>(p.modalServices());
    ambrello::PresetSettings start;
    start.folder = folder.string() + "/";
    // Save with a name as it stands and the FX2 page left out.
    SaveRun r = runSaveWindow(p, 0, start, [&](ambrello::SavePresetWindow& w) {
      w.nameField->setString("Cool/Warm Look");
      w.pageBoxes[3]->performClick();
      EXPECT_EQ(w.groupBoxes[20]->state(), 0);
      w.groupBoxes[20]->performClick();  // one group of the page on: its page box stays off
      EXPECT_EQ(w.pageBoxes[3]->state(), 0);
      w.groupBoxes[20]->performClick();
      const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
      fs::create_directories(out);
      EXPECT_TRUE(w.window().saveImage((out / "save_preset.png").string()));
      ak::synth::key(&w.window(), '\r');  // Return is Save once the field has ended editing
      if (w.window().isInModalRun()) w.save->performClick();
    });
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out.name, "Cool/Warm Look");
    for (int g = 0; g < 27; ++g) EXPECT_EQ(r.out.flags.on[g], g < 18 || g > 23) << g;

    // Checks: an empty name, then no group; each warns and keeps the window; Cancel ends it.
    r = runSaveWindow(p, 0, start, [&](ambrello::SavePresetWindow& w) {
      w.nameField->setString("");
      w.save->performClick();
      EXPECT_TRUE(w.window().isInModalRun());
      w.nameField->setString("Look");
      w.selectNone->performClick();
      for (ak::Button* b : w.pageBoxes) EXPECT_EQ(b->state(), 0);
      w.save->performClick();
      EXPECT_TRUE(w.window().isInModalRun());
      w.cancel->performClick();
    });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out.name, "Preset 1");
    EXPECT_EQ(alertsWith(services, "Please enter a preset name!"), 1u);
    EXPECT_EQ(alertsWith(services, "Please activate at least one check box under Settings!"), 1u);

    // An existing preset: "No" keeps the window, "Yes" saves; Escape on a fresh window cancels.
    services.alertAnswers = {2, 1};
    r = runSaveWindow(p, 0, start, [&](ambrello::SavePresetWindow& w) {
      w.nameField->setString("Existing");
      w.save->performClick();
      EXPECT_TRUE(w.window().isInModalRun());
      w.save->performClick();
    });
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(alertsWith(services, "Do you want to overwrite the existing preset with the same name?"), 2u);
    r = runSaveWindow(p, 0, start, [&](ambrello::SavePresetWindow& w) {
      w.window().makeFirstResponder(nullptr);
      ak::synth::key(&w.window(), ak::KeyEscape);
    });
    EXPECT_EQ(r.result, 0);
  });
}

TEST_F(AmbrelloDialogLanguage, GermanSaveWindowTitlesFitAndNameTheirGroups) {
  withDialog(1, [&](AmbrelloPlugin& p) {
    runSaveWindow(p, 1, {}, [&](ambrello::SavePresetWindow& w) {
      // Group 13 is the polarizer, group 14 the colour shift.
      EXPECT_EQ(w.groupBoxes[13]->title(), "Polfilter");
      EXPECT_EQ(w.groupBoxes[14]->title(), "Farbschub");
      EXPECT_EQ(w.save->title(), "Speichern");
      EXPECT_EQ(w.selectNone->title(), ak::utf8ToMacRoman("Keins Wählen"));
      for (ak::View* v : w.window().contentView()->subviews())
        for (const auto& problem : ak::textFitProblems(v)) ADD_FAILURE() << problem.text << ": " << problem.why << " " << problem.need << " > " << problem.room;
      const fs::path out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
      EXPECT_TRUE(w.window().saveImage((out / "save_preset_German.png").string()));
      w.cancel->performClick();
    });
  });
}

// The preset commands through the panels: saved through the save panel and the window, opened
// back through the open panel; a damaged file is refused with the table's message.
TEST_F(AmbrelloDialogLanguage, PresetPanelsSaveAndOpen) {
  const fs::path folder = home / "mine";
  fs::create_directories(folder);
  { std::ofstream(folder / "Broken.amp") << "Ambrello1.0\n1\ngGenTone\n"; }
  withDialog(0, [&](AmbrelloPlugin& p) {
    auto& services = dynamic_cast<QuoScriptedServices&>(p.modalServices());
    p.setCtlVal(20, 40);
    services.panelAnswers = {(folder / "Bright.amp").string()};
    ak::singleShot(0, [] {
      if (ak::Window* w = ak::modalWindow()) w->pressDefaultButton();
    });
    EXPECT_EQ(p.savePresetDialog(), 0);
    ASSERT_TRUE(fs::exists(folder / "Bright.amp"));
    EXPECT_EQ(p.presetSettings.name, "Bright");
    EXPECT_EQ(services.asked.back().panel.title, "Save Preset As");

    p.setCtlVal(20, 0);
    services.panelAnswers = {(folder / "Bright.amp").string()};
    EXPECT_EQ(p.openPresetDialog(), 1);
    EXPECT_EQ(p.getCtlVal(20), 40);
    services.panelAnswers = {(folder / "Broken.amp").string()};
    EXPECT_EQ(p.openPresetDialog(), 0);
    EXPECT_EQ(alertsWith(services, "The preset file could not be read."), 1u);
    EXPECT_EQ(p.getCtlVal(20), 40);  // nothing changed
    services.panelAnswers = {std::nullopt};
    EXPECT_EQ(p.openPresetDialog("acv"), 0);
    EXPECT_EQ(services.asked.back().panel.fileType, "acv");
  });
}

// The language chosen in the dialog is kept: the next dialog starts in it; the first start
// welcomes the user once, in the tables' words.
TEST_F(AmbrelloDialogLanguage, LanguageIsKeptAndTheFirstStartWelcomesOnce) {
  const std::string welcome = table("English", "Text").at("405");
  auto run = [&](const std::function<void(AmbrelloPlugin&)>& check, bool ok) {
    host.setImage(HostImage::make(64, 48, 3, 8, false));
    testing::internal::CaptureStderr();
    hostRun([&](AmbrelloPlugin& p) {
      check(p);
      p.doAction(ok ? CTLACTION_OK : CTLACTION_CANCEL);
    });
    return testing::internal::GetCapturedStderr();
  };
  std::string said = run([](AmbrelloPlugin& p) {
    EXPECT_STREQ(p.getCtlText(20), "Brightness");
    p.setCtlVal(338, 1);
    p.applyLanguage();
  }, true);
  EXPECT_NE(said.find(welcome), std::string::npos);
  said = run([](AmbrelloPlugin& p) {
    EXPECT_EQ(p.getCtlVal(338), 1);
    EXPECT_STREQ(p.getCtlText(20), "Helligkeit");
  }, false);
  EXPECT_EQ(said.find(welcome), std::string::npos);
}

// A message box shown to a person (the welcome, a damaged file) carries the filter's title in
// its window's title bar, as the dialog does, not the toolkit's application name.
TEST(AmbrelloMessages, ABoxShownToAPersonIsTitledWithTheFilter) {
  ak::ensureApplication();
  const auto qt = ak::makeQtModalServices();
  ak::AlertRequest r;
  r.title = kAmbrelloTitle;
  r.message = "Welcome to Ambrello.";
  r.first = "OK";
  std::string title;
  std::function<void(int)> answer = [&](int tries) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box && tries > 0) return ak::singleShot(10, [&answer, tries] { answer(tries - 1); });
    if (!box) return ADD_FAILURE() << "no message box";
    title = box->windowTitle().toStdString();
    box->defaultButton()->click();
  };
  ak::singleShot(0, [&answer] { answer(500); });
  EXPECT_EQ(qt->alert(r), 1);
  EXPECT_EQ(title, kAmbrelloTitle);
}

// The about window closes with Return and with Escape.
TEST(AmbrelloAbout, ClosesWithReturnAndEscape) {
  ak::ensureApplication();
  for (char32_t key : {char32_t('\r'), char32_t(ak::KeyEscape)}) {
    struct State {
      bool pressed = false, forced = false, done = false;
    };
    auto st = std::make_shared<State>();
    ak::singleShot(0, [st, key] {
      if (ak::Window* w = ak::modalWindow()) {
        if (key == '\r') {
          fs::create_directories(fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello");
          EXPECT_TRUE(w->saveImage((fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello/about.png").string()));
        }
        st->pressed = true;
        ak::synth::key(w, key);
      }
    });
    ak::singleShot(3000, [st] {  // ends the window only when the key did not
      if (st->done) return;
      if (ak::Window* w = ak::modalWindow()) {
        st->forced = true;
        w->stopModal(0);
      }
    });
    showAmbrelloAbout();
    st->done = true;
    EXPECT_TRUE(st->pressed);
    EXPECT_FALSE(st->forced) << int(key);
  }
}

}  // namespace
