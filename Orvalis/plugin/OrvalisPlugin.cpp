/*
 * Runs the filter's dialog: it keeps the light and colour records in step with the sliders, reads
 * and writes settings, and gives each render a copy of the whole state. Events enter through
 * OnCtl, which handles them or calls send, often with an EV_USER command, so layout, selection,
 * defaults and files share one dispatcher. File commands work on commandPath(), which the caller
 * fills before sending kRead or kWrite. The sliders show one light and one colour row at a time,
 * so they are stored before the selection changes and loaded after it. OnFilterStart sets up the
 * state, and ForEveryTile hands it to the renderer.
 */
#include "OrvalisPlugin.h"

#include "CheckedFormat.h"
#include "OVTables.h"
#include "QuoColor.h"
#include "QuoText.h"
#include "QuoTableDialog.h"
#include "QuoThreads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ctime>
#include <string>

using namespace orvalis;

namespace {

// The preview's cursors by number, with their hot spots; the last one has no image of its own.
const MyCursorInfo kCursors[] = {{"EyeDropper.tif", 0, 15}, {"Hand.tif", 7, 15}, {"MoveV.tif", 7, 7}, {"MoveH.tif", 7, 7},
                                 {"Cross.tif", 6, 10},      {"Resize.tif", 7, 7}, {"", 0, 0}};

// Index of the string array that txt() reads all dialog and message texts from.
constexpr int kTexts = 24;
constexpr uint32_t kControlHeld = 0x40000;  // Control in the framework's modifier flags
// Value of two independent markers: startMarker() holds it while the dialog is set up, and
// partialMarker() holds it while a reset reads a file that must not replace every control.
constexpr int kStarted = 1111;
// Passed as the data of kRead: control 0 keeps its value and no new layout is sent.
constexpr int kKeepMode = -12345;
// The order follows controls 199 to 202, because onTool computes the tool as n - 199.
enum Tool { kHand = 0, kCross = 1, kEyedropper = 2, kSplit = 3 };
// These numbers travel in the control argument of an EV_USER event and overlap real control
// numbers. send(3, EV_USER, ...) reads settings, while send(3, EV_CLICK, ...) acts on control 3,
// so the event has to be tested before the number.
enum Command { kHistoShow = 0, kHistoCalc = 1, kWrite = 2, kRead = 3, kLayout = 4, kSelect = 5, kDelete = 6, kDefaults = 8 };
// Commands sent as clicks, so they are handled in the same switch as the clicks of real controls.
enum Pseudo { kUndo = 45, kLoadPreset = 49, kSavePreset = 50 };
// Indexed by the value of control 83, which is clamped to 0..1 wherever it is used here.
const char* const kLanguages[] = {"English", "German"};
// Digit and keypad key of lights 0 to 9.
constexpr int kNumAr[10][2] = {{49, 97}, {50, 98}, {51, 99}, {52, 100}, {53, 101},
                               {54, 102}, {55, 103}, {56, 104}, {57, 105}, {48, 96}};

// A plain membership test; OnCtl also uses it for control numbers, not just for modes.
bool inModes(int m, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), m) != set.end(); }

}  // namespace

// The cursors with their own hot spots.
const QuoConfig kOrvalisConfig{"Orvalis", "com.Velmora.OrvalisUB", 256, false, "OV", nullptr,
                               static_cast<int>(std::size(kCursors)), &About, 256, false, nullptr, kCursors};

// Static, so shared by all instances. A user's click on one of a few option controls sets it, and
// a cancel then still writes the settings.
bool OrvalisPlugin::SaveOnCancel = false;

OrvalisPlugin::OrvalisPlugin() : QuoPlugin(kOrvalisConfig) {
  std::snprintf(title, sizeof title, "%s", kOrvalisTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kOrvalisConfig.bundleId);
  // Click-dragging starts off, matching the hand tool; onTool turns it on for the other three.
  setClickDrag(0);
}

// --- helpers -------------------------------------------------------------------------------

const char* OrvalisPlugin::txt(int n) const {
  // A missing text becomes an empty string, so callers can test the first character or pass the
  // result to a %s format.
  const char* t = getArrayString(kTexts, n);
  return t ? t : "";
}

// Image pixels per preview pixel, by which mouse positions are multiplied. Without a dialog it is
// 1; with the fit setting it comes from the proxy scale, since ZOOM_FIT is a marker and not a
// factor.
int OrvalisPlugin::zoomDivisor() { return dialogUp() ? (zoom == ZOOM_FIT ? CalcProxyScaleFactor() : std::max(1, zoom)) : 1; }

// At least 1 even for an empty image; both the reading and the writing of settings files take it.
int OrvalisPlugin::minWH() const { return std::max(1, std::min(ctx.imageWidth, ctx.imageHeight)); }

// The colour is set as the drawn colour and also as the control's value, because settings files
// and render parameters are collected from the values.
void OrvalisPlugin::setSwatch(int n, int colour) {
  setCtlColor(n, colour);
  setCtlVal(n, colour);
}

void OrvalisPlugin::focusPreview() { setCtlFocus(ctl[253].view); }

// --- dialog --------------------------------------------------------------------------------

static_assert(kLabel == kQuoLabelRow && kNoRange == kQuoNoRange);

// Creates the controls in table order. Tab pages, the help box and the histogram are attached as
// soon as their row exists, because they need the control just made.
void OrvalisPlugin::CreateCtls() {
  static QuoAboutFields about = {"Velmora Imaging", "Quillon", kOrvalisTitle, "Orvalis.plugin",
                                 "Lighting and exposure correction", "Photo Correction Plugin", nullptr,
                                 "Light where the photograph needs it", "1.03"};
  beginTableDialog(*this, about);
  for (const CtlRow& table : controlTable()) {
    // Works on a copy, since the table is constant and the state of control 219 depends on the
    // machine.
    CtlRow row = table;
    const int n = row.n;
    // With one processor control 219 gets state 1 instead of 3, the same pair onZoom uses to
    // switch its buttons off and on.
    if (n == 219) row.state = countProcessors() > 1 ? 3 : 1;
    createTableRow(*this, row, n == 252 ? 0 : 512, row.tab, row.page);
    if (row.kind == CTLCLASS_SLIDER) {
      ctl[n].defVal = row.dblValue;
      if (row.pageStep) setCtlPageSize(n, row.pageStep);
    }
    if (row.colour >= 0) setCtlColor(n, static_cast<uint32_t>(row.colour));
    switch (n) {
      case 97: getTabViews(97, tonePages_, 6); break;
      case 95: getTabViews(95, maskPages_, 4); break;
      case kHelpTab: {
        ak::View* views[4] = {};
        getTabViews(kHelpTab, views, 4);
        // Only the third page is kept: it shows the colour read-out and has to be redrawn when the
        // mouse moves or a render asks for it.
        infoPage_ = views[2];
        createHelpBox(*this, {kHelpTab, kHelpBox, kHelpIntro, kHelpCheck, CTLACTION_NONE, 0});
        break;
      }
      case 94: createHistogram(*this, {55, 93, 77, 89, 88, 92, 25, 335, 336}); break;
      case 3: instantPreviewCtl = 3; break;
      default: break;
    }
  }
  // Has to follow the loop, because it measures four finished controls.
  MoveControls();
  setCtlFocus();
}

// Centres the group from control 38 to control 37 in the gap between 58 and 138. With the group
// from 100 to 200 and the gap from 120 to 240, d is 180 - 150 = 30, and both controls move right
// by 30.
void OrvalisPlugin::MoveControls() {
  const int left = getCtlPos(38, 0), right = getCtlPos(37, 0) + getCtlPos(37, 2);
  const int from = getCtlPos(58, 0) + getCtlPos(58, 2), to = getCtlPos(138, 0);
  const int d = (from + to) / 2 - (left + right) / 2;
  setCtlPos(38, getCtlPos(38, 0) + d, -1, -1, -1);
  setCtlPos(37, getCtlPos(37, 0) + d, -1, -1, -1);
}

// Looks a view up among the stored pages, which stay the same when onModeLayout assigns them to
// other tab positions. The test for a null view keeps it from matching an empty slot, and *tab is
// written only on a match.
bool OrvalisPlugin::IsTabViewItemView(ak::View* view, int* tab) {
  for (ak::View* p : tonePages_)
    if (p == view && view) return *tab = 97, true;
  for (ak::View* p : maskPages_)
    if (p == view && view) return *tab = 95, true;
  return false;
}

// --- dispatch ------------------------------------------------------------------------------

int OrvalisPlugin::OnCtl(int n) {
  const int ev = ctx.event;
  // Only the user's own clicks count; those the code sends itself, such as the language click at
  // start, leave the flag alone.
  if (ev == EV_CLICK && !ownSend() && inModes(n, {81, 79, 83, 219, 77, 3, 4})) SaveOnCancel = true;
  if (ev == EV_RESIZE) {
    // Item 15 fits the image to the preview, so a new size needs a new zoom. Any other item keeps
    // its zoom and needs just a new preview.
    if (c(87) == 15) send(87, EV_CLICK, 15);
    else doAction(CTLACTION_PREVIEW);
    UpdateTrackingArea(253);
    return 1;
  }
  // Entering and leaving the preview go on to the general code below, which handles help text and
  // keyboard focus.
  if (n == 253 && ev != EV_MOUSEENTER && ev != EV_MOUSELEAVE) return onPreview(ev);
  if (ev == EV_USER) {
    switch (n) {
      case kHistoShow:
        FillHistogramImage(5);
        refreshCtl(94);
        ShowHistoInfo(5);
        return 1;
      case kHistoCalc: CalcHistogram(5, 0, 0); return 1;
      case kWrite: return writeSettings();
      case kRead: return readSettings(ctx.evData);
      case kLayout: return onModeLayout();
      case kSelect: selectLight(ctx.evData); return 1;
      case kDelete: deleteLight(); return 1;
      case kDefaults: defaults(ctx.evData); return 1;
      default: return 0;
    }
  }
  // Slider changes go into the records at once, so a render between two selections already sees
  // them. The other branches keep the swatches and the simple mask choices in line with their
  // sliders.
  if (ev == EV_VALUE) {
    if (n >= 60 && n <= 65) {
      storeLightSliders();
      return 1;
    }
    if (n == 70 || n == 71 || n == 73 || n == 76) {
      storeColorSliders(c(74));
      return 1;
    }
    if (n >= 31 && n <= 33) {
      setSwatch(36, swatchOfShift(c(31), c(32), c(33)));
      return 1;
    }
    if (n >= 51 && n <= 53) {
      setSwatch(56, swatchOfShift(c(51), c(52), c(53)));
      return 1;
    }
    if (inModes(n, {1, 6, 8, 9, 10, 12})) return onFineTune(n);
    return 0;
  }
  if (ev == EV_CONTEXTMENU) return n == 82 ? onResetMenu() : 0;
  if (ev == EV_MOUSEENTER) {
    if (n == 253) {
      if (c(59)) {
        // Two parts are joined: a hint for the mode, which light modes drop while control 37 is
        // on, and a hint for the split view chosen by controls 38 and 37.
        std::string help = vsMode() && !c(37) ? txt(204) : colorMode() ? txt(205) : "";
        help += txt(c(38) <= 0 ? 208 : c(37) ? 207 : 206);
        if (!help.empty()) setCtlText(69, help.c_str());
      }
      if (vsMode()) {
        // In light modes the preview takes the focus so that keys can move lights; the control
        // that had it gets it back when the mouse leaves.
        savedFocus_ = getCtlFocus();
        focusPreview();
      }
      return 1;
    }
    return onHelp(n, ctx.evData);
  }
  if (ev == EV_MOUSELEAVE) {
    if (n == 253) {
      if (vsMode() && savedFocus_) setCtlFocus(savedFocus_);
      // Cleared after use, so that a later leave event cannot restore an outdated focus.
      savedFocus_ = nullptr;
      return 1;
    }
    if (n != 69 && (ctl[n].state & CTLSTATE_VISIBLE)) setCtlFontColor(n, 0);
    if (c(59)) setCtlText(69, txt(101));
    return 1;
  }
  if (ev == EV_REFRESH && n == 94) return send(kHistoShow, EV_USER, 0);
  if (ev != EV_CLICK) return 0;
  switch (n) {
    case 0: send(kLayout, EV_USER, ctx.evData); return 0;
    case 97: return onToneTab();
    case 95: return onMaskTab();
    case 101: return onInfoTab();
    // Turning the help check box on or off changes whether controls need hover tracking, which
    // onInfoTab decides.
    case 59: onInfoTab(); return 0;
    case 19: return onMaskMethod();
    case 130: case 131: case 132: case 133: case 134: case 135: return onAutoMask(n);
    case 14: case 15: case 16: case 5:
      // These four exclude each other: switching one on clears the other three, while switching it
      // off leaves all four off.
      if (c(n))
        for (int k : {14, 15, 16, 5})
          if (k != n) setCtlVal(k, 0);
      return 0;
    case 89: case 93: send(kHistoShow, EV_USER, 0); return 1;
    // Marks the histogram as stale; onInfoTab calculates it again when its page is next selected.
    case 77: histoComputed = false; return 1;
    case 3: setInstantPreview(c(3) != 0, kControlCount); return 0;
    case 83: return onLanguage();
    case 80: OpenManual("OrvalisManual.pdf"); return 1;
    case kUndo: return onUndo();
    case kLoadPreset: return loadPreset(true, nullptr);
    case kSavePreset: return savePreset();
    case 13: return onPresetMenu();
    case 17: return vsMode() ? onLightMenu() : 1;
    case 74:
      // The event data holds the row shown before the click. The sliders still belong to that row,
      // so they are stored there before the new row overwrites them.
      storeColorSliders(ctx.evData);
      loadColorSliders(c(74));
      return 0;
    case 36: case 56: return onSwatch(n);
    case 199: case 200: case 201: case 202: return onTool(n);
    case 38:
      if (tool() != kSplit) return 0;
      // The multi view gets the cross, split positions up to 3 the vertical move cursor and higher
      // ones the horizontal one. Positions 0 and 1 have nothing to drag, so the hand tool takes
      // over.
      setPreviewCursor(previewCursor() = c(37) ? 4 : c(38) <= 3 ? 2 : 3);
      if (c(38) <= 1) send(199, EV_CLICK, 0);
      return 0;
    case 37:
      // Starts the crossing point in the middle of the preview: with x0 = 10 and x1 = 210 it lies
      // at 110. Switching the multi view off sets the split back to zero.
      if (c(37)) splitX() = (ctx.x1 - ctx.x0) / 2 + ctx.x0, splitY() = (ctx.y1 - ctx.y0) / 2 + ctx.y0;
      else splitX() = splitY() = 0;
      send(38, EV_CLICK, c(38));
      return 0;
    case 87: case 90: case 91: return onZoom(n);
    case 138: case 139: {
      // Two shortcuts for items of zoom control 87: 138 picks item 15 and 139 picks item 0. If the
      // item is already set nothing is sent.
      const int item = n == 138 ? 15 : 0;
      if (c(87) == item) return 1;
      const int old = setCtlVal(87, item);
      send(87, EV_CLICK, old);
      return 0;
    }
    case 82: return onReset();
    case 79: {
      const int prev = ctx.evData;
      char t[kQuoStrLen] = {};
      // Choice 3 needs an image title, so without one the earlier choice, which the event data
      // carries, is put back.
      if (c(79) == 3 && !(getImageTitle(t) && t[0])) {
        ErrorOk("%s", txt(168));
        setCtlVal(79, prev);
      } else if (c(79) == 2) {
        chooseOwnDefaults(ownDefaults(), txt(170), "ovp", 79, prev);
      }
      return 1;
    }
    case 81: {
      char t[kQuoStrLen] = {};
      // The same rule for the start-up choice: item 2 is refused for an image without a title.
      if (c(81) == 2 && !(getImageTitle(t) && t[0])) {
        ErrorOk("%s", txt(168));
        setCtlVal(81, ctx.evData);
      }
      return 0;
    }
    case 255: return onOk();
    case 254: return onCancel();
    default: return 0;
  }
}

// --- mode layout and pages ----------------------------------------------------------------

void OrvalisPlugin::setToolImages() {
  const int m = c(0);
  // Modes that offer the cross and the eyedropper. Both sets must match the checks in onTool, or a
  // button would look usable and do nothing, or the reverse.
  const bool cross = inModes(m, {2, 6, 8, 9, 10}), eye = inModes(m, {5, 6, 9, 10});
  const int t = tool();
  setCtlImage(ctl[199].view, t == kHand ? "hand_on.bmp" : "hand_off.bmp");
  setCtlImage(ctl[200].view, t == kCross ? "cross_on.bmp" : cross ? "cross_off.bmp" : "cross_grey.bmp");
  setCtlImage(ctl[201].view, t == kEyedropper ? "eyedropper_on.bmp" : eye ? "eyedropper_off.bmp" : "eyedropper_grey.bmp");
  setCtlImage(ctl[202].view, t == kSplit ? "splitdrag_on.bmp" : "splitdrag_off.bmp");
}

int OrvalisPlugin::onModeLayout() {
  // Rebuilds both tab controls for the mode in control 0. They are hidden first and shown again
  // only when their labels, pages and control visibility are settled.
  const int m = c(0);
  show(97, false);
  show(95, false);
  // Modes with the cross select it; in the others an active cross gives way to the hand.
  if (inModes(m, {2, 6, 8, 9, 10})) {
    send(200, EV_CLICK, 0);
  } else if (tool() == kCross) {
    send(199, EV_CLICK, 0);
  }
  // Modes below 5 and mode 8 have no eyedropper, so it must not stay active there.
  if ((m < 5 || m == 8) && tool() == kEyedropper) send(199, EV_CLICK, 0);
  setToolImages();
  // Modes 0 and 4 have no mask tab and hide these four switches, so they are cleared as well.
  if (m == 0 || m == 4)
    for (int k : {14, 15, 16, 5}) setCtlVal(k, 0);
  setCtlText(19, txt(179));
  setCtlText(26, m == 1 ? txt(180) : "");
  setCtlText(46, m == 1 ? txt(180) : "");

  // Tab texts and page indices side by side, with -1 ending a list. The texts are numbers for
  // txt(), the views index tonePages_ or maskPages_.
  struct Layout {
    int tone[4];
    int toneViews[4];
    int mask[2];
    int maskViews[2];
  };
  Layout L{{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1}, {-1, -1}};
  switch (m) {
    case 0: case 4: L = {{183, -1, -1, -1}, {0, -1, -1, -1}, {-1, -1}, {-1, -1}}; break;
    case 1:
      L = {{184, 195, -1, -1}, {0, 2, -1, -1}, {187, -1}, {0, -1}};
      // onToneTab hides controls 23 and 43 in this mode, so values left from another mode must not
      // reach the render.
      for (int k : {23, 43, 22, 42}) setCtlVal(k, 0);
      setCtlVal(19, 4);
      setCtlVal(2, 1);
      break;
    case 2:
      L = {{189, -1, -1, -1}, {0, -1, -1, -1}, {188, -1}, {1, -1}};
      setCtlVal(23, 0);
      // Mode 2 hides the reflection slider because storeLightSliders stores a fixed 100 for it.
      show(65, false);
      break;
    case 5:
      L = {{184, 194, 195, 196}, {0, 1, 2, 3}, {187, 243}, {0, 3}};
      setCtlText(7, txt(197));
      break;
    case 6:
      L = {{189, 194, 156, 157}, {0, 1, 2, 3}, {188, 198}, {1, 3}};
      setCtlText(7, txt(197));
      show(65, true);
      break;
    case 8:
      L = {{191, -1, -1, -1}, {0, -1, -1, -1}, {190, -1}, {2, -1}};
      setCtlVal(23, 0);
      // Mode 8 works without a range: the slider is zeroed and hidden, and storeColorSliders
      // stores 0 as well.
      setCtlVal(71, 0);
      show(71, false);
      break;
    case 9:
      L = {{192, -1, -1, -1}, {1, -1, -1, -1}, {190, -1}, {2, -1}};
      setCtlText(7, txt(193));
      show(71, true);
      break;
    case 10:
      L = {{191, 192, 156, 157}, {0, 1, 2, 3}, {190, -1}, {2, -1}};
      setCtlText(7, txt(193));
      show(71, true);
      break;
    default: return 1;
  }
  // Joins the labels with bars, attaches the matching pages and records which page stands at each
  // position. In mode 9 the single tone tab shows page 1, so toneShown_ becomes 1, -1, -1, -1.
  auto rename = [&](int tab, const int* texts, const int* views, int count, ak::View** pages) {
    std::string labels;
    int pagesUsed = 0;
    for (int i = 0; i < count && texts[i] >= 0; ++i) {
      if (i) labels += "|";
      labels += txt(texts[i]);
      ++pagesUsed;
    }
    renameTabs(tab, labels.c_str(), pagesUsed);
    for (int i = 0; i < pagesUsed; ++i) setTabViewItemView(tab, i, pages[views[i]]);
    int* shown = tab == 97 ? toneShown_ : maskShown_;
    for (int i = 0; i < 4; ++i) shown[i] = i < pagesUsed ? views[i] : -1;
    return pagesUsed;
  };
  rename(97, L.tone, L.toneViews, 4, tonePages_);
  const bool mask = L.mask[0] >= 0;
  if (mask) rename(95, L.mask, L.maskViews, 2, maskPages_);
  // Controls 26 and 46 exist once and move to the page where the mode needs them: tone pages 0 and
  // 2 in mode 1, otherwise pages 1 and 3.
  AddToView(26, m == 1 ? tonePages_[0] : tonePages_[1]);
  if (inModes(m, {5, 6, 10})) AddToView(46, tonePages_[3]);
  else if (m == 1) AddToView(46, tonePages_[2]);
  setCtlVal(97, 0);
  // Sent while the tab is still hidden, so onToneTab sets the visibility of the page's controls
  // before the user sees them.
  send(97, EV_CLICK, 0);
  show(97, true);
  if (mask) {
    setCtlVal(95, 0);
    send(95, EV_CLICK, 0);
    // Modes 5 and 6 run onMaskMethod too, since it decides which fine-tuning controls show.
    if (m == 5 || m == 6) send(19, EV_CLICK, 4);
    show(95, true);
  }
  for (int k : {14, 15, 16, 5}) show(k, mask);
  // The hover areas must follow the controls that have just moved, appeared or vanished.
  UpdateTrackingAreas();
  return 1;
}

int OrvalisPlugin::onToneTab() {
  // Runs for the user's clicks and for the layout's own click, and decides which tone controls the
  // mode shows.
  const int m = c(0);
  show(26, m != 0 && m != 4);
  show(46, m != 0 && m != 4);
  const bool shadowExtra = inModes(m, {4, 5, 6, 9, 10});
  for (int k : {23, 20, 21}) show(k, shadowExtra);
  // Control 29 serves both colour pages and moves to the one in use; mode 9 has only page 1.
  if (inModes(m, {5, 6, 9, 10})) AddToView(29, c(97) == 1 || m == 9 ? tonePages_[1] : tonePages_[3]);
  show(43, inModes(m, {4, 5, 6, 10}));
  show(40, inModes(m, {5, 6, 10}));
  show(41, inModes(m, {5, 6, 10}));
  // Shift-click resets the page shown; the filter's own clicks never count as Shift-clicks.
  if (!ownSend() && getModifiers() == MODKEY_SHIFT) {
    // Parts 4 to 7 are the Shadows, S-Color, Highlights and H-Color views.
    const int view = toneShown_[std::clamp(c(97), 0, 3)];
    // The part follows the page, not the tab position: the first tab of mode 9 shows page 1 and so
    // resets part 5. An unused position falls back to part 4.
    send(kDefaults, EV_USER, view < 0 ? 4 : 4 + view);
    doAction(CTLACTION_PREVIEW);
  }
  UpdateTabTrackingAreas();
  return 1;
}

int OrvalisPlugin::onMaskTab() {
  const int m = c(0);
  if (m == 1 || m == 5) {
    // Controls 135 and 145 belong to mode 5 alone. Control 131 chooses between 132 and 133 with
    // their labels, and onAutoMask makes the same switch when it changes.
    show(135, m == 5);
    show(145, m == 5);
    show(132, c(131) == 0);
    show(142, c(131) == 0);
    show(133, c(131) != 0);
    show(143, c(131) != 0);
  }
  if (!ownSend() && getModifiers() == MODKEY_SHIFT) {
    // The part of the page shown: Fine Tune (view 3) or the choices, lights and colours.
    send(kDefaults, EV_USER, maskShown_[std::clamp(c(95), 0, 3)] == 3 ? 3 : 2);
    doAction(CTLACTION_PREVIEW);
  }
  UpdateTabTrackingAreas();
  return 1;
}

int OrvalisPlugin::onInfoTab() {
  // Hover help only while the Help page shows and its check box is on.
  trackHoverHelp(c(101) == 0 && c(59));
  // The histogram is calculated only when its page is selected and no valid one exists.
  // Calculation has to come before display.
  if (c(101) == 1 && !histoComputed) {
    send(kHistoCalc, EV_USER, 0);
    send(kHistoShow, EV_USER, 0);
  }
  return 1;
}

int OrvalisPlugin::onMaskMethod() {
  const int v = c(19), m = c(0);
  // Item 3 changes nothing.
  if (v == 3) return 0;
  // Three groups of methods: items 0 and 1 swap controls 6 and 10 for 11, item 2 shows 6 and 10
  // without 9 and 12, and items from 4 on show all four.
  const bool cb = v == 0 || v == 1, bwm = v == 2, light = v >= 4;
  show(6, !cb);
  show(12, light);
  show(9, light);
  show(10, !cb);
  show(11, cb);
  show(1, true);
  if (cb || bwm) show(8, false);
  else if (m == 5 || m == 6) show(8, true);
  // The help box follows a method the user chose; the layout's own click leaves it to the pointer.
  if (!ownSend()) send(19, EV_MOUSEENTER, -1);
  return 0;
}

int OrvalisPlugin::onAutoMask(int n) {
  // The simple choices apply to method 4 with control 2 on, so both are set before the choice is
  // translated into fine-tuning values.
  setCtlVal(19, 4);
  setCtlVal(2, 1);
  const int v = c(n);
  switch (n) {
    case 130: setCtlVal(6, thresholdForDepth(v)); break;
    case 131:
      show(132, v == 0), show(142, v == 0), show(133, v != 0), show(143, v != 0);
      // onFineTune translates back: values of control 9 above 49 count as item 1, the rest as item
      // 0.
      setCtlVal(9, v == 0 ? 0 : 100);
      break;
    case 132: {
      const AntiHaloValues a = antiHaloForItem(v);
      setCtlVal(12, a.antiHalo);
      setCtlVal(10, a.shift);
      break;
    }
    // Steps of 25, so item 3 gives a shift of 75.
    case 133: setCtlVal(10, v * 25); break;
    case 134: setCtlVal(1, radiusForDetails(v)); break;
    case 135: setCtlVal(8, hueForColorFilter(v)); break;
    default: break;
  }
  return 0;
}

// The reverse of onAutoMask: a moved slider selects the simple choice that fits its value.
int OrvalisPlugin::onFineTune(int n) {
  switch (n) {
    case 1: setCtlVal(134, detailsForRadius(c(1))); break;
    case 6: setCtlVal(130, depthForThreshold(c(6))); break;
    case 8: setCtlVal(135, colorFilterItem(c(8))); break;
    case 9: setCtlVal(131, c(9) > 49 ? 1 : 0); break;
    default:
      // Handles controls 10 and 12 together, because the item of control 132 depends on both
      // values.
      setCtlVal(133, shadowShiftItem(c(10)));
      setCtlVal(132, antiHaloItem(c(12), c(10)));
      break;
  }
  return 1;
}

int OrvalisPlugin::onHelp(int n, int data) {
  // Highlights the control before the help checks, so that does not depend on the help page. The
  // mouse-leave event sets the colour back to 0.
  if (n != 69 && (ctl[n].state & CTLSTATE_VISIBLE)) setCtlFontColor(n, 0x0000C4);
  if (c(101) != 0 || !c(59)) return 1;
  const int m = c(0);
  // Data of -1 means the tab's current item; any other value is the item itself.
  auto item = [&](int tab) { return data == -1 ? c(tab) : data; };
  int t = n;
  if (n == 101) {
    t = 101 + item(101);
  } else if (n == 97) {
    const int i = item(97);
    if (i == 0) t = m == 1 ? 215 : m == 5 ? 214 : vsMode() ? 216 : (m == 8 || m == 10) ? 217 : m == 9 ? 220 : 97;
    else if (i == 1) t = m == 1 ? 218 : m == 5 ? 98 : vsMode() ? 219 : (m == 9 || m == 10) ? 220 : 97;
    else if (i == 2) t = (m == 1 || m == 5) ? 99 : m == 6 ? 221 : m == 10 ? 222 : 97;
    else if (i == 3) t = (m == 1 || m == 5) ? 100 : m == 6 ? 223 : m == 10 ? 224 : 97;
    else t = 97;
  } else if (n == 95) {
    const int i = item(95);
    if (i == 0) t = (m == 1 || m == 5) ? 95 : vsMode() ? 209 : colorMode() ? 210 : 95;
    else t = m == 5 ? 96 : m == 6 ? 211 : 95;
  } else if (n == 0 || n == 75) {
    t = 0;
  } else if (n >= 140 && n <= 145) {
    // These labels share the text of their controls: 143 uses text 133.
    t = n - 10;
  } else if (n == 7 || n == 19 || n == 74) {
    if (m == 1 || m == 5 || m == 6) {
      const int method = c(19);
      // In modes with mask methods the text follows the chosen method, not the control under the
      // mouse; all methods from 3 on share text 212.
      t = method == 0 ? 7 : method == 1 ? 19 : method == 2 ? 74 : 212;
    } else if (colorMode()) {
      t = 213;
    }
  } else if ((n >= 20 && n <= 24) || n == 26 || n == 27) {
    // The shadow controls use the texts of their highlight counterparts, 20 higher: 23 shows text
    // 43.
    t = n + 20;
  } else if (n == 29 || n == 35 || n == 55) {
    t = 55;
  } else if (n == 34 || n == 54) {
    t = 54;
  } else if ((n >= 31 && n <= 33) || (n >= 51 && n <= 53)) {
    t = 53;
  } else if (n == 36 || n == 56) {
    t = 56;
  } else if (n == 59 || n == 69) {
    t = 101;
  } else if (n == 90 || n == 91) {
    t = 90;
  }
  const char* text = txt(t);
  // A control without a text of its own falls back to text 256; if that is empty too, the box
  // keeps what it shows.
  if (!text[0]) text = txt(256);
  if (text[0]) setCtlText(69, text);
  return 1;
}

int OrvalisPlugin::onLanguage() {
  const int lang = std::clamp(c(83), 0, 1);
  readLanguageStrings(kLanguages[lang], 257, 512, 0, 0);
  // The layout fetches its tab labels through txt(), so it has to run after the new strings are
  // loaded.
  send(kLayout, EV_USER, c(0));
  const int cpus = countProcessors();
  if (cpus > 1) setCtlText(219, formatInts(txt(119), "Multi-CPU Off (%d)", {cpus}).c_str());
  if (contentView) contentView->setNeedsDisplay();
  return 1;
}

int OrvalisPlugin::onUndo() {
  // Only a snapshot that a render stored is restored.
  if (render_.undoStored < 2) return 1;
  for (int n = 0; n < 256; ++n) setCtlVal(n, render_.undo[n][0]);
  // The loop changes only control values. The selected light and the current colour row are then
  // refilled from the restored sliders, with control 74 already back at its restored row.
  storeLightSliders();
  storeColorSliders(c(74));
  // The restored mode needs its layout.
  if (dialogUp()) send(kLayout, EV_USER, c(0));
  return 0;
}

// --- lights and colour masks ---------------------------------------------------------------

void OrvalisPlugin::storeLightSliders() {
  // Writes the sliders into the selected light but leaves its position alone. The index is
  // clamped, so a selection beyond the list reaches the last light instead of memory outside it.
  if (lights.empty()) return;
  OVLight& l = lights[std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1)];
  l.size = c(60), l.ovality = c(61), l.hardness = c(62), l.intensity = c(63), l.angle = c(64);
  l.reflection = c(0) == 2 ? 100 : c(65);
}

void OrvalisPlugin::loadLightSliders() {
  if (lights.empty()) return;
  const OVLight& l = lights[std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1)];
  setCtlVal(60, l.size), setCtlVal(61, l.ovality), setCtlVal(62, l.hardness);
  setCtlVal(63, l.intensity), setCtlVal(64, l.angle), setCtlVal(65, l.reflection);
}

void OrvalisPlugin::selectLight(int i) {
  if (i < 0 || i >= static_cast<int>(lights.size())) return;
  // The order matters: the sliders are stored under the old index, then the index changes, then
  // the new light is loaded. Changing the index first would write the old light's values into the
  // new one. An index outside the list is ignored.
  storeLightSliders();
  selected() = i;
  focusPreview();
  loadLightSliders();
}

void OrvalisPlugin::deleteLight() {
  // Lights cannot be deleted in the multi view, and the last one is kept with a message, so the
  // list does not become empty here.
  if (c(37)) return;
  if (lights.size() <= 1) {
    ErrorOk("%s", txt(160));
    return;
  }
  const int s = std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1);
  lights.erase(lights.begin() + s);
  // Deleting the last of three lights, index 2, moves the selection to 1. Deleting an earlier one
  // keeps the index, which then names the light that followed.
  if (s >= static_cast<int>(lights.size())) selected() = static_cast<int>(lights.size()) - 1;
  // The sliders show the light now selected, not the deleted one.
  loadLightSliders();
}

void OrvalisPlugin::storeColorSliders(int row) {
  // Only rows 0 to 5 exist; other values of control 74 are ignored here and in loadColorSliders.
  if (row < 0 || row > 5) return;
  colors[row] = {c(73), c(70), c(0) == 8 ? 0 : c(71), c(76)};
}

void OrvalisPlugin::loadColorSliders(int row) {
  if (row < 0 || row > 5) return;
  setCtlVal(73, colors[row].intensity), setCtlVal(70, colors[row].radius);
  setCtlVal(71, colors[row].range), setCtlVal(76, colors[row].impact);
}

int OrvalisPlugin::onLightMenu() {
  // Menu ids come in ranges: from 7 on they select a light, 101 to 108 copy one value or all of
  // them to the other lights, and from 201 on they copy the whole light to a single other one.
  QuoMenu* menu = createPopupMenu(17);
  if (!menu) return 1;
  const int count = static_cast<int>(lights.size());
  auto lightName = [&](int i) { return formatInts(txt(231), "%d", {i + 1}); };
  insertMenuItem(menu, 1, txt(c(18) ? 226 : 227), 0);
  insertMenuItem(menu, 2, "---", 0);
  QuoMenu* copyValue = createSubMenu();
  const int copyTexts[7] = {232, 233, 234, 235, 236, 237, -1};
  // Id 107 is a separator, which is why "all values" follows as 108.
  for (int i = 0; i < 7; ++i) insertMenuItem(copyValue, 101 + i, copyTexts[i] < 0 ? "---" : txt(copyTexts[i]), 0);
  insertMenuItem(copyValue, 108, txt(230), 0);
  insertMenuItem(menu, 3, txt(228), 0, copyValue);
  QuoMenu* copyTo = createSubMenu();
  for (int i = 0; i < count; ++i) insertMenuItem(copyTo, 201 + i, lightName(i).c_str(), i == selected() ? MENUITEM_DISABLED : 0);
  insertMenuItem(menu, 4, txt(229), 0, copyTo);
  insertMenuItem(menu, 5, txt(238), 0);
  insertMenuItem(menu, 6, "---", 0);
  for (int i = 0; i < count; ++i) insertMenuItem(menu, 7 + i, lightName(i).c_str(), i == selected() ? 4096 : 0);
  const int id = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  destroyMenu(menu);
  if (id <= 0) return 1;
  // Brings the selected light up to date before it is copied as the source.
  storeLightSliders();
  const OVLight from = lights[std::clamp(selected(), 0, count - 1)];
  if (id == 1) {
    setCtlVal(18, !c(18));
  } else if (id == 5) {
    send(kDelete, EV_USER, 0);
  } else if (id >= 7 && id < 7 + count) {
    send(kSelect, EV_USER, id - 7);
  } else if (id >= 101 && id <= 108) {
    for (int i = 0; i < count; ++i) {
      if (i == selected()) continue;
      OVLight& l = lights[i];
      if (id == 101 || id == 108) l.intensity = from.intensity;
      if (id == 102 || id == 108) l.size = from.size;
      if (id == 103 || id == 108) l.ovality = from.ovality;
      if (id == 104 || id == 108) l.angle = from.angle;
      if (id == 105 || id == 108) l.hardness = from.hardness;
      if (id == 106 || id == 108) l.reflection = from.reflection;
    }
  } else if (id >= 201 && id < 201 + count) {
    OVLight& l = lights[id - 201];
    // The target keeps its own position; otherwise both lights would lie on top of each other.
    const int x = l.x, y = l.y;
    l = from;
    l.x = x, l.y = y;
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// --- tools, swatches, picks ----------------------------------------------------------------

int OrvalisPlugin::onTool(int n) {
  const int m = c(0);
  // A tool the mode does not offer is refused before anything changes, which matters for keyboard
  // shortcuts that do not go through the buttons.
  if (n == 200 && !inModes(m, {2, 6, 8, 9, 10})) return 1;
  if (n == 201 && !inModes(m, {5, 6, 9, 10})) return 1;
  tool() = n - 199;
  setClickDrag(n == 199 ? 0 : 1);
  setToolImages();
  int result = 1;
  if (n == 199) previewCursor() = 1;
  if (n == 200) previewCursor() = 4;
  if (n == 201) {
    previewCursor() = 0;
    // Unless the shadow swatch is already the target, the eyedropper takes the highlight swatch,
    // or the shadow swatch in mode 9, which has no highlight page. The framed swatch and the tone
    // tab then follow the target.
    if (colourTarget() != 1) {
      colourTarget() = m == 9 ? 1 : 2;
      setDrawBorder(36, colourTarget() == 1);
      setDrawBorder(56, colourTarget() == 2);
      if (m != 9 && inModes(m, {5, 6, 10})) setCtlVal(97, 3);
    } else {
      setDrawBorder(36, true);
      setDrawBorder(56, false);
      if (inModes(m, {5, 6, 10})) setCtlVal(97, 1);
    }
    send(97, EV_CLICK, c(97));
  }
  if (n == 202) {
    if (c(37)) previewCursor() = 4;
    else if (c(38) == 2 || c(38) == 3) previewCursor() = 2;
    else if (c(38) == 4 || c(38) == 5) previewCursor() = 3;
    // The split tool needs a split to drag, so positions 0 and 1 become 2. The result 0 instead of
    // 1 marks this change.
    if (c(38) <= 1) {
      setCtlVal(38, 2);
      previewCursor() = 2;
      result = 0;
    }
  }
  setPreviewCursor(previewCursor());
  return result;
}

int OrvalisPlugin::onSwatch(int n) {
  const int target = n == 36 ? 1 : 2;
  // The first click on a swatch makes it the eyedropper's target; a click on the swatch that is
  // already the target opens the colour chooser. A cancelled chooser returns -1 and changes
  // nothing.
  if (tool() == kEyedropper && colourTarget() == target) {
    const int colour = chooseColor(getCtlColor(n), txt(169), 0, n, 0);
    if (colour == -1) return 1;
    setSwatch(n, colour);
    // The chosen colour is turned back into the three shift sliders, the reverse of what OnCtl
    // does when one of them moves.
    const auto s = shiftOfSwatch(colour);
    const int first = n == 36 ? 31 : 51;
    for (int k = 0; k < 3; ++k) setCtlVal(first + k, s[k]);
    return 0;
  }
  // Has to be set before the click on 201, because onTool reads the target to choose the frame and
  // the tab.
  colourTarget() = target;
  setDrawBorder(36, target == 1);
  setDrawBorder(56, target == 2);
  send(201, EV_CLICK, 0);
  return 1;
}

void OrvalisPlugin::neutralPick(int mx, int my) {
  const bool deep = bitDepth == 16;
  // Averages a field of 7 by 7 pixels, hence 49 below, so that noise in one pixel does not decide
  // the pick. A sum of 4900 gives 100.
  int sum[3] = {};
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      for (int k = 0; k < 3; ++k) sum[k] += channel8(pget(mx + dx, my + dy, k), deep);
  const int r = sum[0] / 49, g = sum[1] / 49, b = sum[2] / 49;
  if (colourTarget() != 1 && colourTarget() != 2) return;
  const bool high = colourTarget() == 2;
  // The qualifier is needed: inside this class the plain name would find the member function.
  const NeutralPick p = orvalis::neutralPick(r, g, b, colorMode());
  const int first = high ? 51 : 31;
  setCtlVal(high ? 54 : 34, 0);
  for (int k = 0; k < 3; ++k) setCtlVal(first + k, p.shift[k]);
  // A negative method leaves the present choice as it is.
  if (p.method >= 0) setCtlVal(high ? 55 : 35, p.method);
  setSwatch(high ? 56 : 36, p.swatch);
  doAction(CTLACTION_PREVIEW);
}

void OrvalisPlugin::colourPick(int mx, int my) {
  const bool deep = bitDepth == 16;
  const int r = channel8(src(mx, my, 0), deep), g = channel8(src(mx, my, 1), deep), b = channel8(src(mx, my, 2), deep);
  const int row = ovHueColor(rgb2hsl(r, g, b, 0, 255));
  // Saves the old row before control 74 moves to the picked one.
  storeColorSliders(c(74));
  setCtlVal(74, row);
  // Shift switches the picked row off with intensity 0. A plain click switches an empty row on
  // with 255 and leaves any other intensity unchanged.
  if (getModifiers() == MODKEY_SHIFT) {
    colors[row].intensity = 0;
  } else if (colors[row].intensity == 0) {
    colors[row].intensity = 255;
  }
  loadColorSliders(row);
  doAction(CTLACTION_PREVIEW);
}

int OrvalisPlugin::onPreview(int ev) {
  // Mouse positions are in preview pixels; multiplied by z they become image pixels. At z = 4 a
  // mouse x of 120 means 480 in the image.
  const int z = zoomDivisor();
  const int mx = mouseX, my = mouseY;
  const bool multi = c(37) != 0;
  switch (ev) {
    case EV_MOUSEMOVE: {
      if (c(101) == 2) {
        const bool inside = mx > ctx.x0 && mx < ctx.x1 && my > ctx.y0 && my < ctx.y1;
        const bool deep = bitDepth == 16;
        // Middle grey stands in for the pixel when the mouse is outside the image area, where
        // nothing is read.
        int v[3] = {128, 128, 128};
        if (inside)
          for (int k = 0; k < 3; ++k) v[k] = channel8(pget(mx, my, k), deep);
        const ReadOut o = readOut(inside, v[0], v[1], v[2], mx * z, my * z);
        setCtlText(67, o.rgb.c_str());
        setCtlText(57, o.hsl.c_str());
        setCtlColor(66, o.swatch);
        if (infoPage_) infoPage_->setNeedsDisplay();
      }
      if (vsMode() && !multi && drag() == 0 && tool() == kCross) {
        const int i = lightUnder(lights, mx, my, z);
        const int cursor = i < 0 ? 4 : i == selected() ? 6 : 1;
        // The cursor is changed only when it differs, not on each mouse move.
        if (cursor != previewCursor()) setPreviewCursor(previewCursor() = cursor);
      }
      return 1;
    }
    case EV_LEFTDOWN:
      // Checked before the lights, so a split under a move or cross cursor wins over a light at
      // the same place.
      if (c(38) > 0 && previewCursor() >= 2 && previewCursor() <= 5) {
        dragStart_[0] = mx * z, dragStart_[1] = my * z;
        dragStart_[2] = static_cast<int>(splitX()), dragStart_[3] = static_cast<int>(splitY());
        drag() = kOVDragSplit;
        mouseUp = false;
        SetPSCursor(nullptr);
        return 1;
      }
      if (vsMode() && tool() == kCross && !multi) {
        // A click on a light selects it and starts a drag. A click on empty space adds a light
        // with the present slider values, as long as there are fewer than kMaxLights.
        const int i = lightUnder(lights, mx, my, z);
        if (i >= 0) {
          send(kSelect, EV_USER, i);
          dragStart_[0] = mx, dragStart_[1] = my;
          drag() = kOVDragLight;
        } else if (static_cast<int>(lights.size()) < kMaxLights) {
          // The old light must get its slider values before the selection passes to the new one.
          storeLightSliders();
          OVLight l;
          l.x = mx * z, l.y = my * z;
          l.size = c(60), l.ovality = c(61), l.hardness = c(62), l.intensity = c(63), l.angle = c(64);
          l.reflection = c(0) == 2 ? 100 : c(65);
          lights.push_back(l);
          selected() = static_cast<int>(lights.size()) - 1;
          focusPreview();
          doAction(CTLACTION_PREVIEW);
        }
      }
      return 1;
    case EV_LEFTDRAG:
      if (drag() == kOVDragSplit) {
        if (!multi) {
          // The split keeps its distance from the mouse: with a split at 400, pressed at 100 and
          // now at 130 with z = 2, it is 260 + 400 - 200 = 460.
          splitX() = mx * z + dragStart_[2] - dragStart_[0];
          splitY() = my * z + dragStart_[3] - dragStart_[1];
        } else {
          // The multi view puts the crossing point directly under the mouse, kept within the
          // preview.
          splitX() = std::clamp(mx, ctx.x0, ctx.x1 - 1) * z;
          splitY() = std::clamp(my, ctx.y0, ctx.y1 - 1) * z;
        }
      } else if (drag() == kOVDragLight && vsMode() && !multi && !lights.empty()) {
        OVLight& l = lights[std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1)];
        l.x += (mx - dragStart_[0]) * z;
        l.y += (my - dragStart_[1]) * z;
        // Each step adds only the movement since the last one, so the start point moves along;
        // otherwise earlier movement would be added again.
        dragStart_[0] = mx, dragStart_[1] = my;
      }
      return 0;
    case EV_LEFTUP:
      if (drag() == kOVDragSplit) {
        if (multi) {
          splitX() = std::clamp(mx, ctx.x0, ctx.x1 - 1) * z;
          splitY() = std::clamp(my, ctx.y0, ctx.y1 - 1) * z;
        }
        // The drag state is cleared before the preview is requested, so that render no longer
        // counts as part of a drag.
        drag() = 0;
        mouseUp = true;
        doAction(CTLACTION_PREVIEW);
        return 1;
      }
      // A finished split drag has already returned, so releasing it does not also pick a colour.
      if (tool() == kEyedropper) {
        neutralPick(mx, my);
        return 1;
      }
      if (vsMode() && !multi) {
        if (drag() == kOVDragLight) {
          drag() = 0;
          doAction(CTLACTION_PREVIEW);
        }
        return 0;
      }
      if (colorMode()) {
        colourPick(mx, my);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

int OrvalisPlugin::onZoom(int n) {
  const int z = zoomDivisor();
  const int mods = getModifiers();
  ZoomStep step;
  if (n == 87) step = zoomForItem(c(87));
  else if (n == 91) step = zoomIn(z, mods == MODKEY_SHIFT || mods == MODKEY_CONTROL);
  else step = zoomOut(z, mods == MODKEY_CONTROL, mods == MODKEY_SHIFT);
  // A zoom of 0 means there is no step to take.
  if (step.zoom == 0) return 1;
  // Plus and minus have to update the zoom list; when the list itself was clicked it is already
  // right.
  if (n != 87) setCtlVal(87, step.item);
  enableCtl(91, step.inEnabled ? 3 : 1);
  enableCtl(90, step.outEnabled ? 3 : 1);
  // The visible area may change with the zoom, so the crossing point returns to the middle.
  if (c(37)) splitX() = (ctx.x1 - ctx.x0) / 2 + ctx.x0, splitY() = (ctx.y1 - ctx.y0) / 2 + ctx.y0;
  if (step.zoom != zoom) setZoom(step.zoom, 1);
  return 1;
}

void OrvalisPlugin::ProcessKeyPressed(int key) {
  const int mods = getModifiers();
  const bool control = mods == MODKEY_CONTROL;
  if (control && key == 'Z') {
    // Cleared before the command runs, so nothing it calls still sees Control as held.
    clearModifiers();
    send(kUndo, EV_CLICK, 0);
    doAction(CTLACTION_PREVIEW);
    return;
  }
  if (control && key == 'O') {
    clearModifiers();
    // Loading returns 1 when cancelled or failed, and then no new preview is needed.
    if (send(kLoadPreset, EV_CLICK, 0) == 0) doAction(CTLACTION_PREVIEW);
    return;
  }
  if (control && key == 'S') {
    clearModifiers();
    send(kSavePreset, EV_CLICK, 0);
    return;
  }
  // Comes after the Control shortcuts, so S alone chooses the split tool while Control and S saves
  // a preset.
  const int toolKey = key == 32 || key == 'H' ? 199 : key == 'I' ? 201 : key == 'V' ? 200 : key == 'S' ? 202 : 0;
  if (toolKey) {
    send(toolKey, EV_CLICK, 0);
    doAction(CTLACTION_PREVIEW);
    return;
  }
  // Lights take keys only while the preview has the keyboard focus.
  if (!vsMode() || !checkCtlFocus(253) || lights.empty()) return;
  const int step = control ? 100 : 10;
  if (key == 8 || key == 46) {
    send(kDelete, EV_USER, 0);
    doAction(CTLACTION_PREVIEW);
    return;
  }
  if (key >= 37 && key <= 40) {
    OVLight& l = lights[std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1)];
    if (key == 37) l.x -= step;
    if (key == 38) l.y -= step;
    if (key == 39) l.x += step;
    if (key == 40) l.y += step;
    if (c(3)) {
      doAction(CTLACTION_PREVIEW);
    } else {
      // Without instant preview the render is marked as a light drag, just as when the mouse moves
      // a light, and the mark is removed right after.
      drag() = kOVDragLight;
      doAction(CTLACTION_PREVIEW);
      drag() = 0;
    }
    return;
  }
  for (int i = 0; i < 10; ++i)
    if (key == kNumAr[i][0] || key == kNumAr[i][1]) {
      if (i < static_cast<int>(lights.size())) {
        send(kSelect, EV_USER, i);
        doAction(CTLACTION_PREVIEW);
      }
      return;
    }
}

// --- files ---------------------------------------------------------------------------------

bool OrvalisPlugin::loggedPath(char* out, bool forWriting) {
  // Without a name for the log entry the result is false, and no path is asked for.
  const auto name = LoggedSettingsName(forWriting);
  return name && LoggedSettingsFile(out, *name, "ovp");
}

int OrvalisPlugin::writeSettings() {
  Settings s;
  for (int n = 0; n < kControlCount; ++n) s.c[n] = c(n);
  // The selected light has to take the slider values before the list is copied.
  storeLightSliders();
  s.lights = lights;
  s.colors = colors;
  s.ownDefaults = ownDefaults();
  return writeSettingsFile(commandPath(), s, minWH()) ? 1 : 0;
}

void OrvalisPlugin::applySettings(const Settings& s, bool full, bool keepMode) {
  static constexpr int kPartialSkip[] = {3, 4, 72, 77, 79, 81, 89, 93};
  // Remembered before the loop overwrites control 3, so that the click below is sent only when the
  // file switches instant preview on.
  const bool wasInstant = c(3) != 0;
  for (int n = 0; n < s.count; ++n) {
    // The multi view, split position and zoom belong to the session and are not taken from the
    // file; the two tabs are set at the end instead.
    if (n == 37 || n == 38 || n == 87 || n == 95 || n == 97) continue;
    if (n == 0 && keepMode) continue;
    if (!full && std::find(std::begin(kPartialSkip), std::end(kPartialSkip), n) != std::end(kPartialSkip)) continue;
    if (ctl[n].ctlClass == CTLCLASS_NONE) continue;  // indices without a control carry nothing
    setCtlValClamped(n, s.c[n]);
  }
  if (full && dialogUp() && c(3) && !wasInstant) send(3, EV_CLICK, 0);
  // The file's mode decides which block it holds; a kept mode keeps the dialog's records.
  const int mode = s.count > 0 ? s.c[kOVMode] : c(0);
  if (isLightMode(mode) && !s.lights.empty()) {
    lights = s.lights;
    selected() = std::clamp(selected(), 0, static_cast<int>(lights.size()) - 1);
  }
  if (isColorMode(mode) && s.hasColors) colors = s.colors;
  if (s.count > 97) setCtlValClamped(97, s.c[97]);
  if (s.count > 95) setCtlValClamped(95, s.c[95]);
  // The path of the user's own defaults is taken only from a full read whose file has the complete
  // set of controls.
  if (full && s.count == kControlCount) std::snprintf(ownDefaults(), kQuoStrLen, "%s", s.ownDefaults.c_str());
}

int OrvalisPlugin::readSettings(int data) {
  const char* path = commandPath();
  const size_t len = std::strlen(path);
  // Only an .ini file read outside a reset replaces everything. Presets with another ending, and
  // any file read during a reset, leave the controls in kPartialSkip alone.
  const bool full = len >= 4 && std::strcmp(path + len - 4, ".ini") == 0 && partialMarker() != kStarted;
  const auto s = readSettingsFile(path, minWH());
  // An unreadable file returns 0 before any control has changed.
  if (!s) return 0;
  applySettings(*s, full, data == kKeepMode);
  loadLightSliders();
  loadColorSliders(c(74));
  if (data != kKeepMode && dialogUp()) send(kLayout, EV_USER, c(0));
  return 1;
}

// d names the part to reset: 0 for everything, 2 for the simple mask choices, lights and colours,
// 3 for fine-tuning, 4 to 7 for the tone pages. The lines before the mode test run for any part.
void OrvalisPlugin::defaults(int d) {
  setCtlVal(58, 1);
  for (int k : {14, 15, 16, 5}) setCtlVal(k, 0);
  setCtlVal(129, 100);
  const int m = c(0);
  if (m == 1 || m == 5 || m == 6) {
    if (d == 0 || d == 2) {
      const int autoMask[][2] = {{130, 2}, {131, 0}, {132, 0}, {133, 0}, {134, 2}, {135, 1}};
      for (auto& kv : autoMask) setCtlVal(kv[0], kv[1]);
    }
    if (d == 0 || d == 3) {
      const int fine[][2] = {{2, 1}, {6, 85}, {12, 0}, {10, 0}, {11, 50}, {9, 0}, {1, 600}, {8, 85}, {19, 4}};
      for (auto& kv : fine) setCtlVal(kv[0], kv[1]);
      // Method 4 is now set, so an open fine-tuning page must show the controls of that method and
      // hide 11.
      if (dialogUp() && c(95) == 1) {
        for (int k : {2, 6, 12, 10, 9, 1, 8}) show(k, true);
        show(11, false);
      }
    }
  }
  if (d == 0 || d == 2) {
    if (vsMode()) {
      OVLight l;
      // Light modes always end up with one light in the middle of the image, which keeps the list
      // from being empty.
      l.x = ctx.imageWidth / 2, l.y = ctx.imageHeight / 2;
      l.reflection = m == 2 ? 100 : 0;
      lights = {l};
      selected() = 0;
      const int sliders[][2] = {{63, 255}, {60, 2000}, {61, 0}, {64, 0}, {62, 0}, {65, 0}};
      for (auto& kv : sliders) setCtlVal(kv[0], kv[1]);
    } else if (colorMode()) {
      colors = {};
      for (int k : {74, 30, 73, 76, 70, 71}) setCtlVal(k, 0);
    }
  }
  // Parts 4 and 5 are the shadows' tone and colour, 6 and 7 the same controls of the highlights (20 on).
  for (int side = 0; side < 2; ++side) {
    // The second pass adds 20 to each control number: 24 becomes 44, and the parts become 6 and 7.
    const int o = 20 * side;
    if (d == 0 || d == 4 + 2 * side) {
      for (int k : {24, 27, 23, 20}) setCtlVal(k + o, 0);
      setCtlVal(21 + o, 300);
    }
    if (d == 0 || d == 5 + 2 * side) {
      for (int k : {34, 31, 32, 33, 35, 22, 26}) setCtlVal(k + o, 0);
      setSwatch(36 + o, 0xFFFFFF);
    }
  }
  setCtlVal(72, 0);
  setCtlVal(39, 0);
}

int OrvalisPlugin::onOk() {
  setCtlFocus();
  if (settingsPath(commandPath())) send(kWrite, EV_USER, 0);
  // Saved now: a later Cancel of this bundle need not save again.
  SaveOnCancel = false;
  WriteDlgDims(kOlderHeader);
  // With control 4 on, a second copy goes to the log folder; commandPath() is pointed there first.
  if (c(4)) {
    CreateLogFolder();
    if (loggedPath(commandPath(), true)) send(kWrite, EV_USER, 0);
  }
  // Lets the next start of the filter set the dialog up from the beginning.
  startMarker() = 0;
  zoom = 1;
  return 0;
}

int OrvalisPlugin::onCancel() {
  // Remembers a successful write, so the silent-mode step below does not write the same file
  // again.
  bool saved = false;
  if (SaveOnCancel && settingsPath(commandPath())) {
    saved = send(kWrite, EV_USER, 0) == 1;
    SaveOnCancel = false;
  }
  setCtlFocus();
  if (QuoKeyboardModifiers() & kControlHeld)
    offerSilentMode(txt(174), txt(203), txt(175), false, [&] {
      if (!saved && settingsPath(commandPath())) send(kWrite, EV_USER, 0);
    });
  WriteDlgDims(kOlderHeader);
  startMarker() = 0;
  return 0;
}

int OrvalisPlugin::onReset() {
  switch (c(79)) {
    case 1:
      // Marks the read as partial, so the saved file does not replace the option controls, among
      // them 79, which chose this source. The marker has to go back to 0 afterwards, or later
      // reads would be partial too.
      partialMarker() = kStarted;
      if (settingsPath(commandPath())) send(kRead, EV_USER, 0);
      partialMarker() = 0;
      break;
    case 2:
      partialMarker() = kStarted;
      std::snprintf(commandPath(), kQuoStrLen, "%s", ownDefaults());
      if (!send(kRead, EV_USER, 0)) Info("%s %s", txt(167), ownDefaults());
      partialMarker() = 0;
      break;
    case 3:
      // Settings from the log need a path for the image; without one the user gets a message and
      // nothing changes.
      if (!loggedPath(commandPath())) ErrorOk("%s", txt(168));
      else send(kRead, EV_USER, 0);
      break;
    default: send(kDefaults, EV_USER, 0); break;
  }
  return 0;
}

int OrvalisPlugin::onResetMenu() {
  QuoMenu* menu = createPopupMenu(82);
  if (!menu) return 1;
  insertMenuItem(menu, 1, txt(163), 4096);
  insertMenuItem(menu, 2, txt(164), 0);
  insertMenuItem(menu, 3, txt(165), 0);
  insertMenuItem(menu, 4, txt(166), 0);
  const int id = trackPopupMenu(menu, POPUP_AT_MOUSE, 0, 0);
  destroyMenu(menu);
  if (id <= 0) return 1;
  if (id == 1) {
    send(82, EV_CLICK, 0);
  } else {
    const int saved = c(79);
    // onReset takes its source from control 79, so the menu choice is placed there for one call:
    // id 3 becomes value 2. The value is written directly and restored afterwards.
    ctl[79].val = id == 2 ? 1 : id == 3 ? 2 : 3;
    onReset();
    ctl[79].val = saved;
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int OrvalisPlugin::loadPreset(bool fromPanel, const char* path) {
  // From the panel the path argument is ignored, and the chosen file stays in ctx.strings[2],
  // where onPresetMenu takes the name for the title. The result is 0 only when the file was
  // loaded.
  if (fromPanel) {
    char folder[kQuoStrLen];
    getPresetFolder(folder);
    if (getOpenFileName(ctx.strings[2], kQuoStrLen, folder, txt(173), "ovp") != 0) return 1;  // cancelled
    path = ctx.strings[2];
  }
  std::snprintf(commandPath(), kQuoStrLen, "%s", path);
  if (!send(kRead, EV_USER, 0)) {
    ErrorOk("%s", txt(162));
    return 1;
  }
  return 0;
}

int OrvalisPlugin::savePreset() {
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  if (getSaveFileName(ctx.strings[2], kQuoStrLen, folder, txt(171), "ovp") != 0) return 1;  // cancelled
  std::snprintf(commandPath(), kQuoStrLen, "%s", ctx.strings[2]);
  if (!send(kWrite, EV_USER, 0)) ErrorOk("%s", txt(172));
  return 0;
}

int OrvalisPlugin::onPresetMenu() {
  QuoMenu* menu = createPopupMenu(13);
  if (!menu) return 1;
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  insertMenuItem(menu, 1, txt(173), 0);
  insertMenuItem(menu, 2, txt(171), 0);
  insertMenuItem(menu, 3, "---", 0);
  insertMenuItem(menu, 4, txt(225), 0);
  insertMenuItem(menu, 5, "---", 0);
  // Files get ids from 6 on, after the three commands and two separators.
  FillMenuFromFolder(menu, 6, folder, ".ovp");
  const int id = trackPopupMenu(menu, POPUP_AT_CONTROL, 0, 0);
  // A folder item's title and file (the file as the folder holds it, whatever its characters).
  char item[kQuoStrLen] = {};
  std::string file;
  // The chosen item's title and file have to be copied out before the menu is destroyed.
  for (size_t i = 0; id >= 6 && i < menu->items.size(); ++i)
    if (menu->items[i].tag == id) {
      getMenuItemString(menu, static_cast<int>(i), item, sizeof item);
      file = getMenuItemFile(menu, static_cast<int>(i));
    }
  destroyMenu(menu);
  auto baseName = [](const char* p) {
    std::string s = quoTitleName(p);
    // Only the last ending is removed: "Warm.look.ovp" becomes "Warm.look".
    const size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
  };
  switch (id) {
    case 0: return 1;
    case 1:
      if (loadPreset(true, nullptr) == 0) {
        setDialogTextv("%s - Last Preset: %s", kOrvalisTitle, baseName(ctx.strings[2]).c_str());
        doAction(CTLACTION_PREVIEW);
      }
      return 1;
    case 2: savePreset(); return 1;
    case 4: send(kUndo, EV_CLICK, 0); return 0;
    default: break;
  }
  // A path that would not fit commandPath() with its closing null is refused instead of being cut
  // short.
  if (id < 6 || file.empty() || file.size() >= kQuoStrLen) return 1;
  if (loadPreset(false, file.c_str()) == 0) {
    setDialogTextv("%s - Last Preset: %s", kOrvalisTitle, item);
    doAction(CTLACTION_PREVIEW);
  }
  return 1;
}

void OrvalisPlugin::setRadiusLimits() {
  // The upper limits depend on the image size. They must be set before settings are read, because
  // applySettings clamps each value to the control's range.
  const int w = ctx.imageWidth, h = ctx.imageHeight;
  setCtlRange(1, 0, radiusLimit(w, h, 0));
  setCtlRange(21, 80, radiusLimit(w, h, 80));
  setCtlRange(41, 80, radiusLimit(w, h, 80));
  setCtlRange(70, 0, radiusLimit(w, h, 0));
}

// --- render --------------------------------------------------------------------------------

int OrvalisPlugin::OnFilterStart() {
  ctx.bandFlag = false;
  // Once the dialog is set up, later starts only clear text 84; a full start would discard lights
  // and view.
  if (dialogUp() && startMarker() == kStarted) {
    setCtlText(84, "");
    return 0;
  }
  if (dialogUp()) {
    tool() = kHand;
    send(199, EV_CLICK, 0);
    // Set before the rest of the set-up, so a start arriving in the meantime takes the short way
    // above.
    startMarker() = kStarted;
    drag() = 0;
    selected() = 0;
    splitX() = splitY() = 0;
    colourTarget() = 0;
    ctx.doubles[18] = ctx.doubles[19] = 0;
    for (int i = 27; i <= 29; ++i) ctx.doubles[i] = 0;
    setRadiusLimits();
    render_.release();
    // One centred light is in place before the file is read, and it stays if the file brings none.
    lights = {OVLight{ctx.imageWidth / 2, ctx.imageHeight / 2}};
    colors = {};
    setCtlVal(87, 15);
    enableCtl(91, 3);
    if (zoom != ZOOM_FIT) setZoom(ZOOM_FIT, 1);
    readLanguageStrings(kLanguages[std::clamp(c(83), 0, 1)], 257, 512, 0, 0);
    if (settingsPath(commandPath()) && send(kRead, EV_USER, 0)) {
      // The saved file comes first because it holds the language and control 81. That control then
      // decides whether logged settings or the built-in defaults go on top.
      send(83, EV_CLICK, c(83));
      if (c(81) == 2 && loggedPath(commandPath())) send(kRead, EV_USER, 0);
      else if (c(81) == 1) send(kDefaults, EV_USER, 0);
    } else {
      char locale[256] = {};
      // Without readable settings the language comes from the system locale, and a first settings
      // file is written so that the next start finds one.
      getLocaleInfo(locale, sizeof locale);
      setCtlVal(83, std::strstr(locale, "German") ? 1 : 0);
      send(83, EV_CLICK, c(83));
      Info("%s", txt(155));
      setCtlVal(0, 0);
      send(kLayout, EV_USER, 0);
      if (settingsPath(commandPath())) send(kWrite, EV_USER, 0);
    }
    previewCursor() = 1;
    displayImageInfo(197);
    setCtlText(84, "");
    return 0;
  }
  // The final render after OK keeps the dialog's records; a run without the dialog reads them.
  if (lights.empty()) {
    lights = {OVLight{ctx.imageWidth / 2, ctx.imageHeight / 2}};
    if (settingsPath(commandPath())) send(kRead, EV_USER, kKeepMode);
  }
  return 0;
}

void OrvalisPlugin::doCloakModeInitialization() {
  render_.release();
  // The control table's values first (the framework created the records), then the file.
  lights = {OVLight{ctx.imageWidth / 2, ctx.imageHeight / 2}};
  colors = {};
  setRadiusLimits();
  char path[kQuoStrLen];
  if (settingsPath(path)) {
    std::snprintf(commandPath(), kQuoStrLen, "%s", path);
    send(kRead, EV_USER, 0);
  }
  // Comes after the saved settings, because they supply the value of control 81 tested here.
  if (c(81) == 2 && loggedPath(commandPath())) send(kRead, EV_USER, 0);
  ctx.bandFlag = false;
}

bool OrvalisPlugin::ForEveryTile() {
  // Collects everything the render needs in one structure, so the renderer works on copies and
  // reaches the dialog only through the hooks.
  OVRenderParams p;
  for (int n = 0; n < kControlCount; ++n) p.c[n] = c(n);
  p.lights = lights;
  p.colors = colors;
  p.dialogUp = dialogUp();
  p.mouseUp = mouseUp;
  p.drag = drag();
  p.splitX = splitX();
  p.splitY = splitY();
  p.selectedLight = selected();
  p.previewCursor = previewCursor();
  p.infoPage = c(101);
  p.selectionPreview = selectionPreviewSupport() && ctx.haveMask;
  p.threads = c(219) ? 1 : 0;
  p.hooks.testAbort = [this] { return testAbort() != 0; };
  p.hooks.updateProgress = [this](int done, int total) { updateProgress(done, total); };
  p.hooks.setHostCursor = [this](bool watch) { SetPSCursor(watch ? "Photoshop Cursor Watch" : "Photoshop Cursor Arrow"); };
  p.hooks.clockNs = [] { return static_cast<std::int64_t>(static_cast<double>(QuoAbsoluteTime()) * QuoTimebaseFactor()); };
  // Hooks that touch the dialog are set only while it is up; without it they stay unset.
  if (p.dialogUp) {
    p.hooks.setPreviewCursor = [this](int i) { setPreviewCursor(i); };
    p.hooks.setCtlState = [this](int n, int state) { enableCtl(n, state); };
    p.hooks.setCtlText = [this](int n, const std::string& t) { setCtlText(n, t.c_str()); };
    p.hooks.languageText = [this](int n) { return std::string(txt(n)); };
    p.hooks.updatePreview = [this] { updatePreview(); };
    // Lets the render run any of the EV_USER commands, such as calculating or showing the
    // histogram.
    p.hooks.triggerEvent = [this](int command) { send(command, EV_USER, 0); };
    p.hooks.redrawInfoPage = [this] {
      if (infoPage_) infoPage_->setNeedsDisplay();
    };
  }
  // Set with or without a dialog: after the call the histogram counts as stale and is calculated
  // again when next needed.
  p.hooks.clearHistogram = [this] { histoComputed = false; };
  OVGeometry g{ctx.imageWidth, ctx.imageHeight, zoomDivisor()};
  return renderOrvalis(render_, p, g, pixels());
}
