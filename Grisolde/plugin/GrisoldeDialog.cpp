// The Grisolde dialog: page switching, effect pop-up layouts, control events, the preview tools,
// zoom and keys, the icon pages and the hue bar.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "CheckedFormat.h"
#include "GrisoldePlugin.h"
#include "QuoColor.h"
#include "QuoText.h"
#include "QuoWidgets.h"

using namespace grisolde;

namespace {

// Array numbers: 19 holds the hue borders that onHueBar moves and fillHueBar draws, 20 the twelve
// icon planes, and 99 is scratch space that loadIconPictures allocates and frees again.
constexpr int kHueArray = 19, kSelectiveArray = 21, kIconArray = 20, kTintArray = 22, kReadArray = 99;
enum Tool { kHand = 0, kEyedropper = 1, kSplitTool = 2 };
// Value of dragState() from the press to the release of a split drag; 0 means no drag is running.
constexpr int kSplitDrag = 101;

// Kinds 5 to 7 are the ones the eyedropper can set, so onTool refuses the eyedropper for other
// kinds and onMask picks the starting tool by this test.
bool isColourMask(int kind) { return kind >= 5 && kind <= 7; }

// The icon grid (kind 43): a picture with a label view per tile; clicks go to OnCtl.
class IconGridKind : public QuoCtlKind {
 public:
  // The mouse handler keeps a reference to the dialog, so the dialog must outlive the grid's
  // events. The labels start hidden and empty; fillIconsImage gives them text and a frame once a
  // page with tiles is up. In a dialog that is not a GrisoldePlugin the grid works without labels.
  ak::View* create(QuoDialog& d, int n, const char*) override {
    auto* grid = new ak::Canvas;
    grid->setFrame({double(d.ctl[n].x), double(d.ctl[n].y), double(d.ctl[n].width), double(d.ctl[n].height)});
    auto* plugin = dynamic_cast<GrisoldePlugin*>(&d);
    grid->setMouseHandler([&d, n](const ak::MouseEvent& e) {
      if (e.type != ak::MouseEvent::Down) return;
      const ak::Point p = e.point;
      d.PerformControlAction(n, EV_LEFTDOWN, 0, &p);
    });
    if (plugin) {
      plugin->iconGridView = grid;
      plugin->iconGridLabels.clear();
      // Twenty labels are the limit for tile texts: fillIconsImage walks this list, so a tile with
      // index 20 or more would stay without one.
      for (int i = 0; i < 20; ++i) {
        auto* label = new ak::TextField(false);
        label->setControlSize(ak::ControlSize::Mini);
        label->setAlignment(ak::Align::Center);
        label->setDrawsBackground(false);
        label->setHidden(true);
        grid->addSubview(label);
        plugin->iconGridLabels.push_back(label);
      }
    }
    return grid;
  }
};

}  // namespace

void GrisoldePlugin::registerCtlKinds(QuoCtlKinds& kinds) {
  RegisterHueBarKind(kinds);
  kinds.add(CTLCLASS_ICONGRID, std::make_shared<IconGridKind>());
}

// --- small helpers -----------------------------------------------------------------------

void GrisoldePlugin::labelText(int n, int text2) { setCtlText(n, txt(kMenuTexts, text2)); }

// Colour and value are set together because the handlers read a swatch through c(n), as onSwatch
// does when it opens the colour chooser, while the view shows the colour.
void GrisoldePlugin::setSwatch(int n, int colour) {
  setCtlColor(n, uint32_t(colour));
  setCtlVal(n, colour);
}

void GrisoldePlugin::clearIconSelection() {
  // A column and row of -1 mean that no tile is selected. Slider events come through here
  // constantly, so the grid is redrawn only when there was a selection to drop.
  if (iconCol() < 0 && iconRow() < 0) return;
  iconCol() = iconRow() = -1;
  send(215, EV_REFRESH, 0);
}

// A category pop-up shows "Custom", its last item.
void GrisoldePlugin::markCustom(int popup) {
  // Items count from 0, so a pop-up of 5 items gets value 4. A number without a definition is
  // ignored.
  if (const CtlDef* d = findCtl(popup)) setCtlVal(popup, itemCount(d->text) - 1);
}

void GrisoldePlugin::selectRangeSwatch() {
  // Swatch 150 + r stands for hue range r; its border turns black and 2 thick, the eight others go
  // back to thin grey, so the call can follow any change of selectedRange().
  for (int k = 150; k <= 158; ++k)
    if (auto* s = dynamic_cast<ak::Canvas*>(ctl[k].view)) {
      if (k - 150 == selectedRange()) s->setBorder(0x000000, 2);
      else s->setBorder(0x808080, 1);
    }
  refreshCtl(150 + selectedRange());
}

void GrisoldePlugin::MoveControls() {
  // Shifts controls 39 and 136 together so that the middle of their span matches the middle of the
  // span from 138 to the right edge of 229. With spans 100 to 320 and 120 to 260 the middles are
  // 210 and 190, so both move by 20. After the shift the middles agree, so a repeated call gives d
  // = 0 and nothing drifts.
  const int d = (getCtlPos(138, 0) + getCtlPos(229, 0) + getCtlPos(229, 2)) / 2 -
                (getCtlPos(39, 0) + getCtlPos(136, 0) + getCtlPos(136, 2)) / 2;
  for (int n : {39, 136}) setCtlPos(n, getCtlPos(n, 0) + d, -1, -1, -1);
}

void GrisoldePlugin::initStrings() {
  for (int k = 0; k < 148; ++k) iconLabels[k] = txt(kMenuTexts, iconLabelEntry(k));
}

// --- routing -------------------------------------------------------------------------------

int GrisoldePlugin::onClick(int n) {
  const int data = ctx.evData;
  // On page 3 of tab 101 a change of one of these controls raises SaveOnCancel, but not when the
  // dialog sent the event itself, since then the user chose nothing.
  if (c(101) == 3 && !ownSend())
    for (int k : {38, 47, 130, 212, 214, 219, 228})
      if (n == k) SaveOnCancel = true;
  // A result of 0 asks for a new render, as the border drag below shows. Handlers return 1 when
  // the picture stays as it is or when they have already started a preview themselves.
  switch (n) {
  case 0: return onMode(data);
  case 1: case 3: case 4: case 5: case 6: case 7: case 8: return onEffect(n, data);
  case 49: return onDouble();
  case 93: case 97: case 101: return onTab(n, data);
  case 16: case 17:
    // Boxes 16 and 17 exclude each other: switching one on clears the other, while switching one
    // off leaves both off.
    if (c(n)) setCtlVal(n == 16 ? 17 : 16, 0);
    return 0;
  case 27: return onJoin();
  case 149: return onBoost();
  case 15: case 45: case 55: return onSwatch(n);
  case 84: return onResetClick();
  case 86: trackHoverHelp(c(86) != 0); return 0;
  case 89: OpenManual("GrisoldeManual.pdf"); return 1;
  case 202: case 204: send(kQuoHistoShow, EV_USER, 0); return 1;
  case 38: case 47: case 130: case 212: case 214: case 219: case 228: return onPrefs(n, data);
  case 169: return onPresetMenu();
  case 160: case 161: case 162: case 163: case 164: case 165: case 166: case 167: return onPageMenu(n);
  case 248: return onFilmMenu();
  case 220: case 221: return onLink(n);
  case 230: case 231: case 232: return onTool(n);
  case 39: return onSplitView();
  case 136: return onMulti();
  case 129: case 91: case 92: return onZoom(n);
  case 138: case 139: {
    // Both buttons are shortcuts into the zoom pop-up 129. Item 15 is the fit entry that onZoom
    // also selects; if the item is already chosen, no event is sent and the zoom is not set again.
    const int item = n == 138 ? 15 : 0;
    if (c(129) == item) return 1;
    setCtlVal(129, item);
    send(129, EV_CLICK, data);
    return 0;
  }
  case 67: return 0;  // the border drag ended: render with the new borders
  case 255: return onOk();
  case 254: return onCancel();
  default: break;
  }
  if (n >= 150 && n <= 158) return onRangeSwatch(n);
  if (n >= 170 && n <= 179) return onCategoryPopup(n);
  if (n >= 190 && n <= 199) return onLink(n);
  return 0;
}

// --- pages -----------------------------------------------------------------------------------

void GrisoldePlugin::placeAll(std::span<const Place> places, ak::View* view, bool showThem) {
  // The control joins its new parent before it is positioned, because the table's coordinates
  // count inside that view. The expert pages pass showThem as false: there the effect handlers
  // decide what is visible.
  for (const Place& p : places) {
    AddToView(p.n, view);
    setCtlPos(p.n, p.x, p.y, -1, -1);
    if (showThem) show(p.n);
  }
}

void GrisoldePlugin::takeDownPage(int p) {
  // Called with the page being left, before the next one is laid out, since the pages share
  // controls and move them between parents.
  if (p == 2) {
    hide(97), hide(93);
  } else if (p == 1) {
    // Control 149 sits on the content view rather than inside group box 242, so hiding the three
    // boxes would leave it on screen.
    for (int n : {241, 242, 243, 149}) hide(n);
  } else if (p == 0) {
    for (int n = 170; n <= 199; ++n) hide(n);
  } else {
    hide(215);
    // Without a bitmap fillIconsImage returns at once, so a late refresh of the grid cannot paint
    // tiles of a page that is gone.
    iconBitmap.reset();
    if (iconGridView) iconGridView->clearPicture();
    hide(220), hide(221);
    for (int n = 110; n <= 125; ++n) hide(n);
    if (p == 4) hide(248);
  }
}

// Inside a group box a slider at x 83 would cut its 100-point label at the box's edge: in B/W
// Quick Mode the sliders stand further right, elsewhere at the table's x.
void GrisoldePlugin::quickSliderX(bool quick) {
  for (auto places : {std::span<const Place>(kQuickConvert), std::span<const Place>(kQuickSelective),
                      std::span<const Place>(kQuickGeneral)})
    for (const Place& pl : places)
      if (const CtlDef* d = findCtl(pl.n); d && d->kind == K::Slider) setCtlPos(pl.n, quick ? 104 : d->x, -1, -1, -1);
}

void GrisoldePlugin::quickLayout() {
  // Fills the three group boxes while they are still hidden and shows them afterwards. Sliders are
  // moved after placeAll, which has just set them to the positions of the tables.
  placeAll(kQuickConvert, ctl[241].view, true);
  placeAll(kQuickSelective, ctl[242].view, true);
  placeAll(kQuickGeneral, ctl[243].view, true);
  quickSliderX(true);
  show(241);
  AddToView(149, contentView);
  setCtlAutoresizingMask(149, 9);
  setCtlPos(149, getCtlPos(242, 0) + 220, getCtlPos(242, 1) - 18, -1, -1);
  show(149);
  show(242);
  show(243);
  // Control 27's handler gives sliders 25 and 26 their heights and visibility by reading the mode,
  // so the mode must already be 1 here; onMode is entered with the new value set.
  send(27, EV_CLICK, 0);
}

void GrisoldePlugin::expertLayout() {
  // Undoes the shift of Quick Mode first; placeAll then moves every listed control into its tab
  // page without showing it. The tab events that onMode sends next run the effect handlers, which
  // show what the chosen kinds need.
  quickSliderX(false);
  for (const PagePlaces& pp : kExpertPages) {
    ak::View* view = pp.tab == 97 ? tabPageViews97[pp.page] : tabPageViews93[pp.page];
    placeAll(pp.places, view, false);
    if (pp.tab == 97 && pp.page == 1) setCtlAutoresizingMask(149, 0);
    // Page 2 of tab 97 has no effect pop-up in onTab's table, so nothing would lay out sliders 25
    // and 26 when it opens; control 27's handler does it here.
    if (pp.tab == 97 && pp.page == 2) send(27, EV_CLICK, 0);
  }
}

void GrisoldePlugin::buildIconPage(int m) {
  // Pages without an icon grid are left untouched. For the others the bitmap takes the grid's
  // size, the borrowed controls move in, and the refresh comes last, when the container and the
  // effect controls are in place.
  const IconGrid* g = iconGrid(m);
  if (!g) return;
  iconBitmap = std::make_unique<QuoBitmap>(g->w, g->h, 4);
  if (m <= 13) show(220);
  else hide(220);
  show(221);
  // Centres the grid in a strip 299 wide that starts at control 169, and keeps y plus height at
  // 196 from control 97, so grids of different heights end on the same line. A width of 240 gives
  // an inset of 59 / 2 = 29.
  setCtlPos(215, getCtlPos(169, 0) + (299 - g->w) / 2, getCtlPos(97, 1) + 196 - g->h, g->w, g->h);
  // The loop runs on after a match because a page may have several entries; an entry may also
  // bring only a trigger, with a negative container.
  for (const IconPage& ip : kIconPages) {
    if (ip.page != m) continue;
    if (ip.container >= 0) {
      for (const Borrowed& b : ip.controls) {
        AddToView(b.n, ctl[ip.container].view);
        setY(b.n, b.y);
        if (b.show) show(b.n);
      }
      if (m == 4) show(248);
      if (m == 9) {
        labelText(46, 316);
        AddToView(25, ctl[115].view);
        AddToView(26, ctl[115].view);
        // These heights repeat the ones onJoin uses for mode 9, 48 for separate sliders and 38 for
        // joined ones. Change both places together, or slider 25 jumps when control 27 is clicked.
        if (c(27) == 0) {
          setY(25, 48), labelText(25, 151), show(25);
          setY(26, 29), show(26);
        } else {
          setY(25, 38), labelText(25, 150), show(25);
          setY(26, 29), hide(26);
        }
      }
      if (m == 12) labelText(51, 327);
      if (m == 17) {
        // Colorize kind 3 leaves sliders 51 to 53 with ranges from -127 to 128, so the page sets
        // the ranges of kind 6 again, along with the labels.
        setCtlRange(51, 0, 255), labelText(51, 327);
        setCtlRange(50, -100, 100), labelText(50, 324);
        setCtlRange(53, 0, 255), labelText(53, 330);
        setCtlRange(52, -100, 100), labelText(52, 331);
      }
      show(ip.container);
    }
    const int v = ip.trigger >= 0 ? c(ip.trigger) : -1;
    // A first entry of -1 fires the trigger whatever its value; otherwise the trigger's current
    // value must be one of the three listed. For pop-ups 4 and 5 the data sent along is read as
    // the previous kind and decides whether slider values are converted.
    const bool fire = ip.trigger >= 0 && (ip.when[0] == -1 || v == ip.when[0] || v == ip.when[1] || v == ip.when[2]);
    if (fire) send(ip.trigger, EV_CLICK, ip.data >= 0 ? ip.data : 0);
    // On page 18 the sliders 30 and 31 belong to pop-up 3; its event shows them when the kind is
    // one of 2 to 4.
    if (m == 18 && c(3) >= 2 && c(3) <= 4) send(3, EV_CLICK, 0);
  }
  show(215);
  send(215, EV_REFRESH, 0);
  if (window) window->contentView()->setNeedsDisplay();
}

int GrisoldePlugin::onMode(int data) {
  const int m = c(kMode), p = previousMode;
  // previousMode still names the page on screen, while c(kMode) is already the new one, which the
  // handlers called below rely on. previousMode is updated only after the new page stands.
  if (m == p) return 1;
  takeDownPage(p);
  if (data > 0) iconCol() = iconRow() = -1;
  labelText(46, 150);
  if (m == 0) {
    for (int n = 170; n <= 199; ++n) show(n);
  } else if (m == 1) {
    quickLayout();
    // Quick Mode forces its own kinds. The data 3 tells onMethod that the kind has not changed, so
    // it sets the range of slider 41 without converting its value. Because these lines change
    // settings, mode 1 returns 0 and gets a render.
    setCtlVal(kMethod, 3);
    send(kMethod, EV_CLICK, 3);
    setCtlVal(kHue, 75);
    setCtlVal(kSelective, 2);
    send(kSelective, EV_CLICK, 2);
  } else if (m == 2) {
    expertLayout();
    hide(149);
    show(97);
    // Each tab event runs the effect pop-up of the open page, which shows the controls that
    // expertLayout placed without showing.
    send(97, EV_CLICK, 0);
    show(93);
    send(93, EV_CLICK, 0);
  } else {
    buildIconPage(m);
  }
  previousMode = m;
  UpdateTrackingAreas();
  return m == 1 ? 0 : 1;
}

// --- effect pop-ups ----------------------------------------------------------------------------

int GrisoldePlugin::onEffect(int n, int data) {
  switch (n) {
  case 1: return onMask();
  case 3: {
    const int v = c(3);
    // All four sliders are hidden first, so the kind alone decides: 2 to 4 show two, 6 and 7 show
    // four, and other kinds show none.
    for (int k = 30; k <= 33; ++k) hide(k);
    if (v >= 2 && v <= 4) show(30), show(31);
    if (v == 6 || v == 7) show(30), show(31), show(32), show(33);
    return 0;
  }
  case 4: return onMethod(data);
  case 5: return onColorize(data);
  case 6: return onSelectiveMode();
  case 7: {
    // Values 0 and 1 count as off. Controls 72, 73, 74 and 68 need Expert Mode as well, so on the
    // other pages they stay at state 0 even with the effect on.
    const bool on = c(7) > 1, expert = c(kMode) == 2;
    for (int k : {70, 71, 90}) enableCtl(k, on ? 3 : 0);
    for (int k : {72, 73, 74, 68}) enableCtl(k, on && expert ? 3 : 0);
    return 0;
  }
  case 8: return onLab();
  default: return 0;
  }
}

int GrisoldePlugin::onMask() {
  // Lays out the controls of one mask kind in three steps: the extras of Expert Mode, the sliders
  // of the kind, and for kinds 9 and 10 the stored values. Heights are set only in Expert Mode;
  // other pages place borrowed controls from their own tables.
  const int k = c(kMaskKind);
  const bool expert = c(kMode) == 2;
  if (expert) {
    if (k == 0 || k == 9 || k == 10) {
      hide(16), hide(17), hide(18);
      enableCtl(34, k == 9 ? 3 : 0);
      enableCtl(217, k == 10 ? 3 : 0);
    } else {
      hide(217), show(16), show(17), show(18), hide(34);
    }
  }
  // A new mask kind also picks the preview tool: the eyedropper for kinds 5 to 7, the hand
  // otherwise. That ends the split tool, and it keeps the eyedropper from staying active for a
  // kind it cannot set.
  send(isColourMask(k) ? 231 : 230, EV_CLICK, 0);
  auto hideAll = [&](std::initializer_list<int> ns) {
    for (int n : ns) hide(n);
  };
  switch (k) {
  case 2:
    hideAll({13, 80, 10, 18, 28, 15, 62, 63, 65});
    // Sliders 11 to 14 serve several kinds under other labels and ranges, so each branch that
    // shows them sets both. Slider 14, for example, runs from -180 to 180 here and from -90 to 90
    // for kinds 3 and 9.
    labelText(11, 317);
    labelText(12, 318), setCtlRange(12, 0, 255);
    labelText(14, 319), setCtlRange(14, -180, 180);
    if (expert) setY(14, 40), show(9), show(29), show(35);
    show(11), show(12), show(14);
    break;
  case 3:
  case 9:
    hideAll({10, 18, 62, 63, 65});
    labelText(11, 320), setCtlRange(11, 1, 255);
    labelText(12, 321), setCtlRange(12, 0, 255);
    labelText(13, 322), setCtlRange(13, 0, 100);
    labelText(14, 323), setCtlRange(14, -90, 90);
    if (expert) setY(14, 21);
    if (k == 9) {
      hideAll({9, 29, 35, 80});
      show(15), show(28), setY(28, 2);
    } else {
      hide(15), hide(28);
      // Page 18 uses kind 3 with fewer controls, so 9, 29 and 80 are not brought up there.
      if (c(kMode) != 18) show(9), show(29), hide(35), show(80);
    }
    show(11), show(12), show(13), show(14);
    break;
  case 5:
    hideAll({35, 80, 11, 12, 13, 10, 14, 28, 62, 63, 65});
    if (expert) show(9), show(29);
    show(18), show(15);
    break;
  case 6:
  case 7:
    hideAll({35, 80, 11, 12, 13, 14, 28, 15, 62, 63, 65});
    if (expert) show(9), show(29);
    show(10), show(18);
    break;
  case 10:
    hideAll({29, 35, 80, 11, 12, 13, 10, 18, 14});
    if (expert) setY(28, 21);
    for (int n : {9, 62, 63, 65, 28, 15}) show(n);
    break;
  default: hideAll({9, 29, 35, 80, 11, 12, 13, 10, 18, 14, 28, 15, 62, 63, 65}); break;
  }
  // Kinds 9 and 10 share slider 28 and swatch 15, yet each keeps its own six values in the record,
  // so a change of kind loads its set into the controls. The order of the slots must match
  // kMaskSetCtl in the settings code, which clamps each slot by the control it belongs to. Loading
  // comes after the ranges are set.
  if (k == 9 || k == 10) {
    const Record rec = record();
    const int* set = rec.maskSets[k == 10 ? kFrameSet : kVignetteSet];
    if (k == 10) setCtlVal(62, set[0]), setCtlVal(63, set[1]), setCtlVal(65, set[2]), setCtlVal(9, set[3]);
    else setCtlVal(11, set[0]), setCtlVal(12, set[1]), setCtlVal(13, set[2]), setCtlVal(14, set[3]);
    setCtlVal(28, set[4]);
    setSwatch(15, set[5]);
  }
  return 0;
}

namespace {
// The hue of a channel-mixer colour: channels (v + 200) x 255 / 400.
int mixerHue(int r, int g, int b) {
  // The constant 51000 is 200 x 255, which moves the lowest slider value to 0 before scaling: -200
  // gives 0, 0 gives 127 and 200 gives 255.
  auto ch = [](int v) { return (v * 255 + 51000) / 400; };
  return rgb2hsl(ch(r), ch(g), ch(b), 0, 255);
}
}  // namespace

int GrisoldePlugin::onMethod(int previous) {
  // Slider 41 has two meanings: a hue for kinds 3 and 7, the first of three channel amounts for
  // kind 4. The previous kind tells which one it holds now; passing the current kind keeps the
  // value and only redoes the layout.
  const int k = c(kMethod), mode = c(kMode);
  const bool expert = mode == 2;
  auto hideAll = [&](std::initializer_list<int> ns) {
    for (int n : ns) hide(n);
  };
  switch (k) {
  case 0:
  case 1:
    hideAll({40, 43, 41, 42, 44, 45, 81, 82, 83});
    // Heights depend on how many rows the kind shows, and they are changed in Expert Mode only,
    // where all kinds share one tab page.
    if (expert) setY(46, 118), setY(48, 99);
    if (mode == 6 || mode == 15) hide(46), hide(48);
    else if (mode > 0) show(46), show(48);
    break;
  case 3:
    hideAll({40, 42, 43, 44, 45, 81, 82, 83});
    labelText(41, 327), setCtlRange(41, 0, 255);
    // Coming from kind 3 or 7 the slider already holds a hue and is kept; from any other kind the
    // three channel sliders are folded into one hue.
    if (previous != 3 && previous != 7) setCtlVal(41, mixerHue(c(41), c(42), c(43)));
    if (expert) setY(46, 99), setY(48, 80);
    if (mode > 0) show(41), show(46), show(48);
    break;
  case 4:
    hideAll({44, 81, 82, 83});
    labelText(41, 1), setCtlRange(41, -200, 200);
    if (previous != 4) {
      int rgb[3];
      // The reverse step: the hue at saturation 64 and lightness 128 becomes a colour whose
      // channels, less 128, are the three amounts. A channel of 160 gives 32 and one of 96 gives
      // -32, so the mixer starts with a mild tint of the same hue.
      hsl2rgbTriple(c(41), 64, 128, 255, rgb);
      setCtlVal(41, rgb[0] - 128), setCtlVal(42, rgb[1] - 128), setCtlVal(43, rgb[2] - 128);
    }
    if (expert) setY(46, 42), setY(48, 23);
    for (int n : {40, 41, 42, 43, 46, 48, 45}) show(n);
    break;
  case 6:
    hideAll({40, 41, 42, 43, 45, 81, 82, 83});
    if (expert) setY(44, 118), setY(46, 99), setY(48, 80);
    show(44), show(46), show(48);
    break;
  case 7:
    hideAll({42, 43, 44, 45});
    labelText(41, 330), setCtlRange(41, 0, 255);
    if (previous != 3 && previous != 7) setCtlVal(41, mixerHue(c(41), c(42), c(43)));
    setCtlRange(81, 0, 255);
    if (expert) setY(46, 42), setY(48, 23), setY(82, 80), setY(83, 61);
    for (int n : {41, 81, 46, 48, 82, 83}) show(n);
    break;
  default: hideAll({40, 41, 42, 43, 44, 46, 48, 45, 81, 82, 83}); break;
  }
  return 0;
}

int GrisoldePlugin::onColorize(int previous) {
  // As in onMethod, slider 51 changes its meaning: a hue for kinds 2, 5 and 6, a channel shift for
  // kind 3. A conversion runs only when the previous kind was on the other side, so repeated
  // events do not alter the colour.
  const int k = c(kColorize);
  const bool expert = c(kMode) == 2;
  auto hueFromShifts = [&] {
    // Shifts centre on 127: sliders at 0, 0, 0 stand for the channels 127, 127, 127, and the clamp
    // keeps sums outside 0 to 255 from reaching the hue formula.
    setCtlVal(51, rgb2hsl(std::clamp(c(51) + 127, 0, 255), std::clamp(c(52) + 127, 0, 255),
                          std::clamp(c(53) + 127, 0, 255), 0, 255));
  };
  auto range = [&](int n, int lo, int hi, int text2) {
    labelText(n, text2);
    setCtlRange(n, lo, hi);
  };
  if (k == 2 || k == 5) {
    for (int n = 52; n <= 59; ++n) hide(n);
    if (previous == 3) hueFromShifts();
    // The ranges follow the conversion, which still has to read sliders 51 to 53 as shifts with
    // negative values.
    range(51, 0, 255, 327), range(50, -100, 100, 324);
    if (expert) setY(50, 99);
    show(50), show(51);
  } else if (k == 3) {
    hide(57), hide(59);
    if (previous != 3) {
      int rgb[3];
      hsl2rgbTriple(std::clamp(c(51), 0, 255), 64, 128, 255, rgb);
      // Ranges open to negative values before the shifts are stored, since a channel below 128
      // gives a negative shift that the hue range 0 to 255 does not contain.
      setCtlRange(51, -127, 128), setCtlRange(52, -127, 128), setCtlRange(53, -127, 128);
      setCtlVal(51, rgb[0] - 128), setCtlVal(52, rgb[1] - 128), setCtlVal(53, rgb[2] - 128);
    }
    range(51, -127, 128, 1), range(52, -127, 128, 5), range(53, -127, 128, 9);
    labelText(50, 324), labelText(56, 325), labelText(54, 150), labelText(58, 326);
    if (expert) setY(52, 99), setY(53, 80), setY(50, 42);
    // The swatch shows the shifts as a colour: adding 127 takes -127 to 128 onto 0 to 255.
    // onSwatch subtracts the same 127 when a colour is chosen there.
    setSwatch(55, RGB1(c(51) + 127, c(52) + 127, c(53) + 127));
    for (int n : {50, 51, 52, 53, 54, 55, 56, 58}) show(n);
  } else if (k == 6) {
    for (int n : {54, 55, 56, 58}) hide(n);
    if (previous == 3) hueFromShifts();
    range(51, 0, 255, 328), range(50, -100, 100, 329), range(53, 0, 255, 330), range(52, -100, 100, 331);
    if (expert) setY(50, 99), setY(53, 80), setY(52, 61);
    for (int n : {51, 52, 53, 50, 57, 59}) show(n);
  } else {
    for (int n = 50; n <= 59; ++n) hide(n);
  }
  return 0;
}

int GrisoldePlugin::onSelectiveMode() {
  // Kind 2 shows one slider for each of the first seven ranges, kind 3 the nine range swatches
  // with one shared set of sliders and the hue bar, and other kinds nothing. Both groups write to
  // the same record, and onCustom keeps them in step.
  const int k = c(kSelective);
  if (k == 2) {
    for (int n : {150, 151, 152, 153, 154, 155, 156, 157, 158, 60, 61, 64, 67}) hide(n);
    for (int n = 142; n <= 148; ++n) show(n);
    // Mode 4 does not bring up control 149 with this kind; on other pages it appears beside the
    // seven sliders.
    if (c(kMode) != 4) show(149);
  } else if (k == 3) {
    for (int n = 142; n <= 149; ++n) hide(n);
    for (int n : {150, 151, 152, 153, 154, 155, 156, 157, 158, 60, 61, 64, 67}) show(n);
    // The bar shows the borders of the selected range, which may have changed while it was hidden,
    // so it is drawn anew.
    send(kHueBarImage, EV_USER, 0);
  } else {
    for (int n = 142; n <= 158; ++n) hide(n);
    for (int n : {60, 61, 64, 67}) hide(n);
  }
  return 0;
}

void GrisoldePlugin::updateGreyLevels() {
  const int t = c(76), s = c(77), h = c(78);
  int count;
  if (s == 128 && h == 128) count = 256;
  else if (s == 0 && h == 0) count = 2;
  else count = std::max(2, s * t / 128 + 1 + (255 - t) * h / 128);
  setCtlTextv(69, "%s: %d", txt(kMenuTexts, 143), count);
}

// Posterization in steps of A leaves ceil(256 / A) grey levels (256 without steps).
void GrisoldePlugin::posterLevels() {
  const int a = c(36);
  // A step of 64 gives 4 levels and a step of 100 gives 355 / 100 = 3. Testing for 0 first also
  // avoids a division by zero.
  setCtlTextv(69, "%s: %d", txt(kMenuTexts, 143), a <= 0 ? 256 : (256 + a - 1) / a);
}

int GrisoldePlugin::onLab() {
  // Slider 36 and text 69 are shared by several kinds, so each branch sets their label, range or
  // place before showing them. onDouble calls this again when control 49 changes the number of
  // sliders.
  const int k = c(kLab);
  const bool expert = c(kMode) == 2, twice = c(kDouble) != 0;
  auto hideAll = [&](std::initializer_list<int> ns) {
    for (int n : ns) hide(n);
  };
  auto labelled = [&](int n, int text2, int lo, int hi) {
    labelText(n, text2);
    setCtlRange(n, lo, hi);
  };
  switch (k) {
  case 2:
    hideAll({37, 76, 77, 78, 69, 49});
    labelled(36, 0, 0, 255);
    show(75), show(36);
    break;
  case 3:
    hideAll({36, 37, 49});
    setCtlRange(76, 0, 255), setCtlRange(77, 0, 128), setCtlRange(78, 0, 128);
    if (expert) {
      // Text 69 sits in a different place for this kind than for kind 4, hence the position on
      // each change.
      setCtlPos(69, 83, 2, -1, -1);
      updateGreyLevels();
      show(69);
    } else {
      hide(69);
    }
    for (int n : {75, 76, 77, 78}) show(n);
    break;
  case 4:
    hideAll({37, 76, 77, 78, 49});
    labelled(36, 144, 0, 128);
    setCtlPos(69, 83, 40, -1, -1);
    posterLevels();
    show(75), show(36);
    enableCtl(69, expert ? 3 : 0);
    break;
  case 5:
  case 6: {
    hide(78), hide(69);
    // Kind 5 uses text 144 for a single slider, or 145 and 146 for two; kind 6 uses 147, or 148
    // and 149. Slider 37 gets its label and range even while hidden, so switching control 49 on
    // only has to show it.
    const int base = k == 5 ? 144 : 147;
    labelled(36, twice ? base + 1 : base, 0, 255);
    labelled(37, base + 2, 0, 255);
    show(36), show(75);
    if (twice) show(37);
    else hide(37);
    hide(76), hide(77);
    show(49);
    break;
  }
  default: hideAll({49, 36, 37, 75, 76, 77, 78, 69}); break;
  }
  if (k == 2 || k >= 4) refreshCtl(93);
  return 0;
}

int GrisoldePlugin::onDouble() {
  if (c(kMode) == 10) clearIconSelection();
  markCustom(176);
  // Only kinds 5 and 6 have a second slider, so the layout is redone for those two; for the others
  // the change shows in the category pop-up alone.
  const int k = c(kLab);
  if (k == 5 || k == 6) onLab();
  return 0;
}

// --- tab views, check boxes and swatches --------------------------------------------------------

int GrisoldePlugin::onTab(int n, int data) {
  if (n == 101) {
    const int page = c(101);
    // Hover help works on page 0 only. Leaving that page stops the tracking, and returning sends
    // the event of box 86, which starts it again if the box is on.
    if (page != 0) trackHoverHelp(false);
    if (page == 1) histogramPageShown();
    if (page == 0) send(86, EV_CLICK, 0);
    return 1;
  }
  if (n == 93) {
    // The page number picks the effect pop-up whose event lays out the page. Control 141 exists
    // once and moves to whichever page is open.
    static constexpr int kPopup[4] = {1, 3, 7, 8};
    const int page = std::clamp(c(93), 0, 3);
    send(kPopup[page], EV_CLICK, 0);
    AddToView(141, tabPageViews93[page]);
    UpdateTabTrackingAreas();
    return 1;
  }
  // Quick Mode has no tab 97 on screen, so ordinary events stop here and only data 1234 passes.
  // Further down the data goes on to the pop-up, where onMethod and onColorize take it as the
  // previous kind.
  if (c(kMode) == 1 && data != 1234) return 1;
  static constexpr int kPopup97[4] = {4, 6, -1, 5};
  const int page = std::clamp(c(97), 0, 3);
  if (kPopup97[page] >= 0) {
    send(kPopup97[page], EV_CLICK, data);
    AddToView(79, tabPageViews97[page]);
  }
  UpdateTabTrackingAreas();
  return 1;
}

int GrisoldePlugin::onJoin() {
  const int mode = c(kMode);
  // Joined, slider 25 speaks for both, so 26 is hidden and takes its value. A render is asked for
  // only when the two differed, because only then does the picture change.
  if (c(27)) {
    labelText(25, 150);
    hide(26);
    setY(25, mode == 9 ? 38 : mode == 1 ? 51 : 108);
    if (c(25) != c(26)) {
      setCtlVal(26, c(25));
      return 0;
    }
    return 1;
  }
  labelText(25, 151);
  if (mode == 9 || mode == 1) show(26);
  // Heights differ by page, 10 more than in the joined layout each time: 48 against 38 on page 9,
  // 61 against 51 in Quick Mode, 118 against 108 otherwise.
  setY(25, mode == 9 ? 48 : mode == 1 ? 61 : 118);
  setCtlVal(26, c(25));
  if (mode == 2) show(26);
  return 1;
}

int GrisoldePlugin::onBoost() {
  // The box is a shortcut for slot 4 of the first seven ranges: 50 when on, 0 when off; ranges 7
  // and 8 keep theirs. The record is a copy, so nothing changes until setRecord, and the impact
  // control is set to the same value to agree with it.
  const int v = c(kBoost) ? 50 : 0;
  Record rec = record();
  for (int i = 0; i < 7; ++i) rec.selective[i][4] = v;
  setRecord(rec);
  setCtlVal(kImpact, v);
  if (c(kMode) == 4) clearIconSelection();
  markCustom(170);
  return 0;
}

int GrisoldePlugin::onSwatch(int n) {
  const int chosen = chooseColor(c(n), txt(kMenuTexts, 153), 0, -1, 0);
  // A negative result means that no colour was chosen, so the swatch and the sliders stay and no
  // render follows.
  if (chosen < 0) return 1;
  setSwatch(n, chosen);
  if (n == 45)
    for (int k = 0; k < 3; ++k) setCtlVal(41 + k, ((chosen >> (8 * k)) & 255) * 400 / 255 - 200);
  if (n == 55)
    for (int k = 0; k < 3; ++k) setCtlVal(51 + k, ((chosen >> (8 * k)) & 255) - 127);
  return 0;
}

int GrisoldePlugin::onRangeSwatch(int n) {
  Record rec = record();
  // The sliders 60, 61 and 64 belong to the range being left, so their values are stored there
  // before selectedRange() moves on; otherwise they would end up in the new range. Clicking the
  // swatch already selected stores and loads the same values.
  const int old = std::clamp(selectedRange(), 0, kRanges - 1);
  rec.selective[old][0] = c(60), rec.selective[old][1] = c(61), rec.selective[old][4] = c(64);
  setRecord(rec);
  selectedRange() = n - 150;
  selectRangeSwatch();
  setCtlVal(60, rec.selective[n - 150][0]);
  setCtlVal(61, rec.selective[n - 150][1]);
  setCtlVal(64, rec.selective[n - 150][4]);
  // For the ninth range control 67 is taken away; every other range shows it, and the hue bar is
  // redrawn when kind 3 is on.
  if (n == 158) {
    hide(67);
  } else {
    show(67);
    if (c(kSelective) == 3) send(kHueBarImage, EV_USER, 3);
  }
  return 1;
}

void GrisoldePlugin::readLogged() {
  char path[kQuoStrLen];
  if (loggedPath(path, false)) readPath(path, 0);
  else ErrorOk("%s", txt(kHelpTexts, 262));
}

int GrisoldePlugin::onResetClick() {
  // The preference decides what a click restores. With Shift alone on an icon page the built-in
  // reset gets data 1234, the same value the first item of onResetMenu sends. The preview is then
  // switched on, so the restored settings can be seen.
  switch (c(kOnReset)) {
  case 0: send(kReset, EV_USER, c(kMode) > 3 && getModifiers() == MODKEY_SHIFT ? 1234 : 0); break;
  case 1: {
    char path[kQuoStrLen];
    if (settingsPath(path)) readPath(path, 1111);
    break;
  }
  case 3: readLogged(); break;
  default: break;
  }
  setCtlVal(kPreview, 1);
  return 0;
}

int GrisoldePlugin::onResetMenu() {
  QuoMenu* menu = createPopupMenu(84);
  for (int i = 1; i <= 4; ++i) insertMenuItem(menu, i, txt(kMenuTexts, 138 + i), 0);
  // The text entries are 139 to 142 for items 1 to 4. A menu closed without a choice gives no
  // positive item, so neither a read nor a preview follows.
  const int item = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  destroyMenu(menu);
  char path[kQuoStrLen];
  if (item == 1) send(kReset, EV_USER, 1234);
  else if (item == 2 && settingsPath(path)) readPath(path, 1111);
  else if (item == 4) readLogged();
  if (item > 0) doAction(CTLACTION_PREVIEW);
  return 1;
}

int GrisoldePlugin::onPrefs(int n, int data) {
  char t[kQuoStrLen] = {};
  // Item 2 of pop-up 212 and item 3 of 214 need an image title. Without one an error appears and
  // the pop-up returns to data, the value it had before.
  const bool titled = getImageTitle(t) && t[0];
  switch (n) {
  case 212:
    if (c(212) == 2 && !titled) {
      ErrorOk("%s", txt(kHelpTexts, 262));
      setCtlVal(212, data);
    }
    return 0;
  case 214:
    if (c(214) == 3 && !titled) {
      ErrorOk("%s", txt(kHelpTexts, 262));
      setCtlVal(214, data);
    }
    return 1;
  case 228: send(kLanguageCmd, EV_USER, 0); return 0;
  case 130: setInstantPreview(c(130) != 0, kControls); return 0;
  case 47: histoComputed = false; return 1;
  default: return 0;
  }
}

// --- Custom marking (slider values) -------------------------------------------------------------

int GrisoldePlugin::onCustom(int n) {
  // A slider moved by hand no longer matches a ready-made look, so its category pop-up goes to
  // Custom, and on the icon page that owns the slider the highlighted tile is dropped. The
  // branches are tested in order, and the last one takes the sliders below 60 that no earlier
  // branch claimed.
  const int mode = c(kMode), mask = c(kMaskKind);
  auto clearOn = [&](int page) {
    if (mode == page) clearIconSelection();
  };
  if (n == 11 || n == 12 || n == 13 || n == 14 || n == 24 || n == 28) {
    if (mode == 7 || mask == 2) clearIconSelection(), markCustom(173);
    else if (mode == 13 || mask == 9) markCustom(179);
    else if (mode == 18) clearIconSelection();
  } else if (n == 20 || n == 22 || n == 25 || n == 26) {
    clearOn(9), markCustom(175);
  } else if (n == 10 || n == 18) {
    clearOn(16);
  } else if (n == 21 || n == 23) {
    clearOn(11), markCustom(177);
  } else if (n >= 30 && n <= 33) {
    if (mode > 3) {
      // On an icon page the slider can be moved while its effect is off; switching on kind 2 makes
      // the movement count. The method, colorize and grain branches below do the same for their
      // pages.
      if (c(kSoften) == 0) setCtlVal(kSoften, 2);
      clearIconSelection();
    }
    markCustom(174);
  } else if (n == 36 || n == 37) {
    if (c(kLab) == 4) posterLevels();
    clearOn(10), markCustom(176);
  } else if (n >= 41 && n <= 48) {
    if (mode == 6) {
      if (c(kMethod) != 3) setCtlVal(kMethod, 3);
      clearIconSelection();
    } else if (mode > 3) {
      clearIconSelection();
    }
    markCustom(172);
    // Sliders 44, 46 and 48 appear on pages of a second category too, so that category is marked
    // as well as 172.
    if ((n == 44 || n == 46) && mode == 9) markCustom(175);
    if (n == 48 && mode == 7) markCustom(173);
  } else if (n >= 50 && n <= 53) {
    if (mode == 12 || mode == 17) clearIconSelection();
    if (mode == 12 && c(kColorize) != 2) setCtlVal(kColorize, 2);
    markCustom(178);
  } else if (n == 60 || n == 61 || n == 64) {
    Record rec = record();
    const int r = std::clamp(selectedRange(), 0, kRanges - 1);
    // Sliders 60, 61 and 64 edit slots 0, 1 and 4 of the selected range directly in the record.
    // Slot 0 of ranges 0 to 6 also has a slider of its own, 142 + r, which is set to match; ranges
    // 7 and 8 have none.
    rec.selective[r][n == 60 ? 0 : n == 61 ? 1 : 4] = c(n);
    setRecord(rec);
    if (n == 60 && r <= 6) setCtlVal(142 + r, c(60));
  } else if (n == 62 || n == 63 || n == 65) {
    if (mode == 13 || mask == 10) markCustom(179);
  } else if (n == 70 || n == 71) {
    if (mode == 5 && c(kGrain) == 0) setCtlVal(kGrain, 3);
    if (mode > 3) clearIconSelection();
    markCustom(171);
  } else if (n >= 75 && n <= 78) {
    clearOn(10), markCustom(176);
    if (mode == 2 && c(kLab) == 3) updateGreyLevels();
  } else if (n >= 81 && n <= 83) {
    clearOn(15);
  } else if (n >= 142 && n <= 148) {
    Record rec = record();
    // The opposite direction: slider 144, for instance, writes slot 0 of range 2, and slider 60
    // follows if range 2 is the selected one.
    rec.selective[n - 142][0] = c(n);
    setRecord(rec);
    if (n - 142 == selectedRange()) setCtlVal(60, c(n));
    if (mode == 4) {
      // The colour sliders are the Simple page's: they switch Simple on whatever Colorize shows.
      if (c(kSelective) != 2) setCtlVal(kSelective, 2);
      clearIconSelection();
    }
    markCustom(170);
  } else if (n < 60) {
    clearOn(17);
  }
  return 1;
}

// --- help texts and link colours ----------------------------------------------------------------

int GrisoldePlugin::onHelp(int n, int event, int data) {
  const bool link = (n >= 190 && n <= 199) || n == 220 || n == 221;
  if (link) {
    // With red in the lowest byte, 0x0000FF is red and 0xFF0000 blue: links turn red under the
    // pointer and blue again when it leaves.
    if (n >= 220) setCtlFontColor(n, event == EV_MOUSEENTER ? 0x0000FF : 0xFF0000);
    else setCtlTextColor(n, event == EV_MOUSEENTER ? 0x0000FF : 0xFF0000);
  }
  // Link colours change regardless, but help is written only on page 0 of tab 101 with box 86 on.
  if (c(101) != 0 || !c(86)) return 1;
  if (event == EV_MOUSELEAVE) {
    setCtlText(88, " ");
    return 1;
  }
  const int mask = c(kMaskKind), lab = c(kLab), method = c(kMethod), tint = c(kColorize);
  // Finds the help entry for a control. Groups share one entry, and controls that change meaning
  // with the chosen kind look at that kind first. The first matching test wins, so the tabs must
  // come before the range tests.
  int k = n;
  // Tabs have an entry for each page: 97 with data 2 reads entry 99, and data -1 stands for the
  // page now open. Tab 101 counts from 86.
  if (n == 93 || n == 97 || n == 101) k = (n == 101 ? 86 : n) + (data == -1 ? c(n) : data);
  else if (n == 0 || n == 140) k = 0;
  else if ((n >= 1 && n <= 8) || n == 79 || n == 141) k = 1;
  else if (n == 9) k = mask == 10 ? 196 : 9;
  else if (n == 11) k = mask == 2 ? 11 : 194;
  else if (n == 15) k = mask == 5 ? 15 : 195;
  else if (n == 36) k = lab == 2 ? 36 : lab == 4 ? 197 : 198;
  else if (n >= 41 && n <= 43) k = method == 4 ? 42 : method == 7 ? 43 : 41;
  else if (n == 25 || n == 26) k = 25;
  else if (n == 50) k = tint == 6 ? 192 : 50;
  else if (n >= 51 && n <= 53) k = tint == 3 ? 52 : tint == 6 ? (n == 51 ? 53 : n == 52 ? 193 : 191) : 51;
  else if (n >= 86 && n <= 88) k = 86;
  else if (n >= 150 && n <= 158) k = 150;
  else if (n >= 160 && n <= 167) k = 160;
  else if (n >= 170 && n <= 189) k = 170;
  else if (n >= 190 && n <= 199) k = 190;
  else if (n == 253) k = 181;
  const char* text = txt(kHelpTexts, k);
  // An entry without text falls back to entry 256; if that is empty too, the former help stays.
  if (!text || !*text) text = txt(kHelpTexts, 256);
  if (text && *text) setCtlText(88, text);
  return 1;
}

int GrisoldePlugin::onResize() {
  previewResized(129, 15);
  // The grid is redrawn only while visible; on pages without icons there is no bitmap to draw
  // into.
  if (ctlEnabled(215) & CTLSTATE_VISIBLE) send(215, EV_REFRESH, 0);
  MoveControls();
  return 1;
}

// --- looks: category pop-ups, links, menus, icon clicks ----------------------------------------------

int GrisoldePlugin::onCategoryPopup(int n) {
  // The codes are worked out once, from the record as it stands before the first of them is
  // applied, then sent in order with a single preview at the end.
  for (int code : popupCodes(n, c(n), record())) send(kApplyCode, EV_USER, code);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int GrisoldePlugin::onLink(int n) {
  if (n >= 190) {
    // The click hides the page the link is on while the pointer is still over it, so the colour
    // goes back to blue here.
    setCtlTextColor(n, 0xFF0000);
    // Links 190 to 199 lead to modes 4 to 13.
    setCtlVal(kMode, n - 190 + 4);
    send(kMode, EV_CLICK, 0);  // data 0: a page opened by a link keeps the highlighted tile
    return 1;
  }
  setCtlFontColor(n, 0xFF0000);
  if (n == 220) {
    setCtlVal(kMode, 0);
    send(kMode, EV_CLICK, 0);
    return 1;
  }
  // The icon page is remembered before the mode is overwritten, because it decides which tabs
  // Expert Mode opens. Sending the mode event first makes sure the tab pages hold their controls
  // before one is selected.
  const int m = c(kMode);
  setCtlVal(kMode, 2);
  send(kMode, EV_CLICK, 0);
  auto open = [&](int tab, int page) {
    setCtlVal(tab, page);
    send(tab, EV_CLICK, 0);
  };
  switch (m) {
  case 4: open(97, 1); break;
  case 5: open(93, 2); break;
  case 6: case 15: open(97, 0); break;
  // Page 7 mixes a mask with brightness settings, so it opens a page in both tabs.
  case 7: open(97, 0), open(93, 0); break;
  case 8: case 18: case 19: open(93, 1); break;
  case 9: case 11: open(97, 2); break;
  case 10: open(93, 3); break;
  case 12: case 17: open(97, 3); break;
  case 13: case 16: open(93, 0); break;
  default: break;
  }
  return 1;
}

int GrisoldePlugin::onIconClick() {
  const int m = c(kMode);
  const IconGrid* g = iconGrid(m);
  if (!g) return 1;
  const int x = mouseX, y = mouseY;
  // The grid is not flipped, so y counts from the bottom and rows from the top: with height 160
  // and tiles of 40, y = 150 is row 0 and y = 30 is row 3. A negative x such as -5 would divide to
  // column 0, hence its own test below.
  const int col = x / g->tw, row = (g->h - y) / g->th;
  if (x < 0 || y < 0 || col >= g->cols || row < 0 || row >= g->rows) return 1;
  const int code = tileCode(m, row * g->cols + col);
  // Code 0 marks a tile without a look; the click then changes neither the settings nor the
  // highlight.
  if (code == 0) return 1;
  iconCol() = col, iconRow() = row;
  send(kApplyCode, EV_USER, code);
  // Categories 11 to 15 leave the tile to the click.
  iconCol() = col, iconRow() = row;
  fillIconsImage();
  refreshCtl(215);
  return 0;
}

int GrisoldePlugin::onFilmMenu() {
  static constexpr const char* kFilms[] = {"Adox CHS 50",  "Adox CHS 100", "Adox CHS 100 PL", "Adox CMS 20", "Classicpan",
                                           "Fomapan Classic", "Fomapan",   "Fortepan",        "Kodak Tech Pan",
                                           "Kodak PORTRA", "Kodak Copy Film", "Maco Cube",    "Maco PO",
                                           "Polaroid 54",  "Polaroid 55",  "Rollei Ortho",    "Rollei Retro", "---",
                                           "Ilford SFX",   "Kodak HIE",    "Konica IR",       "Maco IR",     "Rollei IR"};
  QuoMenu* menu = createPopupMenu(248);
  for (int i = 0; i < int(std::size(kFilms)); ++i) insertMenuItem(menu, i + 1, kFilms[i], 0);
  const int tag = trackPopupMenu(menu, POPUP_AT_CONTROL, getCtlPos(248, 0), getCtlPos(248, 1));
  destroyMenu(menu);
  // Tag 18 is the separator. The others become codes 320 to 342, the same codes that the film
  // submenu of onPageMenu reaches with its tags 220 to 242.
  if (tag <= 0 || tag == 18) return 1;
  iconCol() = iconRow() = -1;
  send(215, EV_REFRESH, 0);
  send(kApplyCode, EV_USER, tag + 319);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int GrisoldePlugin::onPageMenu(int n) {
  // Works in two halves: the first switch builds the menu for button n, the second turns the
  // chosen tag into effect codes. The tags are known to these two places only, so a moved item
  // needs its counterpart changed. Quick Mode leaves out some entries.
  const bool quick = c(kMode) == 1;
  QuoMenu* menu = createPopupMenu(n);
  auto item = [&](int tag, int text2) { insertMenuItem(menu, tag, text2 < 0 ? "---" : txt(kMenuTexts, text2), 0); };
  auto sub = [&](int tag, int title, int firstTag, int firstText, int count) {
    QuoMenu* s = createSubMenu();
    for (int i = 0; i < count; ++i) insertMenuItem(s, firstTag + i, txt(kMenuTexts, firstText + i), 0);
    insertMenuItem(menu, tag, txt(kMenuTexts, title), 0, s);
  };
  std::vector<int> codes;
  // Menu 163 starts its own items at 1001, which keeps them apart from the submenu tags that begin
  // at 100.
  insertMenuItem(menu, n == 163 ? 1001 : 1, "Reset", 0);
  insertMenuItem(menu, n == 163 ? 1002 : 2, "---", 0);
  switch (n) {
  case 160:
    sub(3, 228, 100, 219, 3);
    if (!quick) sub(4, 229, 200, 222, 6);
    // Three blocks of four items, each after a separator: tags 6 to 9, 11 to 14 and 16 to 19. A
    // separator uses up a tag but no text, so the texts run on from 230 to 241.
    for (int i = 0; i < 3; ++i) {
      item(5 + 5 * i, -1);
      for (int j = 0; j < 4; ++j) item(6 + 5 * i + j, 230 + 4 * i + j);
    }
    break;
  case 161:
    sub(3, 294, 200, 285, 9);
    sub(4, 295, 100, 276, 9);
    for (int i = 0; i < 3; ++i) {
      item(5 + 5 * i, -1);
      for (int j = 0; j < 4; ++j) item(6 + 5 * i + j, 296 + 4 * i + j);
    }
    break;
  case 162:
    if (!quick) item(3, 161), item(4, 162);
    sub(5, 348, 101, 25, 4);
    {
      QuoMenu* s = createSubMenu();
      insertMenuItem(s, 123, "ND2", 0), insertMenuItem(s, 124, "ND4", 0), insertMenuItem(s, 125, "ND8", 0);
      insertMenuItem(menu, 6, txt(kMenuTexts, 346), 0, s);
    }
    item(7, -1);
    for (int j = 0; j < 6; ++j) item(8 + j, 1 + j);
    item(14, -1);
    for (int j = 0; j < 6; ++j) item(15 + j, 7 + j);
    if (!quick) {
      item(21, -1);
      for (int j = 0; j < 3; ++j) item(22 + j, 163 + j);
    }
    break;
  case 163:
    sub(1003, 198, 100, 182, 8);
    for (int j = 0; j < 8; ++j) item(109 + j, 190 + j);
    item(1006, -1);
    for (int j = 0; j < 20; ++j) item(1007 + j, 199 + j);
    break;
  case 164: {
    QuoMenu* films = createSubMenu();
    for (int tag = 204; tag <= 242; ++tag) {
      if (tag == 219 || tag == 237) {
        insertMenuItem(films, tag, "---", 0);
        continue;
      }
      // Film names come from the list of the film pop-up, where item 8 belongs to tag 204.
      // Separators keep their places in both, so tag and item stay a fixed 196 apart.
      const int item170 = tag - 204 + 8;  // the film's item in the film pop-up
      char name[64];
      GetDelimitedStringItem(kFilmItems, item170, '|', name, sizeof name);
      insertMenuItem(films, tag, tag == 216 ? "Kodak T-MAX" : name, 0);
    }
    insertMenuItem(menu, 3, txt(kMenuTexts, 170), 0, films);
    if (!quick) sub(4, -1 + 171, 101, 166, 4);
    item(5, -1);
    for (int j = 0; j < 5; ++j) item(6 + j, 171 + j);
    item(11, -1);
    for (int j = 0; j < 6; ++j) item(12 + j, 176 + j);
    break;
  }
  case 165:
    for (int j = 0; j < 6; ++j) insertMenuItem(menu, 3 + j, kISO[j], 0);
    break;
  case 166:
    for (int j = 0; j < 8; ++j) item(3 + j, 308 + j);
    break;
  case 167: {
    QuoMenu* frames = createSubMenu();
    for (int tag = 100; tag <= 122; ++tag) {
      const bool sep = tag == 106 || tag == 113 || tag == 120;
      // Texts have no entries for the separators, so each one passed takes 1 off: tag 105 is text
      // 247, tag 107 is 248, tag 114 is 254 and tag 122 is 261.
      const int text = 242 + (tag - 100) - (tag > 106) - (tag > 113) - (tag > 120);
      insertMenuItem(frames, tag, sep ? "---" : txt(kMenuTexts, text), 0);
    }
    insertMenuItem(menu, 3, txt(kMenuTexts, 262), 0, frames);
    QuoMenu* grads = createSubMenu();
    const char* names[] = {"ND Grad", "ND2 Grad L", "ND4 Grad M", "ND8 Grad", "ND8 Grad S", "ND8 Grad F"};
    for (int j = 0; j < 6; ++j) insertMenuItem(grads, 200 + j, names[j], 0);
    insertMenuItem(menu, 4, txt(kMenuTexts, 263), 0, grads);
    item(5, -1);
    for (int j = 0; j < 4; ++j) item(6 + j, 263 + j);
    item(10, -1);
    for (int j = 0; j < 8; ++j) item(11 + j, 267 + j);
    break;
  }
  default: break;
  }
  const int tag = trackPopupMenu(menu, POPUP_AT_CONTROL, getCtlPos(n, 0), getCtlPos(n, 1));
  destroyMenu(menu);
  if (tag <= 0) return 1;
  // Effects with a pop-up are reset by choosing item 0 and sending its event, which also hides
  // their sliders; the codes list then stays empty.
  auto reset = [&](int popup) {
    setCtlVal(popup, 0);
    send(popup, EV_CLICK, 0);
  };
  switch (n) {
  case 160:
    if (tag == 1) codes = {600}, setCtlVal(kColorContrast, 0), codes.push_back(700);
    else if (tag >= 6 && tag <= 19) codes = {600 + tag};
    else if (tag >= 100 && tag <= 102) codes = {tag + 312};
    else if (tag == 200 || tag == 201) codes = {tag + 501};
    else if (tag == 202) codes = {700};
    else if (tag >= 203 && tag <= 205) codes = {tag + 500};
    break;
  case 161:
    if (tag == 1) reset(kSoften);
    else if (tag < 20) codes = {tag + 495};
    else if (tag >= 100 && tag <= 108) codes = {tag + 1301};
    else if (tag >= 200 && tag <= 208) codes = {tag + 1101};
    break;
  case 162:
    // Quick Mode sets its three sliders directly, with the same hue of 75 that onMode gives on
    // entry, while the other pages apply code 101.
    if (tag == 1 && quick) setCtlVal(kHue, 75), setCtlVal(kContrast, 0), setCtlVal(kBrightness, 0);
    else if (tag == 1) codes = {101};
    else if (tag == 3 || tag == 4) codes = {tag + 99};
    else if (tag >= 8 && tag <= 24) codes = {tag + 97};
    else if (tag >= 101 && tag <= 104) codes = {tag + 500};
    else if (tag >= 123 && tag <= 125) codes = {tag};
    break;
  case 163:
    if (tag == 1001) codes = {800};
    else if (tag >= 100 && tag <= 107) codes = {tag + 1101};
    else if (tag >= 109 && tag <= 116) codes = {tag + 1100};
    else if (tag >= 1007 && tag <= 1026) codes = {tag - 206};
    break;
  case 164:
    if (tag == 1) codes = {300};
    else if (tag >= 204 && tag <= 242) codes = {tag + 100};
    else if (tag >= 6 && tag <= 10) codes = {tag + 350};
    else if (tag >= 101 && tag <= 104) {
      // Tags 101 to 104 mean levels 0, 25, 50 and 75, written to slot 4 of every range, unlike
      // onBoost, which stops after seven. Box and impact control follow the level, the box
      // counting as on from 50.
      const int level = (tag - 101) * 25;
      Record rec = record();
      for (auto& r : rec.selective) r[4] = level;
      setRecord(rec);
      setCtlVal(kImpact, level), setCtlVal(kBoost, level >= 50);
      setCtlVal(kSelective, 3);
      // Elsewhere the handler of pop-up 6 would show controls on a page not laid out for them, so
      // its event is sent in Expert Mode only.
      if (c(kMode) == 2) send(kSelective, EV_CLICK, 3);
    } else if (tag >= 12 && tag <= 17) {
      // Each row holds the range to select and the two ranges to change. Tags 12 to 14 use +75 and
      // 15 to 17 use -75: tag 16 takes row 1, sets ranges 2 and 4 to -75 and selects range 2.
      static constexpr int kPairs[3][3] = {{5, 5, 6}, {2, 2, 4}, {1, 0, 1}};
      const int* p = kPairs[(tag - 12) % 3];
      const int v = tag <= 14 ? 75 : -75;
      Record rec = record();
      rec.selective[p[1]][0] = v, rec.selective[p[2]][0] = v;
      selectedRange() = p[0];
      // The selection is written to the copy as well, so that the record handed to setRecord
      // agrees with selectedRange().
      rec.selectedRange = p[0];
      setRecord(rec);
      setCtlVal(142 + p[1], v), setCtlVal(142 + p[2], v);
      setCtlVal(60, v);
      setCtlVal(kSelective, 3);
      if (c(kMode) == 2) send(kSelective, EV_CLICK, 3);
      selectRangeSwatch();
    }
    break;
  case 165:
    if (tag == 1) reset(kGrain);
    else if (tag >= 3 && tag <= 8) codes = {tag + 198};
    break;
  case 166:
    if (tag == 1) reset(kLab);
    else if (tag >= 3 && tag <= 10) codes = {tag + 898};
    break;
  case 167:
    if (tag == 1) codes = {400, 1000};
    else if (tag >= 6 && tag <= 9) codes = {tag + 1095};
    else if (tag >= 11 && tag <= 18) codes = {tag + 1094};
    else if (tag >= 100 && tag <= 122) codes = {tag + 901};
    else if (tag >= 200 && tag <= 205) codes = {tag + 205};
    break;
  default: break;
  }
  // Codes go out in the order listed, and the preview waits until the last one, so a choice with
  // two codes is rendered once.
  for (int code : codes) send(kApplyCode, EV_USER, code);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int GrisoldePlugin::onPresetMenu() {
  QuoMenu* menu = createPopupMenu(169);
  insertMenuItem(menu, 1, txt(kMenuTexts, 154), 0);
  insertMenuItem(menu, 2, txt(kMenuTexts, 155), 0);
  insertMenuItem(menu, 3, "---", 0);
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  // Only preset files are listed, and the item opens the file it names.
  FillMenuFromFolder(menu, 4, folder, ".grp", 0);
  const int item = trackPopupMenu(menu, POPUP_AT_CONTROL, getCtlPos(169, 0), getCtlPos(169, 1));
  char path[kQuoStrLen] = {};
  char name[kQuoStrLen] = {};
  // Presets from the folder start at item 4. The name must be fetched while the menu exists, and
  // the position is one less than the item because positions count from 0.
  if (item >= 4) getMenuItemString(menu, item - 1, name, sizeof name);
  destroyMenu(menu);
  if (item == 1) {
    // A nonzero result means no file was picked; the current settings remain and no preview is
    // made.
    if (getOpenFileName(path, sizeof path, folder, txt(kMenuTexts, 156), "grp") != 0) return 1;
    if (readPath(path, 0)) {
      retrieveFilenameNoExt(path, name, sizeof name);
      setDialogTextv("%s - Last Preset: %s", title, name);
    } else {
      ErrorOk("%s", txt(kMenuTexts, 157));
    }
    doAction(CTLACTION_PREVIEW);
  } else if (item == 2) {
    if (getSaveFileName(path, sizeof path, folder, txt(kMenuTexts, 158), "grp") == 0 && !writePath(path))
      ErrorOk("%s", txt(kMenuTexts, 159));
  } else if (item >= 4) {
    if (!quoJoin(path, sizeof path, folder, name, ".grp")) return 1;
    // While this flag is up the read leaves tab 101 on its page, see applyRecordFile. It is
    // lowered before the result is tested, so a failed read cannot leave it set for the next one.
    loadingGRP = true;
    const int ok = readPath(path, 0);
    loadingGRP = false;
    if (!ok) {
      ErrorOk("%s", txt(kMenuTexts, 157));
      return 1;
    }
    setDialogTextv("%s - Last Preset: %s", title, name);
    doAction(CTLACTION_PREVIEW);
  }
  return 1;
}

// --- preview tools, zoom, hue bar, keys --------------------------------------------------------

int GrisoldePlugin::onTool(int n) {
  // Exactly one of the three tools is active. Each branch sets the tool, the three button
  // pictures, the drag mode and the cursor together; the cursor is also stored, because
  // ProcessKeyPressed restores it after other keys.
  const bool colour = isColourMask(c(kMaskKind));
  auto images = [&](const char* hand, const char* eye, const char* split) {
    setCtlImage(ctl[230].view, hand);
    setCtlImage(ctl[231].view, eye);
    setCtlImage(ctl[232].view, split);
  };
  const char* eyeOff = colour ? "eyedropper_off.bmp" : "eyedropper_grey.bmp";
  if (n == 230) {
    previewTool() = kHand;
    images("hand_on.bmp", eyeOff, "splitdrag_off.bmp");
    setClickDrag(0);
    previewCursor() = 5;
    setPreviewCursor(5);
    return 1;
  }
  if (n == 231) {
    // Without a colour mask the eyedropper has nothing to set, so the click is ignored and the
    // former tool stays.
    if (!colour) return 1;
    previewTool() = kEyedropper;
    images("hand_off.bmp", "eyedropper_on.bmp", "splitdrag_off.bmp");
    setClickDrag(1);
    previewCursor() = 0;
    setPreviewCursor(0);
    return 1;
  }
  previewTool() = kSplitTool;
  images("hand_off.bmp", eyeOff, "splitdrag_on.bmp");
  setClickDrag(1);
  const int s = c(kSplitView);
  if (s > 1) {
    // Cursor 3 is for the multi view. Otherwise split views 2, 3, 7 and 8 use cursor 1 and the
    // rest cursor 2; onSplitView and onMulti repeat this choice and must agree with it.
    previewCursor() = c(kMulti) ? 3 : (s == 2 || s == 3 || s == 7 || s == 8) ? 1 : 2;
    setPreviewCursor(previewCursor());
    return 1;
  }
  // The split tool needs a split to drag, so with none on view 2 is chosen, and returning 0
  // renders it.
  setCtlVal(kSplitView, 2);
  previewCursor() = 1;
  setPreviewCursor(1);
  return 0;
}

int GrisoldePlugin::onSplitView() {
  if (previewTool() != kSplitTool) return 0;
  const int s = c(kSplitView);
  // Values 0 and 1 leave no split to drag, so the hand takes over; otherwise only the cursor
  // follows the new view.
  if (s < 2) {
    send(230, EV_CLICK, 0);
    return 0;
  }
  previewCursor() = c(kMulti) ? 3 : (s == 2 || s == 3 || s == 7 || s == 8) ? 1 : 2;
  setPreviewCursor(previewCursor());
  return 0;
}

void GrisoldePlugin::centreSplitPoint(int z) {
  // Takes the middle of the visible area and multiplies it by the zoom divisor, the scale in which
  // the split point is kept: an area from 10 to 210 at z = 2 gives 110 x 2 = 220.
  splitX() = double(((ctx.x1 - ctx.x0) / 2 + ctx.x0) * z);
  splitY() = double(((ctx.y1 - ctx.y0) / 2 + ctx.y0) * z);
}

int GrisoldePlugin::onMulti() {
  // In the multi view the split point is a position and starts in the middle; otherwise it is an
  // offset that starts at 0 and grows by each drag, see onPreview.
  if (c(kMulti)) centreSplitPoint(zoomDivisor());
  else splitX() = splitY() = 0;
  if (c(kSplitView) > 1 && previewTool() == kSplitTool) {
    const int s = c(kSplitView);
    previewCursor() = c(kMulti) ? 3 : (s == 2 || s == 3 || s == 7 || s == 8) ? 1 : 2;
    setPreviewCursor(previewCursor());
  }
  return 0;
}

void GrisoldePlugin::setZoomFactor(int factor) {
  // Button 92 steps towards 1 and 91 towards 16, so each is held at state 1 at its own end. Fit is
  // no step of that scale, so both stay usable.
  enableCtl(92, factor == 1 ? 1 : 3);
  enableCtl(91, factor == 16 ? 1 : 3);
  if (factor == ZOOM_FIT) enableCtl(91, 3), enableCtl(92, 3);
  if (c(kMulti)) centreSplitPoint(zoomDivisor());
  if (factor != zoom) setZoom(factor, 1);
}

int GrisoldePlugin::onZoom(int n) {
  // The pop-up gives its factor directly; the buttons work out a factor and then set the pop-up to
  // the matching item. Setting the value sends no click from here, so the zoom is applied once, at
  // the end.
  const int mods = getModifiers();
  int factor;
  if (n == 129) {
    factor = zoomOfItem(c(129));
  } else if (n == 92) {
    // Shift or Control takes this button straight to 1. On the other button Control goes to 16 and
    // Shift to fit.
    factor = mods == MODKEY_SHIFT || mods == MODKEY_CONTROL ? 1 : zoomStep(zoom, true);
    setCtlVal(129, itemOfZoom(factor));
  } else if (mods == MODKEY_CONTROL) {
    factor = 16;
    setCtlVal(129, 13);
  } else if (mods == MODKEY_SHIFT) {
    factor = ZOOM_FIT;
    setCtlVal(129, 15);
  } else {
    factor = zoomStep(zoom, false);
    setCtlVal(129, itemOfZoom(factor));
  }
  setZoomFactor(factor);
  return 1;
}

int GrisoldePlugin::onHueBar(int event) {
  const int x = mouseX;
  if (event == EV_LEFTDOWN) {
    oldXBar_ = x;
    return 1;
  }
  // oldXBar_ moves along with every event, so d is the step since the last one and not since the
  // press.
  const int d = x - oldXBar_;
  const int r = std::clamp(selectedRange(), 0, kRanges - 1);
  int moved[4];
  for (int k = 0; k < 4; ++k) {
    int b = getArray(kHueArray, r, k, 0) + d;
    // Hues run in a circle, so a border that leaves one end comes back at the other: 250 + 10
    // becomes 5, and 3 - 8 becomes 250.
    if (b < 0) b += 255;
    if (b > 255) b -= 255;
    moved[k] = b;
  }
  // The pointer's place decides what moves: within 5 of the inner start border the first two
  // borders, within 5 of the inner end border the last two, elsewhere all four, which shifts the
  // whole range. The start wins if both are near.
  const bool nearStart = moved[1] - 6 < x && x < moved[1] + 6, nearEnd = moved[2] - 6 < x && x < moved[2] + 6;
  for (int k = 0; k < 4; ++k)
    if ((nearStart && k <= 1) || (!nearStart && nearEnd && k >= 2) || (!nearStart && !nearEnd))
      putArray(kHueArray, r, k, 0, moved[k]);
  oldXBar_ = x;
  send(kHueBarImage, EV_USER, 0);
  return 1;
}

int GrisoldePlugin::onPreview(int event) {
  const int z = zoomDivisor();
  const int x = mouseX, y = mouseY;
  const bool sixteen = ctx.imageMode > 9;
  // Clamped while still in preview coordinates, then scaled, so the point stays on the visible
  // picture at any zoom.
  auto clampedSplit = [&] {
    splitX() = double(std::clamp(x, ctx.x0, ctx.x1 - 1) * z);
    splitY() = double(std::clamp(y, ctx.y0, ctx.y1 - 1) * z);
  };
  switch (event) {
  case EV_MOUSEMOVE: {
    // The readout is on page 2 of tab 101, so pixels are not looked up while another page is open.
    if (c(101) != 2) return 1;
    // Outside the picture the readout falls back to a middle grey instead of keeping the last
    // pixel.
    int rgb[3] = {128, 128, 128}, hsl[3] = {0, 0, 128};
    const bool inside = x > ctx.x0 && x < ctx.x1 && y > ctx.y0 && y < ctx.y1;
    if (inside) {
      for (int k = 0; k < 3; ++k) rgb[k] = pget(x, y, k) / (sixteen ? 128 : 1);
      for (int k = 0; k < 3; ++k) hsl[k] = rgb2hsl(rgb[0], rgb[1], rgb[2], k, 255);
    }
    setCtlTextv(208, "R: %03d, G: %03d, B: %03d   X:%d  Y:%d", rgb[0], rgb[1], rgb[2], x * z, y * z);
    setCtlTextv(209, "H: %03d, S: %03d, L: %03d", hsl[0], hsl[1], hsl[2]);
    setSwatch(207, inside ? RGB1(rgb[0], rgb[1], rgb[2]) : 0x808080);
    if (infoPage_) infoPage_->setNeedsDisplay();
    return 1;
  }
  case EV_LEFTDOWN:
    if (previewTool() == kEyedropper) {
      int rgb[3];
      // Values of 16-bit images are divided by 128; a value of 32768 gives 256, so the result is
      // capped at 255.
      for (int k = 0; k < 3; ++k) rgb[k] = std::min(src(x, y, k) / (sixteen ? 128 : 1), 255);
      const int mask = c(kMaskKind);
      // The weights add up to 1000, so white gives 255 x 1000 / 1000 = 255 and the result stays
      // within 0 to 255.
      if (mask == 7) setCtlVal(kTone, (213 * rgb[0] + 715 * rgb[1] + 72 * rgb[2]) / 1000);
      // The saturation the Saturation mask measures: the largest channel difference.
      else if (mask == 6) setCtlVal(kTone, std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}));
      else if (mask == 5) setSwatch(kMaskColor, RGB1(rgb[0], rgb[1], rgb[2]));
      if (isColourMask(mask)) doAction(CTLACTION_PREVIEW);
    } else if (previewTool() == kSplitTool) {
      // Remembers where the press happened and where the split was. The drag adds only the
      // difference, so the split does not jump to the pointer when picked up away from it.
      oldx_ = x * z, oldy_ = y * z;
      oldx3_ = splitX(), oldy3_ = splitY();
      dragState() = kSplitDrag;
      mouseUp = false;
      SetPSCursor(nullptr);
    }
    return 1;
  case EV_LEFTDRAG:
    if (dragState() == kSplitDrag) {
      // The multi view puts the split point under the pointer; the other views move it by the
      // distance dragged since the press.
      if (c(kMulti)) {
        clampedSplit();
      } else {
        splitX() = x * z + oldx3_ - oldx_;
        splitY() = y * z + oldy3_ - oldy_;
      }
    }
    return 0;
  case EV_LEFTUP:
    if (dragState() != kSplitDrag) return 1;
    // The release sets the final position in the multi view, and the drag state is cleared before
    // the preview is started, so that render no longer counts as part of a drag.
    if (c(kMulti)) clampedSplit();
    dragState() = 0;
    mouseUp = true;
    doAction(CTLACTION_PREVIEW);
    return 1;
  default: return 1;
  }
}

void GrisoldePlugin::ProcessKeyPressed(int key) {
  switch (key) {
  case 1:
    if (zoom >= 2) send(92, EV_CLICK, 0);
    break;
  case 2: send(91, EV_CLICK, 0); break;
  case 32: case 72: send(230, EV_CLICK, 0); break;
  case 73: send(231, EV_CLICK, 0); break;
  case 83: send(232, EV_CLICK, 0), doAction(CTLACTION_PREVIEW); break;
  case 82: send(84, EV_CLICK, 0), doAction(CTLACTION_PREVIEW); break;
  default: setPreviewCursor(previewCursor()); break;
  }
}

// --- icon pictures, icon pages and the hue bar ---------------------------------------------------

void GrisoldePlugin::loadIconPictures() {
  // One array holds all pictures, a plane for each channel: lensfilter.raw 0 to 2, film.raw 3,
  // pic.raw 4, frame.raw 5 to 7, tub.raw 8 to 10, monitor.raw 11. fillIconsImage relies on these
  // numbers.
  allocArray(kIconArray, 64, 64, 12, 1);
  fillArray(kIconArray, 0);
  struct File {
    const char* name;
    int w, h, planes, first;
  };
  static constexpr File kFiles[] = {{"lensfilter.raw", 64, 64, 3, 0}, {"film.raw", 40, 40, 1, 3},
                                    {"pic.raw", 60, 40, 1, 4},        {"frame.raw", 60, 40, 3, 5},
                                    {"tub.raw", 60, 40, 3, 8},        {"monitor.raw", 60, 40, 1, 11}};
  // The scratch array fits the largest file, 64 x 64 x 3 = 12288 bytes.
  allocArray(kReadArray, 12288, 1, 1, 1);
  for (const File& f : kFiles) {
    // Cleared for each file, so a short file is followed by zeros and not by the rest of the one
    // before. A file that cannot be read leaves its planes at 0.
    fillArray(kReadArray, 0);
    if (!ReadIconFile(f.name, kReadArray)) continue;
    for (int p = 0; p < f.planes; ++p)
      for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
          putArray(kIconArray, x, y, f.first + p, getArray(kReadArray, f.w * f.h * p + f.w * y + x, 0, 0));
  }
  freeArray(kReadArray);
}

void GrisoldePlugin::fillIconsImage() {
  // Paints every tile into the bitmap, hands it to the view, then sets the labels. Both parts read
  // the grid of the current mode, so a call on a page without one does nothing.
  const int m = c(kMode);
  const IconGrid* g = iconGrid(m);
  if (!iconBitmap || !g) return;
  QuoBitmap& bm = *iconBitmap;
  auto pic = [&](int x, int y, int plane) { return getArray(kIconArray, x, y, plane); };
  auto put = [&](int x, int y, int r, int gg, int b, int a) { SetRGBAPixel(&bm, x, y, r, gg, b, a); };
  for (int r = 0; r < g->rows; ++r)
    for (int c0 = 0; c0 < g->cols; ++c0) {
      const uint32_t tint = tileTint(m, c0, r);
      const int R = Rval(tint), G = Gval(tint), B = Bval(tint);
      const bool sel = c0 == iconCol() && r == iconRow();
      for (int py = 0; py < g->th; ++py)
        for (int px = 0; px < g->tw; ++px) {
          const int X = c0 * g->tw + px, Y = r * g->th + py;
          switch (g->style) {
          case 0: {
            // Three planes: brightness, coverage, and how much of the picture shows through the
            // tint. A selected tile turns yellowish, with 64 more for red and green and no blue.
            // Partial coverage is blended over white, so brightness 100 at coverage 128 becomes
            // 177.
            const int l = pic(px, py, 0), a = pic(px, py, 1), gl = pic(px, py, 2);
            int p = sel ? std::min(l + 64, 255) : l, q = sel ? 0 : l;
            if (a >= 1 && a <= 254) p = (p * a + (255 - a) * 255) / 255, q = (q * a + (255 - a) * 255) / 255;
            int rr = p, gg = p, bb = q;
            if (gl < 255) {
              const int t = 255 - gl;
              // A third-plane value of 55 gives the tint a weight of 200: with R = 255 and p =
              // 177, red is (51000 + 9735) / 255 = 238.
              rr = (t * R + p * gl) / 255, gg = (t * G + p * gl) / 255, bb = (q * gl + t * B) / 255;
            }
            if (a > 0) put(X, Y, rr, gg, bb, 255);
            break;
          }
          case 1:
            if (px >= 40 || py >= 40) break;
            // A selected film tile shows its inner window, rows 8 to 31, in yellow; the film
            // around it stays.
            if (sel && py >= 8 && py <= 31 && px >= 3 && px <= 37) put(X, Y, 255, 255, 0, 255);
            else put(X, Y, pic(px, py, 3), pic(px, py, 3), pic(px, py, 3), 255);
            break;
          case 2:
            if (px >= 60 || py >= 40) break;
            if (py >= 4 && py <= 35 && px >= 4 && px <= 55) {
              // The tile's colour fills the inside, a line one pixel wide around it comes from the
              // picture, and the rim outside is yellow for the selected tile and transparent for
              // the others.
              if (py >= 5 && py <= 34 && px >= 5 && px <= 54) put(X, Y, R, G, B, 255);
              else put(X, Y, pic(px, py, 4), pic(px, py, 4), pic(px, py, 4), 255);
            } else if (sel) {
              put(X, Y, 255, 255, 0, 255);
            } else {
              put(X, Y, 255, 255, 255, 0);
            }
            break;
          case 3: {
            if (px >= 60 || py >= 40) break;
            const int f1 = pic(px, py, 5), f2 = pic(px, py, 6), f3 = pic(px, py, 7);
            if (py >= 4 && py <= 35 && px >= 5 && px <= 54) put(X, Y, R, G, B, 255);
            else if (sel) put(X, Y, std::min(f1 + 96, 255), std::min(f2 + 96, 255), std::max(f3 - 96, 0), 255);
            else put(X, Y, f1, f2, f3, 255);
            break;
          }
          case 4: {
            if (px >= 60 || py >= 40) break;
            const int s = pic(px, py, 8), h = pic(px, py, 9), mk = pic(px, py, 10);
            int cr, cg, cb;
            // A brightness of 170 shows the tile's colour in full, and brighter spots are capped
            // at 255. A selected tile ignores its colour and turns yellow.
            if (sel) cr = cg = std::min(h * 192 / 128, 255), cb = std::min(h * 128 / 192, 255);
            else cr = std::min(h * R / 170, 255), cg = std::min(h * G / 170, 255), cb = std::min(h * B / 170, 255);
            if (mk == 0) {
              put(X, Y, s, s, s, 0);
              break;
            }
            // Blends twice by the mask: the colour over the shadow, then the result over white.
            // With mask 128, colour 200 and shadow 50 the steps give 125 and then 189; mask 255
            // leaves the colour alone.
            auto mixk = [&](int k) { return ((k * mk + s * (255 - mk)) / 255 * mk + 255 * (255 - mk)) / 255; };
            put(X, Y, mixk(cr), mixk(cg), mixk(cb), 255);
            break;
          }
          case 5: {
            if (py < 2 || py > 38 || px < 2 || px > 57) break;
            const int v = pic(px, py, 11);
            if (py >= 5 && py <= 34 && px >= 6 && px <= 53) put(X, Y, R, G, B, 255);
            else if (sel) put(X, Y, std::min(v * 212 / 128, 255), std::min(v * 212 / 128, 255), std::min(v * 128 / 212, 255), 255);
            else put(X, Y, v, v, v, 255);
            break;
          }
          default: break;
          }
        }
    }
  if (iconGridView) iconGridView->setPicture(bm.pixels.data(), bm.width, bm.height, bm.rowBytes, 4, {0, 0, double(bm.width), double(bm.height)});
  // Labels: a view per tile over its label rectangle (the grid is not flipped).
  const int start = kLabelStart[m - 4];
  const int count = g->cols * g->rows;
  for (int i = 0; i < int(iconGridLabels.size()); ++i) {
    ak::TextField* label = iconGridLabels[i];
    const char* text = nullptr;
    if (i < count) {
      if (m == 4) text = kBWFilms[i];
      else if (m == 5) text = kISO[i];
      else if (m == 7) text = i < 12 ? kNDFilter[i] : nullptr;
      else if (start >= 0 && iconLabels[0]) text = iconLabels[std::min(start + i, 147)];
    }
    // Labels are reused from page to page, so those without a tile or a text here must be hidden,
    // or the former page's words would remain.
    if (!text) {
      label->setHidden(true);
      continue;
    }
    const int col = i % g->cols, row = i / g->cols;
    const double lines = 1 + std::count(text, text + std::strlen(text), '\n');
    // Each line of text takes 11, plus 2 for the label: 13 for one line and 24 for two, but never
    // more than the tile has below its margin.
    const double h = std::min<double>(g->th - g->margin, 11 * lines + 2);
    // The view counts y from the bottom, so row 0 lies highest, and the label is centred in the
    // tile. With grid height 160, tile height 40, margin 4 and one line, y is 160 - 40 + 4 + 11.5
    // = 135.5.
    label->setFrame({double(col * g->tw), double(g->h - (row + 1) * g->th + g->margin + (g->th - g->margin - h) / 2),
                     double(g->tw - g->margin), h});
    label->setString(text);
    label->setHidden(false);
  }
}

void GrisoldePlugin::fillHueBar() {
  QuoBitmap& bm = hueBarBitmap;
  // A width of 0 means there is no bitmap to draw into yet; the scaling below would also divide by
  // it.
  if (bm.width == 0) return;
  const int W = bm.width, H = bm.height, r = std::clamp(selectedRange(), 0, kRanges - 1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Rows 0 to 10 carry the colour circle from left to right; the rows below start transparent,
      // which also wipes the markers of the last drawing.
      if (y <= 10) {
        int rgb[3];
        hsl2rgbTriple(x * 255 / W, 255, 128, 255, rgb);
        SetRGBAPixel(&bm, x, y, rgb[0], rgb[1], rgb[2], 255);
      } else {
        SetRGBAPixel(&bm, x, y, 255, 255, 255, 0);
      }
    }
  // Only the two inner borders, slots 1 and 2, get a marker. Hues are scaled to the bar: at width
  // 256 hue 244 is x = 244, at width 128 it is 122.
  const int x1 = getArray(kHueArray, r, 1, 0) * W / 256, x2 = getArray(kHueArray, r, 2, 0) * W / 256;
  auto black = [&](int x, int y) { SetRGBAPixel(&bm, x, y, 0, 0, 0, 255); };
  for (int x : {x1, x2}) {
    // Builds a triangle under the bar, 1 pixel wide in row 11 and 9 wide in row 15, with a dotted
    // line above it through the colours.
    for (int k = 0; k < 5; ++k)
      for (int xx = x - k; xx <= x + k; ++xx) black(xx, 11 + k);
    for (int y : {1, 3, 5, 7, 9, 16, 17, 18}) black(x, y);
  }
  // The line in row 19 joins the two markers. A range across the end of the circle has its start
  // to the right of its end, as the first default range with 244 and 11 does, and is drawn in two
  // pieces.
  if (x1 <= x2) {
    for (int x = x1; x <= x2; ++x) black(x, 19);
  } else {
    for (int x = x1; x < W; ++x) black(x, 19);
    for (int x = 0; x <= x2; ++x) black(x, 19);
  }
}

// The mode pop-up marks every category whose effect is on.
void GrisoldePlugin::refreshModeMarks() {
  const int m4 = c(kMethod), mk = c(kMaskKind), sf = c(kSoften), cz = c(kColorize);
  // The order is that of the pop-up: three pages and a separator come first, so marks[0] is item
  // 4, marks[9] item 13, and after the separator at 14 marks[10] to marks[14] are items 15 to 19.
  // These item numbers are the values of kMode, so an entry added or moved here shifts the modes.
  const bool marks[15] = {c(kSelective) == 2, c(kGrain) == 3, m4 == 3, mk == 2 || c(kColorContrast) != 0 || c(kBrightness) != 0,
                          sf == 2 || sf == 4 || sf == 6,
                          c(kBrighten) || c(kSContrast) || c(kHContrast) || c(kAmplify) || c(kContrast),
                          c(kLab) > 1, c(kMultigrade) != 0, cz == 2, c(kLockFrame) != 0, m4 == 7, isColourMask(mk),
                          cz == 5 || cz == 6, mk == 3 && sf >= 2 && sf <= 4, sf == 7};
  std::string list = std::string(txt(kMenuTexts, 340)) + "|" + txt(kMenuTexts, 341) + "|" + txt(kMenuTexts, 342) + "|--|";
  for (int i = 0; i < 15; ++i) {
    list += txt(kMenuTexts, 343 + i);
    if (marks[i]) list += " *";
    if (i == 9) list += "|--|";
    else if (i < 14) list += "|";
  }
  // The value is saved before the item list is replaced and set again afterwards, so new marks do
  // not change the page shown as chosen. No event is sent.
  const int v = c(kMode);
  setCtlText(kMode, list.c_str());
  setCtlVal(kMode, v);
}
