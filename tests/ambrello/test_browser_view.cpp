// The preset browser in the dialog: thumbnails of the picture and of the test patterns, own
// presets, the menus that reach presets and files, the preset texts in German, and a settings
// file that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AmbrelloBrowser.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPlugin.h"
#include "AmbrelloPresets.h"
#include "ImageIO.h"
#include "MacRoman.h"
#include "PluginHarness.h"
#include "QuoWidgets.h"

using namespace ambrello;
namespace fs = std::filesystem;
using quo::test::Counted;

namespace {

// The filter with the totals its progress display was given.
struct BrowserPlugin : Counted<AmbrelloPlugin> {
  std::vector<int64_t> progressTotals;
  void updateProgress(int64_t done, int64_t total) override {
    if (progressTotals.empty() || progressTotals.back() != total) progressTotals.push_back(total);
    Counted<AmbrelloPlugin>::updateProgress(done, total);
  }
};

}  // namespace

QuoPlugin* AllocatePlugin() { return quo::test::allocateFromBundle<BrowserPlugin>("Ambrello"); }
void About() {}

namespace {

int rowOf(const char* name) {
  for (int r = 0; r < kPresetRows; ++r)
    if (std::string(kPresetNameEN[r]) == name) return r;
  ADD_FAILURE() << name;
  return 0;
}

const QuoBitmap& thumb(int list, int i) { return *(*getImageList(list))[size_t(i)]; }

// Mean of channel c inside the frame.
double mean(const QuoBitmap& b, int c) {
  double s = 0;
  for (int y = 1; y < b.height - 3; ++y)
    for (int x = 1; x < b.width - 3; ++x) s += b.at(x, y)[c];
  return s / ((b.width - 4) * (b.height - 4));
}

PresetListView& list(BrowserPlugin& p) { return *dynamic_cast<PresetListView*>(p.ctl[124].view); }

// The dialog's event loop runs until the shown list's thumbnails are all rendered.
void waitForThumbnails(BrowserPlugin& p) {
  for (int i = 0; i < 20000 && !p.presetThumbnailsDone(); ++i) ak::processEvents(2);
  ASSERT_TRUE(p.presetThumbnailsDone());
}

// The cell of the list that shows a bitmap, or null.
const QuoImageTextCell* cellShowing(BrowserPlugin& p, const QuoBitmap& b) {
  for (const ListGroupItem& g : list(p).m_listGroups)
    for (const QuoImageTextCell& c : g.m_list)
      if (c.m_image.get() == &b) return &c;
  return nullptr;
}

// Every cell of the list in its order, with the group titles.
std::vector<std::string> texts(BrowserPlugin& p) {
  std::vector<std::string> out;
  for (const ListGroupItem& g : list(p).m_listGroups) {
    out.push_back(ak::macRomanToUtf8(g.getGroupTitle()));
    for (const QuoImageTextCell& c : g.m_list) out.push_back(ak::macRomanToUtf8(c.text));
  }
  for (const QuoImageTextCell& c : list(p).m_listItems) out.push_back(ak::macRomanToUtf8(c.text));
  return out;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class AmbrelloBrowserView : public quo::test::PluginTest<BrowserPlugin> {
 protected:
  AmbrelloBrowserView() : PluginTest("Ambrello", "am_browser", {quo::test::rampImage(320, 240), "/photos/ramps.tif"}) {}
  void SetUp() override {
    PluginTest::SetUp();
    presets = home / "config" / "Quillon" / "Ambrello" / "Presets";
    fs::create_directories(presets);
    out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
    fs::create_directories(out);
  }
  void act(BrowserPlugin& p, std::function<void(BrowserPlugin&)> inDialog) override {
    if (atOnce) return inDialog(p);  // the first turn of the dialog's event loop
    quo::test::whenRendersSettle(p.renders, [&p, inDialog] {
      // The browser is looked at beside the Advanced Mode's pages, whatever a first start shows.
      if (p.getCtlVal(0) != 3) choose(p, 0, 3);
      inDialog(p);
      if (::testing::Test::HasFatalFailure()) p.doAction(CTLACTION_CANCEL);  // an ASSERT left early
    });
  }
  // An own preset: warmth only.
  void ownPreset(const std::string& name, int warmth) {
    std::ofstream(presets / (name + ".amp")) << "Ambrello1.0\n1\ngFX1ColorWarmth\n2\n" << warmth << "\n0\n";
  }
  const QuoScriptedServices::Asked& lastMenu() {
    for (auto it = services.asked.rbegin(); it != services.asked.rend(); ++it)
      if (it->kind == QuoScriptedServices::Asked::Menu) return *it;
    static QuoScriptedServices::Asked none;
    ADD_FAILURE() << "no menu";
    return none;
  }
  fs::path presets, out;
  bool atOnce = false;
};

TEST_F(AmbrelloBrowserView, ThumbnailsOfThePictureShowEachPresetAndRenderOnce) {
  ownPreset("Mine", 60);
  run([&](BrowserPlugin& p) {
    waitForThumbnails(p);
    // The Presets page menu's default (289): the picture's thumbnails, 80 points.
    EXPECT_EQ(p.imageListNr, 0);
    EXPECT_EQ(p.thumbSize, 80);
    const QuoImageList* images = getImageList(0);
    ASSERT_TRUE(images);
    ASSERT_EQ(images->size(), size_t(kPresetRows + 1));
    // A 4:3 picture inside an 80-point square: 76 by 57 with its frame of 4.
    const QuoBitmap& none = thumb(0, 0);
    EXPECT_EQ(none.width, 80);
    EXPECT_EQ(none.height, 61);
    EXPECT_EQ(none.at(0, 30)[0], 241);
    EXPECT_EQ(none.at(none.width - 2, 30)[0], 218);
    // Warm (81A) warms the picture, Blue (80A) cools it; the frame stays.
    const QuoBitmap& warm = thumb(0, rowOf("Warm (81A)"));
    const QuoBitmap& blue = thumb(0, rowOf("Blue (80A)"));
    EXPECT_GT(mean(warm, 0) - mean(warm, 2), mean(none, 0) - mean(none, 2) + 3);
    EXPECT_LT(mean(blue, 0) - mean(blue, 2), mean(none, 0) - mean(none, 2) - 3);
    EXPECT_EQ(warm.at(0, 0)[1], 241);
    // A category's "None" is the unprocessed picture; the own preset has a thumbnail of its own.
    EXPECT_EQ(thumb(0, kPresetBound[9]).pixels, none.pixels);
    EXPECT_GT(mean(thumb(0, kPresetRows), 0) - mean(thumb(0, kPresetRows), 2), mean(none, 0) - mean(none, 2) + 3);
    // The list shows them: "Own Presets (1)", then "None" and the own preset with cells 0, 1.
    const auto& g0 = list(p).m_listGroups.at(0);
    EXPECT_EQ(g0.getGroupTitle(), "Own Presets (1)");
    ASSERT_GE(g0.m_list.size(), 2u);  // then empty cells that fill the row
    EXPECT_EQ(g0.m_list[1].text, "Mine");
    EXPECT_EQ(g0.m_list[1].m_image.get(), &thumb(0, kPresetRows));
    EXPECT_EQ(list(p).columns(), p.getCtlPos(124, 2) / 80);
    // The progress went over the 618 presets after "None" and the own one.
    EXPECT_TRUE(std::find(p.progressTotals.begin(), p.progressTotals.end(), kPresetRows) != p.progressTotals.end());
    // The same source and size again renders nothing: the same bitmaps stay in the list.
    const auto kept = (*images)[5];
    p.progressTotals.clear();
    p.initPresetImages(false);
    EXPECT_EQ((*getImageList(0))[5], kept);
    EXPECT_TRUE(p.progressTotals.empty());
    // The user's settings are those before the rendering.
    EXPECT_EQ(p.getCtlVal(132), p.ctl[132].defVal);
    p.setCtlVal(310, 0);
    p.PerformControlAction(310, EV_CLICK, 1);
    // A click in the list applies its preset; the Photography pop-up of its category and the
    // title show it.
    const int portra = rowOf("Kodak Portra");
    p.ctl[124].val = portra + 1;  // after the one own preset
    p.PerformControlAction(124, EV_CLICK, -1);
    EXPECT_EQ(p.getCtlVal(170), portra - kPresetBound[3] + 1);  // after "None (Digital)" and its "--"
    EXPECT_NE(p.window->title().find("Last Preset: Kodak Portra"), std::string::npos);
    // Clicked in the list itself, the preset's reset of the settings leaves the cell selected.
    QuoTableView& table = list(p).table;
    const int C = list(p).columns();
    int cell = -1;
    for (int k = 0; k < table.m_maxIndex && cell < 0; ++k)
      if (!list(p).isGroupTitle(C * (k / C)) && list(p).idxOfCell(k) == portra + 1) cell = k;
    ASSERT_GE(cell, 0);
    table.m_selectedRow = cell / C, table.m_selectedColumn = cell % C;
    table.performClick();
    EXPECT_EQ(p.getCtlVal(124), portra + 1);
    EXPECT_EQ(table.tableValue(), portra + 1);
    EXPECT_EQ(table.selectedQuoTableViewItem(), cell);
    // The wide list takes half the dialog, its right edge kept; the preview gives the room.
    const int right = p.getCtlPos(124, 0) + p.getCtlPos(124, 2), preview = p.getCtlPos(397, 2);
    p.PerformControlAction(331, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(331), 1);
    EXPECT_EQ(p.getCtlPos(124, 2), p.getDialogWidth() / 2 - 16);
    EXPECT_EQ(p.getCtlPos(124, 0) + p.getCtlPos(124, 2), right);
    EXPECT_LT(p.getCtlPos(397, 2), preview);
    EXPECT_EQ(list(p).columns(), p.getCtlPos(124, 2) / 80);
    ak::processEvents(5);
    EXPECT_TRUE(p.window->saveImage((out / "browser_wide.png").string()));
    p.PerformControlAction(331, EV_CLICK, 1);
    EXPECT_EQ(p.getCtlPos(124, 0) + p.getCtlPos(124, 2), right);
    EXPECT_EQ(p.getCtlPos(397, 2), preview);
    ak::processEvents(5);
    EXPECT_TRUE(p.window->saveImage((out / "browser_picture.png").string()));
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, TheDialogShowsBeforeItsThumbnailsAndTheyRenderWhileItRuns) {
  ownPreset("Mine", 60);
  atOnce = true;
  run([&](BrowserPlugin& p) {
    // The window is up and runs its events while the list shows every preset's base.
    EXPECT_TRUE(p.window->isVisible());
    EXPECT_TRUE(p.window->isInModalRun());
    EXPECT_FALSE(p.presetThumbnailsDone());
    ASSERT_EQ(getImageList(0)->size(), size_t(kPresetRows + 1));
    const int warm = rowOf("Warm (81A)");
    const QuoBitmap& none = thumb(0, 0);
    EXPECT_EQ(thumb(0, warm).pixels, none.pixels);
    EXPECT_EQ(thumb(0, kPresetRows).pixels, none.pixels);
    // Switched to the test patterns before the picture's thumbnails are done: the patterns'
    // list fills, then the picture's is finished where it stopped, its first ones kept.
    const QuoBitmap* firstWarm = &thumb(0, warm);
    services.menuAnswers = {7};
    choose(p, 313, p.getCtlVal(313));
    EXPECT_EQ(p.imageListNr, 1);
    waitForThumbnails(p);
    EXPECT_NE(thumb(1, rowOf("Brighter")).pixels, testPattern(2, 80, 80).px);
    services.menuAnswers = {6};
    choose(p, 313, p.getCtlVal(313));
    EXPECT_EQ(p.imageListNr, 0);
    EXPECT_EQ(&thumb(0, warm), firstWarm);
    waitForThumbnails(p);
    // The cells show the rendered bitmaps: Warm (81A) and the own preset warm the picture.
    EXPECT_EQ(&thumb(0, warm), firstWarm);
    EXPECT_GT(mean(thumb(0, warm), 0) - mean(thumb(0, warm), 2), mean(none, 0) - mean(none, 2) + 3);
    EXPECT_GT(mean(thumb(0, kPresetRows), 0) - mean(thumb(0, kPresetRows), 2), mean(none, 0) - mean(none, 2) + 3);
    EXPECT_TRUE(cellShowing(p, thumb(0, warm)));
    EXPECT_TRUE(cellShowing(p, thumb(0, kPresetRows)));
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, TheCellsInSightAreRenderedFirst) {
  atOnce = true;
  run([&](BrowserPlugin& p) {
    // Scrolled to the end of the list before any thumbnail is made.
    PresetListView& l = list(p);
    p.setCtlItemTop(124, l.numberOfRows() - 1);
    const QuoImageList& images = *getImageList(0);
    auto slotOf = [&](const QuoImageTextCell& c) {
      for (size_t i = 0; i < images.size(); ++i)
        if (images[i].get() == c.m_image.get()) return int(i);
      return -1;
    };
    int last = -1;
    for (const QuoImageTextCell& c : l.m_listItems)
      if (c.m_image && c.m_idx >= 0) last = slotOf(c);
    ASSERT_GT(last, 0);
    const std::vector<uint8_t> base = thumb(0, last).pixels;
    // The last cell's thumbnail comes while the presets above it, out of sight, still wait.
    for (int i = 0; i < 20000 && thumb(0, last).pixels == base; ++i) ak::processEvents(2);
    EXPECT_NE(thumb(0, last).pixels, base);
    EXPECT_FALSE(p.presetThumbnailsDone());
    const int frame = kPresetBound[14] + 1;  // the first frame, far above in the list
    ASSERT_LT(frame, last - 3 * l.columns());
    EXPECT_EQ(thumb(0, frame).pixels, thumb(0, 0).pixels);
    waitForThumbnails(p);
    EXPECT_NE(thumb(0, frame).pixels, thumb(0, 0).pixels);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, PresetsPageMenuSwitchesToPatternsAndSizesAndOpensAndSaves) {
  run([&](BrowserPlugin& p) {
    // Items 1 to 4 come first: open, save, save as, the panels' folders.
    services.menuAnswers = {0};
    choose(p, 313, p.getCtlVal(313));
    const auto& titles = lastMenu().menuTitles;
    ASSERT_GE(titles.size(), 16u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5),
              (std::vector<std::string>{"Open Preset...", "Save Preset...", "Save Preset As...", "Reset Preset Folders", "--"}));
    // Test patterns (item 7), tiny (item 14): 46-point thumbnails on the category's pattern.
    services.menuAnswers = {7};
    choose(p, 313, p.getCtlVal(313));
    waitForThumbnails(p);
    choose(p, 349, 3 + 8);  // "Diffusion" alone: its presets on the checkerboard
    p.setCtlVal(310, 0);
    p.PerformControlAction(310, EV_CLICK, 1);
    ak::processEvents(5);
    EXPECT_TRUE(p.window->saveImage((out / "browser_patterns.png").string()));
    choose(p, 349, 0);
    services.menuAnswers = {14};
    choose(p, 313, p.getCtlVal(313));
    waitForThumbnails(p);
    EXPECT_EQ(p.getCtlVal(313), 2 | 128 | 256);
    EXPECT_EQ(p.imageListNr, 1);
    ASSERT_TRUE(getImageList(1));
    EXPECT_EQ(thumb(1, 0).width, 46);
    const Rgb film = testPattern(4, 46, 46), checker = testPattern(1, 46, 46), ramp = testPattern(2, 46, 46);
    EXPECT_EQ(thumb(1, kPresetBound[3]).pixels, film.px);      // "None (Digital)": the plain film strip
    EXPECT_EQ(thumb(1, kPresetBound[8]).pixels, testPattern(0, 46, 46).px);  // a "None": grey
    // "Diffusor Light" softens the checkerboard; "Brighter" lifts the ramp and keeps it rising.
    const QuoBitmap& soft = thumb(1, kPresetBound[8] + 1);
    EXPECT_NE(soft.pixels, checker.px);
    EXPECT_GT(soft.at(6, 6)[0], 128);
    const QuoBitmap& bright = thumb(1, rowOf("Brighter"));
    EXPECT_GT(bright.at(21, 20)[1], ramp.at(21, 20)[1]);
    EXPECT_LT(bright.at(5, 20)[1], bright.at(38, 20)[1]);
    // The picture's list is kept: back to it costs no rendering.
    const auto kept = (*getImageList(0))[7];
    services.menuAnswers = {6};
    choose(p, 313, p.getCtlVal(313));
    EXPECT_EQ(p.imageListNr, 0);
    EXPECT_EQ(thumb(0, 0).width, 46);  // the size applies to the picture's list too: rebuilt
    EXPECT_NE((*getImageList(0))[7], kept);
    // Open (item 1) with a panel cancelled rescans the folder: a new own preset gets its
    // thumbnail, the built-in ones stay as they were.
    const auto built = (*getImageList(0))[9];
    ownPreset("Later", -60);
    services.panelAnswers = {std::nullopt};
    services.menuAnswers = {1};
    choose(p, 313, p.getCtlVal(313));
    ASSERT_EQ(getImageList(0)->size(), size_t(kPresetRows + 1));
    EXPECT_EQ((*getImageList(0))[9], built);
    EXPECT_EQ(list(p).m_listGroups.at(0).getGroupTitle(), "Own Presets (1)");
    // Item 4: the panels start in the preset folder again.
    services.menuAnswers = {4};
    choose(p, 313, p.getCtlVal(313));
    services.panelAnswers = {std::nullopt};
    services.menuAnswers = {1};
    choose(p, 313, p.getCtlVal(313));
    EXPECT_EQ(fs::path(services.asked.back().panel.folder), fs::path(presets.string() + "/"));
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, GermanPresetTextsInTheListAndThePopups) {
  // The build's sample photograph when it is there: the screenshots show real thumbnails.
  quo::host::HostImage photo;
  quo::host::ImageMetadata meta;
  std::string error;
  if (quo::host::loadImage(std::string(QUO_BIN_DIR) + "/../sample.jpg", photo, meta, error)) host.setImage(photo);
  run([&](BrowserPlugin& p) {
    for (int lang : {1, 0}) {
      choose(p, 338, lang);
      const auto t = texts(p);
      EXPECT_TRUE(contains(t, lang ? "Eigene Presets (0)" : "Own Presets (0)"));
      EXPECT_TRUE(contains(t, lang ? "Farbfilm (68)" : "Color Film (68)"));
      EXPECT_TRUE(contains(t, lang ? "Schwarz Oval Weich" : "Black Oval Soft"));
      EXPECT_EQ(ak::macRomanToUtf8(p.getCtlText(349)).substr(0, lang ? 4 : 8), lang ? "Alle" : "Show All");
      EXPECT_NE(ak::macRomanToUtf8(p.getCtlText(349)).find(lang ? "|Sättigung|" : "|Saturation|"), std::string::npos);
      // The Photography pop-ups: German category labels and names, the grad colours too.
      EXPECT_NE(ak::macRomanToUtf8(p.getCtlText(173)).find(lang ? "Gelbgrün" : "Yellow Green"), std::string::npos);
      EXPECT_EQ(ak::macRomanToUtf8(p.getCtlText(170)).substr(0, lang ? 3 : 14), lang ? "Aus" : "None (Digital)");
      p.setCtlVal(310, 0);
      p.PerformControlAction(310, EV_CLICK, 1);
      waitForThumbnails(p);
      ak::processEvents(5);
      const std::string name = std::string("browser_") + (lang ? "German" : "English");
      EXPECT_TRUE(p.window->saveImage((out / (name + ".png")).string()));
      choose(p, 349, 3 + 14);  // "Frame" alone
      ak::processEvents(5);
      EXPECT_TRUE(p.window->saveImage((out / (name + "_frames.png")).string()));
      choose(p, 349, 0);
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, PresetHelpPageAndContextMenusApplyWhatTheyList) {
  ownPreset("Mine", 60);
  run([&](BrowserPlugin& p) {
    // "Preset": the file commands, then the 22 categories ("--" before 3 and 15).
    services.menuAnswers = {100 + rowOf("Warm (81A)")};
    choose(p, 357, 0);
    const auto& preset = lastMenu().menuTitles;
    ASSERT_EQ(preset.size(), 5u + 22u + 2u);
    EXPECT_EQ(preset[5], "Own Presets");
    EXPECT_EQ(preset[8], "--");
    EXPECT_EQ(preset.back(), "Mask");
    int v[kControlCount];
    WorkingState ws;
    for (int n = 0; n < kControlCount; ++n) v[n] = p.ctl[size_t(n)].defVal;
    defaultWorkingState(ws);
    setPreset({v, &ws}, rowOf("Warm (81A)"), false);
    for (int n = 1; n < kScriptedControls; ++n) {
      if (n != 39 && n != 124 && n != 129 && n != 141 && (n < 170 || n > 181)) {
        EXPECT_EQ(p.getCtlVal(n), v[n]) << n;
      }
    }
    // Its Photography pop-up ("Color Filter", 172) shows it.
    std::vector<int> rows;
    photoPopupItems(5, &rows);
    EXPECT_EQ(rows.at(size_t(p.getCtlVal(172))), rowOf("Warm (81A)"));
    // An own preset from its submenu (1000 + i).
    services.menuAnswers = {1000};
    choose(p, 357, 0);
    EXPECT_EQ(p.getCtlVal(132), 60);
    EXPECT_NE(p.window->title().find("Last Preset: Mine"), std::string::npos);
    // "Help": manual, web page, about.
    services.menuAnswers = {0};
    choose(p, 357, 3);
    EXPECT_EQ(lastMenu().menuTitles,
              (std::vector<std::string>{"Manual...", "--", "Web Page...", "--", "About Ambrello..."}));
    // The Main page's Tone menu lists "Development"; "Dark Shadows" darkens the shadows only.
    p.setCtlVal(352, 0);
    services.menuAnswers = {rowOf("Dark Shadows")};
    choose(p, 160, 0);
    EXPECT_EQ(lastMenu().menuTitles.front(), "None (Standard)");
    EXPECT_EQ(p.getCtlVal(25), 50);
    EXPECT_EQ(p.getCtlVal(26), 0);
    // Select: films by maker in submenus.
    services.menuAnswers = {0};
    choose(p, 161, 0);
    EXPECT_EQ(lastMenu().menuTitles,
              (std::vector<std::string>{"None (Digital)", "--", "Agfa", "Fuji", "Kodak", "Other"}));
    // FX1 / Color: warmth and summer colours, then the first four neutral filters, no
    // separators within; FX1 / ND-Grad: the neutral filters without the polarizers.
    p.setCtlVal(354, 0);
    services.menuAnswers = {0};
    choose(p, 163, 0);
    const auto fx1 = lastMenu().menuTitles;
    ASSERT_EQ(fx1.size(), 7u + 1u + 6u + 1u + 4u);
    EXPECT_EQ(fx1[7], "--");
    EXPECT_EQ(fx1.back(), "Polarizer Strong");
    p.setCtlVal(354, 3);
    choose(p, 163, 0);
    const auto nd = lastMenu().menuTitles;
    EXPECT_EQ(std::vector<std::string>(nd.begin(), nd.begin() + 3), (std::vector<std::string>{"None", "--", "ND1"}));
    EXPECT_FALSE(contains(nd, "Polarizer Light"));
    // FX1 / Grad: the colour menu; yellow with the direction "Out" is a circular two-colour grad.
    p.setCtlVal(354, 2);
    p.setCtlVal(182, 4);
    services.menuAnswers = {4 + 3};
    choose(p, 163, 0);
    EXPECT_EQ(lastMenu().menuTitles.at(2), "Gradient");
    EXPECT_EQ(p.getCtlVal(76), 6);
    // The list's context menu: the groups in use; one opens its page.
    services.menuAnswers = {17};  // group 16, FX1 - Grad
    p.PerformControlAction(124, EV_CONTEXTMENU, 0);
    EXPECT_TRUE(contains(lastMenu().menuTitles, "FX1 - Grad..."));
    EXPECT_EQ(p.getCtlVal(310), 3);
    EXPECT_EQ(p.getCtlVal(354), 2);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, OwnDefaultsAreChosenInAnOpenPanel) {
  ownPreset("Defaults", 40);
  const std::string chosen = (presets / "Defaults.amp").string();
  run([&](BrowserPlugin& p) {
    // The Reset choice's last item asks for the file without loading it.
    services.panelAnswers = {chosen};
    services.menuAnswers = {6};
    choose(p, 324, p.getCtlVal(324));
    EXPECT_EQ(p.ownDefaults, chosen);
    EXPECT_EQ(p.getCtlVal(132), 0);
    EXPECT_EQ(services.asked.back().panel.title, "Choose the own defaults file");
    // "On Start Up" set to own defaults without a file asks for one.
    p.ownDefaults.clear();
    services.panelAnswers = {chosen};
    choose(p, 322, 2);
    EXPECT_EQ(p.ownDefaults, chosen);
    p.doAction(CTLACTION_OK);
  });
  // The next dialog starts from them.
  run([&](BrowserPlugin& p) {
    EXPECT_EQ(p.getCtlVal(132), 40);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloBrowserView, WithoutADialogStateTheLanguageIsGermanOnlyForALocaleNamedGermanExactly) {
  const char* was = std::getenv("LC_ALL");
  const std::string old = was ? was : "";
  setenv("LC_ALL", "de_DE.UTF-8", 1);  // "German (Germany)"
  run([&](BrowserPlugin& p) {
    EXPECT_EQ(p.getCtlVal(338), 0);
    EXPECT_EQ(p.getCtlText(20), std::string("Brightness"));
    p.doAction(CTLACTION_CANCEL);
  });
  if (was) setenv("LC_ALL", old.c_str(), 1);
  else unsetenv("LC_ALL");
}

TEST_F(AmbrelloBrowserView, DamagedSettingsFilesAreReportedAndKept) {
  fs::create_directories(prefs);
  const std::string damaged = "Ambrello1.0\n3\n0\n12\nnot a number\n";
  const std::string cut = "Ambrello1.0\n1024\n768\n0\n0\n2\nNone\n";
  std::ofstream(prefs / "Ambrello.ini") << damaged;
  std::ofstream(prefs / "AMdialog.ini") << cut;
  auto text = [](const fs::path& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  run([&](BrowserPlugin& p) {
    // Each file is named in a message of its own; neither is taken for a first start.
    std::vector<std::string> alerts;
    for (const auto& q : services.asked)
      if (q.kind == QuoScriptedServices::Asked::Alert) alerts.push_back(q.alert.message);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("AMdialog.ini"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("damaged"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[1].find("Ambrello.ini"), std::string::npos) << alerts[1];
    EXPECT_NE(alerts[1].find("damaged"), std::string::npos) << alerts[1];
    // The cut dialog state gave nothing: the tool of its line 6 is not taken. Not a first
    // start either: the dialog stays in the table's mode, not Easy Mode.
    EXPECT_EQ(p.activeTool, 0);
    EXPECT_EQ(p.getCtlVal(0), 3);
    EXPECT_EQ(text(prefs / "Ambrello.ini"), damaged);
    EXPECT_EQ(text(prefs / "AMdialog.ini"), cut);
    p.doAction(CTLACTION_OK);
  });
  // OK wrote files that the next start reads without a word.
  services.asked.clear();
  run([&](BrowserPlugin& p) {
    EXPECT_TRUE(services.asked.empty());
    p.doAction(CTLACTION_CANCEL);
  });
}

}  // namespace
