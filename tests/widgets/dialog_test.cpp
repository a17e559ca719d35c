// The extended build's dialog of 400 records, offscreen on the in-process host, every new kind
// driven by real window-system events; and a picture of it for a person to look at.
#include "AkSynth.h"
#include "ExtFilter.h"
#include "Host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

extern "C" void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

namespace fs = std::filesystem;
namespace synth = ak::synth;
using quo::host::Host;
using quo::host::HostImage;

namespace {

ExtFilter* g_filter = nullptr;

class ExtDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("quo-widgets-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    writeCross(fs::path(QUO_TEST_OUTPUT_DIR) / "widget-resources" / "images" / "cross.ppm");
    host.setImage(Photo(400, 200));
  }
  void TearDown() override {
    g_configure = nullptr;
    fs::remove_all(home);
  }

  // A small picture: a sky-to-ground gradient with a sun.
  static HostImage Photo(int w, int h) {
    HostImage img = HostImage::make(w, h, 3, 8, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int d = (x - w * 3 / 4) * (x - w * 3 / 4) + (y - h / 4) * (y - h / 4);
        const bool sun = d < (h / 8) * (h / 8);
        img.setSample(x, y, 0, sun ? 250 : uint32_t(60 + y * 150 / h));
        img.setSample(x, y, 1, sun ? 220 : uint32_t(120 + (y < h / 2 ? 60 : -40)));
        img.setSample(x, y, 2, sun ? 80 : uint32_t(230 - y * 180 / h));
      }
    return img;
  }
  static void writeCross(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << "P6\n20 20\n255\n";
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool on = x == 10 || y == 10;
        const uint8_t px[3] = {on ? uint8_t(200) : uint8_t(250), on ? uint8_t(30) : uint8_t(250), on ? uint8_t(30) : uint8_t(250)};
        f.write(reinterpret_cast<const char*>(px), 3);
      }
  }
  // Runs the dialog with the script inside its modal loop; OK closes it.
  void run(std::function<void(ExtFilter&)> script, std::function<int(ExtFilter&, int)> onCtl = nullptr) {
    g_configure = [script, onCtl](ExtFilter& f) {
      f.script = script;
      f.onCtl = onCtl;
      g_filter = &f;
    };
    ASSERT_EQ(host.run(&PluginMain).result, 0);
  }
  template <class T>
  static T* view(ExtFilter& f, int n) {
    return dynamic_cast<T*>(f.ctl[n].view);
  }
  static ak::Point centre(const ak::View* v) { return {v->frame().w / 2, v->frame().h / 2}; }

  fs::path home;
  Host host;
};

TEST_F(ExtDialog, RecordsReachIndex399) {
  run([](ExtFilter& f) {
    EXPECT_EQ(f.ctlCount, 400);
    EXPECT_EQ(f.CTLINDEX_PREVIEW, 397);
    EXPECT_TRUE(f.CreateCtl(399, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_DEFAULT, 700, 12, 80, 24));
    EXPECT_FALSE(f.CreateCtl(400, CTLCLASS_PUSHBUTTON, "No", CTLACTION_DEFAULT, 0, 0, 10, 10));
    EXPECT_EQ(f.setCtlVal(400, 5), -1);
    EXPECT_EQ(f.enableCtl(400, 3), 0);
    // Default actions of the new kinds: the menu bar does nothing, the others re-render.
    EXPECT_EQ(f.ctl[kMenuBar].action, CTLACTION_NONE);
    for (int n : {kPageBar, kModeBar, kPresets, kHueBar, kRepeat, kCurveGrid, kNavigator}) EXPECT_EQ(f.ctl[n].action, CTLACTION_PREVIEW);
    // The preset list takes -1 (a padding cell) although the range given was 0..10.
    f.setCtlRange(kPresets, 0, 10);
    EXPECT_EQ(f.getCtlRange(kPresets, 0), 0);
    f.setCtlRange(kPresets, -5, 70000);
    EXPECT_EQ(f.getCtlRange(kPresets, 0), -1);
    EXPECT_EQ(f.getCtlRange(kPresets, 1), 65535);
    f.setCtlVal(kPresets, -1);
    EXPECT_EQ(f.getCtlVal(kPresets), -1);
    // Sliders made while the label shift is set have their labels that much further left.
    f.newCtlLabelShift = 15;
    f.CreateCtl(250, CTLCLASS_SLIDER, "Red", CTLACTION_DEFAULT, 200, 100, 100, 15);
    f.newCtlLabelShift = 0;
    EXPECT_EQ(f.ctl[250].buddy[1]->frame().x + f.ctl[250].buddy[1]->frame().w, 200 - 3 - 15);
    f.enableCtl(250, 0);
    // The window rectangle follows the widget's frame in window coordinates.
    f.UpdateCtlBounds();
    EXPECT_EQ(f.ctl[kPageSlider].windowRect, (ak::Rect{120, 500, 220, 14}));
  });
}

TEST_F(ExtDialog, ListBarShowsThePageOfTheClickedLabel) {
  bool page0DuringClick = false, page2DuringClick = true;
  int valueDuringClick = -9;
  run(
      [&](ExtFilter& f) {
        auto* bar = view<ListBar>(f, kPageBar);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->numberOfTabs(), 3);
        // Controls put on a page live in that page's view.
        EXPECT_EQ(f.ctl[kPageSlider].view->superview(), bar->tabViewAtIndex(0));
        EXPECT_EQ(f.ctl[kPageText].view->superview(), bar->tabViewAtIndex(1));
        f.clearEvents();
        synth::click(bar->label(2));
        EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kPageBar, EV_CLICK, 0}}));
        EXPECT_TRUE(bar->tabViewAtIndex(0)->isHidden());
        EXPECT_FALSE(bar->tabViewAtIndex(2)->isHidden());
        // From code: the page follows, no event.
        f.clearEvents();
        f.setCtlVal(kPageBar, 1);
        EXPECT_TRUE(f.userEvents().empty());
        EXPECT_FALSE(bar->tabViewAtIndex(1)->isHidden());
        EXPECT_TRUE(bar->tabViewAtIndex(2)->isHidden());
        EXPECT_FALSE(f.ctl[kPageText].view->isHiddenOrHasHiddenAncestor());
        // Hiding the control hides its label and its page; showing it shows them again.
        f.enableCtl(kPageBar, 0);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(f.ctl[kPageBar].buddy[0]->isHidden());
        EXPECT_TRUE(bar->tabViewAtIndex(1)->isHidden());
        // Choosing a page while the bar is hidden shows nothing until the bar is shown.
        f.setCtlVal(kPageBar, 2);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(bar->tabViewAtIndex(i)->isHidden());
        f.enableCtl(kPageBar, 3);
        EXPECT_FALSE(bar->tabViewAtIndex(2)->isHidden());
        f.setCtlVal(kPageBar, 1);
        EXPECT_FALSE(bar->tabViewAtIndex(1)->isHidden());
        // No selection: every page hidden.
        bar->setIdx(-1);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(bar->tabViewAtIndex(i)->isHidden());
        // Label texts, and none past the last.
        char text[16];
        f.getCtlItemText(kPageBar, 1, text, sizeof text);
        EXPECT_STREQ(text, "Color");
        f.getCtlItemText(kPageBar, 3, text, sizeof text);
        EXPECT_STREQ(text, "");
        // The text of a bar with a label goes to the label, which grows to the left.
        ak::View* label = f.ctl[kPageBar].buddy[0];
        const double right = label->frame().x + label->frame().w, width = label->frame().w;
        f.setCtlText(kPageBar, "A much longer group label");
        EXPECT_EQ(label->frame().x + label->frame().w, right);
        EXPECT_GT(label->frame().w, width);
        EXPECT_EQ(static_cast<ak::Button*>(label)->title(), "A much longer group label");
        f.getCtlItemText(kPageBar, 0, text, sizeof text);
        EXPECT_STREQ(text, "Tone");
      },
      [&](ExtFilter& f, int n) {
        if (n == kPageBar && f.ctx.event == EV_CLICK) {
          auto* bar = view<ListBar>(f, kPageBar);
          page0DuringClick = !bar->tabViewAtIndex(0)->isHidden();
          page2DuringClick = !bar->tabViewAtIndex(2)->isHidden();
          valueDuringClick = f.getCtlVal(kPageBar);
        }
        return 1;
      });
  // OnCtl runs while the previous page is still shown, with the new value in the record.
  EXPECT_TRUE(page0DuringClick);
  EXPECT_FALSE(page2DuringClick);
  EXPECT_EQ(valueDuringClick, 2);
}

TEST_F(ExtDialog, LabelListBarSpansTheEditPlaceAndTakesClicks) {
  run([](ExtFilter& f) {
    auto* bar = view<ListBar>(f, kModeBar);
    ASSERT_NE(bar, nullptr);
    // 200 wide, then 2 and the edit field's 50: 252 wide; the field of 20 centred on 18 reaches
    // 19 up. Its label sits where a slider's would.
    EXPECT_EQ(bar->frame(), (ak::Rect{110, 300, 252, 19}));
    EXPECT_EQ(f.ctl[kModeBar].buddy[0]->frame().x + f.ctl[kModeBar].buddy[0]->frame().w, 107);
    EXPECT_EQ(f.getCtlVal(kModeBar), 2);
    f.clearEvents();
    synth::click(bar->label(3));
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kModeBar, EV_CLICK, 2}}));
    EXPECT_EQ(f.getCtlVal(kModeBar), 3);
    // A click on the label only takes the focus away.
    f.clearEvents();
    synth::click(f.ctl[kModeBar].buddy[0]);
    EXPECT_TRUE(f.userEvents().empty());
  });
}

TEST_F(ExtDialog, MenuBarItemsAndSlidingBetweenOpenMenus) {
  std::vector<int> opened;
  int valueWhilePressed = -9;
  bool litWhilePressed = false;
  run(
      [&](ExtFilter& f) {
        auto* bar = view<MenuBarAM>(f, kMenuBar);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->itemCount(), 4);
        for (int i = 1; i < 4; ++i) {
          const ak::Rect a = bar->item(i - 1)->frame(), b = bar->item(i)->frame();
          EXPECT_EQ(b.x, a.x + a.w + 2);
          EXPECT_EQ(b.y, 0);
        }
        EXPECT_EQ(f.getCtlVal(kMenuBar), 0);
        f.clearEvents();
        synth::click(bar->item(2));
        EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kMenuBar, EV_CLICK, 0}}));
        EXPECT_FALSE(bar->highlighted(2));
        // The menu of item 0 is open while the mouse goes to item 2's title, then back to 0.
        f.clearEvents();
        opened.clear();
        std::function<bool()> qtCancel = MenuBarAM::cancelTracking;
        MenuBarAM::cancelTracking = [] { return true; };
        f.services.whileMenuOpen = [&f, bar] {
          const ak::Point over0 = bar->item(0)->convertTo(centre(bar->item(0)), nullptr);
          synth::moveMouse(f.window.get(), over0);
          bar->switchMenu();
          ak::processEvents();
        };
        synth::click(bar->item(0));
        ak::processEvents(20);
        EXPECT_EQ(opened, (std::vector<int>{0}));  // over its own title: nothing changes
        f.services.whileMenuOpen = [&f, bar] {
          const ak::Point over2 = bar->item(2)->convertTo(centre(bar->item(2)), nullptr);
          synth::moveMouse(f.window.get(), over2);
          f.services.whileMenuOpen = nullptr;
          bar->switchMenu();
        };
        synth::click(bar->item(0));
        ak::processEvents(20);
        EXPECT_EQ(opened, (std::vector<int>{0, 0, 2}));
        MenuBarAM::cancelTracking = qtCancel;
        // The menu bar is registered for mouse moves: a point 10 right of and 5 below its
        // top-left corner arrives as (10, 5).
        f.clearEvents();
        const ak::Rect r = f.ctl[kMenuBar].windowRect;
        synth::moveMouse(f.window.get(), {r.x + 10, r.y + r.h - 5});
        const ak::Point p = f.pointOf({kMenuBar, EV_MOUSEMOVE, 0});
        EXPECT_EQ(p.x, 10);
        EXPECT_EQ(p.y, 5);
      },
      [&](ExtFilter& f, int n) {
        if (n != kMenuBar || f.ctx.event != EV_CLICK) return 1;
        auto* bar = view<MenuBarAM>(f, kMenuBar);
        valueWhilePressed = f.getCtlVal(kMenuBar);
        litWhilePressed = bar->highlighted(valueWhilePressed);
        opened.push_back(valueWhilePressed);
        // The filter opens the item's menu here, tracking the mouse while it is open.
        QuoMenu* menu = f.createPopupMenu(kMenuBar);
        f.insertMenuItem(menu, 1, "One", 0);
        const ak::Point at = bar->getMenuItemPoint(valueWhilePressed);
        bar->beginMenuTracking();
        f.trackPopupMenu(menu, POPUP_AT_POINT, int(at.x), int(at.y));
        bar->endMenuTracking();
        f.destroyMenu(menu);
        return 1;
      });
  EXPECT_TRUE(litWhilePressed);
}

TEST_F(ExtDialog, HueBarReportsEveryPointAndPaintsTheRange) {
  run([](ExtFilter& f) {
    auto* hue = view<HueBarAM>(f, kHueBar);
    ASSERT_NE(hue, nullptr);
    EXPECT_EQ(f.hueBarView, hue);
    f.clearEvents();
    // A drag that leaves the bar still reports its points.
    synth::drag(hue, {{20, 7}, {60, 7}, {200, 7}});
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kHueBar, EV_LEFTDOWN, 0}, {kHueBar, EV_LEFTDRAG, 0},
                                               {kHueBar, EV_LEFTDRAG, 0}, {kHueBar, EV_CLICK, 0}}));
    EXPECT_EQ(f.pointOf({kHueBar, EV_LEFTDOWN, 0}).x, 20);
    EXPECT_EQ(f.pointOf({kHueBar, EV_LEFTDOWN, 0}).y, 7);  // from the bottom: the bar is not flipped
    EXPECT_EQ(f.pointOf({kHueBar, EV_LEFTDRAG, 0}).x, 60);
    const auto last = std::find(f.events.rbegin(), f.events.rend(), Ev{kHueBar, EV_LEFTDRAG, 0});
    EXPECT_EQ(f.points[size_t(f.events.rend() - last - 1)].x, 200);
  });
}

TEST_F(ExtDialog, CurveGridDropsPointsOutsideAndCountsFromTheTop) {
  run([](ExtFilter& f) {
    auto* grid = view<CurveGridAM>(f, kCurveGrid);
    ASSERT_NE(grid, nullptr);
    f.clearEvents();
    // Released 10 points above the bottom edge of the grid of 168 points: y = 158.
    synth::clickAt(grid, {30, 10});
    ASSERT_EQ(f.userEvents(), (std::vector<Ev>{{kCurveGrid, EV_CLICK, 0}}));
    EXPECT_EQ(f.pointOf({kCurveGrid, EV_CLICK, 0}).x, 30);
    EXPECT_EQ(f.pointOf({kCurveGrid, EV_CLICK, 0}).y, 158);
    // Outside the bounds nothing is sent until the mouse returns.
    f.clearEvents();
    synth::drag(grid, {{30, 30}, {40, 40}, {200, 40}, {250, 50}, {50, 50}});
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kCurveGrid, EV_LEFTDRAG, 0}, {kCurveGrid, EV_LEFTDRAG, 0},
                                               {kCurveGrid, EV_CLICK, 0}}));
  });
}

TEST_F(ExtDialog, PressAndHoldButton) {
  double now = 100;
  RepeatButton::clock = [&now] { return now; };
  run([&](ExtFilter& f) {
    auto* b = view<RepeatButton>(f, kRepeat);
    ASSERT_NE(b, nullptr);
    // A short press long after the previous release: one click.
    f.clearEvents();
    synth::click(b);
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kRepeat, EV_CLICK, 0}}));
    // The next one within 0.75 s of that release: a double click.
    now += 0.5;
    f.clearEvents();
    synth::click(b);
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kRepeat, EV_DOUBLECLICK, -1}}));
    // Held for one interval: a click and EV_REPEAT, the button off, and the hold's own
    // release ends it without a double click (the user's later release is not a click either).
    now += 5;
    f.clearEvents();
    synth::pressAt(b, centre(b));
    ak::processEvents(260);
    ak::processEvents(20);
    EXPECT_EQ(b->state(), 0);
    synth::releaseAt(b, centre(b));
    ak::processEvents(20);
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kRepeat, EV_CLICK, 0}, {kRepeat, EV_REPEAT, -1}}));
    // The hold state is the button's own: a click right after still counts from the last release.
    now += 0.2;
    f.clearEvents();
    synth::click(b);
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kRepeat, EV_CLICK, 0}}));
  });
  RepeatButton::clock = [] { return 0.0; };
}

TEST_F(ExtDialog, BracketKeysFollowTheKeyboardLayout) {
  run([](ExtFilter& f) {
    struct Case {
      const char* layout;
      char32_t c;
      int code;  // 0: nothing
    } cases[] = {{"German", '[', 0}, {"German", 228, 91}, {"German", 196, 91}, {"German", '#', 93},
                 {"U.S.", '{', 91}, {"U.S.", ']', 93}, {"U.S.", 228, 0}, {"U.S.", '#', 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(int(c.c)));
      f.keyboardLayout = c.layout;
      f.keys.clear();
      f.setCtlFocus();
      synth::key(f.window.get(), c.c);
      const bool sent = std::find(f.keys.begin(), f.keys.end(), c.code ? c.code : -1) != f.keys.end();
      const bool bracket = std::find_if(f.keys.begin(), f.keys.end(), [](int k) { return k == 91 || k == 93; }) != f.keys.end();
      if (c.code)
        EXPECT_TRUE(sent);
      else
        EXPECT_FALSE(bracket);
    }
  });
}

TEST_F(ExtDialog, NavigatorThumbnailClicksAndDrags) {
  int scrollH = -1, scrollV = -1;
  run(
      [&](ExtFilter& f) {
        auto* nav = view<QuoNavViewClsName>(f, kNavigator);
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(f.naviView, nav);
        f.InitNavi();
        // 400 x 200 in 200 x 150: a thumbnail of 200 x 100, 25 from the top.
        EXPECT_EQ(f.thumbWidth, 200);
        EXPECT_EQ(f.thumbHeight, 100);
        EXPECT_EQ(f.thumbOffsetX, 0);
        EXPECT_EQ(f.thumbOffsetY, 25);
        EXPECT_EQ(f.naviPointX, 100);
        EXPECT_EQ(f.naviPointY, 75);
        // At "Fit" the whole image is shown: the frame covers the thumbnail, drawn red.
        const QuoExtPlugin::NavDrawing d = f.DrawNavigation();
        EXPECT_EQ(d.frame, (ak::Rect{0, 25, 200, 100}));
        EXPECT_FALSE(d.white);
        f.clearEvents();
        synth::clickAt(nav, {50, 60});
        EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kNavigator, EV_CLICK, 0}}));
        EXPECT_EQ(f.naviPointX, 50);
        EXPECT_EQ(f.naviPointY, 60);
        f.clearEvents();
        synth::drag(nav, {{50, 60}, {55, 62}, {65, 70}});
        EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kNavigator, EV_NAVDRAG, 0}, {kNavigator, EV_NAVDRAG, 0},
                                                   {kNavigator, EV_NAVDRAGEND, 0}}));
        // At 100 % a click at the thumbnail's centre centres the preview; a click left of the
        // thumbnail counts as its first column: ((400 / 1) * (0 - 100)) / 200 = -200, clamped.
        f.setZoom(1, 1);
        f.naviPointX = 100;
        f.naviPointY = 75;
        f.ctx.evData = 0;
        f.evalNavigator();
        EXPECT_EQ(f.scroll.h, 0);
        EXPECT_EQ(f.scroll.v, 0);
        const int before = f.renders;
        f.naviPointX = -30;
        f.ctx.evData = -123456;
        f.evalNavigator();
        EXPECT_EQ(f.renders, before);  // scrolled without rendering
        scrollH = f.scroll.h;
        scrollV = f.scroll.v;
        // A frame 4 by 8 is drawn white as 10 by 20 about the same centre.
        f.setZoom(ZOOM_FIT, 1);
        f.zoom = 1;
        f.ctx.inRect = {0, 0, 16, 8};  // top, left, bottom, right: 8 wide, 16 high at 1:1
        f.ctx.filterWidth = 400;
        f.ctx.filterHeight = 200;
        f.thumbWidth = 200;
        f.thumbHeight = 100;
        f.thumbOffsetX = 0;
        f.thumbOffsetY = 0;
        const QuoExtPlugin::NavDrawing small = f.DrawNavigation();
        EXPECT_TRUE(small.white);
        EXPECT_EQ(small.frame, (ak::Rect{-3, -6, 10, 20}));
      },
      [](ExtFilter& f, int n) {
        if (n == kNavigator && f.ctx.event == EV_CLICK) return f.evalNavigator();
        if (n == kNavigator && f.ctx.event == EV_NAVDRAG) return f.evalNavigatorMove(), 1;
        return n == kNavigator && f.ctx.event == EV_REFRESH ? 1 : (n == kNavigator ? 0 : 1);
      });
  // The visible area (preview 172 wide at 100 %) cannot go past the image's left edge.
  EXPECT_EQ(scrollH, -(400 - 172) / 2);
  EXPECT_EQ(scrollV, 0);
}

TEST_F(ExtDialog, PresetListGroupsPaddingAndArrows) {
  run([](ExtFilter& f) {
    auto* list = view<PresetListView>(f, kPresets);
    ASSERT_NE(list, nullptr);
    // Title row, two item rows (5 items padded to 6), title row of the collapsed group.
    EXPECT_EQ(f.getCtlItemCount(kPresets), 3 + 6 + 3);
    EXPECT_EQ(list->numberOfRows(), 4);
    // 80-point thumbnails under labels of 17: 103; title rows 17.
    EXPECT_EQ(list->heightOfRow(0), 17);
    EXPECT_EQ(list->heightOfRow(1), 103);
    EXPECT_EQ(list->heightOfRow(3), 17);
    const double colW = list->getTableWidth() / 3;
    // Real clicks near a cell's centre (the scroll view's border shifts by a point or two).
    auto clickCell = [&](int row, int col) {
      synth::clickAt(list, {col * colW + colW / 2 + 2, list->rowTop(row) + list->heightOfRow(row) / 2.0 + 2});
    };
    f.clearEvents();
    f.setCtlVal(kPresets, 7);
    clickCell(1, 1);  // "Cool"
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kPresets, EV_CLICK, 7}}));
    EXPECT_EQ(f.getCtlVal(kPresets), 1);
    // A padding cell: value -1.
    f.clearEvents();
    clickCell(2, 2);
    EXPECT_EQ(f.userEvents(), (std::vector<Ev>{{kPresets, EV_CLICK, 1}}));
    EXPECT_EQ(f.getCtlVal(kPresets), -1);
    // A title row opens or closes its group and sends nothing.
    f.clearEvents();
    clickCell(3, 1);
    EXPECT_TRUE(f.userEvents().empty());
    EXPECT_EQ(f.getCtlItemCount(kPresets), 3 + 6 + 3 + 3);
    clickCell(0, 0);
    EXPECT_EQ(f.getCtlItemCount(kPresets), 3 + 3 + 3);
    EXPECT_EQ(f.getCtlVal(kPresets), -1);
    clickCell(0, 2);
    // Arrows stay inside the group: right on the fifth and up on the first stay put; down
    // on the second and on the fourth both reach the fifth.
    struct Step {
      int row, col, key, value;
    } steps[] = {{2, 1, 124, 4}, {1, 0, 126, 0}, {1, 1, 125, 4}, {2, 0, 125, 4}, {1, 0, 124, 1}, {2, 1, 123, 3}};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.key);
      clickCell(s.row, s.col);
      list->table.keyDown(s.key);
      EXPECT_EQ(f.getCtlVal(kPresets), s.value);
    }
    // Real keys reach the table once it has the focus.
    clickCell(1, 0);
    f.window->makeFirstResponder(list);
    synth::key(f.window.get(), ak::KeyRightArrow);
    EXPECT_EQ(f.getCtlVal(kPresets), 1);
    // In a list too low for its rows, a row scrolled into view becomes the first visible one.
    f.setCtlPos(kPresets, -1, -1, -1, 80);
    ak::processEvents(10);
    EXPECT_EQ(f.getCtlItemTop(kPresets), 0);
    f.setCtlItemTop(kPresets, 3);
    ak::processEvents(10);
    EXPECT_GE(f.getCtlItemTop(kPresets), 2);
    f.setCtlItemTop(kPresets, 0);
    EXPECT_EQ(f.getCtlItemTop(kPresets), 0);
  });
}

TEST_F(ExtDialog, PreviewDragIsFollowedByPreviewScrolled) {
  run([](ExtFilter& f) {
    f.setZoom(1, 1);
    f.clearEvents();
    ak::Canvas* preview = f.previewView;
    preview->deliver({ak::MouseEvent::Down, {80, 80}, ak::MouseButton::Right});
    preview->deliver({ak::MouseEvent::Drag, {60, 70}, ak::MouseButton::Right});
    preview->deliver({ak::MouseEvent::Up, {60, 70}, ak::MouseButton::Right});
    const auto it = std::find(f.events.begin(), f.events.end(), Ev{f.CTLINDEX_PREVIEW, EV_PREVIEWSCROLLED, 0});
    EXPECT_NE(it, f.events.end());
    // A point over both the preview and a registered control is the preview's alone.
    f.AddControl4MouseMove(f.CTLINDEX_CANCEL);
    f.ctl[f.CTLINDEX_CANCEL].windowRect = f.GetCtlWindowRect(f.CTLINDEX_PREVIEW);
    f.clearEvents();
    const ak::Rect r = f.GetCtlWindowRect(f.CTLINDEX_PREVIEW);
    f.ProcessMouseMove({r.x + 20, r.y + 20});
    EXPECT_EQ(std::count(f.events.begin(), f.events.end(), Ev{f.CTLINDEX_CANCEL, EV_MOUSEMOVE, 0}), 0);
    EXPECT_EQ(std::count(f.events.begin(), f.events.end(), Ev{f.CTLINDEX_PREVIEW, EV_MOUSEMOVE, 0}), 1);
  });
}

// Every extended kind with real content, saved for a person to look at.
TEST_F(ExtDialog, GalleryPicture) {
  const fs::path png = fs::path(QUO_TEST_OUTPUT_DIR) / "widgets-gallery.png";
  fs::remove(png);
  run([&](ExtFilter& f) {
    f.InitNavi();
    f.setZoom(2, 1);
    f.scrollPreview(1, 40, -20, 1);
    f.doAction(CTLACTION_PREVIEW);
    f.allocArray(19, 9, 3, 1, 2);
    f.putArray(19, 0, 1, 0, 200);
    f.putArray(19, 0, 2, 0, 50);
    f.drawHueSlider(19, 0, 0);
    auto grid = std::make_unique<QuoBitmap>(168, 168, 3);
    for (int y = 0; y < 168; ++y)
      for (int x = 0; x < 168; ++x) {
        const bool line = x % 42 == 0 || y % 42 == 0;
        const double t = x / 167.0;
        const int cy = 167 - int(167 * (t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t)));
        const bool curve = std::abs(y - cy) <= 1;
        SetPixel(grid.get(), x, y, curve ? 0 : line ? 200 : 245, curve ? 0 : line ? 200 : 245, curve ? 0 : line ? 200 : 245);
      }
    f.curveGridImage = grid.get();
    f.setCtlVal(kPresets, 1);
    auto* list = view<PresetListView>(f, kPresets);
    list->table.m_selectedRow = 1;
    list->table.m_selectedColumn = 1;
    f.setCtlVal(kSideBar, 1);
    for (int n : {kCurveGrid, kHueBar, kNavigator, kPresets}) f.refreshCtl(n);
    ak::processEvents(30);
    const ak::Rect window{0, 0, double(f.getDialogWidth()), double(f.getDialogHeight())};
    for (int n : {kMenuBar, kPageBar, kModeBar, kSideBar, kPresets, kHueBar, kRepeat, kCurveGrid, kNavigator}) {
      SCOPED_TRACE(n);
      ASSERT_NE(f.ctl[n].view, nullptr);
      EXPECT_FALSE(f.ctl[n].view->isHiddenOrHasHiddenAncestor());
      const ak::Rect r = f.GetCtlWindowRect(n);
      EXPECT_TRUE(window.contains({r.x, r.y}) && r.x + r.w <= window.w && r.y + r.h <= window.h);
    }
    for (const std::string& problem : f.checkTextFit()) ADD_FAILURE() << problem;
    // Class names: the suffixed views carry the build's suffix, the others none.
    const std::pair<int, const char*> names[] = {{kHueBar, "HueBarAM"}, {kCurveGrid, "CurveGridAM"},
                                                 {kMenuBar, "MenuBarAM"}, {kPageBar, "ListBar"},
                                                 {kNavigator, "QuoNavViewClsName"}, {kPresets, "PresetListView"}};
    for (const auto& [n, name] : names) EXPECT_EQ(f.ctl[n].view->name(), name);
    EXPECT_TRUE(f.window->saveImage(png.string()));
    f.curveGridImage = nullptr;
  });
  EXPECT_TRUE(fs::exists(png));
}

}  // namespace

QuoPlugin* AllocatePlugin() { return new ExtFilter; }
void About() {}
