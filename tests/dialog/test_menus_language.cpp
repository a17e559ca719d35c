// Pop-up menus, file panels, message boxes and language tables.
#include "DialogKit.h"
#include "QuoStringTable.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Binary mode matters because the language tests write single bytes such as 0x8E that must arrive
// unchanged. The stream is a temporary, so the file is flushed and closed when the statement ends,
// before a dialog reads it.
void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Menus, ItemsFlagsAndResult) {
  TestDialog d;
  d.build = [](TestDialog& t) {
    // The group gives the button a parent that is not at the window's origin. That is what makes
    // the position check below tell the two coordinate systems apart: 50 + 5 = 55 and 60 + 6 = 66.
    t.CreateCtl(2, CTLCLASS_GROUPBOX, "Group", CTLACTION_DEFAULT, 50, 60, 300, 200);
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Menu", CTLACTION_DEFAULT, 100, 100, 80, 20);
    t.AddToGroup(2, 1);
  };
  // The scripted answers are used up in order: the first menu is answered with item 7, the second
  // is dismissed with 0.
  d.script.menuAnswers = {7, 0};
  int chosen = -1, dismissed = -1;
  runDialog(d, [&](TestDialog& t) {
    QuoMenu* m = t.createPopupMenu(1);
    t.insertMenuItem(m, 5, "Five", 0);
    t.insertMenuItem(m, 0, "--", 0);
    // An empty title is shown as a single space, as the list of expected titles below has it.
    t.insertMenuItem(m, 6, "", 0);
    t.insertMenuItem(m, 7, "Seven", MENUITEM_CHECKED | 4096);
    // Flag 1 here and flag 2 on the next item both disable, while 4096 on item 7 leaves it
    // enabled. The title "-" is kept as it is.
    t.insertMenuItem(m, 8, "Off", 1);
    t.insertMenuItem(m, 9, "-", 2);
    QuoMenu* sub = t.createSubMenu();
    t.insertMenuItem(sub, 10, "Deep", 0);
    // The submenu is handed over with the item that opens it, and the test destroys only the outer
    // menu.
    t.insertMenuItem(m, 11, "More", 0, sub);
    chosen = t.trackPopupMenu(m, POPUP_AT_CONTROL, 5, 6);
    dismissed = t.trackPopupMenu(m, POPUP_AT_POINT, 30, 40);
    char title[8];
    // The 3 is a position counted from zero, not a tag: the item there has tag 7.
    t.getMenuItemString(m, 3, title, sizeof title);
    EXPECT_STREQ(title, "Seven");
    t.destroyMenu(m);
  });
  EXPECT_EQ(chosen, 7);
  EXPECT_EQ(dismissed, 0);
  // This must be fatal, as the lines below index the first two recorded requests.
  ASSERT_EQ(d.script.count(QuoScriptedServices::Asked::Menu), 2u);
  const auto& a = d.script.asked[0];
  EXPECT_EQ(a.menuTitles, (std::vector<std::string>{"Five", "--", " ", "Seven", "Off", "-", "More"}));
  EXPECT_EQ(a.menuEnabled, (std::vector<bool>{true, true, true, true, false, false, true}));
  EXPECT_EQ(a.menuChecked, (std::vector<bool>{false, false, false, true, false, false, false}));
  EXPECT_EQ(a.at.x, 55);  // (5, 6) in the control's superview, the group
  EXPECT_EQ(a.at.y, 66);
  // A menu at a point takes its coordinates as given, without adding the group's origin.
  EXPECT_EQ(d.script.asked[1].at.x, 30);
}

TEST(Menus, EscapeDuringAndJustAfterAMenuLeavesTheDialogOpen) {
  TestDialog d;
  d.build = [](TestDialog& t) { t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Menu", CTLACTION_DEFAULT, 100, 100, 80, 20); };
  // Runs while trackPopupMenu is still waiting, and sends the key to the dialog's window, not to
  // the menu. This is the first of three Escapes, and only the last may close the dialog.
  d.script.whileMenuOpen = [&d] { ak::synth::key(d.window.get(), ak::KeyEscape); };
  bool openAfterMenu = false, openJustAfter = false;
  const int result = runDialog(d, [&](TestDialog& t) {
    QuoMenu* m = t.createPopupMenu(1);
    t.insertMenuItem(m, 1, "One", 0);
    t.trackPopupMenu(m, POPUP_AT_MOUSE, 0, 0);
    t.destroyMenu(m);
    ak::processEvents(20);
    openAfterMenu = t.window->isInModalRun();
    ak::synth::key(t.window.get(), ak::KeyEscape);  // within 0.2 s of the menu closing
    ak::processEvents(20);
    openJustAfter = t.window->isInModalRun();
    // Waiting 250 ms passes the 0.2 s in which Escape is ignored after a menu closes, so the next
    // key is taken as a real cancel and gives the result 0.
    ak::processEvents(250);
    ak::synth::key(t.window.get(), ak::KeyEscape);
    ak::processEvents(20);
  });
  EXPECT_TRUE(openAfterMenu);
  EXPECT_TRUE(openJustAfter);
  EXPECT_EQ(result, 0);
}

// Two separate reasons for refusal: a menu made for the control index -4, and a valid control 255
// with the unknown position mode 3. Both return 0, the same as a dismissed menu, so the count of
// menu requests at the end is what proves that none was opened.
TEST(Menus, InvalidMenusAreNotShown) {
  TestDialog d;
  runDialog(d, [](TestDialog& t) {
    QuoMenu* bad = t.createPopupMenu(-4);
    QuoMenu* ok = t.createPopupMenu(255);
    EXPECT_EQ(t.trackPopupMenu(bad, POPUP_AT_POINT, 0, 0), 0);
    EXPECT_EQ(t.trackPopupMenu(ok, 3, 0, 0), 0);
    t.destroyMenu(bad);
    t.destroyMenu(ok);
  });
  EXPECT_EQ(d.script.count(QuoScriptedServices::Asked::Menu), 0u);
}

TEST(Menus, FolderMenuListsMatchingFilesByName) {
  const fs::path dir = fs::path(QUO_TEST_OUTPUT_DIR) / "menu-folder";
  // Files from an earlier run would change the item count.
  fs::remove_all(dir);
  // The two presets are written in reverse order, so the expected order shows sorting by name. The
  // hidden file, the other extension and the folder named like a preset must all be left out.
  for (const char* f : {"b preset.txp", "a preset.txp", ".hidden.txp", "notes.txt"}) write(dir / f, "x");
  fs::create_directories(dir / "folder.txp");
  TestDialog d;
  QuoMenu* m = d.createPopupMenu(1);
  // Tags count up from the given start, so the two presets get 100 and 101, and the titles lose
  // their extension. The missing folder on the next line adds nothing and raises no error.
  d.FillMenuFromFolder(m, 100, dir.c_str(), ".txp");
  d.FillMenuFromFolder(m, 200, (dir / "missing").c_str(), ".txp");
  ASSERT_EQ(m->items.size(), 2u);
  EXPECT_EQ(m->items[0].title, "a preset");
  EXPECT_EQ(m->items[0].tag, 100);
  EXPECT_EQ(m->items[1].title, "b preset");
  EXPECT_EQ(m->items[1].tag, 101);
  d.destroyMenu(m);
}

// The return value 0 means a path was stored. Both a cancelled panel and a path too long for the
// buffer return 1 and leave the buffer as it was.
TEST(Panels, ChosenPathsAreKeptWholeOrRefused) {
  TestDialog d;
  const std::string utf8 = "/tmp/Pr\xc3\xa9sets/Look.txp";
  // One answer per call, in order: a path that fits, a cancel, the same 22-byte path for a buffer
  // of 8, and 300 characters for a buffer of 256.
  d.script.panelAnswers = {utf8, std::nullopt, utf8, std::string(300, 'a')};
  char path[256] = "suggested.txp";
  EXPECT_EQ(d.getOpenFileName(path, sizeof path, "/tmp", "Open", "txp"), 0);
  EXPECT_EQ(path, utf8);  // the file system's bytes, not Mac Roman
  EXPECT_EQ(d.getOpenFileName(path, sizeof path, "/tmp", "Open", "txp"), 1);
  EXPECT_EQ(path, utf8);
  char small[8] = "keep";
  EXPECT_EQ(d.getSaveFileName(small, sizeof small, "/tmp", "Save", "txp"), 1);
  EXPECT_STREQ(small, "keep");
  EXPECT_EQ(d.getSaveFileName(path, sizeof path, "/tmp", "Save", "txp"), 1);
  // The buffer is input as well as output: what it holds on entry is offered as the suggested
  // name. By the fourth call that is the path chosen in the first.
  EXPECT_EQ(d.script.asked[3].panel.suggested, utf8);
  EXPECT_EQ(d.script.asked[0].panel.fileType, "txp");
}

TEST(MessageBoxes, ButtonsStylesAndAnswers) {
  TestDialog d;
  // The boxes take their title from this string, as the title check below shows.
  std::snprintf(d.ctx.strings2[2], kQuoStrLen, "Gallery");
  // An answer of 1 stands for the first button and 2 for the second, and each call returns it
  // unchanged. Info has only one button, so its second title is empty.
  d.script.alertAnswers = {1, 2, 1, 2, 1};
  EXPECT_EQ(d.YesNo("Overwrite %s?", "x"), 1);
  EXPECT_EQ(d.YesNo("Again?"), 2);
  EXPECT_EQ(d.Error("Retry?"), 1);
  EXPECT_EQ(d.Error("Retry?"), 2);
  EXPECT_EQ(d.Info("Done"), 1);
  const auto& asked = d.script.asked;
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0].alert.message, "Overwrite x?");
  EXPECT_EQ(asked[0].alert.title, "Gallery");
  EXPECT_EQ(asked[0].alert.first, "Yes");
  EXPECT_EQ(asked[0].alert.second, "No");
  EXPECT_EQ(asked[0].alert.style, ak::AlertStyle::Warning);
  EXPECT_EQ(asked[2].alert.first, "Retry");
  EXPECT_EQ(asked[2].alert.style, ak::AlertStyle::Critical);
  EXPECT_EQ(asked[4].alert.second, "");
  EXPECT_EQ(asked[4].alert.style, ak::AlertStyle::Info);
}

// Without a display a person sees, a box speaks on the terminal, but not one of a dialog shown
// there: no one sees that dialog, and the host reports it. Both answer the second button.
TEST(MessageBoxes, UnseenDialogsBoxesStayOffTheTerminal) {
  // With a display that a person sees, a box without scripted services could open and wait for a
  // click, so the test stops here.
  ASSERT_FALSE(ak::interactiveDisplay());
  TestDialog d;
  // Without the scripted services nothing answers for the box, and it takes its ordinary path. The
  // first call is made with no dialog up and must print.
  d.setModalServices(nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(d.YesNo("Start in %s mode?", "Easy"), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Start in Easy mode?"), std::string::npos);
  int answer = 0;
  // The starting text differs from the expected empty string, so the test can't pass if the lambda
  // never runs.
  std::string printed = "not run";
  runDialog(d, [&](TestDialog& t) {
    ::testing::internal::CaptureStderr();
    answer = t.YesNo("Welcome. Start in %s mode?", "Easy");
    t.Info("Welcome.");
    printed = ::testing::internal::GetCapturedStderr();
  });
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(printed, "");
}

TEST(StringTables, EntriesAndEscapes) {
  // The input mixes an indented entry, one without spaces around the equals sign, a comment and an
  // entry with a broken key. The last two are dropped and parsing goes on, so three entries
  // remain. Inside a value, backslash escapes become a newline, a quote and a backslash.
  const auto t = parseStringTable(
      "\"1\" = \"One\";\n  \"x5\"=\"Two\\nlines \\\"q\\\" \\\\\";\n// comment\n\"bad = \"no\";\n\"2\" = \"A|B\";\n");
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.at("1"), "One");
  EXPECT_EQ(t.at("x5"), "Two\nlines \"q\" \\");
  EXPECT_EQ(t.at("2"), "A|B");
}

class Language : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path langs = TestDialog::resources() / "Languages";
    // Starting from an empty folder means each test sees only the tables written here.
    fs::remove_all(langs);
    // English as Mac Roman (0x8E is e-acute), French as ISO Latin-1 (0xE9).
    write(langs / "English.lproj/EnglishControls.strings",
          "\"1\" = \"Caf\x8E\";\n\"x5\" = \"Two hundred five\";\n\"2\" = \"No widget\";\n\"3\" = \"3\";\n");
    write(langs / "English.lproj/EnglishText.strings", "\"0\" = \"first|line\";\n\"x3\" = \"late\";\n");
    write(langs / "French.lproj/FrenchControls.strings", "\"1\" = \"Caf\xE9\";\n");
    write(langs / "UTF8.lproj/UTF8Controls.strings", "\"1\" = \"Caf\xC3\xA9\";\n");
  }
  static void build(TestDialog& t) {
    t.CreateCtl(1, CTLCLASS_PUSHBUTTON, "Coffee", CTLACTION_DEFAULT, 10, 400, 100, 20);
    // The key "x5" in the English table reaches this control: the x adds 200 to the number.
    // Control 2 is left out on purpose, although the table has an entry for it.
    t.CreateCtl(205, CTLCLASS_PUSHBUTTON, "205", CTLACTION_DEFAULT, 10, 370, 150, 20);
    t.CreateCtl(3, CTLCLASS_PUSHBUTTON, "Three", CTLACTION_DEFAULT, 10, 340, 150, 20);
  }
};

TEST_F(Language, TablesFillControlsAndConvertToMacRoman) {
  TestDialog d;
  d.build = build;
  std::string t1, t205, t3, t2;
  runDialog(d, [&](TestDialog& t) {
    // Room for 10 strings of 32 bytes each. The key x3 means entry 203, which lies past the tenth
    // and is dropped.
    t.readLanguageStrings("English", 10, 32, 0, 0);
    // The texts are copied into std::string while the dialog is up, because the checks run after
    // it has closed.
    t1 = t.getCtlText(1);
    t205 = t.getCtlText(205);
    t3 = t.getCtlText(3);
    t2 = t.getCtlText(2);
    EXPECT_STREQ(t.getArrayString(24, 0), "first\nline");
    EXPECT_STREQ(t.getArrayString(24, 3), "");  // x3 needs 204 entries
  });
  EXPECT_EQ(t1, "Caf\x8E");
  EXPECT_EQ(t205, "Two hundred five");
  EXPECT_EQ(t3, "Three");  // a table that gives back the key leaves the text
  EXPECT_EQ(t2, "");       // control 2 has no widget
}

TEST_F(Language, LatinAndUtf8TablesReachMacRoman) {
  for (const char* lang : {"French", "UTF8"}) {
    TestDialog d;
    d.build = build;
    std::string t1;
    runDialog(d, [&](TestDialog& t) {
      // The French byte 0xE9 becomes 0x8E, the same letter in Mac Roman. The UTF-8 pair C3 A9 is
      // taken as two Latin-1 characters and so becomes the two bytes CC A9.
      t.readLanguageStrings(lang, 1, 8, 0, 0);
      t1 = t.getCtlText(1);
    });
    // French is Latin-1 converted to Mac Roman; a UTF-8 table for another language is read as
    // Latin-1 too, as the tables of other languages must be.
    EXPECT_EQ(t1, std::string(lang) == "French" ? "Caf\x8E" : "Caf\xCC\xA9") << lang;
  }
}

TEST_F(Language, MissingFolderGivesOneErrorAndChangesNothing) {
  TestDialog d;
  d.build = build;
  std::string t1;
  runDialog(d, [&](TestDialog& t) {
    // The set-up writes no folder of this name. The call reports that in one alert and leaves the
    // texts given at creation.
    t.readLanguageStrings("Klingon", 10, 32, 0, 0);
    t1 = t.getCtlText(1);
  });
  EXPECT_EQ(t1, "Coffee");
  ASSERT_EQ(d.script.count(QuoScriptedServices::Asked::Alert), 1u);
  EXPECT_NE(d.script.asked[0].alert.message.find("Sorry, support folder"), std::string::npos);
  EXPECT_NE(d.script.asked[0].alert.message.find("Klingon.lproj"), std::string::npos);
}

TEST(Locale, DisplayNameInUsEnglish) {
  const char* old = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned. Afterwards the old
  // pointer serves only to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  TestDialog d;
  char name[64];
  d.getLocaleInfo(name, sizeof name);
  EXPECT_STREQ(name, "German (Germany)");
  // A buffer too small for the name gets as much as fits and still ends in a null: three letters
  // here.
  char tiny[4];
  d.getLocaleInfo(tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "Ger");
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
