// The dialog built from the control table: the preview, the main tab view with a list bar of
// panels on each page, every panel's controls in rows, the bottom row and the option boxes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AmbrelloBrowser.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPlugin.h"
#include "QuoWidgets.h"

using namespace ambrello;

namespace {

// Where a panel of the table goes: the list bar of its tab page and the bar's page.
struct Panel {
  const char* place;
  int bar, page;
};
constexpr Panel kPanels[] = {
    {"Main / Tone", 352, 0},          {"Main / Color / Color", 348, 0}, {"Main / Color / Bicolor", 348, 1},
    {"Main / RGB / Red, Green, Blue", 370, 0}, {"Main / Saturation", 352, 3}, {"FX1 / Color", 354, 0},
    {"FX1 / Contrast", 354, 1},       {"FX1 / Grad", 354, 2},           {"FX1 / ND-Grad", 354, 3},
    {"FX2 / Diffusion", 355, 0},      {"FX2 / Halo", 355, 1},           {"FX2 / Detail", 355, 2},
    {"FX2 / Frame", 355, 3},          {"Mask / Brush", 356, 0},         {"Mask / Mask", 356, 1},
    {"Mask / Fade", 356, 2},
};
// The list bars of the main tab's pages 1..5.
constexpr int kPageBars[5] = {352, 353, 354, 355, 356};
// The Select page's per-colour sliders by page of its list bar (353).
constexpr int kSelectFirst[4] = {142, 211, 111, 102};
constexpr int kSelectCount[4] = {8, 8, 7, 8};

constexpr double kTabX = 501, kTabY = 35, kTabW = 296, kTabH = 530;
constexpr double kPageH = kTabH - 30;  // content of a tab page
constexpr double kBarH = 15;
constexpr double kGridTop = 190;  // the Main page's list-bar pages end above the curve grid

bool placeIs(const Ctl& c, const char* place) { return std::strcmp(c.place, place) == 0; }

int selectRange(int n, int* column) {
  for (int p = 0; p < 4; ++p)
    if (n >= kSelectFirst[p] && n < kSelectFirst[p] + kSelectCount[p]) {
      *column = p;
      const int j = n - kSelectFirst[p];
      return j == 7 ? 8 : j;
    }
  return -1;
}

}  // namespace

bool AmbrelloPlugin::createFromRow(const Ctl& c, double x, double y, double w) {
  const int n = c.n;
  const CTLACTION action = (c.flags & kActNone) ? CTLACTION_NONE : CTLACTION_PREVIEW;
  const char* items = itemList(n);
  switch (c.kind) {
    case Kind::Slider:
      CreateCtl(n, CTLCLASS_SLIDER, c.text, action, int(x + 102), int(y), int(std::min(140.0, w - 140)), 12);
      setCtlRange(n, c.min, c.max);
      setCtlDivisor(n, c.div);
      setCtlGamma(n, c.gam);
      break;
    case Kind::CheckBox:
    case Kind::ToggleButton:
      // Boxes without a text of their own are the curves' link boxes; the "M" toggles show the mask.
      CreateCtl(n, CTLCLASS_CHECKBOX, c.kind == Kind::ToggleButton ? "Show Mask" : (c.text && *c.text ? c.text : "Link"),
                action, int(x), int(y - 2), int(std::min(160.0, w)), 16);
      break;
    case Kind::Popup:
      if (!items) return false;
      CreateCtl(n, CTLCLASS_POPUP, items, action, int(x + 102), int(y - 4), int(std::min(150.0, w - 110)), 20);
      break;
    case Kind::LabelPopup:
      if (!items) return false;
      CreateCtl(n, CTLCLASS_LABELPOPUP, items, action, int(x + 102), int(y - 4), int(std::min(160.0, w - 110)), 20);
      setComboLabel(n, c.text);
      break;
    case Kind::ColorControl:
      CreateCtl(n, CTLCLASS_COLORCONTROL, "", action, int(x + 102), int(y - 1), 40, 14);
      setCtlColor(n, uint32_t(getCtlVal(n)));
      break;
    default:
      return false;
  }
  if (c.kind != Kind::ColorControl) setCtlVal(n, clampToControl(n, ctl[size_t(n)].val));
  if (c.flags & kHidden) enableCtl(n, 0);
  setCtlScripting(n, (c.flags & kNoScript) || n >= kScriptedControls ? 0 : 1);
  return true;
}

void AmbrelloPlugin::CreateCtls() {
  if (window) window->setContentSize({800, 600});
  const char* about[9] = {"Velmora Imaging", "Quillon", kAmbrelloTitle, "Ambrello.plugin", "Colour styling",
                          "Photo Effects Plugin", nullptr, "Made with care for photographers", "1.11"};
  for (int i = 0; i < 9; ++i)
    if (about[i]) std::snprintf(ctx.strings2[i], kQuoStrLen, "%s", about[i]);
  newCtlLabelWidth = 100, newCtlLabelHeight = 14, newCtlEditWidth = 31, newCtlEditHeight = 16;
  const unsigned right = ak::MinXMargin, top = ak::MinYMargin;

  // Preview and bottom row.
  CreateCtl(397, CTLCLASS_PREVIEW, "", CTLACTION_NONE, 3, 35, 496, 530, 0, ak::WidthSizable | ak::HeightSizable);
  CreateCtl(339, CTLCLASS_CHECKBOX, "Preview", CTLACTION_PREVIEW, 6, 8, 70, 18);
  setCtlVal(339, 1);
  CreateCtl(39, CTLCLASS_POPUP, itemList(39), CTLACTION_PREVIEW, 80, 6, 130, 22);
  setCtlVal(39, 0);
  CreateCtl(136, CTLCLASS_CHECKBOX, "Multi", CTLACTION_PREVIEW, 215, 8, 60, 18);
  CreateCtl(396, CTLCLASS_PROGRESS, "", CTLACTION_NONE, 511, 8, 100, 12, 0, right, 0, 2);
  CreateCtl(315, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, 505, 8, 120, 14, 0, right);
  CreateCtl(398, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_CANCEL, 630, 4, 80, 24, 0, right);
  CreateCtl(399, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_OK, 714, 4, 80, 24, 0, right);
  // Top bar: mode and reset.
  CreateCtl(0, CTLCLASS_LABELPOPUP, itemList(0), CTLACTION_PREVIEW, 570, 570, 140, 22, 0, right | top);
  setComboLabel(0, "Mode");
  setCtlVal(0, ctl[0].val);
  CreateCtl(84, CTLCLASS_PUSHBUTTON, "Reset", CTLACTION_NONE, 716, 568, 80, 24, 0, right | top);
  // The three preview slots.
  CreateCtl(141, CTLCLASS_SEGMENTED, itemList(141), CTLACTION_NONE, 180, 569, 220, 22, 3, top);
  setCtlVal(141, ctl[141].val);

  // The main tab view and the list bar of each page.
  CreateCtl(310, CTLCLASS_TAB, itemList(310), CTLACTION_NONE, int(kTabX), int(kTabY), int(kTabW), int(kTabH),
            uint32_t(itemCount(310)), right | top);
  setCtlVal(310, 1);
  for (int p = 0; p < 5; ++p) {
    const int bar = kPageBars[p];
    CreateCtl(bar, CTLCLASS_LISTBAR, nullptr, CTLACTION_NONE, 4, int(kPageH - kBarH - 4), int(kTabW - 16), int(kBarH));
    AddToTab(bar, 310, p + 1);
    if (auto* b = dynamic_cast<ListBar*>(ctl[size_t(bar)].view)) {
      b->addLabels(itemCount(bar));
      b->renameLabels(itemList(bar));
      const double bottom = bar == 352 ? kGridTop : 0;
      b->addTabs({0, bottom, kTabW - 8, kPageH - kBarH - 8 - bottom});
    }
    setCtlVal(bar, 0);
  }
  // The Main page's second bars: Color or Bicolor, and Red, Green or Blue.
  for (auto [bar, page] : {std::pair<int, int>{348, 1}, {370, 2}}) {
    const double h = kPageH - kBarH - 8 - kGridTop;
    CreateCtl(bar, CTLCLASS_LISTBAR, nullptr, CTLACTION_NONE, 4, int(h - kBarH - 4), int(kTabW - 24), int(kBarH));
    AddToTab(bar, 352, page);
    if (auto* b = dynamic_cast<ListBar*>(ctl[size_t(bar)].view)) {
      b->addLabels(itemCount(bar));
      b->renameLabels(itemList(bar));
      b->addTabs({0, 0, kTabW - 16, h - kBarH - 8});
    }
    setCtlVal(bar, 0);
  }
  // Panels: their controls in rows from the top of the bar's page.
  struct Cursor {
    int bar, page;
    double y;
  };
  std::vector<Cursor> cursors;
  auto cursor = [&](int bar, int page) -> double& {
    for (Cursor& c : cursors)
      if (c.bar == bar && c.page == page) return c.y;
    const double top = bar == 348 || bar == 370 ? kPageH - kBarH - 8 - kGridTop - kBarH - 8
                       : kPageH - kBarH - (bar == 352 ? kGridTop : 0);
    cursors.push_back({bar, page, top - 30});
    return cursors.back().y;
  };
  for (const Ctl& c : kControls) {
    const Panel* panel = nullptr;
    for (const Panel& p : kPanels)
      if (placeIs(c, p.place)) panel = &p;
    int column = 0;
    const int range = selectRange(c.n, &column);
    if (!panel && range < 0) continue;
    if (c.flags & kHidden) continue;
    const int bar = panel ? panel->bar : 353;
    int page = panel ? panel->page : column;
    if (bar == 370) page = c.n <= 250 ? 0 : c.n <= 256 ? 1 : 2;  // red, green, blue
    double& y = cursor(bar, page);
    const double step = 16;
    if (!createFromRow(c, 8, y, kTabW - 16)) continue;
    AddToTab(c.n, bar, page);
    y -= step;
  }
  // The Presets page: one popup of looks for each category of the Photography mode.
  for (int i = 0; i < 12; ++i) {
    const int n = 170 + i;
    const std::string items = photoPopupItems(i + 3, &photoRows_[i]);
    CreateCtl(n, CTLCLASS_LABELPOPUP, items.c_str(), CTLACTION_PREVIEW, 110, int(kPageH - 30 - 24 * i), 170, 20);
    setComboLabel(n, findCtl(n)->text);
    setCtlVal(n, 0);
    setCtlScripting(n, 1);
    AddToTab(n, 310, 0);
  }
  // The preset browser (modes other than Photography) with its category pop-up.
  std::string combo = "Show All|--";
  for (int k = 0; k < kPresetCategories; ++k) {
    combo += std::string("|") + kPresetCategory[k].en;
    if (k == 2 || k == 14) combo += "|--";
  }
  CreateCtl(349, CTLCLASS_POPUP, combo.c_str(), CTLACTION_NONE, 8, int(kPageH - 30), 200, 20);
  AddToTab(349, 310, 0);
  setCtlVal(349, 0);
  CreateCtl(124, CTLCLASS_PRESETLIST, nullptr, CTLACTION_NONE, 4, 192, int(kTabW - 16), int(kPageH - 36 - 192));
  AddToTab(124, 310, 0);
  initPresetList();
  showMode();
  // The Select page's general sliders below its bar's pages.
  for (int n : {97, 40}) {
    if (const Ctl* c = findCtl(n)) {
      createFromRow(*c, 8, n == 97 ? 40 : 22, kTabW - 16);
      AddToTab(n, 310, 2);
    }
  }
  // Options on the Presets page, below the looks.
  const int options[] = {333, 329, 316, 322, 338};
  double oy = kPageH - 30 - 24 * 12 - 16;
  for (int n : options) {
    const Ctl* c = findCtl(n);
    if (!c || !createFromRow(*c, 8, oy, kTabW - 16)) continue;
    AddToTab(n, 310, 0);
    oy -= 24;
  }
  // The curve grid of the active curve, with its read-out, on the Main page.
  curvePicture_ = std::make_unique<QuoBitmap>(168, 168, 4);
  curveGridImage = curvePicture_.get();
  CreateCtl(100, CTLCLASS_CURVEGRID, nullptr, CTLACTION_NONE, 110, 10, 168, 168);
  AddToTab(100, 310, 1);
  AddControl4MouseMove(100);
  CreateCtl(169, CTLCLASS_STATICTEXT, "255->255", CTLACTION_NONE, 8, 90, 90, 16);
  AddToTab(169, 310, 1);
  drawCurve();
}

int AmbrelloPlugin::onSelectValue(int n) {
  int column = 0;
  const int range = selectRange(n, &column);
  if (range < 0) return 0;
  ws.selective[range][column] = getCtlVal(n);
  return 0;
}

int AmbrelloPlugin::onPhotoPopup(int n) {
  const int i = n - 170;
  if (i < 0 || i >= 12) return 0;
  const int item = getCtlVal(n);
  if (item < 0 || item >= int(photoRows_[i].size()) || photoRows_[i][size_t(item)] < 0) return 1;
  const int row = photoRows_[i][size_t(item)];
  changeSettings([&](PresetTarget t) {
    if (i == 3) setPhotoModeGrad(t, row, -1, true);
    else setPreset(t, row, true);
    return true;
  });
  setCtlVal(n, item);  // the preset's reset of other popups leaves this one showing its look
  return 0;
}

void AmbrelloPlugin::ProcessKeyPressed(int key) {
  switch (key) {
    case 'P':
      setCtlVal(339, getCtlVal(339) ? 0 : 1);
      doAction(CTLACTION_PREVIEW);
      break;
    case 'R':
      doOnSettings(0, true);
      doAction(CTLACTION_PREVIEW);
      break;
    case 'Z':
    case 'Y':
      if (key == 'Z' ? undo.canUndo() : undo.canRedo()) {
        applySnapshotToControls(key == 'Z' ? undo.undo() : undo.redo(), false);
        doAction(CTLACTION_PREVIEW);
      }
      break;
    default:
      break;
  }
}

int AmbrelloPlugin::activeCurve() const {
  switch (getCtlVal(352)) {
    case 1: return getCtlVal(348) == 1 ? 2 : 1;
    case 2: return 3 + std::clamp(getCtlVal(370), 0, 2);
    case 3: return 6;
    default: return 0;
  }
}

namespace {

void line(QuoBitmap& bm, int x1, int y1, int x2, int y2, uint32_t colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  for (int err = dx + dy;;) {
    if (bm.contains(x1, y1)) SetRGBAPixel(&bm, x1, y1, int(colour & 255), int((colour >> 8) & 255), int((colour >> 16) & 255), 255);
    if (x1 == x2 && y1 == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x1 += sx;
    if (e2 <= dx) err += dx, y1 += sy;
  }
}

}  // namespace

// The grid's picture: grid lines, the diagonal, the curve, its points, and in red the curve
// with the group's tonal sliders applied. Rows top-down; input v at x = 4 + v.
void AmbrelloPlugin::drawCurve() {
  if (!curvePicture_) return;
  QuoBitmap& bm = *curvePicture_;
  const int S = 168, in = kCurveInnerSpace, c = activeCurve();
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) SetRGBAPixel(&bm, x, y, 255, 255, 255, 255);
  for (int g : {S / 2, S / 4, 3 * S / 4}) {
    line(bm, 0, g, S - 1, g, 0xEDEDED);
    line(bm, g, 0, g, S - 1, 0xEDEDED);
  }
  line(bm, in - 1, S - in, S - in, in - 1, 0xA6A6A6);
  for (auto [x1, y1, x2, y2] : {std::array<int, 4>{0, 0, 0, S - 1}, {0, 0, S - 1, 0}, {0, S - 1, S - 1, S - 1}, {S - 1, 0, S - 1, S - 1}})
    line(bm, x1, y1, x2, y2, 0xA6A6A6);
  std::vector<int> T(kCurveMax + 1);
  calcSplineCurve(ws.cp[c], ws.cpCount[c], T.data(), kCurveMax);
  auto plot = [&](const std::vector<int>& t, uint32_t colour) {
    for (int i = -1; i < kCurveMax; ++i)
      line(bm, in - 1 + i, S - in - t[size_t(std::max(i, 0))], in + i, S - in - t[size_t(i + 1)], colour);
  };
  plot(T, 0x000000);
  for (int k = 0; k < ws.cpCount[c]; ++k) {
    const int x = ws.cp[c][k][0] + in - 3, y = S - in - ws.cp[c][k][1] - 2;
    const int side = k == cpSel_ ? 5 : 4;
    for (int dy = 0; dy < side; ++dy)
      for (int dx = 0; dx < side; ++dx)
        if (k == cpSel_) SetRGBAPixel(&bm, x + dx, y + dy, 255, 0, 0, 255);
        else if (dx == 0 || dy == 0 || dx == side - 1 || dy == side - 1) SetRGBAPixel(&bm, x + dx, y + dy, 0, 0, 0, 255);
  }
  static const int kCtls[kCurves][6] = {{19, 20, 25, 26, 27, 22},       {44, 45, 46, 48, 49, 79},
                                        {43, 59, 80, 88, 118, 130},     {245, 246, 247, 248, 249, 250},
                                        {251, 252, 253, 254, 255, 256}, {257, 258, 259, 260, 261, 262},
                                        {81, 82, 83, 133, 57, 58}};
  const int* k = kCtls[c];
  const TonalParams t{getCtlVal(k[0]), getCtlVal(k[1]), getCtlVal(k[2]), getCtlVal(k[3]), getCtlVal(k[4]), getCtlVal(k[5])};
  if (t.any()) {
    calcTonalCurve2(T.data(), kCurveMax, t);
    plot(T, 0x0000FF);
  }
  refreshCtl(100);
}

int AmbrelloPlugin::onCurveGrid() {
  const int c = activeCurve();
  const int event = ctx.event == EV_LEFTDRAG ? kCurveDrag : ctx.event == EV_CLICK ? kCurveMouseUp
                  : ctx.event == EV_MOUSEMOVE ? kCurveMouseMoved : ctx.event;
  const CurveEditResult r = curveEditor_.event(event, 0, ws.cp[c], &ws.cpCount[c], &cpSel_, kCurveMax, mouseX, mouseY,
                                               getCtlVal(333) != 0, false);
  setCtlTextv(169, "%d->%d", r.readX, r.readY);
  if (r.refresh) drawCurve();
  if (r.render) doAction(CTLACTION_PREVIEW);
  return 1;
}

void AmbrelloPlugin::initPresetList() {
  auto* list = dynamic_cast<PresetListView*>(ctl[124].view);
  if (!list) return;
  ownPresets_ = readOwnPresets();
  const int side = thumbSizeFor(3);
  const Rgb base = testPattern(3, side, side);
  const int count = kPresetRows + int(ownPresets_.size());
  if (!getImageList(1) || int(getImageList(1)->size()) < count) {
    allocImageList(1, side, side, count);
    for (int p = 0; p < kPresetRows; ++p) {
      const Rgb t = presetThumbnail(base, p, 1);
      auto bm = std::make_shared<QuoBitmap>(t.w, t.h, 3);
      std::copy(t.px.begin(), t.px.end(), bm->pixels.begin());
      putImageList(1, p, bm);
    }
    for (int i = 0; i < int(ownPresets_.size()); ++i) {
      auto bm = std::make_shared<QuoBitmap>(base.w, base.h, 3);
      std::copy(base.px.begin(), base.px.end(), bm->pixels.begin());
      putImageList(1, kPresetRows + i, bm);
    }
  }
  setCtlImageList(124, getImageList(1));
  list->setImagesList(getImageList(1));
  list->setColumns(std::max(1, int((kTabW - 32) / side)));
  std::vector<std::string> names;
  for (const std::string& path : ownPresets_) {
    names.push_back(std::filesystem::path(path).stem().string());
  }
  list->m_listGroups.clear();
  const std::vector<ListEntry> entries = presetListEntries(getCtlVal(349), names);
  const bool grouped = !entries.empty() && entries.front().isGroup;
  if (grouped)
    for (int g = 0; g < kPresetCategories; ++g) list->m_listGroups.push_back(ListGroupItem{});
  list->clearItemsList();
  for (const ListEntry& e : entries) {
    if (e.isGroup) {
      ListGroupItem& g = list->m_listGroups[size_t(e.group)];
      g.setGroupTitle(e.text.c_str());
      g.setGroupState(groupStates[e.group] != 0);
      continue;
    }
    QuoImageTextCell c;
    c.text = e.text;
    c.m_image = list->getImageAtIndex(e.thumbnail);
    c.m_idx = e.cell;
    c.m_belongsToGroup = grouped ? e.group : -1;
    if (grouped) list->m_listGroups[size_t(e.group)].addObj(c);
    else list->getListPtr()->push_back(c);
  }
  if (grouped) list->updateItemsList();
  list->table.reloadData();
}

// Photography Mode shows the category pop-ups; the other modes the preset browser.
void AmbrelloPlugin::showMode() {
  const bool photo = getCtlVal(0) == 2;
  for (int n = 170; n <= 181; ++n) enableCtl(n, photo ? 3 : 0);
  enableCtl(124, photo ? 0 : 3);
  enableCtl(349, photo ? 0 : 3);
}

int AmbrelloPlugin::onPresetList() {
  const int cell = getCtlVal(124), own = int(ownPresets_.size());
  if (cell < 0) return 1;
  std::string error;
  const int k = comboGroup(getCtlVal(349));
  if (k <= 0 && cell >= 1 && cell <= own) {
    if (!changeSettings([&](PresetTarget t) { return openPreset(ownPresets_[size_t(cell - 1)], false, t, &error); }))
      ErrorOk("%s", langMessage(157, "", error).c_str());  // resources hook: the table's message
  } else {
    const int row = k < 0 ? (cell == 0 ? 0 : cell - own) : kPresetBound[k] + cell;
    changeSettings([&](PresetTarget t) { return setPreset(t, row, false); });
    setDialogTextv("%s - Last Preset: %s", kAmbrelloTitle, kPresetNameEN[std::clamp(row, 0, kPresetRows - 1)]);
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}
