/*
 * Runs the plug-in's dialog and passes each piece of the image to the renderer. Events enter
 * through OnCtl, which picks a handler by event and control number; handlers set off one another
 * by sending clicks and user commands back through it. The control values are the live settings:
 * they are copied into columns of the user array kStore, one per preview slot, and read from or
 * written to files by the kRead and kWrite commands. OnFilterStart restores them before the dialog
 * is used, and ForEveryTile turns them into render parameters. The start marker, set there and
 * cleared by onOk and onCancel, keeps that set-up to one run per dialog.
 */
#include "TenebrixPlugin.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CheckedFormat.h"
#include "QuoLocaleLanguage.h"
#include "QuoTableDialog.h"
#include "QuoText.h"
#include "TenebrixRules.h"

using namespace tenebrix;

namespace {

// The order matters: setPreviewCursor is called with 0 for the hand, 1 for the eyedropper, 2 or 3
// for the split tool, and 4 while control 136 is on.
const char* const kCursors[] = {"Hand.tif", "EyeDropper.tif", "MoveV.tif", "MoveH.tif", "Cross.tif", "Resize.tif"};

constexpr int kStore = 19;            // user array of the three preview slots
constexpr int kHelpTexts = 24, kMenuTexts = 25;
// Held in startMarker() while a dialog is open, so that later calls of OnFilterStart skip the
// set-up.
constexpr int kStartUpMarker = 123456789;
// Load mode that readPath puts in place for the length of one kRead; readSettings tests for it.
constexpr int kValuesOnly = 1111;
enum Tool { kHand = 0, kEyedropper = 1, kSplit = 2 };
// These numbers travel with EV_USER and are separate from the control numbers: 8 is a reset as a
// command but a tab control as a click.
enum Command { kWrite = 2, kRead = 3, kReset = 8, kLanguage = 83 };

bool onTab9(int n) { return pageOf(n).first == 9; }

// Controls a values-only load leaves alone: the preferences and the view state.
bool keptByValuesOnly(int n) { return onTab9(n) || n == 9 || n == 39 || n == 129 || n == 136 || n == 228; }
// Controls a slot switch leaves alone.
bool keptBySlotSwitch(int n) { return onTab9(n) || n == 9 || n == 39 || n == 129 || n == 136 || n == 230; }

}  // namespace

const QuoConfig kTenebrixConfig{"Tenebrix", "com.Velmora.TenebrixUB", 256, true, "TX", kCursors, 6, &About};

// Set by a user's click on one of the controls listed in OnCtl; onCancel writes the settings only
// when it is true.
bool TenebrixPlugin::SaveOnCancel = false;
// Holds -1 or 0; ForEveryTile passes any value other than 0 to the renderer as true.
int TenebrixPlugin::SelectionPreview = 0;

TenebrixPlugin::TenebrixPlugin() : QuoPlugin(kTenebrixConfig) {
  std::snprintf(title, sizeof title, "%s", kTenebrixTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kTenebrixConfig.bundleId);
  setClickDrag(0);
  // One column per slot. The zero fill matters: onSlot applies a column only if its kStoredEntry
  // is -1, so a slot that was never stored counts as empty.
  allocArray(kStore, kEntries, kSlots, 0, 4);
  fillArray(kStore, 0);
}

// --- small helpers -----------------------------------------------------------------------

int TenebrixPlugin::c(int n) const { return ctl[n].val; }

// A snapshot: later changes to the controls do not reach it, so code that sends clicks while
// holding one must take it again.
Values TenebrixPlugin::values() const {
  Values v{};
  for (int n = 0; n < kControlCount; ++n) v[n] = c(n);
  return v;
}

// Writes only the controls whose value differs, and sends no clicks; a caller that needs a
// control's handler to run must send the click itself.
void TenebrixPlugin::setValues(const Values& now) {
  for (int n = 0; n < kControlCount; ++n)
    if (now[n] != c(n)) setCtlVal(n, now[n]);
}

// The user array is addressed by entry first and slot second, while Store is indexed by slot
// first.
Store TenebrixPlugin::loadStore() {
  Store st{};
  for (int s = 0; s < kSlots; ++s)
    for (int e = 0; e < kEntries; ++e) st[s][e] = getArray(kStore, e, s, 0);
  return st;
}

// Writes all slots at once. Callers load the store, change their column and save it, since saving
// a fresh Store would wipe the other slots.
void TenebrixPlugin::saveStore(const Store& st) {
  for (int s = 0; s < kSlots; ++s)
    for (int e = 0; e < kEntries; ++e) putArray(kStore, e, s, 0, st[s][e]);
}

// A swatch shows its colour and holds it as its value.
void TenebrixPlugin::setSwatch(int n, int colour) {
  setCtlColor(n, colour);
  setCtlVal(n, colour);
}

const char* TenebrixPlugin::txt(int table, int n) { return getArrayString(table, n); }

// Channel k of the output pixel; a grey pixel's one sample is each of its channels.
int TenebrixPlugin::outputChannel(int x, int y, int k) { return pget(x, y, quoChannel(ctx.outPlanes, k)); }

// Image pixels per preview pixel. Mouse positions are multiplied by it to get image positions: at
// divisor 4, a mouse x of 50 is image x 200.
int TenebrixPlugin::zoomDivisor() { return zoom == ZOOM_FIT ? CalcProxyScaleFactor() : zoom; }

// The buffer is emptied first, so it can be tested even if the call leaves it untouched; an empty
// title counts as none.
int TenebrixPlugin::imageTitle(char* out) {
  out[0] = 0;
  return getImageTitle(out) && out[0];
}

// --- dialog --------------------------------------------------------------------------------

void TenebrixPlugin::CreateCtls() {
  static QuoAboutFields about = {"Velmora Imaging", "Quillon", kTenebrixTitle, "Tenebrix.plugin",
                                 "Contrast enhancement", "Photo Effects Plugin", nullptr,
                                 "Made with care for photographers", "1.11"};
  beginTableDialog(*this, about);
  for (const Group& g : kGroups) {
    for (const Ctl& row : g.rows) {
      const int n = row.n;
      if (n == 88 || n == 86) continue;  // placed from tab 9's content below
      createTableRow(*this, row, propertiesOf(n), g.tab, g.page);
      switch (n) {
        // The controls are built for mode 7, so onMode rearranges the tabs only when another mode
        // is set.
        case 0: previousMode_ = 7; break;
        // The page views are kept because onMode later puts them under a different number of tabs.
        case 7: getTabViews(7, pages7_, 4); break;
        case 8: getTabViews(8, pages8_, 3); break;
        case 9: {
          ak::View* views[4] = {};
          getTabViews(9, views, 4);
          histoPage_ = views[1];
          infoPage_ = views[2];
          createHelpBox(*this, {9, 88, kHelpIntro, 86, CTLACTION_NONE, kCheckStyle});
          break;
        }
        case 85: createHistogram(*this, {55, 202, 47, 204, 205, 203, kMenuTexts, 335, 336}); break;
        case 130: instantPreviewCtl = 130; break;
        default: break;
      }
    }
  }
  // Needs every control in place, because it reads the positions of several of them.
  MoveControls();
  UpdateTrackingAreas();
}

// Works out one horizontal shift and gives it to both 39 and 136, so the distance between the two
// stays the same.
void TenebrixPlugin::MoveControls() {
  const int d = centringShift(getCtlPos(229, 0), getCtlPos(229, 2), getCtlPos(137, 0), getCtlPos(39, 0),
                              getCtlPos(136, 0), getCtlPos(136, 2));
  setCtlPos(39, getCtlPos(39, 0) + d, -1, -1, -1);
  setCtlPos(136, getCtlPos(136, 0) + d, -1, -1, -1);
}

// The comma expression stores the tab number and then returns true. On false, *tab is left
// unchanged. Null page entries are skipped, so a null view never matches.
bool TenebrixPlugin::IsTabViewItemView(ak::View* view, int* tab) {
  for (ak::View* p : pages7_)
    if (p && p == view) return *tab = 7, true;
  for (ak::View* p : pages8_)
    if (p && p == view) return *tab = 8, true;
  return false;
}

void TenebrixPlugin::ProcessKeyPressed(int key) {
  switch (key) {
    case 1:
      if (ctx.previewScale <= 31) send(92, EV_CLICK, 0);
      break;
    case 2:
      // At a divisor of 16 or more the key does nothing; the click otherwise ends in zoomOut
      // through onZoom.
      if (zoomDivisor() <= 15) send(91, EV_CLICK, 0);
      break;
    case 32:
    case 'H': send(199, EV_CLICK, 0); break;
    case 'I': send(200, EV_CLICK, 0); break;
    case 'S':
      send(201, EV_CLICK, 0);
      doAction(CTLACTION_PREVIEW);
      break;
    case 'R':
      send(kReset, EV_USER, 0);
      doAction(CTLACTION_PREVIEW);
      break;
    default: break;
  }
}

// The order of the tests matters: the preview control 253 is taken out before the command, menu
// and click branches, and only its enter and leave events go on to the hover help.
int TenebrixPlugin::OnCtl(int n) {
  const int ev = ctx.event;
  // Clicks the code sends itself are left out, so loading settings or changing the mode does not
  // count as a change by the user.
  if (ev == EV_CLICK && !ownSend()) {
    for (int k : {47, 130, 132, 138, 212, 214, 219, 228})
      if (n == k) SaveOnCancel = true;
  }
  if (ev == EV_RESIZE) {
    previewResized();
    showWelcome();
    return 1;
  }
  if (ev == EV_DIALOGINIT) {
    showWelcome();
    return 0;
  }
  if (ev == EV_VALUE) {
    // 59 and 99 mirror each other, so moving either one keeps both equal.
    if (n == 99) setCtlVal(59, c(99));
    if (n == 59) setCtlVal(99, c(59));
    return 1;
  }
  if (n == 253 && ev != EV_MOUSEENTER && ev != EV_MOUSELEAVE) return onPreview(ev);
  if (ev == EV_USER) {
    switch (n) {
      case kQuoHistoShow:
      case kQuoHistoCalc: return histogramCommand(n);
      case kWrite: return writeSettings();
      case kRead: return readSettings();
      case kReset: defaults(); return 0;
      case kLanguage: return onLanguage();
      default: return 0;
    }
  }
  if (ev == EV_CONTEXTMENU) {
    if (n == 230) return onSlotMenu();
    if (n == 84) return onResetMenu();
    return 0;
  }
  if (ev == EV_CLICK) {
    switch (n) {
      case 0: return onMode();
      case 7:
      case 8:
      case 9: return onTab(n);
      case 199:
      case 200:
      case 201: return onTool(n);
      case 52:
      case 55: return onSwatch(n);
      case 39:
        // Values below 2 leave nothing for the split tool to work on here, so the hand takes over;
        // the next test then fails, as both its conditions are false.
        if (c(39) < 2 && tool() == kSplit) send(199, EV_CLICK, 0);
        if (c(39) >= 2 && tool() == kSplit) setPreviewCursor(c(136) ? 4 : c(39) <= 3 ? 2 : 3);
        return 0;
      case 136:
        if (c(136)) {
          centreSplitPoint();
          if (tool() == kSplit) setPreviewCursor(4);
        } else {
          splitX() = splitY() = 0;
        }
        return 0;
      case 129:
      case 91:
      case 92: return onZoom(n);
      case 137:
      case 139: {
        const int item = n == 137 ? kZoomFitItem : 0;
        // If the zoom menu already shows the item there is nothing to do. Otherwise the menu is
        // set first, because onZoom reads the new zoom from it.
        if (c(129) != item) {
          const int old = setCtlVal(129, item);
          send(129, EV_CLICK, old);
        }
        return 0;
      }
      case 169: return onPresetMenu();
      case 170:
      case 171: return onMenu(n);
      case 230: return onSlot(ctx.evData);
      case 84: return onReset();
      case 214: return onResetChoice();
      case 45: return onJoinContrast();
      case 47: histoComputed = false; return 1;
      case 86: trackHoverHelp(c(86) != 0); return 0;
      case 89: OpenManual("TenebrixManual.pdf"); return 1;
      case 130:
        setInstantPreview(c(130) != 0, 240);
        return 1;
      case 202:
      case 204: send(kQuoHistoShow, EV_USER, 0); return 1;
      case 228: send(kLanguage, EV_USER, 0); return 0;
      case 255: return onOk();
      case 254: return onCancel();
      default: break;
    }
  }
  if (ev == EV_MOUSEENTER) return onHoverHelp(n, ctx.evData);
  if (ev == EV_MOUSELEAVE) return 1;
  return 0;
}

// Arranges the tabs for the mode in control 0. Mode 7 gets all four pages of tab 7, mode 2 gets
// none, and the others get the single page layerPage names. Tab 8 is cut to its first page in mode
// 0. The clicks sent at the end let onTab set up the pages for the new mode.
int TenebrixPlugin::onMode() {
  const int m = c(0);
  if (m == previousMode_) return 1;
  if (m == 0) {
    // Mode 0 does not offer the eyedropper, so the hand is chosen before its button is greyed.
    send(199, EV_CLICK, 0);
    setCtlText(200, "eyedropper_off.bmp");
    enableCtl(200, 1);
    setCtlText(200, "eyedropper_grey.bmp");
  } else {
    enableCtl(200, 3);
    if (tool() != kEyedropper) setCtlText(200, "eyedropper_off.bmp");
  }
  enableCtl(7, m == 2 ? 0 : 3);

  char names[kQuoStrLen], item[kQuoStrLen];
  std::snprintf(names, sizeof names, "%s", txt(kMenuTexts, 60));
  if (m != 2) {
    if (m == 7) {
      renameTabs(7, names, 4);
      for (int p = 0; p < 4; ++p) setTabViewItemView(7, p, pages7_[p]);
    } else {
      const int page = layerPage(m, 0);
      GetDelimitedStringItem(names, page, '\n', item, sizeof item);
      renameTabs(7, item, 1);
      setTabViewItemView(7, 0, pages7_[page]);
    }
  }
  ak::View* first7 = nullptr;
  getTabViews(7, &first7, 1);
  if (first7) AddToView(170, first7);
  // Outside mode 7 tab 7 has at most one tab, so an index such as 3 from the earlier mode would
  // point past it.
  setCtlVal(7, 0);
  std::snprintf(names, sizeof names, "%s", txt(kMenuTexts, 61));
  if (m == 0) {
    GetDelimitedStringItem(names, 0, '\n', item, sizeof item);
    renameTabs(8, item, 1);
    setTabViewItemView(8, 0, pages8_[0]);
  } else {
    renameTabs(8, names, 3);
    for (int p = 0; p < 3; ++p) setTabViewItemView(8, p, pages8_[p]);
  }
  setCtlVal(8, 0);
  AddToView(171, pages8_[0]);
  if (m != 2) refreshCtl(7);
  refreshCtl(8);
  send(7, EV_CLICK, 0);
  send(8, EV_CLICK, 0);
  send(9, EV_CLICK, 0);
  UpdateTrackingAreas();
  previousMode_ = m;
  return 1;
}

// Sets the states of the controls on the page now shown and moves that tab's menu button onto it.
// Button 170 belongs to tab 7 and button 171 to tab 8. It reads the mode from control 0, so the
// mode must be set before the click is sent.
int TenebrixPlugin::onTab(int n) {
  const int m = c(0);
  if (n == 7) {
    if (m == 0 || (m == 7 && c(7) == 0)) {
      for (int k = 73; k <= 78; ++k) enableCtl(k, m == 7 ? 3 : 0);
    } else {
      const int page = layerPage(m, c(7));
      // Indexed by layer page; page 0 has no such control, and the test for page > 0 keeps its -1
      // from being used as a control number.
      const int intensity[] = {-1, 18, 37, 29};
      if (page > 0) enableCtl(intensity[page], m == 7 ? 0 : 3);
    }
    const int page = layerPage(m, c(7));
    if (page >= 0) AddToView(170, pages7_[page]);
    UpdateTabTrackingAreas();
    return 1;
  }
  if (n == 8) {
    if (c(8) == 0) {
      for (int k : {41, 42, 43}) enableCtl(k, m == 0 ? 0 : 3);
      enableCtl(99, m == 0 ? 3 : 0);
      // While 45 is on, onJoinContrast ties 44 to 40, so 44 is offered on its own only when 45 is
      // off.
      enableCtl(44, c(45) == 0 ? 3 : 0);
    }
    const int page = c(8);
    if (page >= 0 && page < 3) AddToView(171, pages8_[page]);
    UpdateTabTrackingAreas();
    return 1;
  }
  // Tab 9: hover help lives on page 0 only.
  trackHoverHelp(c(9) == 0 && c(86));
  // With a single processor the choice about threads has no effect to offer.
  if (c(9) == 3 && countProcessors() < 2) enableCtl(219, 1);
  if (c(9) == 2) displayImageInfo(197);
  if (c(9) == 1) histogramPageShown();
  return 1;
}

void TenebrixPlugin::setEyedropperIdle() {
  if (c(0) == 0) {
    setCtlText(200, "eyedropper_grey.bmp");
    enableCtl(200, 1);
  } else {
    setCtlText(200, "eyedropper_off.bmp");
  }
}

// The three tools exclude each other. Each branch therefore sets all three button pictures, the
// cursor, click-dragging and both swatch borders, so nothing remains from the tool before.
int TenebrixPlugin::onTool(int n) {
  if (n == 199) {
    tool() = kHand;
    setCtlText(199, "hand_on.bmp");
    setEyedropperIdle();
    setCtlText(201, "splitdrag_off.bmp");
    setClickDrag(0);
    setPreviewCursor(0);
    setDrawBorder(52, false);
    setDrawBorder(55, false);
    return 1;
  }
  if (n == 200) {
    if (c(0) == 0) return 1;
    tool() = kEyedropper;
    // The swatches' page of tab 8 is brought forward. The click is sent only if the page really
    // changed, as onTab has nothing to do otherwise.
    const int old = setCtlVal(8, 2);
    if (old != 2) send(8, EV_CLICK, old);
    setCtlText(200, "eyedropper_on.bmp");
    setCtlText(199, "hand_off.bmp");
    setCtlText(201, "splitdrag_off.bmp");
    setClickDrag(1);
    setPreviewCursor(1);
    setDrawBorder(52, colourSlot() == 1);
    setDrawBorder(55, colourSlot() == 2);
    return 1;
  }
  tool() = kSplit;
  setCtlText(201, "splitdrag_on.bmp");
  setCtlText(199, "hand_off.bmp");
  setEyedropperIdle();
  setClickDrag(1);
  // With 39 at 0 or 1 and 136 off this gives cursor 2, which fits the value 2 that 39 is set to
  // below.
  setPreviewCursor(c(136) ? 4 : (c(39) == 4 || c(39) == 5) ? 3 : 2);
  setDrawBorder(52, false);
  setDrawBorder(55, false);
  if (c(39) <= 1) {
    setCtlVal(39, 2);
    return 0;
  }
  return 1;
}

// The first click on a swatch selects it and starts the eyedropper; a further click on the
// selected swatch opens the colour chooser. The slot is set before the eyedropper click is sent,
// because onTool draws the borders from it.
int TenebrixPlugin::onSwatch(int n) {
  const int slot = n == 52 ? 1 : 2;
  if (tool() == kEyedropper && colourSlot() == slot) {
    const int colour = chooseColor(getCtlColor(n), txt(kMenuTexts, 83), false, n, false);
    // A result of -1 means no colour was chosen, and the swatch keeps its own.
    if (colour != -1) setSwatch(n, colour);
    return 0;
  }
  colourSlot() = slot;
  setDrawBorder(n, true);
  setDrawBorder(n == 52 ? 55 : 52, false);
  send(200, EV_CLICK, 0);
  return 1;
}

// Takes the middle of the visible rectangle and converts it to image pixels. With x0 100, x1 300
// and divisor 2, the result is (200 / 2 + 100) * 2 = 400.
void TenebrixPlugin::centreSplitPoint() {
  const int z = zoomDivisor();
  splitX() = ((ctx.x1 - ctx.x0) / 2 + ctx.x0) * z;
  splitY() = ((ctx.y1 - ctx.y0) / 2 + ctx.y0) * z;
}

int TenebrixPlugin::onPreview(int ev) {
  const int z = zoomDivisor();
  const int x = mouseX, y = mouseY;
  const bool sixteen = bitDepth == 16;
  // The mouse is limited to the visible rectangle before scaling. The last column is x1 - 1, since
  // x1 itself lies just outside.
  auto clampedSplit = [&] {
    splitX() = std::clamp(x, ctx.x0, ctx.x1 - 1) * z;
    splitY() = std::clamp(y, ctx.y0, ctx.y1 - 1) * z;
  };
  switch (ev) {
    case EV_MOUSEMOVE: {
      if (c(9) != 2) return 1;
      const bool inside = x > ctx.x0 && x < ctx.x1 && y > ctx.y0 && y < ctx.y1;
      int rgb[3] = {128, 128, 128};
      int hsl[3] = {0, 0, 128};
      if (inside) {
        for (int k = 0; k < 3; ++k) {
          const int v = outputChannel(x, y, k);
          // Brings a 16-bit sample into 0 to 255: 32768 / 128.5 is just over 255 and is cut to
          // 255.
          rgb[k] = sixteen ? static_cast<int>(v / 128.5) : v;
        }
        for (int k = 0; k < 3; ++k) hsl[k] = rgb2hsl(rgb[0], rgb[1], rgb[2], k, 1);
      }
      setCtlTextv(208, "R: %03d, G: %03d, B: %03d   X:%3d  Y:%3d", rgb[0], rgb[1], rgb[2], x * z, y * z);
      setCtlTextv(209, "H: %03d, S: %03d, L: %03d", hsl[0], hsl[1], hsl[2]);
      // Colours are packed with red in the low byte: 255, 128, 0 gives 255 + 256 * 128 = 33023.
      setSwatch(207, rgb[0] + 256 * rgb[1] + 65536 * rgb[2]);
      if (infoPage_) infoPage_->setNeedsDisplay();
      return 1;
    }
    case EV_LEFTDOWN:
      if (tool() == kEyedropper) {
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
          const int v = outputChannel(x, y, k);
          // Dividing by 128 turns 32768 into 256, one more than a channel can hold, so the result
          // is capped.
          rgb[k] = std::min(sixteen ? v / 128 : v, 255);
        }
        const int colour = rgb[0] + 256 * rgb[1] + 65536 * rgb[2];
        const int swatch = colourSlot() == 1 ? 52 : 55;
        setSwatch(swatch, colour);
        // Slot 1 goes with control 51 and slot 2 with 50; if that control is 0, picking a colour
        // starts no new preview.
        if (c(colourSlot() == 1 ? 51 : 50) != 0) doAction(CTLACTION_PREVIEW);
      } else if (tool() == kSplit) {
        // Remembers where the mouse and the split point were at the press, both in image pixels,
        // so that a drag can move the point by the distance covered.
        dragStart_[0] = x * z;
        dragStart_[1] = y * z;
        dragStart_[2] = static_cast<int>(splitX());
        dragStart_[3] = static_cast<int>(splitY());
        // 101 marks a drag that began with the split tool; EV_LEFTDRAG ignores any other value.
        splitDrag() = 101;
      }
      return 0;
    case EV_LEFTUP:
      if (tool() != kSplit) return 1;
      if (c(136)) clampedSplit();
      // Cleared before the preview is requested, because ForEveryTile passes this value to the
      // renderer, and the final render is not part of a drag.
      splitDrag() = 0;
      doAction(CTLACTION_PREVIEW);
      return 1;
    case EV_LEFTDRAG:
      if (splitDrag() != 101) return 0;
      if (c(136)) {
        clampedSplit();
      } else {
        // The point moves with the mouse instead of jumping to it. At divisor 2, a press at x 40
        // with the split at 100 stores 80; dragging to x 55 gives 110 + 100 - 80 = 130.
        splitX() = x * z + dragStart_[2] - dragStart_[0];
        splitY() = y * z + dragStart_[3] - dragStart_[1];
      }
      doAction(CTLACTION_PREVIEW);
      return 1;
    default: return 0;
  }
}

int TenebrixPlugin::onZoom(int n) {
  const int z = zoomDivisor();
  ZoomStep step;
  if (n == 129) step = zoomFromItem(c(129));
  else if (n == 92) step = zoomIn(z, getModifiers());
  else step = zoomOut(z, getModifiers());
  // Done before setZoom, while the visible rectangle and the divisor still belong to the same
  // preview.
  if (c(136)) centreSplitPoint();
  // When the menu itself was used it already shows the choice; the plus and minus buttons have to
  // bring it into line.
  if (n != 129) setCtlVal(129, step.item);
  enableCtl(92, step.plusEnabled ? 3 : 1);
  enableCtl(91, step.minusEnabled ? 3 : 1);
  if (step.divisor != zoom) setZoom(step.divisor, 1);
  return 1;
}

// --- menus ---------------------------------------------------------------------------------

void TenebrixPlugin::loadFailedBox(int text, const char* path) {
  ErrorOk("%s%s", txt(kHelpTexts, text), path);
}

// Items 1 and 2 load and save a preset through a file dialog, and the preset files of the folder
// follow the separator from item 4. Presets are read values-only, which keeps the preferences and
// the view state.
int TenebrixPlugin::onPresetMenu() {
  QuoMenu* menu = createPopupMenu(169);
  insertMenuItem(menu, 1, txt(kMenuTexts, 84), 0, nullptr);
  insertMenuItem(menu, 2, txt(kMenuTexts, 85), 0, nullptr);
  insertMenuItem(menu, 3, "---", 0, nullptr);
  char folder[kQuoStrLen];
  getPresetFolder(folder);
  FillMenuFromFolder(menu, 4, folder, ".txp", 0);
  const int item = trackPopupMenu(menu, 0, getCtlPos(169, 0), getCtlPos(169, 1), 0);
  bool render = false;
  char path[kQuoStrLen] = {};
  if (item == 1) {
    // The file dialogs return 0 when a file was chosen; any other result leaves everything as it
    // is.
    if (getOpenFileName(path, sizeof path, folder, txt(kMenuTexts, 86), "txp") == 0) {
      if (readPath(path, true)) {
        char name[kQuoStrLen];
        retrieveFilenameNoExt(path, name, sizeof name);
        setDialogTextv("%s - Last Preset: %s", title, name);
        render = true;
      } else {
        ErrorOk("%s", txt(kMenuTexts, 87));
      }
    }
  } else if (item == 2) {
    if (getSaveFileName(path, sizeof path, folder, txt(kMenuTexts, 88), "txp") == 0 && !writePath(path))
      ErrorOk("%s", txt(kMenuTexts, 89));
  } else if (item == 3) {
    render = true;
  } else if (item >= 4) {
    char name[kQuoStrLen];
    getMenuItemString(menu, item - 1, name, sizeof name);
    const std::string file = getMenuItemFile(menu, item - 1);
    if (!file.empty() && readPath(file, true)) {
      setDialogTextv("%s - Last Preset: %s", title, name);
      send(0, EV_CLICK, -1);
      render = true;
    } else {
      ErrorOk("%s", txt(kMenuTexts, 87));
    }
  }
  // The menu must live until here, because the last branch still reads the chosen item's name and
  // file from it.
  destroyMenu(menu);
  if (render) doAction(CTLACTION_PREVIEW);
  return 1;
}

// Builds the pop-up from the table for the page in view. Item numbers are the table index plus 1,
// separators included, so applyChoice can find the entry again.
int TenebrixPlugin::onMenu(int n) {
  const int m = c(0);
  const Menu* menu = nullptr;
  int items = 0;
  if (n == 170) {
    const int page = layerPage(m, c(7));
    if (page >= 0) menu = &kLayerMenus[page];
  } else {
    const int page = c(8);
    if (page >= 0 && page < 3) menu = &kAdjustMenus[page];
  }
  QuoMenu* popup = createPopupMenu(n);
  if (menu) {
    items = static_cast<int>(menu->texts.size());
    // Mode 0 shows only the first part of this list, and the range check below uses the shortened
    // count too.
    if (menu == &kAdjustMenus[0] && m == 0) items = kGlobalNoviceItems;
    for (int i = 0; i < items; ++i) {
      const int t = menu->texts[i];
      insertMenuItem(popup, i + 1, t == kSep ? "---" : txt(kMenuTexts, t), 0, nullptr);
    }
  }
  const int item = menu ? trackPopupMenu(popup, 0, getCtlPos(n, 0), getCtlPos(n, 1), 0) : 0;
  destroyMenu(popup);
  if (item <= 0 || item > items) return 1;
  Values v = values();
  // The choice is worked out on a copy of the values. For effects that need a click or a swatch,
  // the copy is first written to the controls, and taken again afterwards, because the click's
  // handler may change other controls. Without that, the last setValues would undo what
  // onJoinContrast did to 44.
  applyChoice(*menu, item, v, c(132) != 0, [&](const Choice& ch) {
    setValues(v);
    if (ch.effect == kClick45) {
      const int old = setCtlVal(45, ch.v);
      send(45, EV_CLICK, old);
    } else {
      setSwatch(ch.n, ch.v);
    }
    v = values();
  });
  setValues(v);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// --- preview slots -------------------------------------------------------------------------

int TenebrixPlugin::onSlot(int previous) {
  // Control 230 already shows the new slot; the one being left comes in as the event's data. The
  // order is to store the controls in the old column, then apply the new one.
  const int s = c(230);
  if (previous < 0 || previous >= kSlots || s < 0 || s >= kSlots) return 1;
  Store st = loadStore();
  storeColumn(st[previous], values());
  // The values were taken after 230 had changed, so the old column is given its own number
  // explicitly.
  st[previous][kSlotEntry] = previous;
  saveStore(st);
  // A slot that has never been stored takes over the settings now in the controls.
  if (st[s][kStoredEntry] != -1) return 1;
  applyColumn(st[s], false, false);
  if (c(8) == 2 && tool() == kEyedropper) setDrawBorder(colourSlot() == 1 ? 52 : 55, true);
  doAction(CTLACTION_PREVIEW);
  return 1;
}

// Copies the current slot's column over the slot picked from the menu. Items count from 1 and
// slots from 0; choosing the current slot does nothing.
int TenebrixPlugin::onSlotMenu() {
  const int s = c(230);
  QuoMenu* menu = createPopupMenu(230);
  for (int j = 1; j <= kSlots; ++j) insertMenuItem(menu, j, txt(kMenuTexts, 74 + j), j - 1 == s ? 1 : 0, nullptr);
  const int item = trackPopupMenu(menu, 0, mouseX, mouseY, 0);
  destroyMenu(menu);
  if (item >= 1 && item <= kSlots && item - 1 != s && s >= 0 && s < kSlots) {
    Store st = loadStore();
    st[item - 1] = st[s];
    // Otherwise the copy would still carry the number of the slot it came from.
    st[item - 1][kSlotEntry] = item - 1;
    saveStore(st);
  }
  return 1;
}

// Applies a column of settings to the controls. fromFile: a settings read (the load mode may keep
// the preferences; the mode is applied by the caller); otherwise a slot switch.
void TenebrixPlugin::applyColumn(const Column& col, bool fromFile, bool valuesOnly) {
  // Entry 44 comes before 45 in the loop. Changing 45 sends a click to onJoinContrast, which can
  // overwrite 44 with the value of 40, so the stored 44 is remembered here and put back after the
  // click.
  int remembered44 = c(44);
  // Entry 0, the mode, is left out: its click rearranges the tabs and comes last, once the other
  // values are in place.
  for (int n = 1; n < 240; ++n) {
    const int v = clampToControl(n, col[n]);
    if (n == 44) remembered44 = v;
    if (n == 45 && v != c(45)) {
      const int old = setCtlVal(45, v);
      if (dialogUp()) send(45, EV_CLICK, old);
      setCtlVal(44, remembered44);
    }
    // The zoom menu 129 is kept on every file read; the other kept controls depend on the load
    // mode or on a slot switch.
    if (fromFile ? (n == 129 || (valuesOnly && keptByValuesOnly(n))) : keptBySlotSwitch(n)) continue;
    if (findCtl(n) && findCtl(n)->kind == Kind::ColorControl) setSwatch(n, v);
    else setCtlVal(n, v);
  }
  if (fromFile) return;
  const int mode = clampToControl(0, col[0]);
  // An unchanged mode needs no new tab arrangement, only a redraw of the controls that show the
  // new values.
  if (mode == c(0)) {
    for (int k : {7, 8, 170, 171}) refreshCtl(k);
  } else {
    const int old = setCtlVal(0, mode);
    send(0, EV_CLICK, old);
  }
}

// --- settings files ------------------------------------------------------------------------

bool TenebrixPlugin::loggedPath(char* out, bool forWriting) {
  const auto name = LoggedSettingsName(forWriting);
  if (!name) return false;
  std::snprintf(ctx.strings[8], kQuoStrLen, "%s", name->c_str());
  return LoggedSettingsFile(out, *name, "txp");
}

bool TenebrixPlugin::setCommandFile(const std::string& path) {
  // Cleared first, so that a long path from an earlier command cannot stand in for this one.
  longPath_.clear();
  if (quoCopy(ctx.strings[9], kQuoStrLen, path.c_str())) return true;
  // Paths of 4096 bytes or more are refused; readPath and writePath then return 0 without sending
  // a command.
  if (path.size() >= 4096) return false;
  longPath_ = path;
  return true;
}

// Leaves the path where the command looks for it and sends kWrite, which OnCtl passes to
// writeSettings. The long path is dropped afterwards, as it belongs to this command only.
int TenebrixPlugin::writePath(const std::string& path) {
  if (!setCommandFile(path)) return 0;
  const int r = send(kWrite, EV_USER, 0);
  longPath_.clear();
  return r;
}

int TenebrixPlugin::readPath(const std::string& path, bool valuesOnly) {
  if (!setCommandFile(path)) return 0;
  // The load mode is changed for this one command and then restored, so a values-only read does
  // not affect later ones.
  const int saved = loadMode();
  if (valuesOnly) loadMode() = kValuesOnly;
  const int r = send(kRead, EV_USER, 0);
  loadMode() = saved;
  longPath_.clear();
  return r;
}

int TenebrixPlugin::writeSettings() {
  Store st = loadStore();
  const int slot = std::clamp(c(230), 0, kSlots - 1);
  // The current slot's column is brought up to date from the controls first, since otherwise it is
  // stored only when the slot is left.
  storeColumn(st[slot], values());
  saveStore(st);
  return writeSettingsFile(commandFile(), st, slot, ownDefaults()) ? 1 : 0;
}

// Handles two kinds of file. A settings file replaces all slots, the path of the own defaults and
// the current slot. A preset fills only the current slot and is applied values-only.
int TenebrixPlugin::readSettings() {
  const std::string path = commandFile();
  const bool ini = isSettingsPath(path);
  const bool valuesOnly = !ini || loadMode() == kValuesOnly;
  const auto file = readSettingsFile(path);
  // Returns before anything is changed, so a failed read leaves controls and store as they were.
  if (!file) return 0;
  Store st = loadStore();
  const int current = std::clamp(c(230), 0, kSlots - 1);
  if (ini) {
    st = file->columns;
    quoCopy(ownDefaults(), kQuoStrLen, file->ownDefaults.c_str());
    // Must come before the column is picked below, which goes by this control.
    setCtlVal(230, clampToControl(230, file->slot));
  } else {
    // A preset has its settings in the first column. It is moved to the current slot and takes
    // that slot's number.
    st[current] = file->columns[0];
    st[current][kSlotEntry] = current;
  }
  saveStore(st);
  const Column& col = st[std::clamp(c(230), 0, kSlots - 1)];
  // A slot of the settings file that was never left holds no settings: the controls keep theirs.
  if (ini && col[kStoredEntry] != -1) return 1;
  applyColumn(col, true, valuesOnly);
  const int mode = clampToControl(0, col[0]);
  // Without a dialog there are no tabs to arrange, so the mode is set with no click.
  if (!dialogUp()) {
    // A silent run renders in the stored mode.
    setCtlVal(0, mode);
    return 1;
  }
  if (c(229) == 0) setCtlVal(229, 1);
  if (c(130)) send(130, EV_CLICK, 1);
  if (ini || mode != c(0)) {
    const int old = setCtlVal(0, mode);
    send(0, EV_CLICK, old);
    if (ini) refreshCtl(9);
  } else {
    for (int k : {7, 8, 170, 171}) refreshCtl(k);
  }
  if (c(130)) send(130, EV_CLICK, 1);
  return 1;
}

void TenebrixPlugin::defaults() {
  Values v = values();
  // Works on a copy, so that setValues touches only the controls that differ from their defaults.
  applyDefaults(v, c(132) != 0);
  setValues(v);
  if (tool() != kHand) send(199, EV_CLICK, 0);
}

void TenebrixPlugin::offerSilentMode(bool writeSettingsFirst) {
  // The settings are written inside the callback and only if asked for: onCancel asks when it has
  // not written them itself, while onOk never does, as it writes them right afterwards.
  QuoPlugin::offerSilentMode(txt(kHelpTexts, 257), txt(kHelpTexts, 258), txt(kHelpTexts, 259), true, [&] {
    char path[kQuoStrLen];
    if (writeSettingsFirst && settingsPath(path)) writePath(path);
  });
}

void TenebrixPlugin::writeDialogSize() {
  WriteDlgDims(kHeader, {static_cast<int>(ctx.doubles[18]), static_cast<int>(ctx.doubles[19])});
}

int TenebrixPlugin::onOk() {
  char path[kQuoStrLen];
  if (getModifiers() == kControl) offerSilentMode(false);
  if (settingsPath(path)) writePath(path);
  writeDialogSize();
  if (c(138)) {
    CreateLogFolder();
    // With 138 on, the same settings go to a second, logged file as well; its folder is created
    // first.
    if (loggedPath(path, true)) writePath(path);
  }
  // Lets the next dialog run the set-up in OnFilterStart again.
  startMarker() = 0;
  return 1;
}

int TenebrixPlugin::onCancel() {
  char path[kQuoStrLen];
  // The tests run from left to right, so nothing is written unless SaveOnCancel is set, and saved
  // is true only if the file was written.
  const bool saved = SaveOnCancel && settingsPath(path) && writePath(path);
  if (ak::currentEvent().modifiers & ak::ModControl) offerSilentMode(!saved);
  writeDialogSize();
  startMarker() = 0;
  return 1;
}

// --- Reset ---------------------------------------------------------------------------------

int TenebrixPlugin::onReset() {
  char path[kQuoStrLen];
  // Control 214 names the source: 0 the built-in defaults, 1 the settings file, 2 the user's own
  // defaults, 3 the logged settings. All the files are read values-only, so a reset keeps the
  // preferences.
  switch (c(214)) {
    case 0: send(kReset, EV_USER, 0); break;
    case 1:
      if (settingsPath(path)) readPath(path, true);
      break;
    case 2:
      if (!readPath(ownDefaults(), true)) ErrorOk("%s%s", txt(kHelpTexts, 261), ownDefaults());
      break;
    case 3:
      if (loggedPath(path, false)) readPath(path, true);
      else ErrorOk("%s", txt(kHelpTexts, 262));
      break;
    default: break;
  }
  setCtlVal(206, 0);
  setCtlVal(229, 1);
  return 0;
}

// Offers the sources of onReset for a single use and leaves the choice in 214 alone; item 1
// matches choice 0, and so on.
int TenebrixPlugin::onResetMenu() {
  QuoMenu* menu = createPopupMenu(84);
  for (int j = 1; j <= 4; ++j) insertMenuItem(menu, j, txt(kMenuTexts, 68 + j), 0, nullptr);
  const int item = trackPopupMenu(menu, 0, mouseX, mouseY, 0);
  destroyMenu(menu);
  char path[kQuoStrLen];
  switch (item) {
    case 1: send(kReset, EV_USER, 1234); break;
    case 2:
      if (settingsPath(path)) readPath(path, true);
      break;
    case 3:
      if (!readPath(ownDefaults(), true)) ErrorOk("%s%s", txt(kHelpTexts, 261), ownDefaults());
      break;
    case 4:
      if (loggedPath(path, false)) readPath(path, true);
      else ErrorOk("Sorry, the Logged Settings feature is not supported by the host application.");
      break;
    // A menu closed without a choice starts no preview.
    default: return 1;
  }
  doAction(CTLACTION_PREVIEW);
  return 1;
}

int TenebrixPlugin::onResetChoice() {
  const int previous = ctx.evData;
  char t[kQuoStrLen];
  // The logged settings need an image title here; without one the control goes back to its earlier
  // value, which arrives as the event's data.
  if (c(214) == 3 && !imageTitle(t)) {
    ErrorOk("%s", txt(kHelpTexts, 262));
    setCtlVal(214, previous);
  } else if (c(214) == 2) {
    ownDefaults()[0] = 0;
    chooseOwnDefaults(ownDefaults(), txt(kMenuTexts, 94), "txp", 214, previous);
  }
  return 1;
}

// --- other controls ------------------------------------------------------------------------

int TenebrixPlugin::onJoinContrast() {
  // With 45 on, 40 acts as the one contrast control and 44 follows it; with 45 off, both are shown
  // and 44 starts from the value of 40. The captions depend on the language, so onLanguage runs
  // this again.
  const bool german = c(228) == 1;
  enableCtl(40, 2);
  int r = 1;
  if (c(45)) {
    setCtlText(40, german ? "Kontrast" : "Contrast");
    enableCtl(44, 2);
    setCtlPos(40, -1, 72, -1, -1);
    enableCtl(40, 3);
    // The result is 0 only if joining really changed 44.
    if (c(40) != c(44)) {
      setCtlVal(44, c(40));
      r = 0;
    }
  } else {
    setCtlText(40, german ? "S-Kontrast" : "S-Contrast");
    setCtlPos(40, -1, 82, -1, -1);
    setCtlVal(44, c(40));
    enableCtl(40, 3);
    enableCtl(44, 3);
  }
  if (ctl[40].view && ctl[40].view->superview()) ctl[40].view->superview()->setNeedsDisplay();
  return r;
}

int TenebrixPlugin::onLanguage() {
  // Loaded before anything else, because the label below is built from the new texts.
  readLanguageStrings(c(228) == 1 ? "German" : "English", 266, 512, 100, 50);
  // The table's text is a format for the processor count; one that does not take exactly that
  // integer leaves the label as the control table has it.
  if (countProcessors() > 1) {
    const std::string label = formatInts(txt(kMenuTexts, 92), "", {countProcessors()});
    if (!label.empty()) setCtlText(219, label.c_str());
  }
  // Sent so that onJoinContrast writes its caption in the new language.
  if (c(45)) send(45, EV_CLICK, 0);
  if (contentView) contentView->setNeedsDisplay();
  return 0;
}

int TenebrixPlugin::onHoverHelp(int n, int data) {
  if (c(9) != 0 || !c(86)) return 0;
  char text[512];
  const char* t;
  if (findCtl(n) && findCtl(n)->kind == Kind::Tab) {
    // Tabs have one line of help per page; data of -1 stands for the page now selected.
    GetDelimitedStringItem(txt(kHelpTexts, n), data == -1 ? c(n) : data, '\n', text, sizeof text);
    t = text;
  } else {
    // 40 has a text of its own while the contrasts are not joined, and the preview's text is
    // stored under 182.
    t = txt(kHelpTexts, n == 40 && c(45) == 0 ? 244 : n == 253 ? 182 : n);
  }
  // A control without help falls back to the general text 256. If that is empty too, the box keeps
  // what it shows.
  if (!t[0]) t = txt(kHelpTexts, 256);
  if (t[0]) setCtlText(88, t);
  return 1;
}

// --- start-up ------------------------------------------------------------------------------

// The first run's welcome box, once its first preview is rendered.
void TenebrixPlugin::showWelcome() {
  if (!welcomePending_ || !previewReady) return;
  // Cleared before the box opens, so an event that arrives while it is up cannot open a second
  // one.
  welcomePending_ = false;
  Info("%s", txt(kHelpTexts, 263));
}

// On the first call for a dialog it resets the view state, reads the settings file and then
// applies language, start-up choice and zoom through clicks. Later calls skip all that. Without a
// dialog it only takes over the values of a recorded action.
int TenebrixPlugin::OnFilterStart() {
  if (startMarker() != kStartUpMarker && dialogUp()) {
    startMarker() = kStartUpMarker;
    mouseOverWhenInvisible(0);
    tool() = kHand;
    colourSlot() = 1;
    ctx.ints[7] = ctx.ints[8] = 0;
    splitX() = splitY() = 0;
    ctx.doubles[18] = ctx.doubles[19] = 0;
    allocArray(9, 3, 15, 0, 4);
    ownDefaults()[0] = 0;

    const uint32_t sig = ctx.hostSig;
    char t[kQuoStrLen];
    // The last signature counts only if the image has a title.
    if (sig == 0x50535049 || sig == 0x44414436 || sig == 0x55503230 || sig == 0x0055098C ||
        (sig == 0x3842494D && imageTitle(t)))
      SelectionPreview = -1;
    // There is nothing to preview without a selection mask, so the flag goes back to 0.
    if (SelectionPreview == -1 && (!ctx.haveMask || !dialogUp())) SelectionPreview = 0;

    char path[kQuoStrLen];
    // 228 and 212 are themselves settings, so the file must be read before the language is loaded
    // and the start-up choice is followed: 1 resets to the defaults, 2 loads the logged settings.
    if (settingsPath(path) && readPath(path, false)) {
      send(kLanguage, EV_USER, 0);
      if (c(212) == 1) send(kReset, EV_USER, 0);
      else if (c(212) == 2 && loggedPath(path, false)) readPath(path, true);
    } else {
      char locale[256];
      getLocaleInfo(locale, sizeof locale);
      setCtlVal(228, quoLanguageOfLocale(locale, {"German"}) == 0 ? 1 : 0);
      send(kLanguage, EV_USER, 0);
      // The first run starts in mode 0. previousMode_ is still 7 from the creation of the
      // controls, so the click makes onMode arrange the tabs.
      setCtlVal(0, 0);
      send(0, EV_CLICK, -1);
      // Written at once, so that the next start finds a file and is not taken for a first run.
      if (settingsPath(path)) writePath(path);
      // The welcome box waits for this render, so that it speaks of what the dialog shows.
      welcomePending_ = true;
    }
    // A dialog that opens in Expert mode, the mode the controls were created for, skips the mode's
    // page set-up; the click on tab 7 gives its Mix page the captions of the mix pop-ups.
    send(7, EV_CLICK, 0);
    send(129, EV_CLICK, 0);
    if (c(130)) send(130, EV_CLICK, 1);
  }
  if (dialogUp() && c(9) == 2) displayImageInfo(197);
  if (!dialogUp()) applyScriptValues();
  ctx.bandFlag = false;
  return 0;
}

// A replayed action: its values limited to what the controls accept, and without a recorded
// mode the mode of the last settings.
void TenebrixPlugin::applyScriptValues() {
  if (ctx.scriptCount == 0) return;
  // Only the values present in the recording are set; the others keep what they have.
  for (int n = 0; n < 240; ++n)
    if (checkScriptVal(n)) setCtlVal(n, clampToControl(n, getScriptVal(n)));
  if (checkScriptVal(0)) return;
  char path[kQuoStrLen];
  if (!settingsPath(path)) return;
  if (const auto file = readSettingsFile(path)) {
    const int slot = std::clamp(file->slot, 0, kSlots - 1);
    // The file's mode is used only if its current slot was really stored; otherwise the control
    // keeps its mode.
    if (file->columns[slot][kStoredEntry] == -1) setCtlVal(0, clampToControl(0, file->columns[slot][0]));
  }
}

void TenebrixPlugin::doCloakModeInitialization() {
  char path[kQuoStrLen];
  if (settingsPath(path)) readPath(path, false);
  // 212 comes from the settings just read, so this second read must follow the first, whose values
  // it replaces.
  if (c(212) == 2 && loggedPath(path, false)) readPath(path, false);
  ctx.bandFlag = false;
}

// The render of the current piece with the values of the controls.
bool TenebrixPlugin::ForEveryTile() {
  // The two stretch values live in the context between calls: they are copied into the renderer's
  // state here and back after the piece, so the next piece starts from what this one left.
  render_.stretchBlack = ctx.ints[7];
  render_.stretchWhite = ctx.ints[8];
  TXRenderParams p;
  for (int n = 0; n < kControlCount; ++n) p.c[n] = c(n);
  // Keeps the 24 colour bits and drops anything above them.
  p.color1 = static_cast<uint32_t>(getCtlColor(52)) & 0xFFFFFF;
  p.color2 = static_cast<uint32_t>(getCtlColor(55)) & 0xFFFFFF;
  p.dialogUp = dialogUp();
  p.mouseUp = mouseUp;
  p.splitDrag = splitDrag();
  p.splitX = splitX();
  p.splitY = splitY();
  p.tool = tool();
  p.selectionPreview = SelectionPreview != 0;
  p.threads = c(219) ? 1 : 0;
  connectHostHooks(*this, p.hooks);
  // These hooks reach the dialog's controls, so they are connected only while there is one.
  if (p.dialogUp) {
    p.hooks.setPreviewCursor = [this](int i) { setPreviewCursor(i); };
    p.hooks.setCtlState = [this](int n, int state) { enableCtl(n, state); };
    p.hooks.setCtlVal = [this](int n, int v) { setCtlVal(n, v); };
    p.hooks.setCtlText = [this](int n, const std::string& t) { setCtlText(n, t.c_str()); };
    p.hooks.languageText = [this](int table, int n) { return std::string(txt(table, n)); };
    p.hooks.refreshPreview = [this] { refreshCtl(253); };
    p.hooks.triggerEvent = [this](int command) { send(command, EV_USER, 0); };
    p.hooks.clearHistogram = [this] { histoComputed = false; };
    p.hooks.redrawInfoPage = [this] {
      if (infoPage_) infoPage_->setNeedsDisplay();
    };
  }
  TXGeometry geo;
  geo.x0 = ctx.x0;
  geo.y0 = ctx.y0;
  geo.x1 = ctx.x1;
  geo.y1 = ctx.y1;
  geo.W = ctx.X;
  geo.H = ctx.Y;
  // A final render works at full size, so its divisor is 1 whatever the preview last used.
  geo.zoom = dialogUp() ? zoomDivisor() : 1;
  geo.inputScale = ctx.scale;
  const bool ok = bitDepth == 16 ? renderPiece<uint16_t>(p, geo) : renderPiece<uint8_t>(p, geo);
  ctx.ints[7] = render_.stretchBlack;
  ctx.ints[8] = render_.stretchWhite;
  return ok;
}

// Describes the host's buffers to the renderer by address, row length in bytes and number of
// planes, without copying any pixels. T must match the bit depth, which ForEveryTile sees to.
template <class T>
bool TenebrixPlugin::renderPiece(const TXRenderParams& p, const TXGeometry& geo) {
  TXImage<T> img;
  img.in = {reinterpret_cast<const T*>(ctx.inRow), static_cast<std::ptrdiff_t>(ctx.inRowBytes), ctx.inPlanes};
  img.out = {reinterpret_cast<T*>(ctx.outRow), static_cast<std::ptrdiff_t>(ctx.outRowBytes), ctx.outPlanes};
  // Without both a selection and its data the mask stays as TXImage creates it.
  if (ctx.haveMask && ctx.maskBase) img.mask = {ctx.maskBase, static_cast<std::ptrdiff_t>(ctx.maskRowBytes), 1};
  return renderTenebrix(render_, p, geo, img);
}
