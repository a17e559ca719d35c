/*
 * Builds the filter's dialog from a control table, routes its events, keeps settings files and
 * hands the picture to the renderer. A Record is the common currency: record() gathers control
 * values and user arrays, and file loading, presets, reset and start-up change such a copy and put
 * it back with setRecord(). Internal commands travel as EV_USER through send() and are dispatched
 * at the end of OnCtl. The user arrays have to exist before a record is taken, which is why
 * OnFilterStart makes them before it reads a file. ForEveryTile then takes its own record, picks
 * the sample type by bit depth and updates the dialog's read-outs.
 */
#include "GrisoldePlugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "CheckedFormat.h"
#include "GRMasks.h"
#include "QuoWidgets.h"
#include "QuoTableDialog.h"
#include "QuoText.h"
#include "QuoThreads.h"

using namespace grisolde;

namespace {

// Preview cursors by number: 4 is shown while the preview image is dragged.
const char* const kCursors[] = {"EyeDropper.tif", "MoveV.tif", "MoveH.tif", "Cross.tif", "Resize.tif", "Hand.tif"};

// User array numbers. The mask array is indexed parameter first and set second, the reverse of
// Record::maskSets, so record(), setRecord() and makeArrays() swap the two indices.
constexpr int kHueArray = 19, kSelectiveArray = 21, kMaskArray = 30;
constexpr int kPartialLoad = 1111;
// Values of startState(). kSetUp means the dialog's start-up has run, kIconsShown that the icon
// grid was refreshed after a render. OK and Cancel put it back to 0, so the next dialog start sets
// up again.
constexpr int kSetUp = 998, kIconsShown = 999;

// Actions the table does not leave to the kind.
CTLACTION actionOf(int n) {
  switch (n) {
  case 38: case 47: case 85: case 86: case 130: case 210: case 219: case 220: case 221: return CTLACTION_NONE;
  case 254: return CTLACTION_CANCEL;
  case 255: return CTLACTION_OK;
  case 0: case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 16: case 17: case 27: case 29:
  case 34: case 35: case 39: case 40: case 49: case 58: case 68: case 80: case 90: case 129: case 136: case 149:
  case 217:
    return CTLACTION_PREVIEW;
  default:
    // These ranges are reached only by numbers without a case of their own: 195 gives no action,
    // 175 a preview, and 200 falls through to the default.
    if (n >= 190 && n <= 199) return CTLACTION_NONE;
    if (n >= 170 && n <= 179) return CTLACTION_PREVIEW;
    return CTLACTION_DEFAULT;
  }
}

// Autoresizing: the right-hand column stays at the top right, OK, Cancel and help at the bottom
// right, the preview grows, the bar below it follows its right edge.
int autoresizeOf(const CtlDef& d) {
  // The order of the tests matters. A control on a tab page gets 0 whatever its number, and the
  // numbered controls are matched before the y test, so their flags do not depend on their
  // position.
  if (d.tab != 0) return 0;
  if (d.n == 253) return 18;
  if (d.n == 254 || d.n == 255 || d.n == 89) return 33;
  if (d.y < 30) return 1;
  return 9;
}

int styleOf(const CtlDef& d) {
  switch (d.kind) {
  case K::Popup: return 2097155;
  case K::CheckBox: return 3;
  case K::Tab: return itemCount(d.text);
  case K::Label: return d.n == 140 ? 1 : 2;
  default: return 0;
  }
}

}  // namespace

const QuoConfig kGrisoldeConfig{"Grisolde", "com.Velmora.GrisoldeUB", 256, false, "GR", kCursors,
                                int(std::size(kCursors)), &About, 256, false, &GrisoldePlugin::registerCtlKinds};

bool GrisoldePlugin::SaveOnCancel = false;
bool GrisoldePlugin::loadingGRP = false;

GrisoldePlugin::GrisoldePlugin() : QuoPlugin(kGrisoldeConfig) {
  std::snprintf(title, sizeof title, "%s", kGrisoldeTitle);
  CreateSupportFolderName();
  CreateRsrcFolderName(kGrisoldeConfig.bundleId);
  setClickDrag(0);
}

// --- small helpers -----------------------------------------------------------------------

const char* GrisoldePlugin::txt(int table, int n) { return getArrayString(table, n); }

// Never returns less than 1, so the render geometry cannot receive a zero or negative divisor.
// ForEveryTile uses it only with the dialog up and takes 1 otherwise.
int GrisoldePlugin::zoomDivisor() { return zoom == ZOOM_FIT ? std::max(1, CalcProxyScaleFactor()) : std::max(1, zoom); }

// makeArrays() allocates the mask array last, so finding it means that the other two were made as
// well. Keep that order if an array is added.
bool GrisoldePlugin::arraysExist() const { return getArrayDim(kMaskArray, 0) > 0; }

// Brings the three arrays to a known start: selective values 0, hue borders at their defaults,
// masks 0 or their initial sets. The callers that pass false go on to load a settings file, whose
// values are laid over this base.
void GrisoldePlugin::makeArrays(bool withInitialMasks) {
  allocArray(kSelectiveArray, kRanges, kRangeValues, 1, 4);
  fillArray(kSelectiveArray, 0);
  allocArray(kHueArray, kRanges, kRangeBorders, 1, 1);
  Record rec;
  defaultHueRanges(rec);
  for (int i = 0; i < kRanges; ++i)
    for (int k = 0; k < kRangeBorders; ++k) putArray(kHueArray, i, k, 0, rec.hueBorders[i][k]);
  allocArray(kMaskArray, kMaskParams, 2, 1, 4);
  fillArray(kMaskArray, 0);
  if (withInitialMasks) {
    initialMaskSets(rec);
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < kMaskParams; ++k) putArray(kMaskArray, k, s, 0, rec.maskSets[s][k]);
  }
}

// Takes a snapshot; later changes to controls or arrays do not reach it. The arrays must already
// exist.
Record GrisoldePlugin::record() const {
  Record rec;
  for (int n = 0; n < kControls; ++n) rec[n] = ctl[n].val;
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kMaskParams; ++k) rec.maskSets[s][k] = getArray(kMaskArray, k, s, 0);
  // Read straight from the slot because selectedRange() returns a writable reference and cannot be
  // called from a const method.
  rec.selectedRange = ctx.ints[4];
  for (int i = 0; i < kRanges; ++i) {
    for (int k = 0; k < kRangeValues; ++k) rec.selective[i][k] = getArray(kSelectiveArray, i, k, 0);
    for (int k = 0; k < kRangeBorders; ++k) rec.hueBorders[i][k] = getArray(kHueArray, i, k, 0);
  }
  return rec;
}

// Writes the whole record back, so a record taken before other code changed a control would undo
// that change. Callers therefore take a fresh record() after sending clicks or setting controls.
// Controls that already hold the right value are not set again.
void GrisoldePlugin::setRecord(const Record& rec) {
  for (int n = 0; n < kControls; ++n)
    if (rec[n] != ctl[n].val) setCtlVal(n, rec[n]);
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kMaskParams; ++k) putArray(kMaskArray, k, s, 0, rec.maskSets[s][k]);
  selectedRange() = rec.selectedRange;
  for (int i = 0; i < kRanges; ++i) {
    for (int k = 0; k < kRangeValues; ++k) putArray(kSelectiveArray, i, k, 0, rec.selective[i][k]);
    for (int k = 0; k < kRangeBorders; ++k) putArray(kHueArray, i, k, 0, rec.hueBorders[i][k]);
  }
}

// --- dialog --------------------------------------------------------------------------------

namespace {

// One row of the control table as the framework's row builder takes it.
struct TableRow {
  int n, kind;
  const char* text;
  int x, y, w, h, min, max, init, div;
  CTLACTION action;
  uint32_t style, exstyle;
  int state;
};

TableRow tableRow(const CtlDef& d) {
  const bool label = d.kind == K::Label;
  // Labels stand beside their anchor; one processor leaves the Multi-CPU box disabled.
  const int state = d.n == 219 && countProcessors() == 1 ? 1 : d.state;
  // A label row carries its anchor in the x field and 0 in y; other kinds carry their own
  // position.
  return {d.n, label ? kQuoLabelRow : static_cast<int>(d.kind), d.text, label ? d.anchor : d.x, label ? 0 : d.y,
          d.w, d.h, d.min, d.max, initialValue(d.n), d.div, actionOf(d.n), uint32_t(styleOf(d)),
          uint32_t(autoresizeOf(d)), state};
}

}  // namespace

void GrisoldePlugin::CreateCtls() {
  static QuoAboutFields about = {"Velmora Imaging", "Quillon", kGrisoldeTitle, "Grisolde.plugin",
                                 "Black and white conversion", "Photo Effects Plugin", nullptr,
                                 "Made with care for photographers", "1.11"};
  beginTableDialog(*this, about);
  // Tab views first: the controls of their pages are placed in them. The help box (88, 86)
  // is made from tab 101's content below.
  auto create = [&](const CtlDef& d) {
    // A control outside the tabs is passed -1 as its parent, since tab 0 in the table means no
    // tab.
    if (d.n != 86 && d.n != 88) createTableRow(*this, tableRow(d), 0, d.tab > 0 ? d.tab : -1, d.page);
  };
  for (const CtlDef& d : kControlTable)
    if (d.kind == K::Tab) create(d);
  for (const CtlDef& d : kControlTable)
    if (d.kind != K::Tab) create(d);
  if (!contentView) return;  // a run without the dialog: the records alone
  // The Prefs page's pop-ups stand at x 100: their labels take the room left of them.
  for (auto [n, anchor] : {std::pair{211, 212}, std::pair{213, 214}, std::pair{227, 228}})
    setCtlPos(n, 2, ctl[anchor].y + (ctl[anchor].height - 14) / 2, 96, 14);

  getTabViews(97, tabPageViews97, 4);
  getTabViews(93, tabPageViews93, 4);
  // Of tab 101's pages, two are remembered: page 1 for the histogram and page 2 for the image
  // information. ForEveryTile tests the same page numbers to decide which read-out to update.
  ak::View* infoViews[4] = {};
  getTabViews(101, infoViews, 4);
  histoPage_ = infoViews[1];
  infoPage_ = infoViews[2];
  previousMode = 2;

  createHelpBox(*this, {101, 88, kHelpIntro, 86, CTLACTION_NONE, 3});
  instantPreviewCtl = 130;
  for (int n : {220, 221}) setCtlFontColor(n, 0xFF0000);
  for (int n = 190; n <= 199; ++n) setCtlTextColor(n, 0xFF0000);
  setCtlColor(67, 0xA0A0FF);
  hueBarBitmap = QuoBitmap(256, 20, 4);
  // The view keeps a pointer to the member bitmap, so the bitmap must live as long as the view
  // draws. If the view is missing or of another class, the cast gives null and no image is
  // attached.
  if (auto* bar = dynamic_cast<HueBarAM*>(ctl[67].view)) bar->image = &hueBarBitmap;

  createHistogram(*this, {55, 202, 47, 204, 205, 203, kMenuTexts, 335, 336});
  MoveControls();
  UpdateTrackingAreas();
  send(kIconPictures, EV_USER, 0);
}

// Dispatches by control and event, with the special cases first: the hue bar, the icon grid and
// the preview take their mouse events before the general switch sees them. Events without a
// handler return 0.
int GrisoldePlugin::OnCtl(int n) {
  const int ev = ctx.event;
  if (n == 67 && (ev == EV_LEFTDOWN || ev == EV_LEFTDRAG)) return onHueBar(ev);
  if (n == 215) {
    if (ev == EV_LEFTDOWN) return onIconClick();
    if (ev == EV_REFRESH) {
      fillIconsImage();
      refreshCtl(215);
      return 1;
    }
    if (ev == EV_MOUSEENTER || ev == EV_MOUSELEAVE) return onHelp(n, ev, ctx.evData);
  }
  if (ev == EV_VALUE) return onCustom(n);
  if (ev == EV_CONTEXTMENU) return n == 84 ? onResetMenu() : 0;
  // Enter, leave and click on the preview go on to the general handlers below; other events that
  // get this far belong to onPreview().
  if (n == 253 && ev != EV_MOUSEENTER && ev != EV_MOUSELEAVE && ev != EV_CLICK) return onPreview(ev);
  switch (ev) {
  case EV_CLICK: return onClick(n);
  case EV_MOUSEENTER:
  case EV_MOUSELEAVE: return onHelp(n, ev, ctx.evData);
  case EV_RESIZE: return onResize();
  case EV_USER: break;
  default: return 0;
  }
  // Only EV_USER arrives here. Command numbers overlap control numbers, and the event tells them
  // apart: 8 with EV_USER is a reset, while 8 with EV_CLICK has already gone to onClick().
  switch (n) {
  case kQuoHistoShow:
  case kQuoHistoCalc: return histogramCommand(n);
  case kWrite: return writeRecord();
  case kRead: return readRecord();
  case kReset: return reset(ctx.evData);
  case kIconPictures: loadIconPictures(); return 0;
  case kHueBarImage:
    fillHueBar();
    refreshCtl(67);
    return 1;
  case kHueDefaults: {
    Record rec = record();
    defaultHueRanges(rec);
    setRecord(rec);
    return 1;
  }
  case kLanguageCmd: return onLanguage();
  case kApplyCode: return applyCode(ctx.evData);
  default: return 0;
  }
}

// Loads the string tables first, because the labels, icon captions and marks renewed afterwards
// take their text from them. The processor label is rebuilt separately since it contains a number.
int GrisoldePlugin::onLanguage() {
  readLanguageStrings(c(kLanguage) == 1 ? "German" : "English", 266, 512, 358, 50);
  relabelMultiCpu();
  if (dialogUp() && (ctlEnabled(215) & CTLSTATE_VISIBLE)) send(215, EV_REFRESH, 0);
  initStrings();
  if (dialogUp()) refreshModeMarks();
  if (window) window->contentView()->setNeedsDisplay();
  return 1;
}

// "Multi-CPU Off" with the processor count, when the language's format takes exactly that.
void GrisoldePlugin::relabelMultiCpu() {
  const int cpus = countProcessors();
  if (cpus <= 1) return;
  // If the table has no such entry, or its format wants anything but one integer, the present
  // label stays. On a machine with one processor the method has already returned.
  const char* format = txt(kMenuTexts, 332);
  if (format && formatTakesInts(format, 1)) setCtlText(kMultiCpuOff, formatInts(format, "", {cpus}).c_str());
}

// --- files ---------------------------------------------------------------------------------

bool GrisoldePlugin::loggedPath(char* out, bool forWriting) {
  char t[kQuoStrLen] = {};
  const bool titled = getImageTitle(t) && t[0];
  // Without an image title the name can rest only on the clock value, which a later run could not
  // reproduce. Such a name will do for writing, but there is nothing to look up for reading.
  if (!titled && !forWriting) return false;
  const std::string name = loggedSettingsName(titled ? t : "", static_cast<long>(std::clock()));
  return LoggedSettingsFile(out, name, "grp");
}

// The path travels in the shared path buffer, as commands 2 and 3 expect.
int GrisoldePlugin::writePath(const char* path) {
  // If the copy fails, nothing is sent, so the command never runs with a path left over from an
  // earlier call. The command's result is passed back, and onCancel() relies on it to know whether
  // the settings were saved.
  if (!quoCopy(ctx.strings[9], kQuoStrLen, path)) return 0;
  return send(kWrite, EV_USER, 0);
}

int GrisoldePlugin::readPath(const char* path, int mode) {
  if (!quoCopy(ctx.strings[9], kQuoStrLen, path)) return 0;
  // The mode applies to this one read: the command picks it up from the shared slot, and the
  // earlier value is restored whether or not the read succeeded.
  const int saved = loadMode();
  loadMode() = mode;
  const int r = send(kRead, EV_USER, 0);
  loadMode() = saved;
  return r;
}

int GrisoldePlugin::writeRecord() { return writeRecordFile(ctx.strings[9], record()) ? 1 : 0; }

// Lays a settings file over the current record and, with the dialog up, replays the clicks that
// bring the pages into line with the new values. An unreadable file returns 0 before anything is
// changed.
int GrisoldePlugin::readRecord() {
  const std::string path = ctx.strings[9];
  const auto file = readRecordFile(path);
  if (!file) return 0;
  // Without a dialog each load starts from fresh arrays, so no selective or mask values survive
  // from a file read earlier. This must come before record(), which reads those arrays.
  if (!dialogUp()) makeArrays(false);
  Record rec = record();
  LoadRules rules;
  rules.partial = !isFullLoad(path, loadMode() == kPartialLoad);
  rules.loadingGRP = loadingGRP;
  // Taken before setRecord() replaces the mode, because the mode click below needs the page that
  // is being left. The local hides the member of the same name.
  const int previousMode = c(kMode);
  const Applied done = applyRecordFile(rec, *file, rules);
  widenSharedRanges();
  setRecord(rec);
  if (!dialogUp()) return 1;
  if (done.modeChanged && c(kMode) <= 2) send(kMode, EV_CLICK, previousMode);
  if (done.ranges) selectRangeSwatch();
  // The join click runs first and the file's own contrast is set after it, so the file has the
  // last word. The count test makes sure the file reaches that entry: if kHContrast were 40, at
  // least 41 values would be needed.
  if (done.joinChanged) {
    send(kJoinContrast, EV_CLICK, 0);
    if (file->count >= kHContrast + 1) setCtlVal(kHContrast, clampToControl(kHContrast, file->values[kHContrast]));
  }
  // On the Expert page a click is sent to the pop-up that governs the tab page in view. Page 2 of
  // tab 97 has none, marked by -1, and the clamps keep a stray tab value inside the tables.
  if (c(kMode) == 2) {
    static constexpr int kPopup97[4] = {kMethod, kSelective, -1, kColorize};
    static constexpr int kPopup93[4] = {kMaskKind, kSoften, kGrain, kLab};
    const int p97 = kPopup97[std::clamp(c(97), 0, 3)];
    if (p97 >= 0) send(p97, EV_CLICK, c(p97));
    send(kPopup93[std::clamp(c(93), 0, 3)], EV_CLICK, 0);
  }
  if (c(kPreview) == 0) setCtlVal(kPreview, 1);
  if (c(kInstantPreview)) send(kInstantPreview, EV_CLICK, 0);
  // Mask kinds 5 to 7 work with the eyedropper and the others with the hand. Kind 6, for instance,
  // selects cursor 0 and clicks 231; kind 2 selects cursor 5 and clicks 230.
  const int kind = c(kMaskKind);
  previewCursor() = kind >= 5 && kind <= 7 ? 0 : 5;
  setPreviewCursor(previewCursor());
  send(kind >= 5 && kind <= 7 ? 231 : 230, EV_CLICK, 0);
  send(kMode, EV_CLICK, 0);
  return 1;
}

void GrisoldePlugin::writeDialogSize() { WriteDlgDims(kHeader); }

int GrisoldePlugin::onOk() {
  char path[kQuoStrLen];
  // The settings file is written first, which is why the silent-mode offer is passed false: it has
  // nothing left to save.
  if (settingsPath(path)) writePath(path);
  // Control held on OK offers silent mode as well, after the settings it would apply are saved.
  if (getModifiers() == MODKEY_CONTROL) offerSilentMode(false);
  writeDialogSize();
  // The log is a second copy of the same record. Its folder is made before the path is asked for,
  // and an image without a title still gets a name here because forWriting is true.
  if (c(kLogSettings)) {
    CreateLogFolder();
    if (loggedPath(path, true)) writePath(path);
  }
  startState() = 0;
  return 1;
}

int GrisoldePlugin::onCancel() {
  char path[kQuoStrLen];
  // True only if saving was wanted, a path was found and the write succeeded. Otherwise the
  // silent-mode offer is told to write the settings itself.
  const bool saved = SaveOnCancel && settingsPath(path) && writePath(path);
  if (getModifiers() == MODKEY_CONTROL) offerSilentMode(!saved);
  writeDialogSize();
  startState() = 0;
  return 1;
}

void GrisoldePlugin::offerSilentMode(bool writeSettings) {
  // The lambda holds writeSettings by reference, so the framework's function has to call it before
  // returning and must not store it for later.
  QuoPlugin::offerSilentMode(txt(kHelpTexts, 257), txt(kHelpTexts, 258), txt(kHelpTexts, 259), false, [&] {
    char path[kQuoStrLen];
    if (writeSettings && settingsPath(path)) writePath(path);
  });
}

// Sliders whose meaning follows an effect pop-up take the union of their ranges while values
// arrive, so that a value of the coming meaning is not cut to the current one; the pop-up's
// handler then sets the range of the meaning it shows.
void GrisoldePlugin::widenSharedRanges() {
  if (!dialogUp()) return;
  for (const SharedRange& r : kSharedRanges) setCtlRange(r.n, r.lo, r.hi);
}

// --- commands 8 and 100 --------------------------------------------------------------------

int GrisoldePlugin::applyCode(int code) {
  // Works on a copy: a code that applyPresetCode() rejects leaves controls and arrays untouched.
  // For an accepted code the values go in first, then visibility and texts, and the clicks last,
  // so that their handlers find the new state.
  Record rec = record();
  PresetContext pc;
  pc.page = c(kMode);
  // A square image does not count as portrait: 2000 by 3000 does, 2000 by 2000 does not.
  pc.portrait = ctx.X < ctx.Y;
  PresetEffects fx;
  if (!applyPresetCode(rec, code, pc, fx)) return 0;
  // The ranges are opened before setRecord() so that a preset's value is not cut to the range of
  // the effect shown until now.
  if (fx.densityRange) setCtlRange(kDensity, 0, 255);
  widenSharedRanges();
  setRecord(rec);
  // Any other tile setting leaves the icon selection as it was.
  if (fx.tile == PresetEffects::Tile::kClear) iconCol() = iconRow() = -1;
  else if (fx.tile == PresetEffects::Tile::kSet) iconCol() = fx.col, iconRow() = fx.row;
  if (!dialogUp()) return 0;
  setCtlColor(kMaskColor, c(kMaskColor));
  for (int k : fx.show) enableCtl(k, 3);
  for (int k : fx.hide) enableCtl(k, 0);
  for (const auto& [k, t] : fx.texts) setCtlText(k, txt(kMenuTexts, t));
  if (fx.previewCursor >= 0) {
    previewCursor() = fx.previewCursor;
    setPreviewCursor(fx.previewCursor);
  }
  for (const auto& [k, data] : fx.clicks) send(k, EV_CLICK, data);
  return 0;
}

// What is reset depends on the page. Modes below 3, or data 1234 on any page, reset the controls
// and the mask sets; modes 4 to 13 reset their own pop-up, and 15 to 19 apply a preset code. The
// selective values, hue borders and blown-highlights switch are reset in each case.
int GrisoldePlugin::reset(int data) {
  const int m = c(kMode);
  iconCol() = iconRow() = -1;
  if (dialogUp() && m >= 4 && m <= 19) send(215, EV_REFRESH, data);
  if (data == 1234 || m < 3) {
    const bool quick = m == 1;
    for (int n = 0; n <= 240; ++n) {
      int v;
      // Controls for which resetValue() returns false keep their value, and numbers without a
      // control are skipped.
      if (resetValue(n, quick, &v) && findCtl(n)) setCtlVal(n, v);
    }
    // Has to follow the loop: a record taken earlier would bring the old control values back.
    Record rec = record();
    initialMaskSets(rec);
    setRecord(rec);
    if (dialogUp() && m == 0) send(kMethod, EV_CLICK, c(kMethod));
    if (dialogUp() && m == 2) {
      static constexpr int kPopup97[4] = {kMethod, kSelective, -1, kColorize};
      static constexpr int kPopup93[4] = {kMaskKind, kSoften, kGrain, kLab};
      const int p97 = kPopup97[std::clamp(c(97), 0, 3)];
      if (p97 >= 0) send(p97, EV_CLICK, c(p97));
      send(kPopup93[std::clamp(c(93), 0, 3)], EV_CLICK, 0);
    }
  } else if (m >= 4 && m <= 13) {
    // Mode 4 maps to pop-up 170 and mode 13 to pop-up 179.
    setCtlVal(166 + m, 0);
    send(166 + m, EV_CLICK, 0);
  } else if (m == 15) {
    applyCode(1500);
  } else if (m >= 16 && m <= 19) {
    // Modes 16 to 19 map to the codes 1100, 1200, 1300 and 1400.
    applyCode(m * 100 - 500);
  }
  // Taken anew because the clicks and preset codes above may have changed controls since the last
  // record.
  Record rec = record();
  std::memset(rec.selective, 0, sizeof rec.selective);
  defaultHueRanges(rec);
  setRecord(rec);
  setCtlVal(kShowBlown, 0);
  if (dialogUp() && !(c(kMaskKind) >= 5 && c(kMaskKind) <= 7)) send(230, EV_CLICK, 0);
  return 0;
}

// --- start-up ------------------------------------------------------------------------------

int GrisoldePlugin::OnFilterStart() {
  ctx.bandFlag = false;
  // Runs once for each opening of the dialog: later starts find startState() at kSetUp or
  // kIconsShown and skip the block.
  if (dialogUp() && startState() != kSetUp && startState() != kIconsShown) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    previewTool() = 0;
    previewCursor() = 5;
    startState() = kSetUp;
    selectedRange() = 0;
    dragState() = 0;
    iconCol() = iconRow() = -1;
    splitX() = splitY() = 0;
    // Needed before any settings are read, since readRecord() makes the arrays itself only when
    // there is no dialog.
    makeArrays(true);
    send(129, EV_CLICK, 0);
    char path[kQuoStrLen];
    if (settingsPath(path) && readPath(path, 0)) {
      send(kLanguageCmd, EV_USER, 0);
      // Start-up choice 2 lays the log of this image over the general settings, provided the image
      // has a title. Choice 1 clicks control 84 instead.
      if (c(kStartUp) == 2 && loggedPath(path, false)) readPath(path, 0);
      else if (c(kStartUp) == 1) send(84, EV_CLICK, 0);
    } else {
      // No settings could be read, so the language is guessed from the locale. Its strings are
      // loaded before the message is shown, and the settings are then written so that the next
      // start finds a file.
      char locale[256];
      getLocaleInfo(locale, sizeof locale);
      std::string l(locale);
      // The lambda takes unsigned char because tolower() is undefined for negative values, which a
      // plain char above 127 can have.
      std::transform(l.begin(), l.end(), l.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
      setCtlVal(kLanguage, l.find("german") != std::string::npos ? 1 : 0);
      send(kLanguageCmd, EV_USER, 0);
      Info("%s", txt(kHelpTexts, 263));
      // setCtlVal() hands back the earlier value, which goes along with the click as the mode
      // being left.
      const int old = setCtlVal(kMode, 0);
      send(kMode, EV_CLICK, old);
      if (settingsPath(path)) writePath(path);
    }
  }
  // Without a dialog the settings are read only while the arrays are missing, so later starts keep
  // what was loaded. The arrays are made here too because readRecord() makes none when the file
  // cannot be read.
  if (!dialogUp() && !arraysExist()) {
    makeArrays(false);
    char path[kQuoStrLen];
    if (settingsPath(path)) readPath(path, 0);
  }
  if (dialogUp()) relabelMultiCpu();
  setCtlGamma(kAmplify, 300);
  // The Mask page's vignette or frame values into their parameter set. Only the Expert page
  // shows them: elsewhere the set holds what an icon's frame look wrote.
  Record rec = record();
  // The two kinds share the six slots by position: slot 0 is the offset of a vignette but the
  // outside value of a frame, while slots 4 and 5 are transparency and colour in both. Changing an
  // order here changes the meaning of stored sets.
  if (c(kMode) == 2 && c(kMaskKind) == kVignette) {
    const int v[kMaskParams] = {c(kOffset), c(kDensity), c(kOvality), c(kRotation), c(kTransparency), c(kMaskColor)};
    std::copy(v, v + kMaskParams, rec.maskSets[kVignetteSet]);
  } else if (c(kMode) == 2 && c(kMaskKind) == kFrame) {
    const int v[kMaskParams] = {c(kOutside), c(kBorder), c(kInside), c(kInvert), c(kTransparency), c(kMaskColor)};
    std::copy(v, v + kMaskParams, rec.maskSets[kFrameSet]);
  }
  setRecord(rec);
  if (dialogUp()) {
    refreshModeMarks();
    displayImageInfo(210);
  }
  return 0;
}

// Silent start: the general settings first, then the image's own log over them if start-up choice
// 2 is set. If the log cannot be read, the general settings stay in force.
void GrisoldePlugin::doCloakModeInitialization() {
  char path[kQuoStrLen];
  if (settingsPath(path)) readPath(path, 0);
  if (c(kStartUp) == 2 && loggedPath(path, false)) readPath(path, 0);
  ctx.bandFlag = false;
}

// --- render --------------------------------------------------------------------------------

bool GrisoldePlugin::ForEveryTile() {
  const auto start = std::chrono::steady_clock::now();
  // The final render has to show the effect even if the preview was switched off, so this comes
  // before the record is taken.
  if (!dialogUp()) setCtlVal(kPreview, 1);
  RenderParams p;
  p.rec = record();
  p.dialogUp = dialogUp();
  p.dragState = dragState();
  p.splitX = splitX();
  p.splitY = splitY();
  const uint32_t sig = ctx.hostSig;
  char t[kQuoStrLen] = {};
  bool selection = sig == 0x50535049 || sig == 0x44414436 || sig == 0x55503230 || sig == 0x0055098C ||
                   (sig == 0x3842494D && getImageTitle(t) && t[0]);
  // The selection preview needs both a mask and the dialog; the final render does not use it.
  if (!ctx.haveMask || !dialogUp()) selection = false;
  p.selectionPreview = selection;
  p.threads = c(kMultiCpuOff) ? 1 : std::min(countProcessors(), QUO_MAX_THREADS);
  p.testAbort = [this] { return testAbort() != 0; };
  p.progress = [this](int done, int total) { updateProgress(done, total); };
  if (mouseUp) SetPSCursor(QUO_CURSOR_WATCH);
  if (dialogUp()) {
    enableCtl(201, 0);
    enableCtl(252, 3);
  }
  if (c(kReseed)) std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The grain's own sequence starts from the process generator, which start-up, each render's
  // set-up and Reseed seed: with Reseed off every render draws the same grain.
  p.grainSeed = static_cast<std::uint64_t>(std::rand());

  Geometry geo;
  geo.x0 = ctx.x0, geo.y0 = ctx.y0, geo.x1 = ctx.x1, geo.y1 = ctx.y1;
  geo.X = ctx.X, geo.Y = ctx.Y;
  // The final render works at full size, whatever zoom the dialog last used.
  geo.zoom = dialogUp() ? zoomDivisor() : 1;
  RenderStats st;
  // Any depth other than 16 is handled as 8-bit samples.
  const bool ok = bitDepth == 16 ? renderPiece<uint16_t>(p, geo, &st) : renderPiece<uint8_t>(p, geo, &st);
  // Released before the result is checked, so the memory is given back after a failed or aborted
  // final render too.
  if (!dialogUp()) renderState_.release();
  if (!ok) return false;
  if (!dialogUp()) {
    histoComputed = false;
    return true;
  }
  // Widened to 64 bits before multiplying, since a large area could overflow an int. The uses
  // below test it against 0 before dividing.
  const int64_t area = int64_t(geo.w()) * geo.h();
  if (c(101) == 2) {
    if (c(kShowBlown) && area > 0) setCtlTextv(kShowBlown, "%s: %.2f%%", txt(kMenuTexts, 333), double(st.blown) * 100.0 / double(area));
    else setCtlText(kShowBlown, txt(kMenuTexts, 333));
  }
  if (c(101) == 1) {
    updatePreview();
    send(kQuoHistoCalc, EV_USER, 0);
    send(kQuoHistoShow, EV_USER, 0);
  }
  if (dragState() == 0) {
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    // Estimates the time for the whole image from the pixel ratio. A 600 by 400 preview of a 6000
    // by 4000 image gives 100, so 50 ms is shown as "50 ms -> 5.0 s". The division drops
    // fractions, and drags are not timed.
    const int64_t ratio = area > 0 ? (int64_t(ctx.imageWidth) * ctx.imageHeight) / area : 0;
    setCtlTextv(201, "%d ms -> %.1f s", int(ns / 1000000), double(ratio) * ns / 1e9);
    updateProgress(0, 0);
  }
  enableCtl(252, 2);
  enableCtl(201, 3);
  if (mouseUp) {
    SetPSCursor(QUO_CURSOR_ARROW);
    setPreviewCursor(previewCursor());
  }
  // Changing the state first makes this a single refresh per dialog: the next render no longer
  // finds kSetUp.
  if (startState() == kSetUp && c(kMode) > 3) {
    startState() = kIconsShown;
    send(215, EV_REFRESH, 0);
  }
  return true;
}

template <class T>
bool GrisoldePlugin::renderPiece(const RenderParams& p, const Geometry& geo, RenderStats* st) {
  // Wraps the host's buffers without copying pixels; the strides are passed on as the context
  // gives them. The mask is left at its default unless the context both announces one and supplies
  // its address, and its column step is kept at 1 or more.
  Image<T> img;
  img.in = {reinterpret_cast<const T*>(ctx.inRow), static_cast<std::ptrdiff_t>(ctx.inRowBytes), ctx.inPlanes};
  img.out = {reinterpret_cast<T*>(ctx.outRow), static_cast<std::ptrdiff_t>(ctx.outRowBytes), ctx.outPlanes};
  if (ctx.haveMask && ctx.maskBase)
    img.mask = {ctx.maskBase, static_cast<std::ptrdiff_t>(ctx.maskRowBytes), std::max(1, ctx.maskColumnStep)};
  return renderGrisolde(renderState_, p, geo, img, st);
}
