// The dialog's modes, panels and layout, and what its events compute: the hue-bar drag, the
// stored tolerance, the Presets page menu's bits and the pages of effect groups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AkSynth.h"
#include "AmbrelloEvents.h"
#include "AmbrelloBrush.h"
#include "AmbrelloPlugin.h"
#include "AmbrelloPresetNames.h"
#include "AmbrelloPresets.h"
#include "Host.h"
#include "PluginHarness.h"
#include "QuoWidgets.h"

#include <QGroupBox>  // after the plug-in's headers: Qt defines "slots"
#include <QImage>
#include <QWidget>

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
using namespace ambrello;
using quo::host::Host;
using quo::host::HostImage;

TEST(AmbrelloHueDrag, MovesTheMarkNearThePointerAndKeepsEveryMarkOnTheCircle) {
  struct Case {
    std::array<int, 4> marks;
    int from, to;
    std::array<int, 4> expected;
  };
  const Case cases[] = {
      {{225, 235, 10, 15}, 10, 20, {225, 235, 20, 25}},   // on the inner end: the end pair moves
      {{225, 235, 10, 15}, 100, 110, {235, 245, 20, 25}}, // away from both: the range moves
      {{225, 235, 10, 15}, 235, 240, {230, 240, 10, 15}}, // on the inner start: the start pair moves
      {{240, 250, 20, 30}, 100, 110, {250, 5, 30, 40}},   // 250 + 10 wraps to 5
      {{5, 10, 30, 35}, 120, 100, {240, 245, 10, 15}},    // below 0 wraps from the top
  };
  for (const Case& c : cases) EXPECT_EQ(dragHueMarks(c.marks, c.from, c.to), c.expected) << c.from << "->" << c.to;
  // A drag across the whole bar (hue positions 0..256) never leaves 0..255.
  for (int from : {0, 256})
    for (int to : {0, 128, 256}) {
      const auto m = dragHueMarks({250, 255, 0, 5}, from, to);
      for (int v : m) EXPECT_TRUE(v >= 0 && v <= 255) << from << "->" << to << ": " << v;
    }
  EXPECT_EQ(huePosition(10, 256), 10);
  EXPECT_EQ(huePosition(87, 174), 128);
}

TEST(AmbrelloEventsData, ToleranceMenuBitsAndGroupPages) {
  for (auto [t, stored] : {std::pair{0, 0}, {50, 50}, {51, 50}, {75, 70}, {100, 90}}) EXPECT_EQ(storedTolerance(t), stored) << t;
  // Control 313's default: thumbnails of image list 0, size step 2, labels on.
  const PresetMenuBits b = decodePresetMenu(289);
  EXPECT_EQ(289, 1 | 32 | 256);
  EXPECT_EQ(b.source, 0);
  EXPECT_EQ(b.sizeStep, 2);
  EXPECT_TRUE(b.labels);
  EXPECT_EQ(encodePresetMenu(b), 289);
  EXPECT_EQ(encodePresetMenu({2, 4, false}), 4 | 128);
  // "Show" positions skip the group without a name: position 15 is "FX1 - Grad".
  struct Page {
    int k, tab, bar, page;
  };
  for (const Page& p : {Page{0, 1, 352, 0}, {2, 1, 352, 1}, {5, 1, 352, 2}, {9, 2, 353, 2}, {13, 3, 354, 0},
                        {14, 3, 354, 1}, {15, 3, 354, 2}, {16, 3, 354, 3}, {19, 4, 355, 1}, {22, 4, 355, 3},
                        {25, 5, 356, 2}}) {
    const GroupPage g = groupPage(p.k);
    EXPECT_EQ(g.tab, p.tab) << p.k;
    ASSERT_FALSE(g.bars.empty());
    EXPECT_EQ(g.bars.back(), std::make_pair(p.bar, p.page)) << p.k;
  }
  EXPECT_EQ(groupPage(2).bars.front(), std::make_pair(348, 1));  // Bicolor
  EXPECT_EQ(photoCategoryPage(4, 3).bars.back(), std::make_pair(354, 0));
  EXPECT_EQ(photoCategoryPage(4, 1).bars.back(), std::make_pair(354, 3));
  EXPECT_EQ(photoCategoryPage(7, 0).bars.back(), std::make_pair(348, 1));
}

namespace {

HostImage picture(int w, int h) {
  HostImage img = HostImage::make(w, h, 3, 8, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.setSample(x, y, 0, uint32_t(x * 255 / (w - 1)));
      img.setSample(x, y, 1, uint32_t(y * 255 / (h - 1)));
      img.setSample(x, y, 2, uint32_t((x + y) % 200 + 30));
    }
  return img;
}

int rowOf(const char* name) {
  for (int r = 0; r < kPresetRows; ++r)
    if (std::string(kPresetNameEN[r]) == name) return r;
  return -1;
}

bool visible(const AmbrelloPlugin& p, int n) { return (p.ctl[size_t(n)].state & CTLSTATE_VISIBLE) != 0; }

// The view a control sits in, and whether that view and all above it are shown.
bool shown(const AmbrelloPlugin& p, int n) {
  for (const ak::View* v = p.ctl[size_t(n)].view; v; v = v->superview())
    if (v->isHidden()) return false;
  return p.ctl[size_t(n)].view != nullptr;
}

class AmbrelloModes : public quo::test::PluginTest<AmbrelloPlugin> {
 protected:
  AmbrelloModes() : PluginTest("Ambrello", "am_modes", {picture(320, 240), ""}) {}
  void SetUp() override {
    PluginTest::SetUp();
    out = fs::path(QUO_TEST_OUTPUT_DIR) / "ambrello";
    fs::create_directories(out);
  }

  // Runs the dialog on a picture; body gets the plug-in once the window is up and must end it.
  // The dialog is in Advanced Mode unless the mode of the first start is asked for.
  int run(const std::function<void(AmbrelloPlugin&)>& body, bool firstStartMode = false) {
    return hostRun([&](AmbrelloPlugin& p) {
             if (!firstStartMode) choose(p, 0, 3);
             body(p);
           })
        .result;
  }
  void choose(AmbrelloPlugin& p, int n, int v) {
    const int old = p.setCtlVal(n, v);
    p.PerformControlAction(n, EV_CLICK, old);
    ak::processEvents(5);
  }
  void shoot(AmbrelloPlugin& p, const std::string& name) {
    ak::processEvents(5);
    for (const std::string& problem : p.checkTextFit()) ADD_FAILURE() << name << ": " << problem;
    // A tab row that does not fit scrolls: every tab lies inside its view.
    for (int n : {310, 311})
      if (auto* t = dynamic_cast<ak::TabView*>(p.ctl[size_t(n)].view))
        for (int i = 0; i < t->pageCount(); ++i) {
          const ak::Rect r = t->tabRect(i);
          EXPECT_TRUE(r.x >= 0 && r.x + r.w <= t->frame().w)
              << name << ": tab " << i << " of " << n << " at " << r.x << ".." << r.x + r.w << " of " << t->frame().w;
        }
    // Every control shown lies inside the window from its left edge to its right edge.
    for (int n = 0; n < kControlCount; ++n) {
      const ak::View* v = p.ctl[size_t(n)].view;
      if (!shown(p, n) || !inWindow(p, v)) continue;
      const double left = v->convertTo({0, 0}, nullptr).x, right = left + v->frame().w;
      EXPECT_TRUE(left >= 0 && right <= p.getDialogWidth())
          << name << ": control " << n << " spans " << left << ".." << right << " of " << p.getDialogWidth();
    }
    EXPECT_TRUE(p.window->saveImage((out / (name + ".png")).string())) << name;
  }
  static bool inWindow(const AmbrelloPlugin& p, const ak::View* v) {
    for (; v; v = v->superview())
      if (v == p.window->contentView()) return true;
    return false;
  }

  // Every page of the main tab view and every page of its list bars.
  void shootEveryPage(AmbrelloPlugin& p, const std::string& prefix) {
    const int bars[5] = {352, 353, 354, 355, 356};
    for (int page = 0; page <= 5; ++page) {
      choose(p, 310, page);
      const int pages = page == 0 ? 1 : itemCount(bars[page - 1]);
      for (int q = 0; q < pages; ++q) {
        if (page > 0) choose(p, bars[page - 1], q);
        shoot(p, prefix + std::to_string(page) + "_" + std::to_string(q));
      }
    }
  }

  fs::path out;
};

}  // namespace

TEST_F(AmbrelloModes, EveryModeShowsItsPanelsAndPutsThemBack) {
  run([&](AmbrelloPlugin& p) {
    auto* tab = dynamic_cast<ak::TabView*>(p.ctl[310].view);
    ASSERT_NE(tab, nullptr);
    // A first start opens in Easy Mode, 1024 x 768, and seeds the frame.
    EXPECT_EQ(p.getCtlVal(0), 0);
    const ak::Size screen = ak::screenSize();  // a smaller screen holds the window
    EXPECT_EQ(p.getDialogWidth(), std::min(1024, int(screen.w))) << screen.w;
    EXPECT_EQ(p.getDialogHeight(), std::min(768, int(screen.h))) << screen.h;
    EXPECT_EQ(tab->pageCount(), 1);
    EXPECT_GE(p.getCtlVal(279), 0);
    EXPECT_LT(p.getCtlVal(279), 1000000);
    choose(p, 0, 3);
    EXPECT_EQ(tab->pageCount(), 6);
    const int x20 = p.getCtlPos(20, 0), y20 = p.getCtlPos(20, 1);
    const ak::View* page20 = p.ctl[20].view->superview();
    shoot(p, "mode_advanced");

    // Easy Mode: one tab, the Presets page with the list.
    choose(p, 0, 0);
    EXPECT_EQ(tab->pageCount(), 1);
    EXPECT_EQ(p.getCtlVal(310), 0);
    EXPECT_TRUE(shown(p, 124));
    EXPECT_FALSE(visible(p, 170));
    EXPECT_EQ(p.displayedGroup, -1);  // "None": the Fade slider
    EXPECT_TRUE(shown(p, 101));
    shoot(p, "mode_easy");
    // A preset of one group shows that group's first controls below the list.
    const int listH = p.getCtlPos(124, 3), fadePanel = p.panelHeight;
    EXPECT_EQ(fadePanel, p.getCtlDefPos(101, 3) + 6);
    int warm = rowOf("Warm (81B)");
    while (warm < kPresetRows && (presetValue(warm)[0] != 1 || presetValue(warm)[1] != 11)) ++warm;
    ASSERT_LT(warm, kPresetRows);
    p.ctl[124].val = warm;
    p.PerformControlAction(124, EV_CLICK, -1);
    EXPECT_EQ(p.displayedGroup, 11);
    EXPECT_TRUE(shown(p, 132));
    EXPECT_TRUE(shown(p, 34));
    EXPECT_FALSE(shown(p, 101));
    // The list gives up what the panel takes.
    EXPECT_GT(p.panelHeight, fadePanel);
    EXPECT_EQ(p.getCtlPos(124, 3) + p.panelHeight, listH + fadePanel);
    // The block's lowest control sits 6 points above the page's bottom.
    EXPECT_EQ(std::min(p.getCtlPos(132, 1), p.getCtlPos(34, 1)), 6);
    shoot(p, "mode_easy_panel");
    // Choosing Easy Mode again changes nothing.
    choose(p, 0, 0);
    EXPECT_EQ(p.displayedGroup, 11);

    // Quick Edit: the tab view gives way to the tone, colour and Select controls.
    choose(p, 0, 1);
    EXPECT_FALSE(visible(p, 310));
    EXPECT_FALSE(shown(p, 124));
    EXPECT_EQ(p.displayedGroup, -2);
    const int R = p.getCtlPos(397, 0) + p.getCtlPos(397, 2), T = p.getCtlPos(397, 1) + p.getCtlPos(397, 3);
    EXPECT_EQ(p.ctl[20].view->superview(), p.contentView);
    EXPECT_EQ(p.getCtlPos(20, 0), R + p.tabInset + 85);
    EXPECT_EQ(p.getCtlPos(20, 1), T - 20);
    EXPECT_EQ(p.getCtlPos(83, 1), T - 138);
    EXPECT_EQ(p.getCtlPos(353, 1), T - 172);
    EXPECT_EQ(p.getCtlPos(360, 1), T - 172 - 30);
    EXPECT_EQ(p.getCtlVal(57), 1);  // saturation sliders linked
    EXPECT_TRUE(shown(p, 20));
    EXPECT_TRUE(shown(p, 142));
    shoot(p, "mode_quick_edit");
    // Linking the tone sliders there keeps them in the panel: one slider between Highlights'
    // place and the panel's top, back between Brightness and Highlights when unlinked.
    choose(p, 27, 1);
    EXPECT_FALSE(visible(p, 26));
    EXPECT_EQ(p.getCtlPos(25, 0), R + p.tabInset + 85);
    EXPECT_EQ(p.getCtlPos(25, 1), (p.getCtlPos(26, 1) + T - 37) / 2);
    EXPECT_STREQ(p.getCtlText(25), p.langText2(150));
    choose(p, 27, 0);
    EXPECT_TRUE(visible(p, 26));
    EXPECT_EQ(p.getCtlPos(25, 1), (p.getCtlPos(20, 1) + p.getCtlPos(26, 1)) / 2);
    EXPECT_STREQ(p.getCtlText(25), p.langText2(151));
    choose(p, 57, 0);
    EXPECT_EQ(p.getCtlPos(83, 1), T - 138);
    choose(p, 57, 1);
    EXPECT_EQ(p.getCtlPos(83, 1), T - 138);
    EXPECT_EQ(p.getCtlPos(83, 0), R + p.tabInset + 85);

    // Photography: the category popups with their links.
    choose(p, 0, 2);
    for (int n : {170, 181, 189, 200}) EXPECT_TRUE(visible(p, n)) << n;
    EXPECT_FALSE(visible(p, 310));
    EXPECT_FALSE(shown(p, 124));
    // They keep their distance from the window's top, laid out for 600 points.
    const int above600 = p.getDialogHeight() - 600;
    EXPECT_EQ(p.getCtlPos(170, 1), 521 + above600);
    EXPECT_EQ(p.getCtlPos(181, 1), 224 + above600);
    EXPECT_EQ(p.getCtlPos(189, 0), p.getCtlPos(170, 0) + 175);
    EXPECT_EQ(p.ctl[20].view->superview(), page20);  // Quick Edit's controls went home
    EXPECT_EQ(p.getCtlPos(20, 0), x20);
    EXPECT_EQ(p.getCtlPos(20, 1), y20);
    shoot(p, "mode_photography");

    // Advanced again: six tabs, popups hidden.
    choose(p, 0, 3);
    EXPECT_EQ(tab->pageCount(), 6);
    EXPECT_TRUE(visible(p, 310));
    EXPECT_FALSE(visible(p, 170));
    EXPECT_TRUE(shown(p, 20) || p.getCtlVal(310) != 1);
    // Every page and list-bar page of Advanced Mode.
    shootEveryPage(p, "advanced_page");
    p.doAction(CTLACTION_CANCEL);
  }, true);
}

TEST_F(AmbrelloModes, LayoutFollowsThePageTheArrowAndTheWindow) {
  run([&](AmbrelloPlugin& p) {
    const int ph = p.getCtlPos(397, 3);
    choose(p, 310, 1);
    EXPECT_EQ(p.getCtlPos(310, 3), 350);
    EXPECT_EQ(p.getCtlPos(311, 1), 35);
    EXPECT_EQ(p.getCtlPos(310, 1) + p.getCtlPos(310, 3), ph + 35);
    choose(p, 310, 0);
    EXPECT_EQ(p.getCtlPos(310, 3), ph - 180);
    EXPECT_EQ(p.getCtlPos(310, 1) + p.getCtlPos(310, 3), ph + 35);
    // The list fills the page below "Show All".
    EXPECT_EQ(p.getCtlPos(124, 1) + p.getCtlPos(124, 3), p.getCtlPos(310, 1) + p.getCtlPos(310, 3) - 24 - p.listOffset);
    EXPECT_LT(p.getCtlPos(124, 1) + p.getCtlPos(124, 3), p.getCtlPos(349, 1) + p.getCtlPos(310, 1));
    // The arrow puts the info panel on top and the main tab view below it.
    p.PerformControlAction(325, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(325), 1);
    EXPECT_EQ(p.getCtlPos(311, 1), ph - 145);
    EXPECT_EQ(p.getCtlPos(310, 1), ph - 145 - p.getCtlPos(310, 3));
    EXPECT_EQ(p.getCtlPos(325, 0), p.getCtlPos(311, 0) + 282);
    EXPECT_EQ(p.getCtlPos(325, 1), p.getCtlPos(311, 1) + 169);
    shoot(p, "layout_info_on_top");
    p.PerformControlAction(325, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlPos(311, 1), 35);
    // The split-view pair is centred between the Preview box and "Fit".
    p.setCtlPos(39, 100, p.getCtlPos(39, 1), p.getCtlPos(39, 2), p.getCtlPos(39, 3));
    p.setCtlPos(136, 240, p.getCtlPos(136, 1), p.getCtlPos(136, 2), p.getCtlPos(136, 3));
    p.MoveControls();
    const int a = p.getCtlPos(339, 0) + p.getCtlPos(339, 2), b = p.getCtlPos(138, 0);
    const int left = p.getCtlPos(39, 0), rightEdge = p.getCtlPos(136, 0) + p.getCtlPos(136, 2);
    EXPECT_EQ(p.getCtlPos(136, 0) - left, 140);  // moved together
    EXPECT_LE(std::abs((left + rightEdge) - (a + b)), 2);
    // "100%" and "Fit" set the zoom popup and zoom the preview.
    choose(p, 139, 0);
    EXPECT_EQ(p.getCtlVal(129), 11);
    EXPECT_EQ(p.zoom, 1);
    choose(p, 138, 0);
    EXPECT_EQ(p.getCtlVal(129), 26);
    p.doAction(CTLACTION_CANCEL);
  });
}

// The help text starts at the top of its box, in the default text and in a hover's.
TEST_F(AmbrelloModes, TheHelpTextReadsFromTheTopOfItsBox) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 311, 0);
    for (const char* text : {"", "A short hover text."}) {
      if (*text) p.setCtlText(326, text);
      ak::processEvents(5);
      const QImage box = p.ctl[326].view->qwidget()->grab().toImage();
      int first = -1;
      for (int y = 0; y < box.height() && first < 0; ++y)
        for (int x = 0; x < box.width() && first < 0; ++x)
          if (qGray(box.pixel(x, y)) < 100) first = y;
      ASSERT_GE(first, 0) << text;
      EXPECT_LT(first, box.height() / 6) << text << ": the text starts at " << first << " of " << box.height();
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, SelectedRangeSlidersSwatchesAndCommands) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 310, 2);
    choose(p, 358, 1);  // "Color": the selected range's sliders
    EXPECT_TRUE(visible(p, 60));
    EXPECT_FALSE(visible(p, 219));
    EXPECT_EQ(p.getCtlVal(158), 0);
    auto slide = [&](int n, int v) {
      const int old = p.setCtlVal(n, v);
      p.PerformControlAction(n, EV_VALUE, old);
    };
    slide(60, 30);  // red brightness, also on the red Brightness slider
    slide(61, -20); // contrast: stored, no per-range slider follows
    slide(64, 75);
    EXPECT_EQ(p.ws.selective[0][0], 30);
    EXPECT_EQ(p.getCtlVal(142), 30);
    EXPECT_EQ(p.ws.selective[0][1], -20);
    EXPECT_EQ(p.getCtlVal(211), 0);
    EXPECT_EQ(p.ws.selective[0][4], 70);
    shoot(p, "select_color");
    // The gray swatch: its own values, no hue bar; back on red shows red's values again.
    choose(p, 157, 0);
    EXPECT_EQ(p.getCtlVal(158), 8);
    EXPECT_EQ(p.getCtlVal(60), 0);
    EXPECT_EQ(p.getCtlVal(64), 50);
    choose(p, 150, 0);
    EXPECT_EQ(p.getCtlVal(60), 30);
    EXPECT_EQ(p.getCtlVal(61), -20);
    EXPECT_EQ(p.ws.selective[0][4], 70);
    choose(p, 358, 0);
    EXPECT_TRUE(visible(p, 219));
    EXPECT_FALSE(visible(p, 60));
    // "Show" position 15 from Easy Mode: Advanced Mode, FX1 / Grad.
    choose(p, 0, 0);
    p.triggerEvent(12, EV_USER, 15);
    EXPECT_EQ(p.getCtlVal(0), 3);
    EXPECT_EQ(p.getCtlVal(310), 3);
    EXPECT_EQ(p.getCtlVal(354), 2);
    // A "More..." link of Photography Mode: Lab Color opens Main / Color / Bicolor.
    choose(p, 0, 2);
    // The links turn red under the pointer, blue when it leaves.
    p.PerformControlAction(196, EV_MOUSEENTER, 0);
    EXPECT_EQ(p.ctl[196].textColor, 0x0000FFu);
    p.PerformControlAction(196, EV_MOUSELEAVE, 0);
    EXPECT_EQ(p.ctl[196].textColor, 0xFF0000u);
    p.PerformControlAction(196, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(0), 3);
    EXPECT_EQ(p.getCtlVal(310), 1);
    EXPECT_EQ(p.getCtlVal(352), 1);
    EXPECT_EQ(p.getCtlVal(348), 1);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, OkWithReturnWritesBothFilesAndCancelOnlyTheDialogState) {
  std::vector<uint8_t> rendered;
  EXPECT_EQ(run([&](AmbrelloPlugin& p) {
              p.setCtlVal(20, 120);
              ak::processEvents(5);
              ak::synth::pressReturn(p.window.get());
            }),
            0);
  EXPECT_NE(host.output().data, host.image().data);
  ASSERT_TRUE(fs::exists(prefs / "Ambrello.ini"));
  ASSERT_TRUE(fs::exists(prefs / "AMdialog.ini"));
  EXPECT_FALSE(fs::exists(prefs / "logfiles"));  // "Log Settings" is off
  auto text = [](const fs::path& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string settings = text(prefs / "Ambrello.ini");
  fs::remove(prefs / "AMdialog.ini");
  host.setImage(picture(320, 240));  // the next run's document, nothing filtered yet
  EXPECT_EQ(run([&](AmbrelloPlugin& p) {
              EXPECT_EQ(p.getCtlVal(20), 120);
              p.setCtlVal(20, -50);
              ak::processEvents(5);
              ak::synth::key(p.window.get(), U'\x1b');  // Escape
            }),
            -128);
  EXPECT_EQ(host.output().data, host.image().data);
  EXPECT_EQ(text(prefs / "Ambrello.ini"), settings);
  EXPECT_TRUE(fs::exists(prefs / "AMdialog.ini"));
}

TEST_F(AmbrelloModes, LinkBoxesCoupleTheirSlidersAndMenusShowAndDisableGroups) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 310, 1);
    choose(p, 352, 1);  // Main / Color: curve 1's Shadows 46 and Highlights 48, linked by 49
    p.setCtlVal(46, 40);
    p.setCtlVal(48, -10);
    const int mid = (p.getCtlDefPos(46, 1) + p.getCtlDefPos(48, 1)) / 2;
    choose(p, 49, 1);
    EXPECT_EQ(p.getCtlVal(48), 40);
    EXPECT_FALSE(visible(p, 48));
    EXPECT_EQ(p.getCtlPos(46, 1), mid);
    const int old = p.setCtlVal(46, 25);
    p.PerformControlAction(46, EV_VALUE, old);
    EXPECT_EQ(p.getCtlVal(48), 25);  // follows while linked
    shoot(p, "main_color_linked");
    choose(p, 49, 0);
    EXPECT_TRUE(visible(p, 48));
    EXPECT_EQ(p.getCtlVal(48), 25);
    EXPECT_EQ(p.getCtlPos(46, 1), p.getCtlDefPos(46, 1));
    // The colour shift's hue link: equal values need no render, 51 and 53 take 52's value.
    p.setCtlVal(52, 30);
    choose(p, 47, 1);
    EXPECT_EQ(p.getCtlVal(51), 30);
    EXPECT_EQ(p.getCtlVal(53), 30);
    EXPECT_FALSE(visible(p, 51));

    // "Show" lists the 26 named groups (and 4 separators); its 16th item opens FX1 / Grad.
    services.menuAnswers = {16};
    choose(p, 357, 1);
    ASSERT_FALSE(services.asked.empty());
    EXPECT_EQ(services.asked.back().menuTitles.size(), 30u);
    EXPECT_EQ(p.getCtlVal(310), 3);
    EXPECT_EQ(p.getCtlVal(354), 2);
    // "Disable" lists the groups in use; choosing Color Warmth sets 132 and 34 to 0.
    p.setCtlVal(132, 30);
    services.menuAnswers = {12};
    choose(p, 357, 2);
    const auto& disable = services.asked.back().menuTitles;
    EXPECT_NE(std::find(disable.begin(), disable.end(), "FX1 - Color Warmth..."), disable.end());
    EXPECT_EQ(p.getCtlVal(132), 0);
    EXPECT_EQ(p.getCtlVal(34), 0);
    // The Presets page menu: names only greys the sizes and the labels; the bits follow.
    EXPECT_EQ(p.getCtlVal(313), 289);
    services.menuAnswers = {8};
    choose(p, 313, p.getCtlVal(313));
    EXPECT_EQ(p.getCtlVal(313), 4 | 32 | 256);
    services.menuAnswers = {0};
    choose(p, 313, p.getCtlVal(313));
    const auto& presets = services.asked.back();
    ASSERT_GE(presets.menuEnabled.size(), 14u);  // open, save, save as, folders, then the list's choices
    EXPECT_FALSE(presets.menuEnabled[9]);  // a size step
    EXPECT_TRUE(presets.menuChecked[7]);   // names only
    EXPECT_EQ(p.getCtlVal(313), 4 | 32 | 256);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, ResetChoiceAndDefaultSettings) {
  run([&](AmbrelloPlugin& p) {
    p.setCtlVal(20, 90);
    p.setCtlVal(347, 5);
    for (int k = 0; k < 6; ++k) p.ws.crossX[k] = p.ws.crossY[k] = 10 + k;
    choose(p, 0, 1);  // the mode is no setting: a reset keeps it
    services.menuAnswers = {1};
    choose(p, 324, 0);
    EXPECT_TRUE(services.asked.back().menuChecked[0]);  // "Default Settings" is the current choice
    EXPECT_EQ(p.getCtlVal(324), 0);
    EXPECT_EQ(p.getCtlVal(20), 0);
    EXPECT_EQ(p.getCtlVal(0), 1);
    EXPECT_EQ(p.getCtlVal(347), 100);  // a brush opacity of 9 or less is raised
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.ws.crossX[k], 0) << k;
    for (int k = 3; k < 6; ++k) EXPECT_EQ(p.ws.crossY[k], 10 + k) << k;
    // A dismissed menu changes nothing.
    p.setCtlVal(20, 40);
    services.menuAnswers = {0};
    choose(p, 324, 0);
    EXPECT_EQ(p.getCtlVal(20), 40);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, TypePopupsShowTheControlsTheirChoiceUses) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 310, 5);
    choose(p, 356, 1);
    choose(p, 1, 0);  // mask "Off" hides every mask control
    for (int n : {16, 2, 11, 14, 4, 18, 6, 8}) EXPECT_FALSE(visible(p, n)) << n;
    choose(p, 1, 3);  // "Linear": no ovality, the rotation in its place
    for (int n : {16, 2, 11, 12, 14}) EXPECT_TRUE(visible(p, n)) << n;
    EXPECT_FALSE(visible(p, 13));
    EXPECT_EQ(p.getCtlPos(14, 1), p.getCtlDefPos(13, 1));
    shoot(p, "mask_linear");
    choose(p, 1, 4);  // "Circular"
    EXPECT_TRUE(visible(p, 13));
    EXPECT_EQ(p.getCtlPos(14, 1), p.getCtlDefPos(14, 1));
    choose(p, 1, 2);  // "Tonal"
    EXPECT_TRUE(visible(p, 18));
    EXPECT_FALSE(visible(p, 11));
    // Frame edges: the seed only for "Random".
    choose(p, 310, 4);
    choose(p, 355, 3);
    choose(p, 283, 0);
    EXPECT_FALSE(visible(p, 284));
    choose(p, 283, 6);
    EXPECT_TRUE(visible(p, 284));
    // Grad types: three colours for "Linear Three Colors", the rotation below the ellipse when circular.
    choose(p, 310, 3);
    choose(p, 354, 2);
    choose(p, 76, 3);
    for (int n : {135, 35, 137}) EXPECT_TRUE(visible(p, n)) << n;
    EXPECT_FALSE(visible(p, 167));
    choose(p, 76, 5);
    EXPECT_TRUE(visible(p, 167));
    EXPECT_FALSE(visible(p, 35));
    EXPECT_EQ(p.getCtlPos(166, 1), p.getCtlDefPos(167, 1) - 19);
    // Colour shift "Classic" has no saturation sliders.
    choose(p, 270, 0);
    EXPECT_FALSE(visible(p, 292));
    choose(p, 270, 1);
    EXPECT_TRUE(visible(p, 292));
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, KeysForMaskViewsResetAndZoom) {
  run([&](AmbrelloPlugin& p) {
    // 'M' with one mask view on turns both on; with both on, both off.
    p.setCtlVal(16, -1);
    p.setCtlVal(17, 0);
    p.ProcessKeyPressed('M');
    EXPECT_NE(p.getCtlVal(16), 0);
    EXPECT_NE(p.getCtlVal(17), 0);
    p.ProcessKeyPressed('M');
    EXPECT_EQ(p.getCtlVal(16), 0);
    EXPECT_EQ(p.getCtlVal(17), 0);
    // 'R' resets by the reset choice.
    p.setCtlVal(20, 77);
    p.ProcessKeyPressed('R');
    EXPECT_EQ(p.getCtlVal(20), 0);
    // '=' zooms in from 100%, not beyond 3200%.
    choose(p, 139, 0);
    p.ProcessKeyPressed(1);
    EXPECT_EQ(p.getCtlVal(129), 9);  // 200%
    p.setCtlVal(129, 0);
    p.ProcessKeyPressed(1);
    EXPECT_EQ(p.getCtlVal(129), 0);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, ToolKeysBracketsAndUndo) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 0, 3);
    struct Key {
      int key, tool, brushMode;
    };
    for (const Key& k : {Key{'B', kToolBrush, kBrush}, {'E', kToolBrush, kEraser}, {'X', kToolBrush, kBrush},
                         {'X', kToolBrush, kEraser}, {'H', kToolHand, kEraser}, {'I', kToolEyedropper, kEraser},
                         {'V', kToolCross, kEraser}, {'S', kToolSplit, kEraser}}) {
      p.ProcessKeyPressed(k.key);
      EXPECT_EQ(p.activeTool, k.tool) << char(k.key);
      EXPECT_EQ(p.getCtlVal(343), k.brushMode) << char(k.key);
    }
    // 'S' again hides the split view the split tool shows; the hand takes over.
    EXPECT_GE(p.getCtlVal(39), 2);
    p.ProcessKeyPressed('S');
    EXPECT_EQ(p.getCtlVal(39), 0);
    EXPECT_EQ(p.activeTool, kToolHand);
    // Space picks the hand only over the preview.
    p.ProcessKeyPressed('V');
    p.ProcessKeyPressed(32);
    EXPECT_EQ(p.activeTool, kToolCross);
    const ak::Rect pv = p.ctl[397].view->frame();
    ak::synth::moveMouse(p.window.get(), {pv.x + pv.w / 2, pv.y + pv.h / 2});
    p.ProcessKeyPressed(32);
    EXPECT_EQ(p.activeTool, kToolHand);
    // '[' and ']' step the brush size; with Shift last reported, the hardness.
    p.setCtlVal(350, 50);
    p.ProcessKeyPressed(93);
    EXPECT_EQ(p.getCtlVal(350), 51);
    p.ProcessKeyPressed(16);
    p.ProcessKeyPressed(91);
    EXPECT_EQ(p.getCtlVal(345), 49);
    EXPECT_EQ(p.getCtlVal(350), 51);
    p.ProcessKeyPressed(20);
    p.setCtlVal(350, 1);
    p.ProcessKeyPressed(91);
    EXPECT_EQ(p.getCtlVal(350), 1);
    // Delete removes the curve point under the pointer on the grid, and only there.
    choose(p, 310, 1);
    choose(p, 352, 0);
    p.ws.cpCount[0] = 3;
    p.ws.cp[0][1][0] = 80, p.ws.cp[0][1][1] = 80;
    p.ws.cp[0][2][0] = 159, p.ws.cp[0][2][1] = 159;
    p.ProcessKeyPressed(46);
    EXPECT_EQ(p.ws.cpCount[0], 3);
    // Point (80, 80) sits 85 points right of the grid's left edge and 85 above its bottom.
    ak::synth::moveMouse(p.window.get(), p.ctl[100].view->convertTo({85, 85}, nullptr));
    p.ProcessKeyPressed(46);
    EXPECT_EQ(p.ws.cpCount[0], 2);
    EXPECT_EQ(p.ws.cp[0][1][0], 159);
    // 'N' goes to the first preset of the shown preset's category; in a filtered list to the top.
    choose(p, 310, 0);
    choose(p, 124, kPresetBound[5] + 3);
    EXPECT_EQ(p.getCtlVal(124), kPresetBound[5] + 3);  // the clicked preset stays selected
    p.ProcessKeyPressed('N');
    EXPECT_EQ(p.getCtlVal(124), kPresetBound[5]);
    choose(p, 349, 4);
    choose(p, 124, 2);
    p.ProcessKeyPressed('N');
    EXPECT_EQ(p.getCtlVal(124), 0);
    // Undo and redo act only while their images say so; Z and Y click them.
    char name[64];
    p.doAction(CTLACTION_PREVIEW);
    p.PerformControlAction(294, EV_CLICK, 0);  // an unchanged render is undone to itself
    p.setCtlVal(20, 30);
    p.doAction(CTLACTION_PREVIEW);
    EXPECT_STREQ(p.getCtlImageName(294, name, sizeof name), "undo_off.png");
    EXPECT_STREQ(p.getCtlImageName(295, name, sizeof name), "redo_grey.png");
    p.ProcessKeyPressed('Z');
    EXPECT_EQ(p.getCtlVal(20), 0);
    EXPECT_STREQ(p.getCtlImageName(294, name, sizeof name), "undo_grey.png");
    EXPECT_STREQ(p.getCtlImageName(295, name, sizeof name), "redo_off.png");
    p.ProcessKeyPressed('Y');
    EXPECT_EQ(p.getCtlVal(20), 30);
    EXPECT_STREQ(p.getCtlImageName(294, name, sizeof name), "undo_off.png");
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, OptionControlsRandSwatchesTonesAndLabels) {
  run([&](AmbrelloPlugin& p) {
    // The frame's "Rand" draws a seed in 0..1000000 and shows it.
    choose(p, 283, 6);
    EXPECT_TRUE(visible(p, 278));
    EXPECT_TRUE(visible(p, 279));
    choose(p, 278, 0);
    const int seed = p.getCtlVal(279);
    EXPECT_GE(seed, 0);
    EXPECT_LE(seed, 1000000);
    EXPECT_EQ(std::to_string(seed), p.getCtlText(279));
    // A swatch opens the colour dialog; a chosen colour is taken, a cancelled one is not.
    services.colorAnswers = {0x203040u, std::nullopt};
    p.PerformControlAction(29, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(29), 0x203040);
    p.PerformControlAction(29, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(29), 0x203040);
    // "Tones" shows the three tone sliders instead of Tone and Limit, on their lines.
    choose(p, 1, 2);
    choose(p, 159, 1);
    for (int n : {85, 86, 87}) EXPECT_TRUE(visible(p, n)) << n;
    for (int n : {8, 9}) EXPECT_FALSE(visible(p, n)) << n;
    EXPECT_EQ(p.getCtlPos(87, 1), p.getCtlPos(9, 1));
    EXPECT_EQ(p.getCtlPos(86, 1), p.getCtlPos(8, 1));
    choose(p, 310, 5);
    choose(p, 356, 1);
    shoot(p, "mask_tones");
    // Offset sliders read "Offset" for linear types and "Radius" for circular ones.
    choose(p, 1, 4);
    EXPECT_STREQ(p.getCtlText(11), p.langText2(129));
    choose(p, 1, 3);
    EXPECT_STREQ(p.getCtlText(11), p.langText2(128));
    choose(p, 76, 5);
    EXPECT_STREQ(p.getCtlText(78), p.langText2(129));
    // Grad colours: two put the second where the middle one of three goes.
    choose(p, 76, 2);
    EXPECT_EQ(p.getCtlPos(137, 0), p.getCtlDefPos(35, 0));
    choose(p, 76, 3);
    EXPECT_EQ(p.getCtlPos(137, 0), p.getCtlDefPos(35, 0) + 28);
    for (int k : {135, 35, 137}) EXPECT_EQ(p.getCtlPos(k, 1), p.getCtlPos(166, 1) - 28) << k;
    choose(p, 76, 7);  // circular: Rotation below Elliptical, the colours with it
    EXPECT_EQ(p.getCtlPos(135, 1), p.getCtlPos(166, 1) - 28);
    choose(p, 310, 3);
    choose(p, 354, 2);
    shoot(p, "grad_three_colours");
    EXPECT_TRUE(visible(p, 35));
    // The hue bar shows the selected colour's hues once Controls is on "Color".
    choose(p, 310, 2);
    choose(p, 358, 1);
    EXPECT_TRUE(visible(p, 67));
    ASSERT_NE(p.hueBarImage, nullptr);
    EXPECT_NE(GetPixel(p.hueBarImage.get(), 2, 2), 0u);
    // A typed seed is taken.
    p.setCtlText(279, "4711");
    p.PerformControlAction(279, EV_VALUE, 0);
    EXPECT_EQ(p.getCtlVal(279), 4711);
    // The preview's background: a grey from the menu, then the system's own again.
    services.menuAnswers = {5, 1};
    p.PerformControlAction(323, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(323), 0x808080);
    EXPECT_EQ(p.getCtlVal(394), 0);
    p.PerformControlAction(323, EV_CLICK, 0);
    EXPECT_EQ(p.getCtlVal(394), 1);
    // The Color Grad look turns with the direction popup beside it.
    choose(p, 0, 2);
    EXPECT_TRUE(visible(p, 182));
    choose(p, 173, 2);  // item 1 is a separator
    const int rotation = p.getCtlVal(166);
    choose(p, 182, 6);
    EXPECT_EQ(p.getCtlVal(182), 6);
    EXPECT_EQ(p.getCtlVal(173), 2);
    EXPECT_NE(p.getCtlVal(166), rotation);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, HoverHelpInBothLanguages) {
  run([&](AmbrelloPlugin& p) {
    auto hover = [&](int n, int data) {
      p.PerformControlAction(n, EV_MOUSEENTER, data);
      return std::string(p.getCtlText(326));
    };
    ASSERT_EQ(p.getCtlVal(311), 0);
    // A slider's text ends with the typing hint; a tab view's line is the hovered tab's.
    EXPECT_EQ(hover(20, -1), std::string(p.langText(20)) + " " + p.langText(409));
    EXPECT_EQ(hover(310, 2), "Select: colours adjusted one by one. " + std::string(p.langText(412)));
    EXPECT_EQ(hover(311, 1).rfind("Navigator: ", 0), 0u);
    EXPECT_EQ(hover(397, 0), p.langText(401));
    // The photo pop-ups, links and colour buttons share one text each.
    EXPECT_EQ(hover(175, -1), p.langText(170));
    EXPECT_EQ(hover(195, -1), p.langText(189));
    EXPECT_EQ(hover(154, -1), p.langText(150));
    // A control without a text of its own gets the general one.
    EXPECT_EQ(hover(394, -1), p.langText(400));
    // With the help box off, or another info page shown, the text stays.
    const std::string shown = hover(340, -1);
    p.setCtlVal(328, 0);
    EXPECT_EQ(hover(20, -1), shown);
    p.setCtlVal(328, 1);
    p.setCtlVal(311, 4);
    EXPECT_EQ(hover(20, -1), shown);
    p.setCtlVal(311, 0);
    // German tables give German help.
    p.setCtlVal(338, 1);
    p.applyLanguage();
    EXPECT_EQ(hover(310, 5), "Maske: wo die Effekte wirken. " + std::string(p.langText(412)));
    EXPECT_EQ(hover(343, -1).rfind("Pinsel (B, E, X)", 0), 0u);
    shoot(p, "german_hover_help");  // the help box keeps its frame and holds the text
    p.doAction(CTLACTION_CANCEL);
  });
}

// Every mode, page and list-bar page in German: each text fits and the pages carry their
// German names.
TEST_F(AmbrelloModes, EveryModeAndPageInGerman) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 338, 1);
    p.applyLanguage();
    for (int mode : {0, 1, 2}) {
      choose(p, 0, mode);
      shoot(p, "german_mode_" + std::to_string(mode));
    }
    auto* tab = dynamic_cast<ak::TabView*>(p.ctl[310].view);
    ASSERT_NE(tab, nullptr);
    choose(p, 0, 0);
    EXPECT_EQ(tab->pageCount(), 1);
    EXPECT_STREQ(p.getCtlText(310), p.langText2(0));
    choose(p, 0, 3);
    EXPECT_STREQ(p.getCtlText(310), p.langText2(1));
    shootEveryPage(p, "german_page");
    for (int info = 0; info < 5; ++info) {
      choose(p, 311, info);
      shoot(p, "german_info" + std::to_string(info));
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

// The group boxes and the Select page's box frame their rows on their page, also when box 379
// shows Amount and Tolerance; the titles follow the language.
TEST_F(AmbrelloModes, GroupBoxesFrameTheirRows) {
  struct Group {
    int box;
    const char* german;  // "" for the untitled box
    std::vector<int> rows;
  };
  const std::vector<Group> groups = {
      {208, "Farbe", {132, 34}},
      {207, "Sommerfarbe", {54, 55}},
      {209, "Polfilter", {24, 42, 286, 56}},
      {268, "Glühen", {362, 121, 122, 235, 32, 33, 120}},
      {267, "Vignette", {363, 28, 93, 94, 95, 96, 119, 236}},
      {265, "Papier", {21, 23, 41}},
      {266, "Korn", {70, 71, 134, 90, 72, 74, 73}},
      {202, "Werkzeug", {350, 345}},
      {287, "Letzter Pinselstrich", {376, 378, 379, 347, 288, 289}},
      {239, "Helligkeit", {366, 159, 6, 9, 8, 87, 86, 85}},
      {237, "Farbe", {15, 367, 4, 18}},
      {238, "Sättigung", {368, 5, 7, 10}},
      {127, "", {97, 40, 358}},
  };
  run([&](AmbrelloPlugin& p) {
    const auto framesItsRows = [&](const Group& g, const std::vector<int>& rows) {
      ak::View* box = p.ctl[size_t(g.box)].view;
      ASSERT_NE(box, nullptr) << g.box;
      ASSERT_NE(qobject_cast<QGroupBox*>(box->qwidget()), nullptr) << g.box;
      const int bx = p.getCtlPos(g.box, 0), by = p.getCtlPos(g.box, 1);
      const int bw = p.getCtlPos(g.box, 2), bh = p.getCtlPos(g.box, 3);
      for (int n : rows) {
        ASSERT_NE(p.ctl[size_t(n)].view, nullptr) << n;
        EXPECT_EQ(p.ctl[size_t(n)].view->qwidget()->parentWidget(), box->qwidget()->parentWidget())
            << n << " not on the page of " << g.box;
        const int x = p.getCtlPos(n, 0), y = p.getCtlPos(n, 1), w = p.getCtlPos(n, 2), h = p.getCtlPos(n, 3);
        EXPECT_TRUE(x >= bx && x + w <= bx + bw && y >= by && y + h <= by + bh)
            << n << " at (" << x << ", " << y << ", " << w << ", " << h << ") outside " << g.box << " at (" << bx
            << ", " << by << ", " << bw << ", " << bh << ")";
      }
    };
    for (const Group& g : groups) framesItsRows(g, g.rows);
    // No box holds a row of another: the frames of one page do not overlap.
    for (size_t a = 0; a < groups.size(); ++a)
      for (size_t b = a + 1; b < groups.size(); ++b) {
        const int A = groups[a].box, B = groups[b].box;
        if (p.ctl[size_t(A)].view->qwidget()->parentWidget() != p.ctl[size_t(B)].view->qwidget()->parentWidget())
          continue;
        const bool apart = p.getCtlPos(A, 1) >= p.getCtlPos(B, 1) + p.getCtlPos(B, 3) ||
                           p.getCtlPos(B, 1) >= p.getCtlPos(A, 1) + p.getCtlPos(A, 3);
        EXPECT_TRUE(apart) << A << " and " << B;
      }
    choose(p, 310, 5);
    choose(p, 356, 0);
    choose(p, 379, 1);
    framesItsRows(groups[8], {376, 378, 379, 347, 346, 377, 288, 289});
    shoot(p, "brush_amount_box");
    choose(p, 379, 0);
    choose(p, 338, 1);
    p.applyLanguage();
    for (const Group& g : groups) {
      if (*g.german) {
        EXPECT_EQ(qobject_cast<QGroupBox*>(p.ctl[size_t(g.box)].view->qwidget())->title().toStdString(), g.german)
            << g.box;
      }
    }
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, TheToolAndBackgroundOfTheLastRunComeBack) {
  run([&](AmbrelloPlugin& p) {
    p.ProcessKeyPressed('V');
    EXPECT_EQ(p.activeTool, kToolCross);
    services.menuAnswers = {4};  // a dark grey behind the picture
    p.PerformControlAction(323, EV_CLICK, 0);
    p.doAction(CTLACTION_OK);
  });
  run([&](AmbrelloPlugin& p) {
    EXPECT_EQ(p.getCtlVal(394), 0);
    EXPECT_EQ(p.ctl[397].color, 0x404040u);
    EXPECT_EQ(p.activeTool, kToolCross);
    char name[64];
    EXPECT_STREQ(p.getCtlImageName(342, name, sizeof name), "cross2_on.bmp");
    EXPECT_STREQ(p.getCtlImageName(340, name, sizeof name), "hand_off.png");
    EXPECT_EQ(p.getPreviewCursor(), 4);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, SlotMenuCopiesTheShownStateIntoAnotherSlot) {
  run([&](AmbrelloPlugin& p) {
    p.setCtlVal(20, 60);
    services.menuAnswers = {3};
    p.PerformControlAction(141, EV_CONTEXTMENU, 0);
    ASSERT_FALSE(services.asked.empty());
    EXPECT_FALSE(services.asked.back().menuEnabled[0]);  // the current slot
    p.setCtlVal(20, 10);
    choose(p, 141, 2);
    EXPECT_EQ(p.getCtlVal(20), 60);
    choose(p, 141, 0);
    EXPECT_EQ(p.getCtlVal(20), 10);  // the slot left kept its edit
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, ExpandCollapseAndGroupStatesKeptInTheDialogState) {
  run([&](AmbrelloPlugin& p) {
    choose(p, 310, 0);
    p.PerformControlAction(126, EV_CLICK, 0);
    EXPECT_STREQ(p.getCtlText(126), "+");
    for (int g : {0, 5, 21}) EXPECT_EQ(p.getCtlGroupState(124, g), 0) << g;
    p.PerformControlAction(126, EV_CLICK, 0);
    EXPECT_STREQ(p.getCtlText(126), "-");
    p.setCtlGroupState(124, 3, 0);  // one group closed by the user
    p.doAction(CTLACTION_CANCEL);
  });
  run([&](AmbrelloPlugin& p) {
    EXPECT_EQ(p.groupStates[3], 0);
    EXPECT_EQ(p.groupStates[4], 1);
    p.doAction(CTLACTION_CANCEL);
  });
}

TEST_F(AmbrelloModes, ToolTargetsOpenTheirPages) {
  run([&](AmbrelloPlugin& p) {
    struct Case {
      int command, button, target, tab, bar, page, method;
    };
    const Case cases[] = {
        {4, 341, 3, 1, 348, 1, -1}, {4, 341, 5, 1, 370, 1, -1}, {4, 341, 11, 2, 353, 2, -1},
        {4, 341, 14, 4, 355, 1, -1}, {4, 341, 17, 5, 356, 1, 2},  {5, 342, 2, 3, 354, 3, -1},
        {5, 342, 6, 5, 356, 1, 4},
    };
    choose(p, 0, 3);
    for (const Case& c : cases) {
      p.setCtlVal(c.button, c.target);
      p.triggerEvent(c.command, EV_USER, 0);
      EXPECT_EQ(p.getCtlVal(310), c.tab) << c.command << "/" << c.target;
      EXPECT_EQ(p.getCtlVal(c.bar), c.page) << c.command << "/" << c.target;
      if (c.method >= 0) {
        EXPECT_EQ(p.getCtlVal(1), c.method) << c.command << "/" << c.target;
      }
    }
    EXPECT_TRUE(visible(p, 13));  // the circular mask's controls were laid out
    p.doAction(CTLACTION_CANCEL);
  });
}

