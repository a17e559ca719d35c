// A deliverable of the older generation adds control kinds of its own through its configuration:
// the hue bar of the extended widgets and an icon grid it defines itself.
#include "AkSynth.h"
#include "DialogKit.h"
#include "QuoText.h"
#include "QuoWidgets.h"

#include <gtest/gtest.h>

namespace {

// An icon grid: a row of toggle buttons of which one is chosen; its text names the icons.
class IconGridKind : public QuoCtlKind {
 public:
  // CreateCtl passes CTLACTION_DEFAULT for control 215, and the test then finds CTLACTION_NONE in
  // its action, so the value returned here takes the place of that default.
  int defaultAction() const override { return CTLACTION_NONE; }
  // The frame comes from the CTL entry, so its rectangle must be filled in before this runs. Each
  // button gets a quarter of the width: for 320 they start at 0, 80, 160 and 240. The tag holds
  // the button's index, which showValue compares later.
  ak::View* create(QuoDialog& d, int n, const char*) override {
    auto* box = new ak::View;
    const CTL& r = d.ctl[n];
    box->setFrame({double(r.x), double(r.y), double(r.width), double(r.height)});
    for (int i = 0; i < 4; ++i) {
      auto* b = new ak::Button(ak::Button::Kind::Toggle);
      b->setFrame({i * r.width / 4.0, 0, r.width / 4.0, double(r.height)});
      b->tag = i;
      QuoDialog* dp = &d;
      // The choice is stored before the dialog is told about the click, because clickedValue
      // answers from picked while that click is processed.
      b->setAction([dp, n, i] {
        picked = i;
        dp->ProcessControlClickByIndex(n);
      });
      box->addSubview(b);
    }
    return box;
  }
  // Names go to the buttons by position, so the order of the subviews must stay the order of
  // creation.
  void showText(QuoDialog& d, int n, const char* text) override {
    int i = 0;
    for (ak::View* v : d.ctl[n].view->subviews()) {
      char item[32];
      GetDelimitedStringItem(text, i++, '|', item, sizeof item);
      static_cast<ak::Button*>(v)->setTitle(item);
    }
  }
  // Switches on the button whose tag equals v and switches the others off. A value such as -1
  // matches no tag and leaves the whole row off.
  void showValue(QuoDialog& d, int n, int v) override {
    for (ak::View* b : d.ctl[n].view->subviews()) static_cast<ak::Button*>(b)->setState(b->tag == v);
  }
  int clickedValue(QuoDialog& d, int n, int) override { return picked; }
  // Whatever limits the caller asked for are overwritten: after setCtlRange(215, -10, 10) the
  // upper limit is still 3, the last button's index.
  void forceRange(int& lo, int& hi) const override {
    lo = 0;
    hi = 3;
  }
  void stateApplied(QuoDialog& d, int n) override { ++stateChanges; }
  bool itemText(QuoDialog& d, int n, int i, char* buffer, size_t size) override {
    const auto& subs = d.ctl[n].view->subviews();
    if (i >= int(subs.size())) return false;
    quoCopyText(buffer, size, static_cast<ak::Button*>(subs[size_t(i)])->title());
    return true;
  }
  int itemCount(QuoDialog& d, int n) override { return int(d.ctl[n].view->subviews().size()); }
  // Both are static, hence shared by all grids and kept from one dialog to the next; a test should
  // compare stateChanges with an earlier reading, not with a fixed number.
  static inline int picked = -1, stateChanges = 0;
};

void registerKinds(QuoCtlKinds& kinds) {
  RegisterHueBarKind(kinds);
  kinds.add(CTLCLASS_ICONGRID, std::make_shared<IconGridKind>());
}

class OwnKindsDialog : public QuoDialog {
 public:
  static QuoConfig config256() {
    QuoConfig c{"Owngrid", "com.example.Owngrid", 256, false, "GR", nullptr, 0, nullptr};
    c.registerCtlKinds = registerKinds;
    return c;
  }
  OwnKindsDialog() : QuoDialog(config256()) { setModalServices(&script); }
  int GetDraggingCursorIndex() override { return 0; }
  int GetParametersNumber() override { return 0; }
  void ProcessKeyPressed(int) override {}
  const char* GetDlgIniFileName() override { return "GRdialog"; }
  bool DontAddTrackingArea(int) override { return false; }
  void CreateCtls() override {
    CreateCtl(215, CTLCLASS_ICONGRID, "Film|Lens|Paper|Tone", CTLACTION_DEFAULT, 20, 400, 320, 40);
    CreateCtl(41, CTLCLASS_HUEBAR, nullptr, CTLACTION_DEFAULT, 20, 300, 174, 15);
    CreateCtl(CTLINDEX_OK, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_DEFAULT, 700, 12, 80, 24);
  }
  // The zero-delay call postpones the test body until the event loop runs, when the controls
  // exist. Afterwards stopModal(1) ends the run, and that 1 is what DoUI returns.
  int OnCtl(int n) override {
    if (ctx.event == EV_DIALOGINIT) {
      ak::singleShot(0, [this] {
        body(*this);
        ak::processEvents();
        if (window && window->isInModalRun()) window->stopModal(1);
      });
      return 1;
    }
    // Resize and pointer enter or leave events are kept out of the list, so the exact comparisons
    // in the test see only what its own actions caused.
    if (ctx.event != EV_RESIZE && ctx.event != EV_MOUSEENTER && ctx.event != EV_MOUSELEAVE)
      events.push_back({n, ctx.event, ctx.evData});
    return 1;
  }
  // Must be set before DoUI, since calling an empty std::function throws.
  std::function<void(OwnKindsDialog&)> body;
  std::vector<Ev> events;
  QuoScriptedServices script;
};

TEST(OwnKinds, RegisteredKindsAreBuiltAndServedByTheirHandlers) {
  OwnKindsDialog d;
  // An ASSERT that fails in here leaves only this lambda; the dialog is still closed and DoUI
  // still returns.
  d.body = [](OwnKindsDialog& t) {
    const CTL& grid = t.ctl[215];
    ASSERT_NE(grid.view, nullptr);
    EXPECT_EQ(grid.action, CTLACTION_NONE);
    EXPECT_EQ(t.getCtlItemCount(215), 4);
    char text[16];
    t.getCtlItemText(215, 2, text, sizeof text);
    EXPECT_STREQ(text, "Paper");
    t.getCtlItemText(215, 7, text, sizeof text);
    EXPECT_STREQ(text, "");
    // The range is the kind's; a value from code shows without an event.
    t.setCtlRange(215, -10, 10);
    EXPECT_EQ(t.getCtlRange(215, 1), 3);
    t.setCtlVal(215, 1);
    EXPECT_EQ(static_cast<ak::Button*>(grid.view->subviews()[1])->state(), 1);
    EXPECT_TRUE(t.events.empty());
    const int changes = IconGridKind::stateChanges;
    t.enableCtl(215, 1);
    EXPECT_EQ(IconGridKind::stateChanges, changes + 1);
    t.enableCtl(215, 3);
    // A user's click: the handler reads the new value before EV_CLICK with the old one.
    ak::synth::click(grid.view->subviews()[3]);
    EXPECT_EQ(t.events, (std::vector<Ev>{{215, EV_CLICK, 1}}));
    EXPECT_EQ(t.getCtlVal(215), 3);
    // The hue bar of the extended widgets works in this build too, with the filter's picture.
    auto* hue = dynamic_cast<HueBarAM*>(t.ctl[41].view);
    ASSERT_NE(hue, nullptr);
    EXPECT_EQ(hue->name(), "HueBarGR");
    QuoBitmap picture(174, 15, 4);
    hue->image = &picture;
    t.events.clear();
    ak::synth::clickAt(hue, {87, 7});
    EXPECT_EQ(t.events, (std::vector<Ev>{{41, EV_LEFTDOWN, 0}, {41, EV_CLICK, 0}}));
    // The picture is local to this lambda while the view lives on with the dialog, so the pointer
    // is cleared before the picture goes away.
    hue->image = nullptr;
  };
  EXPECT_EQ(d.DoUI(), 1);
}

}  // namespace
