// The dialog built from the control table: the preview, the main tab view with a list bar of
// panels on each page, every panel's controls in rows, the bottom row and the option boxes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    {"Main / Tone", 352, 0},          {"Main / Color / Color", 352, 1}, {"Main / Color / Bicolor", 352, 1},
    {"Main / RGB / Red, Green, Blue", 352, 2}, {"Main / Saturation", 352, 3}, {"FX1 / Color", 354, 0},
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

constexpr double kTabX = 501, kTabY = 215, kTabW = 296, kTabH = 350;
constexpr double kPageH = kTabH - 30;  // content of a tab page
constexpr double kBarH = 15;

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
  CreateCtl(398, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_CANCEL, 630, 4, 80, 24, 0, right);
  CreateCtl(399, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_OK, 714, 4, 80, 24, 0, right);
  // Top bar: mode and reset.
  CreateCtl(0, CTLCLASS_LABELPOPUP, itemList(0), CTLACTION_PREVIEW, 610, 570, 140, 22, 0, right | top);
  setComboLabel(0, "Mode");
  setCtlVal(0, ctl[0].val);
  CreateCtl(84, CTLCLASS_PUSHBUTTON, "Reset", CTLACTION_NONE, 752, 568, 46, 24, 0, right | top);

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
      b->addTabs({0, 0, kTabW - 8, kPageH - kBarH - 8});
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
    cursors.push_back({bar, page, kPageH - kBarH - 30});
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
    const int bar = panel ? panel->bar : 353, page = panel ? panel->page : column;
    double& y = cursor(bar, page);
    const double step = bar == 356 && page == 1 ? 12.5 : 16;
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
  // The Select page's general sliders below its bar's pages.
  for (int n : {97, 40}) {
    if (const Ctl* c = findCtl(n)) {
      createFromRow(*c, 8, n == 97 ? 40 : 22, kTabW - 16);
      AddToTab(n, 310, 2);
    }
  }
  // Options below the tab view.
  const int options[] = {333, 329, 316, 322, 338};
  double oy = 185;
  for (int n : options) {
    const Ctl* c = findCtl(n);
    if (!c || !createFromRow(*c, kTabX + 4, oy, kTabW - 8)) continue;
    for (ak::View* v : {ctl[size_t(n)].view, ctl[size_t(n)].buddy[0], ctl[size_t(n)].buddy[1]})
      if (v) v->setAutoresizingMask(right);
    oy -= 24;
  }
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
