// The dialog built from the control table: the preview, the main tab view with a list bar of
// panels on each page, every panel's controls in rows, the bottom row and the option boxes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "AmbrelloBrowser.h"
#include "AmbrelloBrush.h"
#include "AmbrelloEvents.h"
#include "AmbrelloPresets.h"
#include "AmbrelloFiles.h"
#include "AmbrelloPlugin.h"
#include "QuoThreads.h"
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

// The toolkit draws a tab view's frame at its edges: 304 points wide from x 501 would pass the
// 800-point window, cutting the frame and the list's arrow, so the column starts 5 points left.
constexpr double kTabX = 496, kTabY = 215, kTabW = 304, kTabH = 350, kInfoH = 180;
constexpr double kBarH = 15;
constexpr double kGridTop = 176;  // the Main page's list-bar pages end above the curve grid
constexpr double kSelectPageH = 153;
constexpr double kSubPageX = 72;  // pages of the upright list bars on the Main page
constexpr int kBoxTitleH = 16, kBoxBottom = 4;  // a group box's title line, its room below the last row
constexpr char kHelpText[] =
    "This text box displays useful information when moving the mouse over a control or when creating a sample "
    "area on the preview. If you know Ambrello very well, you can deactivate the check box at the right bottom to "
    "keep this text box from updating.";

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
      CreateCtl(n, CTLCLASS_CHECKBOX, c.kind == Kind::ToggleButton ? "Show Mask" : (c.text && *c.text ? c.text : n == 379 ? "" : "Link"),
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
      CreateCtl(n, CTLCLASS_COLORCONTROL, "", action, int(x + 102), int(y - 1), n == 15 || n == 376 ? 40 : 24, 14);
      setCtlColor(n, uint32_t(getCtlVal(n)));
      break;
    case Kind::TexturedButton:
      CreateCtl(n, CTLCLASS_TEXTUREDBUTTON, c.text, action, int(x), int(y - 3), 64, 20);
      break;
    case Kind::EditText:
      CreateCtl(n, CTLCLASS_EDIT, c.text, action, int(x + 102), int(y - 2), 70, 18);
      break;
    case Kind::StaticText:
      CreateCtl(n, CTLCLASS_STATICTEXT, c.text, CTLACTION_NONE, int(x), int(y), int(std::min(200.0, w)), 14);
      break;
    case Kind::GroupBox:
      // The title's line; frameGroupBox extends the frame down around the group's rows.
      CreateCtl(n, CTLCLASS_GROUPBOX, c.text, CTLACTION_NONE, int(x) - 5, int(y), int(w) + 10, kBoxTitleH);
      break;
    default:
      return false;
  }
  if (c.kind != Kind::ColorControl && c.kind != Kind::TexturedButton && c.kind != Kind::StaticText &&
      c.kind != Kind::GroupBox)
    setCtlVal(n, clampToControl(n, ctl[size_t(n)].val));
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

  // Preview and bottom row: 339, 39 and 136 stay at the left, the others at the right edge.
  CreateCtl(397, CTLCLASS_PREVIEW, "", CTLACTION_NONE, 3, 35, int(kTabX) - 5, 530, 0, ak::WidthSizable | ak::HeightSizable);
  CreateCtl(394, CTLCLASS_CHECKBOX, "", CTLACTION_NONE, 0, 0, 1, 1, 0, 0, 0, 0);
  setCtlVal(394, 1);
  CreateCtl(339, CTLCLASS_CHECKBOX, "Preview", CTLACTION_PREVIEW, 6, 8, 70, 18);
  setCtlVal(339, 1);
  CreateCtl(39, CTLCLASS_POPUP, itemList(39), CTLACTION_PREVIEW, 80, 6, 130, 22);
  setCtlVal(39, 0);
  CreateCtl(136, CTLCLASS_CHECKBOX, "Multi", CTLACTION_PREVIEW, 215, 8, 60, 18);
  CreateCtl(138, CTLCLASS_SQUAREBUTTON, "Fit", CTLACTION_NONE, 300, 6, 34, 20, 0, right);
  CreateCtl(139, CTLCLASS_SQUAREBUTTON, "100%", CTLACTION_NONE, 336, 6, 44, 20, 0, right);
  CreateCtl(91, CTLCLASS_SQUAREBUTTON, "-", CTLACTION_NONE, 384, 6, 20, 20, 0, right);
  CreateCtl(129, CTLCLASS_POPUP, itemList(129), CTLACTION_NONE, 406, 5, 76, 22, 0, right);
  setCtlVal(129, 26);
  CreateCtl(92, CTLCLASS_SQUAREBUTTON, "+", CTLACTION_NONE, 484, 6, 20, 20, 0, right);
  CreateCtl(396, CTLCLASS_PROGRESS, "", CTLACTION_NONE, 511, 8, 90, 12, 0, right, 0, 2);
  CreateCtl(315, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, 511, 8, 110, 14, 0, right);
  CreateCtl(98, CTLCLASS_HELPBUTTON, "?", CTLACTION_NONE, 622, 5, 22, 22, 0, right);
  CreateCtl(398, CTLCLASS_PUSHBUTTON, "Cancel", CTLACTION_CANCEL, 646, 4, 74, 24, 0, right);
  CreateCtl(399, CTLCLASS_PUSHBUTTON, "OK", CTLACTION_OK, 722, 4, 74, 24, 0, right);
  tools.createButtons();  // preview tools (AmbrelloTools.cpp)
  // Top bar: menu bar at the left, the slots keep their relative place, the rest at the right.
  CreateCtl(357, CTLCLASS_MENUBAR, itemList(357), CTLACTION_NONE, 3, 568, 170, 22, 0, top);
  AddControl4MouseMove(357);
  CreateCtl(141, CTLCLASS_SEGMENTED, itemList(141), CTLACTION_NONE, 180, 569, 195, 22, 3,
            top | ak::MinXMargin | ak::MaxXMargin);
  setCtlVal(141, ctl[141].val);
  CreateCtl(0, CTLCLASS_LABELPOPUP, itemList(0), CTLACTION_PREVIEW, 590, 569, 124, 22, 0, right | top);
  setComboLabel(0, "Mode");
  setCtlVal(0, ctl[0].val);
  CreateCtl(324, CTLCLASS_DISCLOSURE, "", CTLACTION_NONE, 716, 572, 13, 13, 0, right | top);
  CreateCtl(84, CTLCLASS_TEXTUREDBUTTON, "Reset", CTLACTION_NONE, 732, 569, 64, 22, 0, right | top);

  // The twelve photo-mode category popups with their "More..." links, at the window's top right.
  static const int kPhotoY[12] = {521, 494, 467, 440, 413, 386, 359, 332, 305, 278, 251, 224};
  for (int i = 0; i < 12; ++i) {
    const int n = 170 + i;
    const std::string items = photoPopupItems(i + 3, &photoRows_[i]);
    CreateCtl(n, CTLCLASS_LABELPOPUP, items.c_str(), CTLACTION_PREVIEW, 579, kPhotoY[i], n == 173 ? 116 : 175, 20, 0,
              right | top, 0, 0);
    setComboLabel(n, findCtl(n)->text);
    setCtlVal(n, 0);
    CreateCtl(189 + i, CTLCLASS_LINKBUTTON, "More...", CTLACTION_NONE, 579 + 175, kPhotoY[i] + 4, 50, 14, 0,
              right | top, 0, 0);
    setCtlFontColor(189 + i, 0xff0000);
    // Sized to fit its text: at 50 points it would pass the window's right edge.
    if (const ak::View* link = ctl[size_t(189 + i)].view)
      setCtlPos(189 + i, -1, -1, int(std::ceil(link->fittingSize().w)), 14);
  }
  // The direction of the Color Grad's look, right of its popup; 60 wide (2 more than the
  // layout's 58) so that the German "Runter" and "Rechts" fit.
  CreateCtl(182, CTLCLASS_POPUP, "Up|Down|Left|Right|Out|In|Refl.", CTLACTION_PREVIEW, 579 + 118, kPhotoY[3],
            60, 20, 0, right | top, 0, 0);
  setCtlVal(182, 0);

  // The main tab view with a menu button and a list bar along the top of each page.
  CreateCtl(310, CTLCLASS_TAB, itemList(310), CTLACTION_PREVIEW, int(kTabX), int(kTabY), int(kTabW), int(kTabH),
            uint32_t(itemCount(310)), right | top);
  setCtlVal(310, 1);
  auto* tab = dynamic_cast<ak::TabView*>(ctl[310].view);
  const ak::Rect content = tab ? tab->contentRect() : ak::Rect{1, 1, kTabW - 2, kTabH - 28};
  pageH_ = content.h;
  tabInset = int(content.x);
  getTabViews(310, pageViews_, 6);
  const int menuButtons[6] = {313, 160, 161, 163, 164, 162};
  for (int p = 0; p < 6; ++p) {
    CreateCtl(menuButtons[p], CTLCLASS_DISCLOSURE, "", CTLACTION_NONE, 0, int(pageH_ - 26), 29, 26);
    setCtlImage(ctl[size_t(menuButtons[p])].view, "buttonmenu_simple3.bmp");
    AddToDefTab(menuButtons[p], 310, p);
  }
  setCtlVal(313, ctl[313].val);
  const double barY = pageH_ - kBarH - 6, pageW = kTabW - 2;
  for (int p = 0; p < 5; ++p) {
    const int bar = kPageBars[p];
    CreateCtl(bar, CTLCLASS_LISTBAR, nullptr, CTLACTION_NONE, 29, int(barY), int(pageW - 34), int(kBarH));
    AddToDefTab(bar, 310, p + 1);
    if (auto* b = dynamic_cast<ListBar*>(ctl[size_t(bar)].view)) {
      b->addLabels(itemCount(bar));
      b->renameLabels(itemList(bar));
      const double bottom = bar == 352 ? kGridTop : bar == 353 ? barY - 1 - kSelectPageH : 0;
      b->addTabs({0, bottom, pageW, barY - 1 - bottom});
    }
    setCtlVal(bar, 0);
  }
  const double mainPageH = barY - 1 - kGridTop;
  // The Main page's second bars, upright at the left: Color or Bicolor, and Red, Green or Blue.
  for (auto [bar, page] : {std::pair<int, int>{348, 1}, {370, 2}}) {
    const int labels = itemCount(bar);
    CreateCtl(bar, CTLCLASS_LISTBAR, nullptr, CTLACTION_NONE, 10, int(mainPageH - 18 * labels - 4), 60, 18 * labels);
    AddToDefTab(bar, 352, page);
    if (auto* b = dynamic_cast<ListBar*>(ctl[size_t(bar)].view)) {
      b->setVertical();
      b->addLabels(labels);
      b->renameLabels(itemList(bar));
      b->addTabs({kSubPageX, 0, pageW - kSubPageX, mainPageH});
    }
    setCtlVal(bar, 0);
  }
  // Panels: their controls in rows from the top of the bar's page, closer together where a
  // page holds more rows than 16 points apart allow. Rows shown in turn with another share its
  // line: the tone sliders of the mask's "Tones" with "Limit" and "Tone" of its "Range".
  struct Where {
    const Ctl* c;
    int bar, page, range, dx;
  };
  struct Shared {
    int n, host, dx;
  };
  // Also: the mask's tonal rows on the lines of its linear ones (a method shows one set), the
  // frame's seed beside its "Rand", the grad's colours beside its first one.
  static const Shared kSharedLine[] = {{239, 2, 0},   {159, 11, 0},   {6, 12, 0},     {9, 13, 0},
                                       {8, 14, 0},    {87, 9, 0},     {86, 8, 0},     {279, 278, 0},
                                       {135, 233, 0}, {35, 233, 28}, {137, 233, 56}};
  std::vector<std::vector<Where>> lines;
  for (const Ctl& c : kControls) {
    const Panel* panel = nullptr;
    for (const Panel& p : kPanels)
      if (placeIs(c, p.place)) panel = &p;
    int column = 0;
    const int range = selectRange(c.n, &column);
    if (!panel && range < 0) continue;
    const bool rowKind = c.kind == Kind::Slider || c.kind == Kind::CheckBox || c.kind == Kind::ToggleButton ||
                         c.kind == Kind::Popup || c.kind == Kind::LabelPopup || c.kind == Kind::ColorControl ||
                         c.kind == Kind::EditText || c.kind == Kind::StaticText || c.kind == Kind::TexturedButton ||
                         c.kind == Kind::GroupBox;
    // The brush page places its buttons and groups itself.
    if (!rowKind || ((c.kind == Kind::TexturedButton || c.kind == Kind::GroupBox) && placeIs(c, "Mask / Brush")))
      continue;
    const int bar = panel ? panel->bar : 353;
    int page = panel ? panel->page : column;
    if (bar == 370) page = c.n <= 250 ? 0 : c.n <= 256 ? 1 : 2;  // red, green, blue
    Where w{&c, bar, page, range, 0};
    bool shared = false;
    for (const Shared& sh : kSharedLine)
      if (sh.n == c.n)
        for (auto& line : lines)
          if (std::any_of(line.begin(), line.end(), [&](const Where& o) { return o.c->n == sh.host; }))
            w.dx = sh.dx, line.push_back(w), shared = true;
    if (!shared) lines.push_back({w});
  }
  // Room a row takes above and below its y, by kind (as createFromRow places them).
  auto above = [](const std::vector<Where>& l) {
    const Kind k = l.front().c->kind;
    return k == Kind::Popup || k == Kind::LabelPopup || k == Kind::TexturedButton ? 16 : 14;
  };
  auto below = [](const std::vector<Where>& l) {
    const Kind k = l.front().c->kind;
    return k == Kind::Popup || k == Kind::LabelPopup || k == Kind::TexturedButton ? 4 : k == Kind::Slider ? 0 : 2;
  };
  for (size_t i = 0; i < lines.size();) {
    size_t j = i;
    while (j < lines.size() && lines[j][0].bar == lines[i][0].bar && lines[j][0].page == lines[i][0].page) ++j;
    const int bar = lines[i][0].bar;
    const bool sub = bar == 348 || bar == 370;
    const double h = sub || bar == 352 ? mainPageH : bar == 353 ? kSelectPageH : barY - 1;
    const double w = sub ? pageW - kSubPageX : pageW;
    // The groups' titles head their rows where the page has room for them.
    std::vector<const std::vector<Where>*> page;
    for (size_t k = i; k < j; ++k) page.push_back(&lines[k]);
    // A box closes below its last row: before the next box's title and at the page's end.
    const auto isBox = [&](size_t k) {
      return std::any_of(page[k]->begin(), page[k]->end(), [](const Where& r) { return r.c->kind == Kind::GroupBox; });
    };
    const auto closing = [&](size_t k) {
      bool inBox = false;
      for (size_t b = 0; b <= k; ++b) inBox = inBox || isBox(b);
      return inBox && !isBox(k) && (k + 1 == page.size() || isBox(k + 1)) ? kBoxBottom : 0;
    };
    const auto packing = [&](int* need, int* room) {
      *need = 0;
      for (size_t k = 1; k < page.size(); ++k) *need += below(*page[k - 1]) + closing(k - 1) + above(*page[k]);
      *room = int(h) - above(*page.front()) - 1 - below(*page.back()) - closing(page.size() - 1) - 1;
    };
    int need = 0, room = 0;
    packing(&need, &room);
    if (need > room) {
      std::erase_if(page, [](const std::vector<Where>* l) { return l->front().c->kind == Kind::GroupBox; });
      packing(&need, &room);
    }
    const int first = int(h) - above(*page.front()) - 1;
    const int gaps = int(page.size()) - 1;
    const int gap = gaps > 0 ? std::clamp((room - need) / gaps, 0, 2) : 0;
    double y = first;
    for (size_t k = 0; k < page.size(); ++k) {
      if (k > 0) y -= below(*page[k - 1]) + closing(k - 1) + above(*page[k]) + gap;
      for (const Where& r : *page[k]) {
        // The Select page's per-colour sliders leave room for the colour swatches before the track.
        if (r.range >= 0) newCtlLabelWidth = 60, newCtlLabelShift = 15;
        const bool made = createFromRow(*r.c, (r.range >= 0 ? -18 : sub ? 2 : 8) + r.dx, y, w - 16);
        newCtlLabelWidth = 100, newCtlLabelShift = 0;
        if (made) AddToDefTab(r.c->n, bar, r.page);
      }
    }
    for (const auto* l : page)
      for (const Where& r : *l)
        if (r.c->kind == Kind::GroupBox) frameGroupBox(r.c->n);
    i = j;
  }
  createBrushPanel(pageW);
  // The small tool buttons of the panels, at the right end of their group's first row.
  for (size_t i = 0; i < std::size(kControls); ++i) {
    const Ctl& c = kControls[i];
    if ((c.kind != Kind::ImageButton && c.kind != Kind::ImageCheckBox) || c.n < 361 || c.n > 371 || c.n == 364 ||
        c.n == 365)
      continue;
    const Panel* panel = nullptr;
    for (const Panel& p : kPanels)
      if (placeIs(c, p.place)) panel = &p;
    size_t a = i + 1;
    while (a < std::size(kControls) && !ctl[size_t(kControls[a].n)].view) ++a;
    if (!panel || a >= std::size(kControls)) continue;
    const int n = c.n, anchor = kControls[a].n;
    CreateCtl(n, c.kind == Kind::ImageButton ? CTLCLASS_IMAGEBUTTON : CTLCLASS_IMAGECHECKBOX, "", CTLACTION_NONE,
              int(pageW) - 23, getCtlPos(anchor, 1) - 2, 18, 18);  // inside the group's frame
    tools.showImage(n, c.text);
    AddToDefTab(n, panel->bar, panel->page);
  }
  // The Select page: the swatches beside the slider rows, the eyedropper, the selected range's
  // controls (shown for "Color"), the general sliders and the Controls popup.
  const double selPageY = barY - 1 - kSelectPageH;
  for (int k = 0; k < 8; ++k) {
    const int n = 219 + k;
    CreateCtl(n, CTLCLASS_COLORCONTROL, "", CTLACTION_NONE, 68, int(selPageY + kSelectPageH - 15 - 16 * k), 12, 12);
    setCtlColor(n, uint32_t(ctl[size_t(n)].val));
    AddToDefTab(n, 310, 2);
  }
  // Quick Edit puts the bar's pages 330 and the bar 172 points below the preview's top: the
  // first swatch row then lies this far below the bar.
  swatchDistance = 330 - 172 - int(kSelectPageH - 15);
  CreateCtl(360, CTLCLASS_IMAGECHECKBOX, "", CTLACTION_NONE, 4, int(selPageY + kSelectPageH - 24), 20, 20);
  tools.showImage(360, "eyedropper_off.png");
  AddToDefTab(360, 310, 2);
  for (int k = 0; k < 8; ++k) {
    const int n = 150 + k;
    CreateCtl(n, CTLCLASS_COLORCONTROL, "", CTLACTION_NONE, 49 + 25 * k, int(barY - 26), 20, 20, 0, 0, 0, 0);
    setCtlColor(n, uint32_t(ctl[size_t(n)].val));
    AddToDefTab(n, 310, 2);
  }
  for (int n = 60; n <= 64; ++n) {
    createFromRow(*findCtl(n), 8, barY - 48 - 16 * (n - 60), kTabW - 16);
    enableCtl(n, 0);
    AddToDefTab(n, 310, 2);
  }
  CreateCtl(240, CTLCLASS_STATICTEXT, "Hue Range", CTLACTION_NONE, 8, int(barY - 148), 100, 14, 0, 0, 0, 0);
  AddToDefTab(240, 310, 2);
  // The hue bar of the selected colour's range, its marks dragged with the mouse.
  CreateCtl(67, CTLCLASS_HUEBAR, "", CTLACTION_NONE, 110, int(barY - 150), 174, 15, 0, 0, 0, 0);
  setCtlColor(67, 0xA0A0FF);
  hueBarImage = std::make_unique<QuoBitmap>(174, 15, 4);
  AddToDefTab(67, 310, 2);
  // The borderer marks the selected one of the colour buttons.
  CreateCtl(158, CTLCLASS_COLORBORDERER, "", CTLACTION_NONE, 0, 0, 1, 1, 0, 0, 0, 0);
  for (int k = 0; k < 8; ++k) addSwatchToBorderer(158, 150 + k);
  AddToDefTab(158, 310, 2);
  showSelectedRange();
  // Box 127 frames the page's own controls below the list bar's pages.
  CreateCtl(127, CTLCLASS_BOX, "", CTLACTION_NONE, 3, int(selPageY - 8), int(pageW - 6), 6);
  AddToDefTab(127, 310, 2);
  for (int n : {97, 40}) {
    createFromRow(*findCtl(n), 8, n == 97 ? selPageY - 24 : selPageY - 40, kTabW - 16);
    AddToDefTab(n, 310, 2);
  }
  createFromRow(*findCtl(358), 8, selPageY - 64, kTabW - 16);
  AddToDefTab(358, 310, 2);
  frameBox(127, {97, 40, 358});

  // The Presets page: the category popup with its buttons; the list itself lies in front of
  // the tab view in the content view.
  std::string combo = "Show All|--";
  for (int k = 0; k < kPresetCategories; ++k) {
    combo += std::string("|") + kPresetCategory[k].en;
    if (k == 2 || k == 14) combo += "|--";
  }
  CreateCtl(349, CTLCLASS_POPUP, combo.c_str(), CTLACTION_NONE, 32, int(pageH_ - 26), 150, 20);
  AddToDefTab(349, 310, 0);
  setCtlVal(349, 0);
  CreateCtl(126, CTLCLASS_TEXTUREDBUTTON, "-", CTLACTION_NONE, 186, int(pageH_ - 24), 20, 18);
  AddToDefTab(126, 310, 0);
  CreateCtl(351, CTLCLASS_CHECKBOX, "Combine", CTLACTION_NONE, 210, int(pageH_ - 24), 76, 18);
  AddToDefTab(351, 310, 0);
  CreateCtl(331, CTLCLASS_IMAGEBUTTON, "", CTLACTION_NONE, int(pageW - 16), int(pageH_ - 22), 15, 15);
  setCtlImage(ctl[331].view, "arrow_left.png");
  AddToDefTab(331, 310, 0);
  listOffset = int(kTabH - content.y - content.h) + 5;
  CreateCtl(124, CTLCLASS_PRESETLIST, nullptr, CTLACTION_NONE, int(kTabX + 4), int(kTabY + 7), int(kTabW - 8),
            int(pageH_ - 34), 0, right | top);
  initPresetList();

  // The curve grid of the active curve, with its read-out, on the Main page.
  curvePicture_ = std::make_unique<QuoBitmap>(168, 168, 4);
  curveGridImage = curvePicture_.get();
  CreateCtl(100, CTLCLASS_CURVEGRID, nullptr, CTLACTION_NONE, 80, 6, 168, 168);
  AddToDefTab(100, 310, 1);
  AddControl4MouseMove(100);
  CreateCtl(169, CTLCLASS_STATICTEXT, "255->255", CTLACTION_NONE, 6, 84, 70, 16);
  AddToDefTab(169, 310, 1);
  CreateCtl(359, CTLCLASS_IMAGEBUTTON, "", CTLACTION_NONE, 40, 150, 20, 20);
  tools.showImage(359, "eyedropper_off.png");
  AddToDefTab(359, 310, 1);

  // The info tab view: help, navigator, histogram, image information and preferences.
  CreateCtl(311, CTLCLASS_TAB, itemList(311), CTLACTION_NONE, int(kTabX), 35, int(kTabW), int(kInfoH),
            uint32_t(itemCount(311)), right);
  setCtlVal(311, 0);
  const double infoH = [&] {
    auto* t = dynamic_cast<ak::TabView*>(ctl[311].view);
    return t ? t->contentRect().h : kInfoH - 28;
  }();
  CreateCtl(325, CTLCLASS_IMAGEBUTTON, "", CTLACTION_PREVIEW, int(kTabX + 282), 35 + 169, 15, 15, 0, right);
  setCtlImage(ctl[325].view, "arrow_up.png");
  CreateCtl(326, CTLCLASS_STATICTEXT, kHelpText, CTLACTION_NONE, 6, 4, int(pageW - 12), int(infoH - 8), 4);
  setCtlPos(326, 6, 4, int(pageW - 12), int(infoH - 8));
  // The help reads from the top of its box down, as the framework's help boxes do.
  if (auto* text = dynamic_cast<ak::TextField*>(ctl[326].view)) text->setTopAligned(true);
  AddToDefTab(326, 311, 0);
  CreateCtl(328, CTLCLASS_CHECKBOX, "", CTLACTION_NONE, int(pageW - 24), 4, 18, 18);
  setCtlVal(328, 1);
  AddToDefTab(328, 311, 0);
  CreateCtl(320, CTLCLASS_STATICTEXT, "", CTLACTION_NONE, 6, int(infoH - 64), int(pageW - 12), 58);
  AddToDefTab(320, 311, 3);
  double oy = infoH - 26;
  for (int n : {318, 319, 316}) {
    const Ctl* c = findCtl(n);
    if (c->kind == Kind::StaticText) CreateCtl(n, CTLCLASS_STATICTEXT, c->text, CTLACTION_NONE, 6, int(oy - 60), 200, 16);
    else createFromRow(*c, 6, oy - 60, pageW - 12);
    AddToDefTab(n, 311, 3);
    oy -= 18;
  }
  // Preferences in two columns.
  const int prefs[] = {322, 338, 333, 329, 372, 375, 335};
  oy = infoH - 26;
  for (int n : prefs) {
    const Ctl* c = findCtl(n);
    const bool popup = c->kind == Kind::LabelPopup;
    const double x = popup ? -20 : (n == 333 || n == 372 || n == 335 ? 6 : 150);
    if (!createFromRow(*c, x, oy, popup ? pageW - 12 : 140)) continue;
    AddToDefTab(n, 311, 4);
    if (popup || n == 375 || n == 329) oy -= popup ? 24 : 20;
  }
  createFromRow(*findCtl(381), -20, oy - 2, pageW - 12);
  AddToDefTab(381, 311, 4);
  oy -= 20;
  CreateCtl(321, CTLCLASS_STATICTEXT, "Preview:", CTLACTION_NONE, 6, int(oy - 22), 60, 14);
  AddToDefTab(321, 311, 4);
  CreateCtl(323, CTLCLASS_COLORCONTROL, "", CTLACTION_NONE, 68, int(oy - 22), 30, 14);
  AddToDefTab(323, 311, 4);
  // The navigator page; the histogram page with its channel, style, zoom and gaps controls.
  CreateCtl(337, CTLCLASS_NAVIGATOR, "", CTLACTION_NONE, int(pageW - 278) / 2, int(infoH - 146), 278, 142);
  AddToDefTab(337, 311, 1);
  CreateCtl(332, CTLCLASS_HISTOGRAM, "", CTLACTION_NONE, 6, int(infoH - 6 - 57), int(pageW - 12), 57);
  AddToDefTab(332, 311, 2);
  CreateCtl(312, CTLCLASS_POPUP, itemList(312), CTLACTION_NONE, 6, int(infoH - 90), 120, 22);
  CreateCtl(314, CTLCLASS_POPUP, itemList(314), CTLACTION_NONE, 130, int(infoH - 90), 90, 22);
  CreateCtl(334, CTLCLASS_CHECKBOX, findCtl(334)->text, CTLACTION_NONE, 6, int(infoH - 112), 80, 18);
  CreateCtl(330, CTLCLASS_CHECKBOX, findCtl(330)->text, CTLACTION_NONE, 90, int(infoH - 112), 90, 18);
  for (int n : {312, 314, 334, 330}) {
    setCtlVal(n, ctl[size_t(n)].val);
    AddToDefTab(n, 311, 2);
  }
  histoHeight = 55;
  histoChannelCtl = 312, histoZoomCtl = 334, histoStyleCtl = 314;
  histoText1Ctl = histoText2Ctl = histoTextArray = histoFormat1 = histoFormat2 = -1;
  CreateHistogramImage();
  // The colour under the pointer on the Info page.
  CreateCtl(317, CTLCLASS_COLORCONTROL, "", CTLACTION_NONE, int(pageW - 40), int(infoH - 30), 30, 20);
  setCtlColor(317, uint32_t(ctl[317].val));
  AddToDefTab(317, 311, 3);
  drawCurve();
}

// The Brush page beyond its rows: eraser and brush buttons and "Clear" beside the mask view,
// the last stroke's Opacity, its colour row (swatch, "Mask" list bar, the box that shows
// Amount and Tolerance), and "Apply" and "Remove".
void AmbrelloPlugin::createBrushPanel(double pageW) {
  const auto add = [&](int n) { AddToDefTab(n, 356, 0); };
  // Its own places, kept as the rows' defaults.
  const auto place = [&](int n, int x, int y, int w) {
    setCtlPos(n, x, y, w, -1);
    setCtlDefPos(n, getCtlPos(n, 0), y, getCtlPos(n, 2), getCtlPos(n, 3));
  };
  const auto title = [&](int n, int y) {
    createFromRow(*findCtl(n), 8, y, pageW - 16);
    add(n);
  };
  const int line = getCtlPos(17, 1) + 2;  // check boxes sit 2 points below their line
  place(17, 8, line - 2, 100);
  for (int k = 0; k < 2; ++k) {
    const int n = 364 + k;
    CreateCtl(n, CTLCLASS_IMAGEBUTTON, "", CTLACTION_NONE, int(pageW) - 52 + 24 * k, line - 4, 20, 20);
    tools.showImage(n, findCtl(n)->text);
    add(n);
  }
  CreateCtl(206, CTLCLASS_TEXTUREDBUTTON, findCtl(206)->text, CTLACTION_NONE, int(pageW) - 124, line - 4, 66, 20);
  add(206);
  place(99, -1, line - 20, -1);
  place(37, -1, line - 38 - 2, -1);
  const int tool = line - 62;  // "Tool Settings"
  title(202, tool);
  place(350, -1, tool - 18, -1);
  place(345, -1, tool - 34, -1);
  const int stroke = tool - 58;  // "Last Brush Stroke"
  title(287, stroke);
  const int opacity = stroke - 18;
  place(347, -1, opacity, -1);
  createFromRow(*findCtl(346), 8, opacity - 18, pageW - 16);
  createFromRow(*findCtl(377), 8, opacity - 36, pageW - 16);
  add(346), add(377);
  const int row = opacity - 26;
  place(379, 8, row, 18);
  place(376, 30, row + 1, 40);
  CreateCtl(378, CTLCLASS_LISTBAR, nullptr, CTLACTION_PREVIEW, 76, row, int(pageW) - 86, 16);
  if (auto* b = dynamic_cast<ListBar*>(ctl[378].view)) {
    b->addLabels(itemCount(378));
    b->renameLabels(itemList(378));
  }
  setCtlVal(378, ctl[378].val);
  add(378);
  for (int k = 0; k < 2; ++k) {
    const int n = 288 + k;
    CreateCtl(n, CTLCLASS_TEXTUREDBUTTON, findCtl(n)->text, CTLACTION_PREVIEW, 8 + 70 * k, row - 28, 64, 20);
    add(n);
  }
  frameGroupBox(202);
  frameGroupBox(287);
  tools.layoutBrushGroup();
}

// A box's frame: from the top of its title line (or its own top) down around its rows.
void AmbrelloPlugin::frameBox(int box, const std::vector<int>& rows) {
  if (!ctl[size_t(box)].view) return;
  const int top = getCtlDefPos(box, 1) + getCtlDefPos(box, 3);
  int low = getCtlDefPos(box, 1);
  for (int n : rows)
    if (ctl[size_t(n)].view) low = std::min(low, getCtlPos(n, 1) - kBoxBottom);
  setCtlPos(box, -1, low, -1, top - low);
  setCtlDefPos(box, getCtlPos(box, 0), low, getCtlPos(box, 2), top - low);
}

// A group box holds the rows of its page that follow it up to the next box.
void AmbrelloPlugin::frameGroupBox(int box) {
  const Ctl* first = std::find_if(std::begin(kControls), std::end(kControls), [&](const Ctl& c) { return c.n == box; });
  if (first == std::end(kControls)) return;
  std::vector<int> rows;
  for (const Ctl* c = first + 1; c < std::end(kControls) && std::strcmp(c->place, first->place) == 0; ++c) {
    if (c->kind == Kind::GroupBox || c->kind == Kind::Box) break;
    rows.push_back(c->n);
  }
  // Its title line stays where the layout put it.
  setCtlDefPos(box, getCtlPos(box, 0), getCtlPos(box, 1) + getCtlPos(box, 3) - kBoxTitleH, getCtlPos(box, 2), kBoxTitleH);
  frameBox(box, rows);
}

// The borderer frames the button of the selected range; gray (8) is the last button's.
void AmbrelloPlugin::showSelectedRange() {
  setCtlVal(158, getCtlVal(158));
  if (getCtlVal(158) >= 7) setDrawBorder(157, true);
}

// The hue bar shows the selected colour's range: the hue borders go through a user array as
// the bar's painter reads them.
void AmbrelloPlugin::drawHueBar() {
  const int r = selectedRange();
  if (!hueBarImage || r < 0 || r > 7) return;
  if (!allocArray(kHueBorderArray, kRanges, 7, 1, 4)) return;
  for (int k = 0; k < kRanges; ++k)
    for (int j = 0; j < 7; ++j) putArray(kHueBorderArray, k, j, 0, ws.borders[k][j]);
  drawHueSlider(kHueBorderArray, r, 0x000000);
  refreshCtl(67);
}

// The preview's background: reset, four greys, white, or a chosen colour.
int AmbrelloPlugin::onBackgroundMenu() {
  QuoMenu* menu = createPopupMenu(323);
  const char* const items[9] = {"Reset Color", "---", "Black", "Dark Gray", "Mid Gray", "Light Gray", "White", "---",
                                "Choose Color"};
  for (int i = 0; i < 9; ++i) insertMenuItem(menu, i + 1, items[i], 0);
  const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  destroyMenu(menu);
  int colour = -1;
  if (chosen >= 3 && chosen <= 7) {
    static const int kGrey[5] = {0, 64, 128, 192, 255};
    colour = kGrey[chosen - 3] * 0x010101;
  } else if (chosen == 9) {
    colour = chooseColor(getCtlVal(323), langText2(153), getCtlVal(375), 323, 1);
    if (colour < 0) return 1;
  }
  setCtlVal(394, chosen == 1 ? 1 : 0);
  if (chosen <= 0) return 1;
  if (colour >= 0) setCtlColor(323, uint32_t(colour));
  applyPreviewBackground();
  if (getCtlVal(310) == 1) drawCurve();
  return 1;
}

// 394 on: the system's own background; off: the colour kept as 323's value.
void AmbrelloPlugin::applyPreviewBackground() {
  if (getCtlVal(394)) {
    if (auto* c = dynamic_cast<ak::Canvas*>(ctl[323].view)) c->clearFill();
    if (previewView) previewView->clearFill();
  } else {
    const uint32_t colour = uint32_t(getCtlVal(323));
    setCtlColor(323, colour);
    setCtlColor(397, colour);
  }
  if (previewView) previewView->setNeedsDisplay();
}

// Colour swatches, the "Rand" buttons, the grad's direction and the histogram's controls;
// -1 for other controls.
int AmbrelloPlugin::onOptionControl(int n) {
  const int event = ctx.event;
  if (event == EV_DIALOGINIT) {
    // The dialog shows: the curve, the hue bar and the navigator drawn, the brush armed again.
    if (getCtlVal(310) == 1) drawCurve();
    if (getCtlVal(310) == 2 && getCtlVal(358) == 1) drawHueBar();
    if (getCtlVal(311) == 1) refreshCtl(337);
    if (activeTool == kToolBrush) triggerEvent(343, EV_REPEAT, kActivateWithoutMenu);
    return -1;
  }
  if (n == 67 && event == EV_REFRESH) return drawHueBar(), 1;
  if (n == 332 && event == EV_REFRESH) return FillHistogramImage(5), refreshCtl(332), 1;
  if (n == 337 && event == EV_REFRESH) return refreshCtl(337), 1;
  if (event == EV_PREVIEWSCROLLED) {
    if (getCtlVal(311) == 1) refreshCtl(337);
    return 1;
  }
  if (n == 337 && event == EV_NAVDRAG) return evalNavigatorMove(), 1;
  if (n == 279 && event == EV_VALUE) {
    // The typed seed, once the dialog shows.
    if (!windowShown) return 1;
    setCtlVal(279, std::atoi(getCtlText(279)));
    doAction(CTLACTION_PREVIEW);
    return 1;
  }
  if (n == 397 && event == EV_CONTEXTMENU) {
    // Outside the picture the preview's background menu opens.
    const QuoPixels& px = pixels();
    if (mouseX < 0 || mouseY < 0 || mouseX > px.X || mouseY > px.Y) triggerEvent(323, EV_CLICK, 0);
    return 0;
  }
  if (event != EV_CLICK) return -1;
  switch (n) {
    case 311:  // the info tab's page
      switch (getCtlVal(311)) {
        case 0:
          if (getCtlVal(328)) UpdateTrackingAreas();
          else RemoveTrackingAreas();
          break;
        case 1:
          InitNavi();
          refreshCtl(337);
          break;
        case 2:
          if (!histoComputed) CalcHistogram(5, getCtlVal(334), getCtlVal(330));
          FillHistogramImage(5);
          refreshCtl(332);
          break;
        case 3:
          displayImageInfo(320);
          break;
        default:
          enableCtl(329, countProcessors() < 2 ? 1 : 3);
          break;
      }
      return 1;
    case 15: case 29: case 35: case 68: case 119: case 120: case 123: case 128: case 131: case 135: case 137: {
      const int c = chooseColor(getCtlVal(n), langText2(153), getCtlVal(375), n, 0);
      if (getCtlVal(310) == 1) drawCurve();
      if (c < 0) return 1;
      setCtlColor(n, uint32_t(c));
      doAction(CTLACTION_PREVIEW);
      return 1;
    }
    case 337:
      evalNavigator();
      return 1;
    case 323:
      return onBackgroundMenu();
    case 90:  // grain
      grainSeed = int(std::time(nullptr));
      doAction(CTLACTION_PREVIEW);
      return 1;
    case 278: {  // frame: a new seed from the old one and the time
      std::srand(unsigned(getCtlVal(279) + std::time(nullptr)));
      const int seed = int((std::rand() & 32767) / 32767.0 * 1000000);
      setCtlVal(279, seed);
      setCtlTextv(279, "%d", seed);
      doAction(CTLACTION_PREVIEW);
      return 1;
    }
    case 182: {  // the Color Grad's direction, its colour kept
      const int item = getCtlVal(173), direction = getCtlVal(182);
      changeSettings([&](PresetTarget t) { return setPhotoModeGrad(t, -1, direction, true), true; });
      setCtlVal(173, item);
      setCtlVal(182, direction);
      return 0;
    }
    case 312:
    case 314:
    case 330:
    case 334:
      if (n == 330 || n == 334) CalcHistogram(5, getCtlVal(334), getCtlVal(330));
      FillHistogramImage(5);
      refreshCtl(332);
      return 1;
    default:
      return -1;
  }
}

std::string AmbrelloPlugin::helpText(int n, int item) const {
  const int k = n >= 170 && n <= 182 ? 170 : n >= 189 && n <= 200 ? 189 : n >= 150 && n <= 158 ? 150 : n;
  std::string t = langText(k);
  const bool tab = ctl[size_t(n)].ctlClass == CTLCLASS_TAB;
  if (tab) {
    // One line per tab: the hovered one, or the page shown.
    const int line = item >= 0 ? item : getCtlVal(n);
    size_t from = 0;
    for (int i = 0; i < line && from != std::string::npos; ++i) {
      from = t.find('\n', from);
      if (from != std::string::npos) ++from;
    }
    t = from == std::string::npos ? std::string() : t.substr(from, t.find('\n', from) - from);
  }
  if (t.empty()) return langText(400);
  if (ctl[size_t(n)].ctlClass == CTLCLASS_SLIDER && *langText(409)) t += std::string(" ") + langText(409);
  if (tab && *langText(412)) t += std::string(" ") + langText(412);
  return t;
}

int AmbrelloPlugin::onHover(int n) {
  const bool help = getCtlVal(328) != 0;
  if (n == 397) {
    if (!help) return 0;
    setCtlText(326, *langText(401) ? langText(401) : langText(400));
    setCtlTextColor(326, 0x000000);
    return 1;
  }
  if (n >= 189 && n <= 200 && ctlEnabled(n)) setCtlFontColor(n, 0x0000FF);
  if (!help || getCtlVal(311) != 0 || (n == 310 && getCtlVal(0) == 0)) return 1;
  const std::string t = helpText(n, ctx.evData);
  if (!t.empty()) {
    setCtlText(326, t.c_str());
    setCtlTextColor(326, 0x000000);
  }
  return 1;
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
    if (i == 3) setPhotoModeGrad(t, row, getCtlVal(182), true);
    else setPreset(t, row, true);
    return true;
  });
  setCtlVal(n, item);  // the preset's reset of other popups leaves this one showing its look
  return 0;
}

void AmbrelloPlugin::ProcessKeyPressed(int key) {
  const auto click = [this](int n) { triggerEvent(n, EV_CLICK, 0); };
  if (key >= 16 && key <= 20) {
    lastModifierKey_ = key;
    return;
  }
  switch (key) {
    case 1:  // '=': zoom in, up to a magnification of 32 (the zoom popup's first entry)
      if (getCtlVal(129) != 0) click(92);
      break;
    case 2:  // '-'
      click(91);
      break;
    case 8:
    case 46:  // Delete: the selected point of the active curve, with the pointer over the grid
      if (mouseInsideControl(100) && window) {
        // The pointer in the grid's pixels from its top-left corner.
        const ak::View* grid = ctl[100].view;
        const ak::Point v = grid->convertFrom(window->mouseLocation(), nullptr);
        const int c = activeCurve();
        const CurveEditResult r =
            curveEditor_.event(kCurveDeleteRequest, kCurveDeleteRequest, ws.cp[c], &ws.cpCount[c], &cpSel_, kCurveMax,
                               int(v.x), int(grid->frame().h - v.y), getCtlVal(333) != 0, false);
        setCtlTextv(169, "%d->%d", r.readX, r.readY);
        drawCurve();
        if (r.render) doAction(CTLACTION_PREVIEW);
      }
      break;
    case 32:  // Space: the hand, with the pointer over the preview
      if (mouseInsideControl(397)) click(340);
      break;
    case 'B':
    case 'E':
      setCtlVal(343, key == 'B' ? kBrush : kEraser);
      click(343);
      break;
    case 'X':
      setCtlVal(343, getCtlVal(343) == kEraser ? kBrush : kEraser);
      click(343);
      break;
    case 'H':
      click(340);
      break;
    case 'I':
      click(341);
      break;
    case 'V':
      click(342);
      break;
    case 'M': {
      // Both mask views off when both are on, else both on.
      const int v = getCtlVal(16) && getCtlVal(17) ? 0 : -1;
      setCtlVal(16, v);
      setCtlVal(17, v);
      doAction(CTLACTION_PREVIEW);
      break;
    }
    case 'N': {
      // The first preset of the current preset's category (the list's top when filtered).
      int item = 0;
      const int row = getBuiltInPresetNumber();
      if (getCtlVal(349) <= 0 && row > 0) {
        int c = 0;
        while (c + 1 < kPresetCategories && kPresetBound[c + 1] <= row) ++c;
        if (kPresetBound[c] > 0) item = int(ownPresets_.size()) + kPresetBound[c];
      }
      setCtlVal(124, item);
      setCtlItemTop(124, item);
      click(124);
      doAction(CTLACTION_PREVIEW);
      break;
    }
    case 'P':
      setCtlVal(339, getCtlVal(339) ? 0 : 1);
      doAction(CTLACTION_PREVIEW);
      break;
    case 'R':
      click(84);
      doAction(CTLACTION_PREVIEW);
      break;
    case 'S':
      // The split view off while the split tool shows it; else the split tool.
      if (getCtlVal(39) >= 2 && activeTool == kToolSplit) {
        setCtlVal(39, 0);
        triggerEvent(39, EV_CLICK, -1);
      } else {
        click(344);
        doAction(CTLACTION_PREVIEW);
      }
      break;
    case 'Y':
      click(295);
      break;
    case 'Z':
      click(294);
      break;
    case 91:
    case 93: {  // '[' and ']': brush size, with Shift its hardness
      const int d = key == 91 ? -1 : 1;
      if (lastModifierKey_ == 16) {
        setCtlVal(345, std::clamp(getCtlVal(345) + d, 0, 100));
      } else {
        setCtlVal(350, std::clamp(getCtlVal(350) + d, 1, 500));
        triggerEvent(350, EV_VALUE, 0);
      }
      break;
    }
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

// --- layout ---

void AmbrelloPlugin::MoveControls() {
  const int a = getCtlPos(339, 0) + getCtlPos(339, 2), b = getCtlPos(138, 0);
  const int x39 = getCtlPos(39, 0), x136 = getCtlPos(136, 0), w136 = getCtlPos(136, 2);
  const int d = (a + b) / 2 - (x39 + x136 + w136) / 2;
  setCtlPos(39, x39 + d, getCtlPos(39, 1), getCtlPos(39, 2), getCtlPos(39, 3));
  setCtlPos(136, x136 + d, getCtlPos(136, 1), w136, getCtlPos(136, 3));
}

void AmbrelloPlugin::repositionTabs() {
  const int ph = getCtlPos(397, 3);
  const int h = getCtlVal(310) != 0 ? int(kTabH) : ph - int(kInfoH);
  const int barExtra = int(kTabH - pageH_);  // the tabs and the frame around a page
  const int contentH = h - barExtra, t = contentH - 26;
  for (auto [n, dy] : {std::pair<int, int>{313, 0}, {349, 0}, {126, 2}, {351, 2}, {331, 4}})
    setCtlPos(n, getCtlPos(n, 0), t + dy, getCtlPos(n, 2), getCtlPos(n, 3));
  int infoY = 35, tabY = ph + 35 - h;
  if (getCtlVal(325)) infoY = ph - 145, tabY = infoY - h;
  const int x = getCtlPos(310, 0);
  setCtlPos(311, getCtlPos(311, 0), infoY, getCtlPos(311, 2), getCtlPos(311, 3));
  setCtlPos(310, x, tabY, getCtlPos(310, 2), h);
  setCtlPos(325, getCtlPos(311, 0) + 282, infoY + 169, 15, 15);
  const int listH = std::max(0, contentH - 34 - panelHeight);
  setCtlPos(124, x + 4, tabY + h - 24 - listOffset - listH, getCtlPos(124, 2), listH);
}

// --- modes ---

int AmbrelloPlugin::onMode() {
  const int m = std::clamp(getCtlVal(0), 0, 3), o = oldMode;
  if (m == o && windowShown) return 1;
  const int page = getCtlVal(310);
  // The preset list belongs to the Presets page of Easy and Advanced Mode.
  enableCtl(124, (m == 0 || m == 3) && page == 0 ? 3 : 0);
  if (m == 0) {
    setCtlVal(310, 0);
    renameTabs(310, *langText2(0) ? langText2(0) : "Presets", 1);
    setTabViewItemView(310, 0, pageViews_[0]);
    int p = getBuiltInPresetNumber();
    const int c = comboGroup(getCtlVal(349));
    if (c < 3) p = std::max(p, 0);
    else p = kPresetBound[c] + 1;
    displayControls(p);
    enableCtl(310, 0);
    enableCtl(310, -1);
    enableCtl(124, 3);
  } else if (o == 0) {
    renameTabs(310, *langText2(1) ? langText2(1) : itemList(310), 6);
    for (int i = 0; i < 6; ++i) setTabViewItemView(310, i, pageViews_[i]);
    setCtlVal(310, 0);
    displayControls(-1);
    enableCtl(310, 0);
  }
  if (m == 1) buildQuickEdit();
  else if (o == 1) takeDownQuickEdit();
  for (int n = 170; n <= 182; ++n) enableCtl(n, m == 2 ? -1 : 0);
  for (int n = 189; n <= 200; ++n) enableCtl(n, m == 2 ? -1 : 0);
  if (m == 3) {
    enableCtl(310, -1);
    enableCtl(124, getCtlVal(310) == 0 ? 3 : 0);
  } else if (m != 0) {
    enableCtl(310, 0);
  }
  oldMode = m;
  // Tools the mode does not offer give way to the hand; Quick Edit keeps the eyedropper on a
  // Select target.
  if ((m == 0 || m == 2) && activeTool != kToolHand && activeTool != kToolSplit) tools.activate(kToolHand);
  if (m == 1 && activeTool == kToolEyedropper && (getCtlVal(341) < 9 || getCtlVal(341) > 12))
    setCtlVal(341, 9 + getCtlVal(353));
  if (m == 1 && (activeTool == kToolCross || activeTool == kToolBrush)) tools.activate(kToolHand);
  tools.showToolImages();
  repositionTabs();
  return 1;
}

std::vector<int> AmbrelloPlugin::groupBlock(int group) const {
  if (group < 0) return {101};
  const EffectGroup& g = effectGroup(group);
  return std::vector<int>(g.ctls.begin(), g.ctls.begin() + std::min<size_t>(size_t(g.shown), g.ctls.size()));
}

void AmbrelloPlugin::displayControls(int p) {
  // The list's room in the tab view as it is now: on the Presets page it grows with the window.
  const int A = getCtlPos(310, 3) - int(kTabH - pageH_) - 34;
  auto placeList = [&](int h) {
    h = std::max(0, h);
    const int x = getCtlPos(310, 0), y = getCtlPos(310, 1) + getCtlPos(310, 3) - 24 - listOffset - h;
    setCtlPos(124, x + 4, y, getCtlPos(124, 2), h);
  };
  if (p == -1) {
    hideGroupCtls(displayedGroup);
    panelHeight = 0;
    placeList(A);
    return;
  }
  const std::vector<int>& row = presetValue(p);
  int g = !row.empty() && row[0] == 1 && row.size() > 1 && row[1] != 25 ? row[1] : -1;
  auto extent = [&](int group, int* low) {
    int lo = INT_MAX, hi = INT_MIN;
    for (int n : groupBlock(group)) {
      if (!ctl[size_t(n)].view) continue;
      lo = std::min(lo, getCtlDefPos(n, 1));
      hi = std::max(hi, getCtlDefPos(n, 1) + getCtlDefPos(n, 3));
    }
    *low = lo == INT_MAX ? 0 : lo;
    return lo == INT_MAX ? 0 : hi - lo;
  };
  int low = 0, height = extent(g, &low);
  if (g >= 0 && (height == 0 || height > A - 3 - thumbSizeFor(3))) g = -1, height = extent(g, &low);
  if (g == displayedGroup) return;
  hideGroupCtls(displayedGroup);
  panelHeight = height + 6;
  // As repositionTabs sizes it: the list ends 6 points above the panel.
  placeList(A - panelHeight);
  displayGroupCtls(g, low);
}

void AmbrelloPlugin::displayGroupCtls(int group, int top) {
  for (int n : groupBlock(group)) {
    if (!ctl[size_t(n)].view) continue;
    AddToTab(n, 310, 0);
    setCtlPos(n, getCtlDefPos(n, 0), getCtlDefPos(n, 1) + 6 - top, getCtlPos(n, 2), getCtlPos(n, 3));
  }
  displayedGroup = group;
}

void AmbrelloPlugin::hideGroupCtls(int group) {
  if (group == -2) return;
  for (int n : groupBlock(group)) {
    if (!ctl[size_t(n)].view) continue;
    const int tabCtl = getCtlDefTab(n, 0), tabPage = getCtlDefTab(n, 1);
    AddToTab(n, tabCtl, tabPage);
    setCtlPos(n, getCtlDefPos(n, 0), getCtlDefPos(n, 1), getCtlPos(n, 2), getCtlPos(n, 3));
  }
  displayedGroup = -2;
}

void AmbrelloPlugin::buildQuickEdit() {
  const int R = getCtlPos(397, 0) + getCtlPos(397, 2), T = getCtlPos(397, 1) + getCtlPos(397, 3), I = tabInset;
  auto put = [&](int n, int x, int y) {
    AddToView(n, contentView);
    setCtlPos(n, x, y, getCtlPos(n, 2), getCtlPos(n, 3));
    setCtlAutoresizingMask(n, ak::MinXMargin | ak::MinYMargin);
  };
  // The link box alone, without its title, between the tone sliders' labels.
  setCtlText(27, "");
  setCtlPos(27, 0, 0, 18, getCtlPos(27, 3));
  for (const QuickPlace& q : kQuickPlaces) {
    if (q.n == 83) {
      setCtlVal(57, 1);
      triggerEvent(57, EV_CLICK, 0);
    }
    put(q.n, R + I + q.dx, T + q.dy);
  }
  const int y25 = getCtlVal(27) ? (getCtlPos(26, 1) + T - 37) / 2 : (getCtlPos(20, 1) + getCtlPos(26, 1)) / 2;
  put(25, R + I + 85, y25);
  if (auto* bar = dynamic_cast<ListBar*>(ctl[353].view))
    for (int i = 0; i < bar->numberOfTabs(); ++i)
      if (ak::View* v = bar->tabViewAtIndex(i)) {
        contentView->addSubview(v);
        const ak::Rect f = v->frame();
        v->setFrame({double(R + I + 2), double(T - 330), f.w, f.h});
        v->setAutoresizingMask(ak::MinXMargin | ak::MinYMargin);
      }
  put(353, R + I + 2 + 29, T - 172);
  enableCtl(353, -1);
  const int y353 = getCtlPos(353, 1);
  for (int n = 219; n <= 226; ++n) {
    put(n, getCtlDefPos(n, 0) + R + I + 2, getCtlDefPos(n, 1) + (y353 - swatchDistance - getCtlDefPos(219, 1)));
    enableCtl(n, n == 226 && getCtlVal(353) == 2 ? 0 : -1);
  }
  put(360, R + I + 2, y353 - 30);
}

void AmbrelloPlugin::takeDownQuickEdit() {
  auto back = [&](int n) {
    AddToTab(n, getCtlDefTab(n, 0), getCtlDefTab(n, 1));
    setCtlAutoresizingMask(n, 0);
    setCtlPos(n, getCtlDefPos(n, 0), getCtlDefPos(n, 1), getCtlPos(n, 2), getCtlPos(n, 3));
  };
  for (int n : {20, 25, 27, 26, 82, 83, 132, 34, 353, 360}) back(n);
  setCtlText(27, "Link");
  setCtlPos(27, getCtlPos(27, 0), getCtlPos(27, 1), getCtlDefPos(27, 2), getCtlPos(27, 3));
  for (int n = 219; n <= 226; ++n) back(n);
  const int y25 = (getCtlDefPos(26, 1) + getCtlDefPos(getCtlVal(27) ? 25 : 20, 1)) / 2;
  setCtlPos(25, getCtlDefPos(25, 0), y25, getCtlPos(25, 2), getCtlPos(25, 3));
  if (auto* bar = dynamic_cast<ListBar*>(ctl[353].view)) {
    ak::View* page = bar->superview();
    for (int i = 0; i < bar->numberOfTabs(); ++i)
      if (ak::View* v = bar->tabViewAtIndex(i)) {
        if (page) page->addSubview(v);
        const ak::Rect f = v->frame();
        v->setAutoresizingMask(0);
        v->setFrame({0, pageH_ - 179, f.w, f.h});
      }
  }
}

// --- events ---

int AmbrelloPlugin::onCancel() {
  setCtlVal(16, 0);
  setCtlVal(17, 0);
  storeGroupStates();
  saveDialogState();
  return 1;
}

int AmbrelloPlugin::onResize() {
  if (getCtlVal(310) == 0 && getCtlVal(331)) triggerEvent(331, EV_CLICK, 61166);
  if (ctx.dialogUp && getCtlVal(129) == 26) {
    setZoom(ZOOM_FIT, 1);
    triggerEvent(397, EV_ZOOM, 0);
  }
  doAction(CTLACTION_PREVIEW);
  if (ctl[67].view && ctlEnabled(67)) triggerEvent(67, EV_REFRESH, 0);
  repositionTabs();
  MoveControls();
  return 1;
}

int AmbrelloPlugin::onHueBar() {
  const int w = std::max(1, getCtlPos(67, 2));
  const int p = huePosition(int(mouseX), w);
  if (ctx.event == EV_LEFTDOWN) {
    hueOldX_ = p;
    return 1;
  }
  const int r = selectedRange();
  if (r < 0 || r > 7) return 1;
  std::array<int, 4> marks;
  for (int k = 0; k < 4; ++k) marks[size_t(k)] = ws.borders[r][k];
  marks = dragHueMarks(marks, hueOldX_, p);
  for (int k = 0; k < 4; ++k) ws.borders[r][k] = marks[size_t(k)];
  hueOldX_ = p;
  triggerEvent(67, EV_REFRESH, 0);
  if (getCtlVal(333)) doAction(CTLACTION_PREVIEW);
  return 1;
}

int AmbrelloPlugin::onSelectedRange(int n) {
  const int r = selectedRange();
  if (n >= 60 && n <= 63 && ctx.event == EV_VALUE) {
    const int column = n - 60;
    ws.selective[r][column] = getCtlVal(n);
    // Brightness, Hue and Saturation of a colour follow on its per-range slider; Contrast not.
    static const int kFirst[4] = {142, -1, 111, 102};
    if (r <= 6 && kFirst[column] >= 0) setCtlVal(kFirst[column] + r, getCtlVal(n));
    return 1;
  }
  if (n == 64 && ctx.event == EV_VALUE) {
    ws.selective[r][4] = storedTolerance(getCtlVal(64));
    return 1;
  }
  if (n >= 150 && n <= 157 && ctx.event == EV_CLICK) {
    for (int c = 0; c < 4; ++c) ws.selective[r][c] = getCtlVal(60 + c);
    ws.selective[r][4] = storedTolerance(getCtlVal(64));
    const int next = n == 157 ? 8 : n - 150;
    setCtlVal(158, next);
    showSelectedRange();
    triggerEvent(9, EV_USER, 0);
    for (int c = 0; c < 4; ++c) setCtlVal(60 + c, ws.selective[next][c]);
    // The stored tolerance's inverse, so the slider shows what gave the stored value.
    const int t = ws.selective[next][4];
    setCtlVal(64, t <= 50 ? t : ((t - 50) * 5 + 200 + 3) / 4);
    const bool colour = next != 8 && getCtlVal(358) == 1;
    enableCtl(67, colour ? -1 : 0);
    enableCtl(240, colour ? -1 : 0);
    if (colour) triggerEvent(67, EV_REFRESH, 0);
    return 1;
  }
  if (n == 358 && ctx.event == EV_CLICK) {
    const bool tonal = getCtlVal(358) == 0;
    for (int k = 219; k <= 226; ++k) enableCtl(k, tonal && !(k == 226 && getCtlVal(353) == 2) ? -1 : 0);
    enableCtl(360, tonal ? -1 : 0);
    enableCtl(353, tonal ? -1 : 0);
    if (auto* bar = dynamic_cast<ListBar*>(ctl[353].view))
      for (int i = 0; i < bar->numberOfTabs(); ++i)
        if (ak::View* v = bar->tabViewAtIndex(i)) v->setHidden(!tonal || i != getCtlVal(353));
    for (int k = 150; k <= 157; ++k) enableCtl(k, tonal ? 0 : -1);
    for (int k = 60; k <= 64; ++k) enableCtl(k, tonal ? 0 : -1);
    const bool hue = !tonal && selectedRange() != 8;
    enableCtl(67, hue ? -1 : 0);
    enableCtl(240, hue ? -1 : 0);
    if (!tonal) triggerEvent(67, EV_REFRESH, 0);
    return 0;
  }
  if (n == 353 && ctx.event == EV_CLICK && getCtlVal(358) == 0) {
    enableCtl(226, getCtlVal(353) == 2 ? 0 : -1);
    return 1;
  }
  return -1;
}

void AmbrelloPlugin::showPage(int tab, const std::vector<std::pair<int, int>>& bars) {
  if (tab < 0) return;
  const int q = getCtlVal(310);
  setCtlVal(310, tab);
  for (auto [bar, page] : bars) setCtlVal(bar, page);
  triggerEvent(310, EV_CLICK, q);
  if (!bars.empty()) triggerEvent(bars.back().first, EV_CLICK, 0);
  if (getCtlVal(310) == 1) drawCurve();
}

int AmbrelloPlugin::onCommand(int n) {
  const int data = ctx.evData;  // the mode switch below sends events of its own
  auto toAdvanced = [&] {
    if (getCtlVal(0) == 3) return;
    const int old = setCtlVal(0, 3);
    triggerEvent(0, EV_CLICK, old);
  };
  switch (n) {
    case 8: {
      toAdvanced();
      const GroupPage g = photoCategoryPage(data, getCtlVal(174));
      showPage(g.tab, g.bars);
      return 1;
    }
    case 4:
    case 5: {
      // The page of the eyedropper's (4) or the cross's (5) target, the value of its button.
      const TargetPage t = n == 4 ? eyedropperPage(getCtlVal(341), getCtlVal(358) == 0) : crossPage(getCtlVal(342));
      if (t.page.tab < 0) return 1;
      if (t.maskMethod >= 0 && getCtlVal(1) != t.maskMethod) {
        const int old = setCtlVal(1, t.maskMethod);
        triggerEvent(1, EV_CLICK, old);
      }
      showPage(t.page.tab, t.page.bars);
      return 1;
    }
    case 9: {
      const int r = selectedRange();
      const int x = r >= 7 ? getCtlPos(157, 0) : getCtlPos(150, 0) + 25 * r;
      if (ctl[158].view) setCtlPos(158, x, getCtlPos(158, 1), getCtlPos(158, 2), getCtlPos(158, 3));
      return 1;
    }
    case 12: {
      toAdvanced();
      const GroupPage g = groupPage(data);
      showPage(g.tab, g.bars);
      return 1;
    }
    default:
      return 0;
  }
}

// --- curve link boxes and coupled sliders ---

namespace {

struct Link {
  int box, first, second;
};
constexpr Link kCurveLinks[] = {{27, 25, 26}, {49, 46, 48}, {118, 80, 88}, {249, 247, 248},
                                {255, 253, 254}, {261, 259, 260}, {57, 83, 133}};
// The colour shift's linked triples: the middle slider leads.
constexpr Link kShiftLinks[] = {{47, 52, 51}, {36, 292, 291}};
constexpr int kShiftThird[] = {53, 293};

}  // namespace

int AmbrelloPlugin::onLinkBox(int n) {
  for (const Link& l : kCurveLinks) {
    if (l.box != n) continue;
    const bool on = getCtlVal(n) != 0;
    const int texts = n == 57 ? 147 : 150;  // linked, then the two unlinked labels
    const auto label = [&](int k, int entry) {
      setCtlText(k, *langText2(entry) ? langText2(entry) : findCtl(k)->text);
    };
    // Quick Edit keeps the tone and saturation sliders in its own places.
    const bool quick = getCtlVal(0) == 1 && oldMode == 1 && (n == 27 || n == 57);
    const int y1 = quick ? getCtlPos(l.first, 1) : getCtlDefPos(l.first, 1);
    if (on) {
      // One slider for both, midway between the two places.
      label(l.first, texts);
      enableCtl(l.second, 0);
      const int y = quick && n == 27 ? (getCtlPos(26, 1) + getCtlPos(397, 1) + getCtlPos(397, 3) - 37) / 2
                                     : quick ? y1 : (y1 + getCtlDefPos(l.second, 1)) / 2;
      setCtlPos(l.first, quick ? -1 : getCtlDefPos(l.first, 0), y, getCtlPos(l.first, 2), getCtlPos(l.first, 3));
      if (getCtlVal(l.first) == getCtlVal(l.second)) return 1;
      setCtlVal(l.second, getCtlVal(l.first));
      return 0;
    }
    label(l.first, texts + 1);
    label(l.second, texts + 2);
    const int y = quick && n == 27 ? (getCtlPos(20, 1) + getCtlPos(26, 1)) / 2 : quick ? y1 : getCtlDefPos(l.first, 1);
    setCtlPos(l.first, quick ? -1 : getCtlDefPos(l.first, 0), y, getCtlPos(l.first, 2), getCtlPos(l.first, 3));
    setCtlVal(l.second, getCtlVal(l.first));
    enableCtl(l.second, -1);
    return 1;
  }
  for (size_t i = 0; i < 2; ++i) {
    const Link& l = kShiftLinks[i];
    if (l.box != n) continue;
    const bool on = getCtlVal(n) != 0;
    enableCtl(l.second, on ? 0 : -1);
    enableCtl(kShiftThird[i], on ? 0 : -1);
    if (!on) return 1;
    const int v = getCtlVal(l.first);
    if (getCtlVal(l.second) == v && getCtlVal(kShiftThird[i]) == v) return 1;
    setCtlVal(l.second, v);
    setCtlVal(kShiftThird[i], v);
    return 0;
  }
  return -1;
}

int AmbrelloPlugin::onCoupledSlider(int n) {
  for (const Link& l : kCurveLinks)
    if (getCtlVal(l.box) && (n == l.first || n == l.second)) setCtlVal(n == l.first ? l.second : l.first, getCtlVal(n));
  for (size_t i = 0; i < 2; ++i)
    if (getCtlVal(kShiftLinks[i].box) && n == kShiftLinks[i].first) {
      setCtlVal(kShiftLinks[i].second, getCtlVal(n));
      setCtlVal(kShiftThird[i], getCtlVal(n));
    }
  return 0;
}

// --- menus ---

void AmbrelloPlugin::deactivateEffect(int g) {
  static const int kAmount[7] = {19, 44, 43, 245, 251, 257, 81};
  if (g >= 0 && g <= 6) {
    setCtlVal(kAmount[g], -100);
    if (getCtlVal(310) == 1) drawCurve();
  } else if (g >= 7 && g <= 10) {
    for (auto& row : ws.selective) row[g - 7] = 0;
  } else {
    static const std::vector<int> kOff[27] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                                              {132, 34}, {54}, {24, 42, 286, 56}, {50}, {}, {77}, {184, 185},
                                              {30}, {121}, {28}, {21}, {70}, {110}, {}, {1}, {101, 203, 204, 205, 241}};
    if (g < 0 || g >= 27) return;
    for (int n : kOff[g]) setCtlVal(n, 0);
  }
  doAction(CTLACTION_PREVIEW);
}

int AmbrelloPlugin::onMenuBar() {
  const int item = getCtlVal(357);
  int v[kControlCount];
  for (int n = 0; n < kControlCount; ++n) v[n] = ctl[size_t(n)].val;
  GroupFlags active;
  activatePresetSettings(v, ws, active);
  QuoMenu* menu = createPopupMenu(357);
  if (!menu) return 0;
  if (item == 1) {
    // "Show": every named group, ticked when in use; the position is the command's data.
    int k = 0;
    for (int g = 0; g < kEffectGroups; ++g) {
      if (!*effectGroup(g).name) continue;
      if (g == 7 || g == 11 || g == 18 || g == 24) insertMenuItem(menu, 0, "---", 0);
      insertMenuItem(menu, ++k, effectGroup(g).name, active.on[g] ? 8 : 0);
    }
    const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
    destroyMenu(menu);
    if (chosen > 0) triggerEvent(12, EV_USER, chosen - 1);
    return 0;
  }
  if (item == 2) {
    // "Disable": the groups in use.
    if (active.count() == 0) insertMenuItem(menu, 1, "No Effect Active", 3);
    for (int g = 0; g < kEffectGroups; ++g)
      if (active.on[g] && *effectGroup(g).name)
        insertMenuItem(menu, g + 1, (std::string(effectGroup(g).name) + "...").c_str(), 8);
    const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
    destroyMenu(menu);
    if (chosen > 0 && active.count() > 0) deactivateEffect(chosen - 1);
    return 0;
  }
  // AMBRELLO-RES HOOK: the "Preset" and "Help" menus (open and save panels, manual, about).
  destroyMenu(menu);
  return 0;
}

int AmbrelloPlugin::onResetChoice() {
  const int current = std::clamp(getCtlVal(324), 0, 3);
  QuoMenu* menu = createPopupMenu(324);
  if (!menu) return 1;
  static const char* kChoices[4] = {"Default Settings", "Previous Settings", "Own Defaults", "Logged Settings"};
  for (int i = 0; i < 4; ++i) insertMenuItem(menu, i + 1, kChoices[i], i == current ? 8 : 0);
  insertMenuItem(menu, 5, "---", 0);
  insertMenuItem(menu, 6, "Choose Own Defaults...", 0);
  const int chosen = trackPopupMenu(menu, POPUP_AT_CONTROL, getCtlPos(324, 2), 0);
  destroyMenu(menu);
  if (chosen >= 1 && chosen <= 4) {
    setDialogText(kAmbrelloTitle);
    doOnSettings(chosen - 1, false);
    setCtlVal(324, chosen - 1);
  } else if (chosen != 6) {
    return 1;
  }
  if (chosen == 6) chooseOwnDefaults();
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// --- type and method popups: the controls each choice uses ---

void AmbrelloPlugin::layoutTypeControls(int n) {
  auto show = [&](std::initializer_list<int> list, bool on) {
    for (int k : list) enableCtl(k, on ? -1 : 0);
  };
  auto moveY = [&](int k, int y) { setCtlPos(k, getCtlPos(k, 0), y, getCtlPos(k, 2), getCtlPos(k, 3)); };
  // Elliptical e, Rotation r: a circular type shows e with r 19 points below it; a linear one
  // hides e and puts r in its place.
  // The offset slider o reads "Offset" for a linear type and "Radius" for a circular one.
  auto offsetLabel = [&](int o, bool round) {
    if (const char* t = langText2(round ? 129 : 128); *t) setCtlText(o, t);
    else setCtlText(o, round ? "Radius" : "Offset");
  };
  auto circular = [&](int e, int r, int o, bool round) {
    enableCtl(e, round ? -1 : 0);
    moveY(r, round ? getCtlDefPos(e, 1) - 19 : getCtlDefPos(e, 1));
    offsetLabel(o, round);
  };
  const int v = getCtlVal(n);
  switch (n) {
    case 1:  // mask method: Off, Tonal, Linear, Circular
      show({16, 2, 11, 12, 13, 14, 237, 4, 18, 15, 238, 5, 10, 7, 239, 159, 6, 8, 9, 85, 86, 87, 366, 367, 368, 369},
           false);
      if (v == 2) {
        show({16, 237, 4, 18, 15, 238, 5, 10, 7, 239, 159, 6, 366, 367, 368}, true);
        layoutTypeControls(159);
      } else if (v == 3 || v == 4) {
        show({16, 2, 11, 12, 14, 369}, true);
        enableCtl(13, v == 4 ? -1 : 0);
        moveY(14, v == 3 ? getCtlDefPos(13, 1) : getCtlDefPos(14, 1));
        offsetLabel(11, v == 4);
        tools.setTabIcons();
      }
      break;
    case 159:  // brightness by range or by tones
      show({8, 9}, v == 0);
      show({85, 86, 87}, v != 0);
      break;
    case 75:  // diffusion gradient
      show({280, 274, 275, 276, 277}, v != 0);
      if (v != 0) circular(276, 277, 274, v == 3);
      break;
    case 227:  // ND grad type
      circular(234, 188, 186, v == 2);
      break;
    case 76:  // grad type: linear 0..3, circular 5..7
      circular(167, 166, 78, v >= 5);
      show({135}, true);
      show({35}, v == 3 || v == 7);
      show({137}, v == 2 || v == 3 || v == 6 || v == 7);
      // The colours follow Rotation, 28 points below it, their title 23 below; two colours put
      // the second where the middle one of three sits.
      if (ctl[166].view) {
        const int y = getCtlPos(166, 1);
        for (int k : {135, 35, 137}) moveY(k, y - 28);
        moveY(233, y - 23 - 2);
      }
      if (ctl[137].view) setCtlPos(137, getCtlDefPos(35, 0) + (v == 3 || v == 7 ? 28 : 0), -1, -1, -1);
      break;
    case 283:  // frame edge
      show({284, 264, 271, 272, 273, 281, 282}, v != 0);
      show({278, 279}, v == 6);
      break;
    case 270:  // colour shift type: Classic has no saturation sliders
      show({292, 36}, v != 0);
      show({291, 293}, v != 0 && !getCtlVal(36));
      break;
    default:
      break;
  }
}

void AmbrelloPlugin::relayoutSettings() {
  for (int n : {270, 1, 227, 75, 76, 283}) layoutTypeControls(n);
  for (const Link& l : kCurveLinks) onLinkBox(l.box);
  for (const Link& l : kShiftLinks) onLinkBox(l.box);
}

int AmbrelloPlugin::onViewControl(int n) {
  switch (n) {
    case 129:
      return evalZoomCombo(129, 92, 91, ctx.evData);
    case 91:
    case 92:
      evalZoomButtons(n, 129, 92, 91);
      return 1;
    case 138:
    case 139: {
      const int item = n == 138 ? 26 : 11;  // "Fit", "100%"
      if (getCtlVal(129) != item) {
        const int old = setCtlVal(129, item);
        triggerEvent(129, EV_CLICK, old);
      }
      return 1;
    }
    case 333:
      // Sliders render while dragged only with "Instant Preview".
      setInstantPreview(getCtlVal(333) != 0, kControlCount);
      return 1;
    default:
      return 0;
  }
}

int AmbrelloPlugin::onSlotCopy() {
  const int current = std::clamp(getCtlVal(141), 0, kSlots - 1);
  QuoMenu* menu = createPopupMenu(141);
  if (!menu) return 1;
  for (int s = 0; s < kSlots; ++s) {
    const std::string title = "Copy to Preview " + std::to_string(s + 1);
    insertMenuItem(menu, s + 1, title.c_str(), s == current ? 3 : 0);
  }
  const int chosen = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  destroyMenu(menu);
  if (chosen < 1 || chosen > kSlots || chosen - 1 == current) return 1;
  settings_.slots[current] = snapshot();
  settings_.slots[chosen - 1] = settings_.slots[current];
  return 1;
}

void AmbrelloPlugin::storeGroupStates() {
  auto* list = dynamic_cast<PresetListView*>(ctl[124].view);
  if (!list || list->m_listGroups.size() < 22) return;
  for (int g = 0; g < 22; ++g) groupStates[g] = std::min(getCtlGroupState(124, g), 1);
}

int AmbrelloPlugin::onExpandAll() {
  const bool collapse = std::strcmp(getCtlText(126), "-") == 0;
  auto* list = dynamic_cast<PresetListView*>(ctl[124].view);
  if (list && list->m_listGroups.size() >= 22)
    for (int g = 0; g < 22; ++g) setCtlGroupState(124, g, collapse ? 0 : 1);
  setCtlText(126, collapse ? "+" : "-");
  if (list && getCtlVal(349) == 0) {
    list->clearItemsList();
    list->updateItemsList();
  }
  if (list) list->table.reloadData();
  return 1;
}
