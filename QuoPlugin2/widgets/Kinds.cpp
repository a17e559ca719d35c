// The extended control kinds: what CreateCtl builds for each and the control operations that
// treat them differently.
#include "QuoExtPlugin.h"
#include "QuoWidgets.h"

#include <algorithm>
#include <string>

namespace {

// Gives null both for a null view and for a view of another class, so the operations below do
// nothing or return a fallback when the control has no matching view.
template <class T>
T* as(ak::View* v) {
  return dynamic_cast<T*>(v);
}

ak::Rect frameOf(const CTL& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

// The view's class name as the window system lists it: the hue bar, curve grid and menu bar
// carry the deliverable's suffix, the other views none.
ak::View* named(ak::View* v, const QuoDialog& d, const char* name, bool suffixed) {
  // The suffix pointer may be null, and appending a null pointer to a std::string is undefined,
  // hence the test.
  v->setName(std::string(name) + (suffixed && d.config.suffix ? d.config.suffix : ""));
  return v;
}

class NavigatorKind : public QuoCtlKind {
 public:
  ak::View* create(QuoDialog& d, int n, const char*) override {
    auto* v = new QuoNavViewClsName(frameOf(d.ctl[n]), &d, n);
    named(v, d, "QuoNavViewClsName", false);
    // The view and its index are recorded in the extended plug-in, whose InitNavi, evalNavigator
    // and ControlActionStarting depend on naviCtl. With several navigators the last one created is
    // the one recorded.
    if (auto* ext = dynamic_cast<QuoExtPlugin*>(&d)) {
      ext->naviView = v;
      ext->naviCtl = n;
    }
    return v;
  }
};

class HueBarKind : public QuoCtlKind {
 public:
  ak::View* create(QuoDialog& d, int n, const char*) override {
    auto* v = new HueBarAM(frameOf(d.ctl[n]), n, &d);
    named(v, d, "HueBar", true);
    if (auto* ext = dynamic_cast<QuoExtPlugin*>(&d)) ext->hueBarView = v;
    return v;
  }
};

class CurveGridKind : public QuoCtlKind {
 public:
  ak::View* create(QuoDialog& d, int n, const char*) override {
    return named(new CurveGridAM(frameOf(d.ctl[n]), n, &d), d, "CurveGrid", true);
  }
};

// Kinds 46 and 47: a list bar, with a label where a slider has its label.
class ListBarKind : public QuoCtlKind {
 public:
  explicit ListBarKind(bool withEditPlace) : spansEditPlace_(withEditPlace) {}
  ak::View* create(QuoDialog& d, int n, const char* text) override {
    CTL& r = d.ctl[n];
    ak::Rect f = frameOf(r);
    if (spansEditPlace_) {
      // To the far corner of the place a slider's edit field takes.
      const double editTop = r.y + (r.height - r.buddyHeight) / 2 + r.buddyHeight;
      // With x, y at 0, width 100, height 16 and an edit field of 40 by 20, the bar becomes 142
      // wide and 18 high: (16 - 20) / 2 + 20. A field lower than the record leaves the height
      // unchanged.
      f.w = r.width + 2 + r.buddyWidth;
      f.h = std::max(double(r.height), editTop - r.y);
    }
    auto* bar = new ListBar(f, n, &d);
    named(bar, d, "ListBar", false);
    // The label kind gets its label even for null text, the plain kind just when a text is passed.
    if (spansEditPlace_ || text) {
      auto* l = new ak::Button(ak::Button::Kind::Link);
      l->setControlSize(ak::ControlSize::Small);
      l->setFocusRing(false);
      // The label's right edge lands 3 left of the bar, whatever its width.
      l->setFrame({double(r.x - d.newCtlLabelWidth - 3), double(r.y), double(d.newCtlLabelWidth),
                   double(d.newCtlLabelHeight)});
      l->setAutoresizingMask(r.exStyle);
      l->tag = n;
      // The action keeps raw pointers, so the window controller has to live as long as the label
      // can be clicked.
      if (QuoWndCtrl* c = d.wndCtrl.get()) {
        ak::View* lv = l;
        l->setAction([c, lv] { c->staticPressed(lv); });
      }
      if (d.contentView) d.contentView->addSubview(l);
      // showText looks here to decide whether a text belongs to the label or to the bar's items.
      r.buddy[0] = l;
    }
    return bar;
  }
  void showText(QuoDialog& d, int n, const char* text) override {
    CTL& r = d.ctl[n];
    if (auto* l = as<ak::Button>(r.buddy[0])) {
      // The label hugs the bar: its right edge stays.
      const ak::Rect f = l->frame();
      // The title comes from the control record, not from the argument, so the record has to hold
      // the new text before this call.
      l->setTitle(r.text ? r.text : "");
      const ak::Size fit = l->fittingSize();
      // A label at 10 with width 80 that now needs 50 moves to 40, so it still ends at 90.
      l->setFrame({f.x + f.w - fit.w, f.y, fit.w, f.h});
    } else if (auto* bar = as<ListBar>(r.view)) {
      bar->renameLabels(text);
    }
  }
  void showValue(QuoDialog& d, int n, int v) override {
    if (auto* bar = as<ListBar>(d.ctl[n].view)) bar->setIdx(v);
  }
  int clickedValue(QuoDialog& d, int n, int recorded) override {
    auto* bar = as<ListBar>(d.ctl[n].view);
    return bar ? bar->getIdx() : recorded;
  }
  // Applies the visible state to the page of the current value; the pages of the other tabs are
  // left as they are.
  void stateApplied(QuoDialog& d, int n) override {
    auto* bar = as<ListBar>(d.ctl[n].view);
    if (!bar) return;
    if (ak::View* page = bar->tabViewAtIndex(d.ctl[n].val)) page->setHidden(!(d.ctl[n].state & CTLSTATE_VISIBLE));
  }
  void movedInto(QuoDialog& d, int n, ak::View* view) override {
    auto* bar = as<ListBar>(d.ctl[n].view);
    if (!bar) return;
    for (int i = 0; i < bar->numberOfTabs(); ++i) view->addSubview(bar->tabViewAtIndex(i));
  }
  ak::View* pageView(QuoDialog& d, int n, int p) override {
    auto* bar = as<ListBar>(d.ctl[n].view);
    return bar ? bar->tabViewAtIndex(p) : nullptr;
  }
  bool itemText(QuoDialog& d, int n, int i, char* buffer, size_t size) override {
    auto* bar = as<ListBar>(d.ctl[n].view);
    // The limit keeps the conversion from size_t to int from turning a huge size negative.
    return bar && bar->getItemText(i, buffer, int(std::min<size_t>(size, 1 << 30)));
  }

 private:
  bool spansEditPlace_;
};

class RepeatButtonKind : public QuoCtlKind {
 public:
  ak::View* create(QuoDialog& d, int n, const char* text) override {
    auto* b = new RepeatButton(&d);
    b->setFrame(frameOf(d.ctl[n]));
    // Here the control's text names an image rather than a title; null or empty text sets none.
    if (text && *text) d.setCtlImage(b, text);
    return b;
  }
};

class MenuBarKind : public QuoCtlKind {
 public:
  int defaultAction() const override { return CTLACTION_NONE; }
  ak::View* create(QuoDialog& d, int n, const char*) override {
    return named(new MenuBarAM(frameOf(d.ctl[n]), n, &d), d, "MenuBar", true);
  }
  void showText(QuoDialog& d, int n, const char* text) override {
    if (auto* m = as<MenuBarAM>(d.ctl[n].view)) m->setItemLabels(text);
  }
  int clickedValue(QuoDialog& d, int n, int recorded) override {
    auto* m = as<MenuBarAM>(d.ctl[n].view);
    return m ? m->getIdx() : recorded;
  }
};

class PresetListKind : public QuoCtlKind {
 public:
  ak::View* create(QuoDialog& d, int n, const char*) override {
    return named(new PresetListView(frameOf(d.ctl[n]), &d), d, "PresetListView", false);
  }
  bool storesText() const override { return false; }
  // Narrows the range to -1..65535: -5..100000 becomes -1..65535, while 0..10 stays. The lower end
  // leaves room for the -1 that idxOfCell reports where there is no cell.
  void forceRange(int& lo, int& hi) const override {
    lo = std::max(lo, -1);
    hi = std::min(hi, 65535);
  }
  int itemCount(QuoDialog& d, int n) override {
    auto* l = as<PresetListView>(d.ctl[n].view);
    // Counts the cells now in the flat list, group titles and padding included; those of a
    // collapsed group are absent.
    return l ? int(l->m_listItems.size()) : 0;
  }
  // The item has to point to a QuoImageTextCell, which is copied to the end of the list whatever
  // position is passed. The grid is not laid out again here, and the table's m_maxIndex follows at
  // the next numberOfRows.
  void addItem(QuoDialog& d, int n, int, const void* item) override {
    if (auto* l = as<PresetListView>(d.ctl[n].view); l && item)
      l->m_listItems.push_back(*static_cast<const QuoImageTextCell*>(item));
  }
  void setImageList(QuoDialog& d, int n, const void* list) override {
    if (auto* l = as<PresetListView>(d.ctl[n].view)) l->setImagesList(static_cast<const QuoImageList*>(list));
  }
  int itemTop(QuoDialog& d, int n) override {
    auto* l = as<PresetListView>(d.ctl[n].view);
    return l ? l->getItemTop() : 0;
  }
  void setItemTop(QuoDialog& d, int n, int row) override {
    if (auto* l = as<PresetListView>(d.ctl[n].view)) l->setItemTop(row);
  }
};

}  // namespace

void RegisterHueBarKind(QuoCtlKinds& kinds) { kinds.add(CTLCLASS_HUEBAR, std::make_shared<HueBarKind>()); }

// One shared object serves all controls of a class, so a kind must not keep state of a single
// control; that belongs in d.ctl[n] or in the view. The list bar is registered twice, and its flag
// tells the two classes apart.
void RegisterExtendedCtlKinds(QuoCtlKinds& kinds) {
  kinds.add(CTLCLASS_NAVIGATOR, std::make_shared<NavigatorKind>());
  RegisterHueBarKind(kinds);
  kinds.add(CTLCLASS_LABELLISTBAR, std::make_shared<ListBarKind>(true));
  kinds.add(CTLCLASS_LISTBAR, std::make_shared<ListBarKind>(false));
  kinds.add(CTLCLASS_REPEATBUTTON, std::make_shared<RepeatButtonKind>());
  kinds.add(CTLCLASS_CURVEGRID, std::make_shared<CurveGridKind>());
  kinds.add(CTLCLASS_MENUBAR, std::make_shared<MenuBarKind>());
  kinds.add(CTLCLASS_PRESETLIST, std::make_shared<PresetListKind>());
}
